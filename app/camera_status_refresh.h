#pragma once

#include "server_manager/i_quv_server_manager.h"

#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

class DialogCameraViewManager;
class QWidget;
class SceneView;

namespace utils {
class ThreadPool;
}

// The camera icons and motion alerts of the periodic refresh. The manager is
// asked on a pool thread, since its queries wait for its main lock, which its
// worker holds through whole exchanges with slow servers; one query is
// queued or running at a time, and its statuses come back by a queued
// signal. The thread is its own, beside the controller's pool, so that a
// plate's archive search or a registration queued there does not hold the
// icons up. Destruction waits for the query under way.
//
// The results cross under a lock of their own: the queued signal orders them
// too, but through Qt's queue, which a thread sanitizer cannot see into. Three
// result lists take turns (the task's, the one handed over, the one shown) and
// keep their storage, so a refresh allocates nothing while the number of
// cameras does not grow.
class CameraStatusRefresh : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned int kMotionTextMs = 4000;

    // alarmCameras: the cameras whose window opens on motion; read when the
    // statuses are shown, so it may change between refreshes.
    CameraStatusRefresh(IQuvServerManager& serverManager, SceneView& sceneView, DialogCameraViewManager& windows,
                        QWidget* parent, const std::vector<int>& alarmCameras);
    ~CameraStatusRefresh() override;
    CameraStatusRefresh(const CameraStatusRefresh&) = delete;
    CameraStatusRefresh& operator=(const CameraStatusRefresh&) = delete;

    // GUI thread: asks for the statuses unless a query is under way.
    void Request();
    bool IsPending() const { return pending_; }
    // GUI thread, on SignalStatusesTaken: the icons take the statuses and the
    // alerts are raised; false, with the icons as they were, when the manager
    // was busy or knows no camera.
    bool Show(bool showAlarmsDM);

signals:
    // Pool thread.
    void SignalStatusesTaken();

private:
    IQuvServerManager& serverManager_;
    SceneView& sceneView_;
    DialogCameraViewManager& windows_;
    QWidget* parent_;
    const std::vector<int>& alarmCameras_;
    bool pending_ = false; // GUI thread only
    // What one query found.
    struct Results
    {
        std::vector<CameraStatus> Statuses;
        bool Taken = false;
    };
    // The pool task's own; the server list only tells whether the manager is free.
    std::vector<ServerInfo> servers_;
    Results filled_;
    std::mutex handOffMutex_; // guards handed_; a leaf
    Results handed_;
    Results shown_; // GUI thread only
    // Last, so that it stops before what its task uses goes.
    std::unique_ptr<utils::ThreadPool> pool_;
};
