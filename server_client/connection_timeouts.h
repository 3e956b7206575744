#pragma once

#include <chrono>

// Bounds of the blocking steps of one server connection. Tests shorten them;
// the program keeps the defaults.
struct ConnectionTimeouts
{
    // One connect attempt; below the stop wait, so a stop never gives up on a
    // connect thread that is merely connecting.
    std::chrono::milliseconds Connect {5000};
    // Each wait for received bytes, and for room to send.
    std::chrono::milliseconds Receive {10000};
    std::chrono::milliseconds Send {10000};
    // How long a stop waits for a running connect thread.
    std::chrono::milliseconds ConnectThreadWait {10000};
};
