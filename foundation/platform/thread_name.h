#pragma once

namespace platform {

// Names the calling thread, as profilers and /proc/<pid>/task/<tid>/comm show
// it; the system keeps the first 15 characters.
void NameThisThread(const char* name);

} // namespace platform
