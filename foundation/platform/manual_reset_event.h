#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// An event that stays signalled until reset: every waiter passes while it is set.
class ManualResetEvent
{
public:
    explicit ManualResetEvent(bool initiallySet = false);
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // True when the event was or became set within the timeout.
    bool Wait(std::chrono::milliseconds timeout) const;
    void Wait() const;

private:
    mutable std::mutex mutex_; // guards set_
    mutable std::condition_variable changed_;
    bool set_;
};

} // namespace platform
