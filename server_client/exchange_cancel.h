#pragma once

#include <atomic>

// A latch that wakes every bounded wait of the connections sharing it, so a
// shut-down does not sit out the time-outs of servers that stopped
// answering. Set from any thread without a lock; once set, the waits under
// way and every later one fail at once until the owner clears it, which it
// does only when no connection of its own is left open.
class ExchangeCancel
{
public:
    ExchangeCancel();
    ~ExchangeCancel();
    ExchangeCancel(const ExchangeCancel&) = delete;
    ExchangeCancel& operator=(const ExchangeCancel&) = delete;

    void Set();
    void Clear();
    bool IsSet() const { return set_.load(); }
    // Readable while set; a poll() watches it beside the socket. Below 0 when
    // the system gave none, and then only the flag is seen between waits.
    int WakeDescriptor() const { return wake_; }

private:
    int wake_ = -1;
    std::atomic<bool> set_ {false};
};
