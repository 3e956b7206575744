/*
 * Brings one recognised plate per request from the pool to the camera windows. Request sets
 * pending_ and posts the take, and the queued slot clears it again. Requests made in between are
 * dropped, not stored.
 */
#include "app/plate_event_relay.h"

#include "app/camera_alert.h"
#include "foundation/local_codepage.h"
#include "foundation/thread_pool.h"
#include "plate_events/quv_vexa_helper.h"

#include <QScopeGuard>

namespace {

constexpr int kNoCamera = 0;

} // namespace

PlateEventRelay::PlateEventRelay(vexa::QuvVexaHelper& plates, DialogCameraViewManager& windows, QWidget* parent,
                                 const std::vector<int>& plateCameras)
    : plates_(plates), windows_(windows), parent_(parent), plateCameras_(plateCameras)
{
    // The slot touches widgets and pending_, so it must run in the relay's thread, not in the
    // emitting one.
    connect(this, &PlateEventRelay::SignalPlateTaken, this, &PlateEventRelay::SlotShowPlate, Qt::QueuedConnection);
}

void PlateEventRelay::Request(utils::ThreadPool& pool)
{
    if (pending_)
        return;
    pending_ = true;
    pool.Post([this] {
        // Both are declared before the guard, which refers to them and so must run before they are
        // destroyed.
        int camera = kNoCamera;
        QString plate;
        // Handed back even when the take throws, or no plate would show again.
        const auto handBack = qScopeGuard([&] { emit SignalPlateTaken(camera, plate); });
        if (const std::optional<PlateEvent> event = plates_.TakeNextEvent(kFrameKind, kFrameOffsetMs)) {
            camera = event->Channel;
            plate = local_codepage::ToQString(event->Plate);
        }
    });
}

void PlateEventRelay::SlotShowPlate(int camera, QString plate)
{
    pending_ = false;
    if (camera == kNoCamera)
        return;
    AlertCamera(windows_, parent_, plateCameras_, camera, QStringLiteral("Распознан номер: ") + plate, kPlateTextMs);
}
