#pragma once

#include <chrono>
#include <cstddef>

// Misbehaviour of the fake video server for one command.
struct FakeFaults
{
    static constexpr std::size_t kWholeAnswer = static_cast<std::size_t>(-1);
    static constexpr int kEveryTime = -1;

    std::chrono::milliseconds Delay {0};         // before the answer
    bool Silent = false;                         // never answer; the connection stays open
    std::size_t CloseAfterBytes = kWholeAnswer;  // send at most this much of the answer, then close
    std::size_t SilentAfterBytes = kWholeAnswer; // send at most this much, then fall silent
    bool ResetAfterAnswer = false;               // close abortively (RST) after the answer
    // Send this much of the answer at once, then one byte every DribbleInterval:
    // the answer's rest, then zeros as if it had announced more, until
    // CloseAfterBytes (never, unset).
    std::size_t DribbleAfterBytes = kWholeAnswer;
    std::chrono::milliseconds DribbleInterval {0};
    // A rejected answer goes out as its header alone: clients read no blocks of it.
    bool WrongMagic = false;
    bool WrongCommand = false;
    int Times = kEveryTime; // answers the faults apply to, then they are dropped
};
