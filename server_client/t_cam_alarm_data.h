#pragma once

#include <cstddef>
#include <cstdint>

// One camera's alarm entry as the watchdog answer delivers it. The words and
// values are passed through to the server manager unread.
struct TCamAlarmData
{
    std::uint8_t MotionDetector;
    std::uint8_t Unused1;
    std::int16_t AlarmWord2;
    std::int16_t AlarmWord4;
    std::uint8_t Unused6[2];
    std::uint8_t AlarmValue8[8];
    std::int32_t AlarmValue16;
    std::uint8_t Unused20[4];
    std::uint8_t AlarmValue24[8];
    std::int16_t FirstFlag;  // non-zero: the camera is shown blue
    std::int16_t SecondFlag; // non-zero: the camera is shown grey (unless blue)
    std::uint8_t Unused36[4];
};

static_assert(sizeof(TCamAlarmData) == 40, "TCamAlarmData is a wire layout");
static_assert(offsetof(TCamAlarmData, AlarmWord4) == 4, "TCamAlarmData is a wire layout");
static_assert(offsetof(TCamAlarmData, AlarmValue8) == 8, "TCamAlarmData is a wire layout");
static_assert(offsetof(TCamAlarmData, AlarmValue16) == 16, "TCamAlarmData is a wire layout");
static_assert(offsetof(TCamAlarmData, AlarmValue24) == 24, "TCamAlarmData is a wire layout");
static_assert(offsetof(TCamAlarmData, FirstFlag) == 32, "TCamAlarmData is a wire layout");
static_assert(offsetof(TCamAlarmData, SecondFlag) == 34, "TCamAlarmData is a wire layout");
