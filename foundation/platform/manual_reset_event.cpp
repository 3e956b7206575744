/*
 * A flag under a mutex, with a condition variable for its waiters. The waits test the flag under
 * the lock, so one that starts after Set passes at once.
 */
#include "foundation/platform/manual_reset_event.h"

namespace platform {

ManualResetEvent::ManualResetEvent(bool initiallySet) : set_(initiallySet)
{
}

void ManualResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

bool ManualResetEvent::Wait(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate absorbs spurious wakeups; a zero timeout just polls the flag.
    return changed_.wait_for(lock, timeout, [this] { return set_; });
}

void ManualResetEvent::Wait() const
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
}

} // namespace platform
