#pragma once

#include <chrono>
#include <thread>

// Waits until the condition holds or the time-out passes; true when it holds.
// For states that change on threads the test cannot join or signal from.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout)
{
    constexpr std::chrono::milliseconds kPollInterval {1};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}
