#pragma once

#include <string>

namespace platform {

// Text for a watching developer, in UTF-8 (record texts converted from their
// code page first); goes to the trace category, off unless switched on.
void DebuggerOutput(const std::string& text);

} // namespace platform
