/*
 * Asks the server manager for all camera statuses on a thread of its own and turns the answer into
 * icons and motion alerts on the GUI thread. Request starts a query, the task hands its result
 * over and emits a signal, and Show must follow each such signal, because it alone ends the
 * pending state that holds back the next Request.
 */
#include "app/camera_status_refresh.h"

#include "app/camera_alert.h"
#include "app/camera_icon_state.h"
#include "foundation/thread_pool.h"
#include "map_scene/scene_view.h"
#include "server_manager/server_manager_codes.h"

#include <QScopeGuard>

#include <utility>

namespace {

constexpr unsigned kQueryThreads = 1;

} // namespace

CameraStatusRefresh::CameraStatusRefresh(IQuvServerManager& serverManager, SceneView& sceneView,
                                         DialogCameraViewManager& windows, QWidget* parent,
                                         const std::vector<int>& alarmCameras)
    : serverManager_(serverManager)
    , sceneView_(sceneView)
    , windows_(windows)
    , parent_(parent)
    , alarmCameras_(alarmCameras)
    , pool_(std::make_unique<utils::ThreadPool>(kQueryThreads))
{
}

CameraStatusRefresh::~CameraStatusRefresh()
{
    pool_->Stop();
}

void CameraStatusRefresh::Request()
{
    if (pending_)
        return;
    pending_ = true;
    pool_->Post([this] {
        // Cleared first, so an early return or an exception hands back a result marked as not
        // taken, whatever an older query left in this list.
        filled_.Taken = false;
        // Handed back even when the manager throws, or no refresh would run again.
        const auto handBack = qScopeGuard([this] {
            {
                std::lock_guard<std::mutex> lock(handOffMutex_); // the hand-off; a leaf
                std::swap(filled_, handed_);
            }
            emit SignalStatusesTaken();
        });
        // The list itself is not needed: a manager that cannot give it is busy.
        if (serverManager_.GetServerList(servers_) != server_manager_codes::kDone)
            return;
        filled_.Statuses.clear();
        filled_.Taken = serverManager_.GetCamsStatus(filled_.Statuses) == server_manager_codes::kDone
                        && !filled_.Statuses.empty();
    });
}

bool CameraStatusRefresh::Show(bool showAlarmsDM)
{
    // Cleared before the result is looked at, so a failed query does not block the next one.
    pending_ = false;
    {
        std::lock_guard<std::mutex> lock(handOffMutex_); // the hand-off; a leaf
        // With lists A filled, B handed and C shown, the task's swap gives B, A, C and this one B,
        // C, A: the next query fills B while A is on show.
        std::swap(handed_, shown_);
    }
    if (!shown_.Taken)
        return false;
    const QString motionText = QStringLiteral("Тревога детектора движения");
    for (const CameraStatus& status : shown_.Statuses) {
        const CameraIconState shown = IconStateOf(status, showAlarmsDM);
        sceneView_.UpdateCameraItemState(status.Camera, shown.State);
        if (shown.MotionAlarm)
            AlertCamera(windows_, parent_, alarmCameras_, status.Camera, motionText, kMotionTextMs);
    }
    return true;
}
