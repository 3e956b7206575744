#pragma once

#include "server_manager/i_quv_server_manager.h"

#include <QObject>
#include <set>

class DialogCameraViewManager;

namespace utils {
class ThreadPool;
}

// Looks up the servers of camera windows that lack theirs, on the pool: at
// most one look-up per camera is queued or running, so a manager that stays
// busy cannot grow the pool's queue. A finished look-up is reported to the
// GUI thread by a queued signal, behind the window's own title update, so the
// window no longer counts as lacking its server by then. Pool tasks must end
// before the requests go.
class CameraServerInfoRequests : public QObject
{
    Q_OBJECT

public:
    CameraServerInfoRequests(IQuvServerManager& serverManager, DialogCameraViewManager& windows);

    // GUI thread.
    void Request(utils::ThreadPool& pool, int camera);

    // Pool thread: the window gets "host:port" when the manager knows the
    // camera's server; otherwise it still lacks it and is asked for again.
    static void CameraServerInfoTask(IQuvServerManager& serverManager, DialogCameraViewManager& windows, int camera);

signals:
    // Pool thread.
    void SignalLookUpDone(int camera);

private slots:
    void SlotLookUpDone(int camera);

private:
    IQuvServerManager& serverManager_;
    DialogCameraViewManager& windows_;
    std::set<int> pending_; // GUI thread only
};
