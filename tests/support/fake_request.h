#pragma once

#include "server_client/packet_header.h"

#include <chrono>
#include <cstdint>
#include <vector>

// One request as the fake video server received it.
struct FakeRequest
{
    using Clock = std::chrono::steady_clock;

    int Session = 0; // 1 for the first accepted connection, and so on
    TPacketHeader Header;
    std::vector<std::uint8_t> Raw;  // the header's 80 bytes and the parts, as sent
    std::vector<std::uint8_t> Body; // the parts only
    Clock::time_point Received;
    Clock::time_point AnswerStarted; // unset while no answer was begun
};
