#pragma once

#include "map_scene/icon_state.h"
#include "server_manager/camera_status.h"

// What one camera's status shows: the icon's state and whether it raises the
// motion alert.
struct CameraIconState
{
    IconState State = IconState::Grey;
    // A working camera (green or red) whose motion-detector byte is set,
    // whatever the map says about red icons.
    bool MotionAlarm = false;
};

CameraIconState IconStateOf(const CameraStatus& status, bool showAlarmsDM);
