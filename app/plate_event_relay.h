#pragma once

#include <QObject>
#include <QString>
#include <vector>

class DialogCameraViewManager;
class QWidget;

namespace utils {
class ThreadPool;
}
namespace vexa {
class QuvVexaHelper;
}

// Shows recognised number plates in the camera windows. Taking an event
// searches the archive for its frame, each read waiting for the manager's
// lock and the network, so it runs on the pool, one take at a time; the
// plate comes back to the GUI thread by a queued signal. Pool tasks must end
// before the relay goes.
class PlateEventRelay : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned int kPlateTextMs = 5000;
    // The helper attaches a picture of this frame format; it is not shown.
    static constexpr int kFrameKind = 3;
    static constexpr int kFrameOffsetMs = 0;

    // plateCameras: the cameras whose window opens on a plate; read when a
    // plate is shown.
    PlateEventRelay(vexa::QuvVexaHelper& plates, DialogCameraViewManager& windows, QWidget* parent,
                    const std::vector<int>& plateCameras);

    // GUI thread: takes the next event on the pool unless a take is under way.
    void Request(utils::ThreadPool& pool);

signals:
    // Pool thread; camera 0: no event was waiting.
    void SignalPlateTaken(int camera, QString plate);

private slots:
    void SlotShowPlate(int camera, QString plate);

private:
    vexa::QuvVexaHelper& plates_;
    DialogCameraViewManager& windows_;
    QWidget* parent_;
    const std::vector<int>& plateCameras_;
    bool pending_ = false; // GUI thread only
};
