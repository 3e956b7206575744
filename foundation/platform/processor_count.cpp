/*
 * Turns a hardware_concurrency of 0, meaning unknown, into 1.
 */
#include "foundation/platform/processor_count.h"

#include <algorithm>
#include <thread>

namespace platform {

unsigned ProcessorCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace platform
