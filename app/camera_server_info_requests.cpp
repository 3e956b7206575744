/*
 * Fetches the server of a camera's window on a pool thread and keeps a set of the cameras being
 * asked about. Request marks the camera and posts the task; the end of the task, by return or by
 * exception, emits a signal whose slot takes the mark away.
 */
#include "app/camera_server_info_requests.h"

#include "camera_windows/dialog_camera_view_manager.h"
#include "foundation/thread_pool.h"
#include "server_manager/server_manager_codes.h"

#include <QScopeGuard>

CameraServerInfoRequests::CameraServerInfoRequests(IQuvServerManager& serverManager, DialogCameraViewManager& windows)
    : serverManager_(serverManager), windows_(windows)
{
    // Queued explicitly: the signal is emitted on a pool thread, and a direct call would change
    // pending_ there.
    connect(this, &CameraServerInfoRequests::SignalLookUpDone, this, &CameraServerInfoRequests::SlotLookUpDone,
            Qt::QueuedConnection);
}

void CameraServerInfoRequests::Request(utils::ThreadPool& pool, int camera)
{
    // A camera already in the set has a look-up on its way, so a repeated request ends here.
    if (!pending_.insert(camera).second)
        return;
    pool.Post([this, camera] {
        // Reported even when the look-up throws, or the camera would never be asked again.
        const auto done = qScopeGuard([this, camera] { emit SignalLookUpDone(camera); });
        CameraServerInfoTask(serverManager_, windows_, camera);
    });
}

void CameraServerInfoRequests::SlotLookUpDone(int camera)
{
    pending_.erase(camera);
}

void CameraServerInfoRequests::CameraServerInfoTask(IQuvServerManager& serverManager, DialogCameraViewManager& windows,
                                                    int camera)
{
    CameraServerInfo info;
    if (serverManager.GetCamServer(camera, info.Address, info.Username, &info.Port, &info.Traffic)
        != server_manager_codes::kDone)
        return;
    info.Info = CameraServerInfo::AddressText(info.Address, info.Port);
    windows.SetCameraServerInfo(camera, info);
}
