#pragma once

#include "server_manager/camera_status.h"

// What one camera's status shows: the icon's state (the map view paints 0
// grey, 1 green, 2 red, 3 blue) and whether it raises the motion alert.
struct CameraIconState
{
    static constexpr int kGrey = 0;
    static constexpr int kGreen = 1;
    static constexpr int kRed = 2;
    static constexpr int kBlue = 3;

    int State = kGrey;
    // A working camera (green or red) whose motion-detector byte is set,
    // whatever the map says about red icons.
    bool MotionAlarm = false;
};

CameraIconState IconStateOf(const CameraStatus& status, bool showAlarmsDM);
