/*
 * Cuts the name to 15 bytes first, since pthread_setname_np refuses longer names instead of
 * shortening them.
 */
#include "foundation/platform/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void NameThisThread(const char* name)
{
    constexpr std::size_t kLongestName = 15;
    char cut[kLongestName + 1] = {};
    std::strncpy(cut, name, kLongestName);
    pthread_setname_np(pthread_self(), cut);
}

} // namespace platform
