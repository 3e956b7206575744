#pragma once

#include "server_client/t_cam_status_data.h"

#include <cstdint>

// One camera's status as the server manager reports it: the server's status
// entry, the parts of its alarm entry the system reads, and two derived flags.
struct CameraStatus
{
    std::int32_t Camera = 0; // 1-based
    std::int32_t ServerHandle = 0;
    bool Present = false;
    TCamStatusData Status {}; // byte 0 is the motion-detector byte
    std::uint8_t AlarmByte = 0;
    std::int16_t AlarmWord1 = 0;
    std::int16_t AlarmWord2 = 0;
    std::int32_t AlarmValue = 0;
    double AlarmTime1 = 0.0;
    double AlarmTime2 = 0.0;
    bool FirstFlag = false; // the camera is shown blue
    bool SecondFlag = true; // clear: the camera is shown grey
};
