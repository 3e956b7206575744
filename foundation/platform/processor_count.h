#pragma once

namespace platform {

// Logical processors of the machine, at least 1.
unsigned ProcessorCount();

} // namespace platform
