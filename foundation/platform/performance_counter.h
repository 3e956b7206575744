#pragma once

#include <cstdint>

namespace platform {

// The high-resolution counter over the monotonic clock: ticks are nanoseconds.
constexpr std::int64_t kPerformanceCounterFrequency = 1000000000;

std::int64_t ReadPerformanceCounter();

} // namespace platform
