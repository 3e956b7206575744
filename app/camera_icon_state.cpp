#include "app/camera_icon_state.h"

CameraIconState IconStateOf(const CameraStatus& status, bool showAlarmsDM)
{
    CameraIconState shown;
    if (status.FirstFlag) {
        shown.State = CameraIconState::kBlue;
    } else if (!status.SecondFlagClear) {
        shown.State = CameraIconState::kGrey;
    } else {
        const bool motion = status.Status.MotionDetector != 0;
        shown.State = showAlarmsDM && motion ? CameraIconState::kRed : CameraIconState::kGreen;
        shown.MotionAlarm = motion;
    }
    return shown;
}
