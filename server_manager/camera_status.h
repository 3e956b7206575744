#pragma once

#include "server_client/t_cam_status_data.h"

#include <cstdint>

// One camera's status as the server manager reports it: the server's status
// entry, the parts of its alarm entry the system reads, and two derived flags.
// The alarm fields are numbered by their byte offset in TCamAlarmData.
struct CameraStatus
{
    std::int32_t Camera = 0; // 1-based
    std::int32_t ServerHandle = 0;
    bool Present = false;
    TCamStatusData Status {}; // byte 0 is the motion-detector byte
    std::uint8_t AlarmByte = 0;
    std::int16_t AlarmWord2 = 0;
    std::int16_t AlarmWord4 = 0;
    std::int32_t AlarmValue16 = 0;
    double AlarmTime8 = 0.0;
    double AlarmTime24 = 0.0;
    bool FirstFlag = false;      // the wire's first flag is set: the camera is shown blue
    bool SecondFlagClear = true; // the wire's second flag is 0; when not, the camera is shown grey
};
