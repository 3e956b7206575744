#include "app/camera_status_refresh.h"

#include "app/camera_alert.h"
#include "app/camera_icon_state.h"
#include "map_scene/scene_view.h"
#include "server_manager/server_manager_codes.h"

CameraStatusRefresh::CameraStatusRefresh(IQuvServerManager& serverManager, SceneView& sceneView,
                                         DialogCameraViewManager& windows, QWidget* parent,
                                         const std::vector<int>& alarmCameras)
    : serverManager_(serverManager)
    , sceneView_(sceneView)
    , windows_(windows)
    , parent_(parent)
    , alarmCameras_(alarmCameras)
{
}

bool CameraStatusRefresh::Refresh(bool showAlarmsDM)
{
    // The list itself is not needed: a manager that cannot give it is busy.
    if (serverManager_.GetServerList(servers_) != server_manager_codes::kDone)
        return false;
    statuses_.clear();
    if (serverManager_.GetCamsStatus(statuses_) != server_manager_codes::kDone || statuses_.empty())
        return false;
    const QString motionText = QStringLiteral("Тревога детектора движения");
    for (const CameraStatus& status : statuses_) {
        const CameraIconState shown = IconStateOf(status, showAlarmsDM);
        sceneView_.UpdateCameraItemState(status.Camera, shown.State);
        if (shown.MotionAlarm)
            AlertCamera(windows_, parent_, alarmCameras_, status.Camera, motionText, kMotionTextMs);
    }
    return true;
}
