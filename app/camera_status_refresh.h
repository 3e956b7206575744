#pragma once

#include "server_manager/i_quv_server_manager.h"

#include <vector>

class DialogCameraViewManager;
class QWidget;
class SceneView;

// The camera icons and motion alerts of the periodic refresh. The status
// list is kept between refreshes, so a refresh allocates nothing while the
// number of cameras does not grow. GUI thread only.
class CameraStatusRefresh
{
public:
    static constexpr unsigned int kMotionTextMs = 4000;

    // alarmCameras: the cameras whose window opens on motion; read at each
    // refresh, so it may change between them.
    CameraStatusRefresh(IQuvServerManager& serverManager, SceneView& sceneView, DialogCameraViewManager& windows,
                        QWidget* parent, const std::vector<int>& alarmCameras);

    // False when the manager is busy or knows no camera: the icons keep their
    // last state.
    bool Refresh(bool showAlarmsDM);

private:
    IQuvServerManager& serverManager_;
    SceneView& sceneView_;
    DialogCameraViewManager& windows_;
    QWidget* parent_;
    const std::vector<int>& alarmCameras_;
    std::vector<ServerInfo> servers_;
    std::vector<CameraStatus> statuses_;
};
