/*
 * Reads the steady clock in nanoseconds, so wall-clock changes do not distort differences.
 */
#include "foundation/platform/performance_counter.h"

#include <chrono>

namespace platform {

std::int64_t ReadPerformanceCounter()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace platform
