#pragma once

#include <cstddef>
#include <cstdint>

// One camera's status as the server sends it; all but the motion-detector
// byte are passed through unread.
struct TCamStatusData
{
    std::uint8_t MotionDetector;
    std::uint8_t Status1;
    std::uint8_t Status2;
    std::uint8_t Status3;
    std::int16_t StatusWord4;
    std::uint8_t Status6;
    std::uint8_t Status7;
    std::int16_t StatusWord8;
    std::uint8_t Status10;
    std::uint8_t Status11;
};

static_assert(sizeof(TCamStatusData) == 12, "TCamStatusData is a wire layout");
static_assert(offsetof(TCamStatusData, StatusWord4) == 4, "TCamStatusData is a wire layout");
static_assert(offsetof(TCamStatusData, StatusWord8) == 8, "TCamStatusData is a wire layout");
static_assert(offsetof(TCamStatusData, Status11) == 11, "TCamStatusData is a wire layout");
