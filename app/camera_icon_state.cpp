/*
 * Turns one camera's status into an icon colour and a motion flag; FirstFlag is tested first, so
 * it outranks SecondFlagClear and the motion byte.
 */
#include "app/camera_icon_state.h"

CameraIconState IconStateOf(const CameraStatus& status, bool showAlarmsDM)
{
    CameraIconState shown;
    if (status.FirstFlag) {
        shown.State = IconState::Blue;
    } else if (!status.SecondFlagClear) {
        shown.State = IconState::Grey;
    } else {
        const bool motion = status.Status.MotionDetector != 0;
        // With showAlarmsDM false, a set motion byte gives Green while MotionAlarm is still true.
        shown.State = showAlarmsDM && motion ? IconState::Red : IconState::Green;
        shown.MotionAlarm = motion;
    }
    return shown;
}
