#pragma once

#include "camera_windows/camera_server_info.h"
#include "camera_windows/i_dialog_camera_view_manager.h"
#include "camera_windows/open_window_info.h"
#include "camera_windows/popup_wait.h"
#include "camera_windows/window_placement.h"
#include "foundation/camera_window_settings.h"
#include "foundation/frame_format.h"
#include "server_manager/i_quv_server_manager.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DialogCameraView;
class FrameBridge;
class IconifyRequests;
class QWidget;

namespace utils {
class ThreadPool;
}

// At most one video window per camera: opens it where it was or at the
// least-used of four desktop places, subscribes its frames to it, drives the
// one archive play-back all windows share, relays pan/tilt, and remembers
// every camera's window geometry. The controller calls it on the GUI thread;
// the windows reach it through IDialogCameraViewManager.
//
// Threads: each window's frames are subscribed with the window's own frame
// bridge as the user value, so frame callbacks (delivery threads, frame-pacing
// lock held) never reach the manager. The archive and pan/tilt commands run in
// order on a one-thread worker, the windows showing their new mode at once;
// the pan/tilt probes and the archive polls run on a one-thread pool. Both are stopped
// first by the destructor, so their tasks may use the manager. Windows are
// released through deferred deletion, so a window never goes inside its own
// close handling.
// Lock order: frame-pacing lock -> the bridge's mutex (frame callbacks take no
// other); listMutex_ is taken alone, with only Qt's event-queue lock and, in
// GetOrCreateView, the building of a window (its native one too) inside it.
// The GUI thread never subscribes, unsubscribes or pauses the play-back while
// holding listMutex_, and emits window signals only after releasing it.
class DialogCameraViewManager : public QObject, public IDialogCameraViewManager
{
    Q_OBJECT

public:
    static constexpr int kDefaultWindowWidth = 400;
    static constexpr int kDefaultWindowHeight = 300;
    static constexpr int kMinWindowSize = 20;
    static constexpr int kPlaceCount = WindowPlacement::kPlaceCount;
    static constexpr int kLiveFps = 25;
    static constexpr int kArchiveInfoPeriodMs = 10000;
    static constexpr int kArchiveStatePeriodMs = 1000;

    // popupWaitLimit: how long a menu left open may hold an alarm or plate window.
    DialogCameraViewManager(QObject* parent, std::shared_ptr<IQuvServerManager> serverManager,
                            std::chrono::milliseconds popupWaitLimit = PopupWait::kLimit);
    ~DialogCameraViewManager() override;
    DialogCameraViewManager(const DialogCameraViewManager&) = delete;
    DialogCameraViewManager& operator=(const DialogCameraViewManager&) = delete;

    // Opens, restores or closes the camera's window, for the operator: it
    // takes the keyboard; 0.
    int ToggleCameraWindow(int camera, QWidget* parent);
    // Opens or restores the camera's window, never closes it; for alarms and
    // plates, so the keyboard stays where the operator is typing, and once no
    // menu of the program is open (PopupWait).
    void ShowCameraWindow(int camera, QWidget* parent);
    std::vector<int> GetOpenCameras() const;
    std::vector<OpenWindowInfo> GetOpenWindows() const;
    std::vector<int> GetCamerasWithoutInfo() const;
    // Any thread (the controller's pool). 0, or -1 without a window.
    int SetCameraServerInfo(int camera, const CameraServerInfo& info);
    // Nothing shows for a camera without a window; a window held back by a
    // menu shows the text when it appears.
    void ShowBottomText(int camera, const QString& text, unsigned int durationMs);
    // Keeps the windows' geometry.
    void CloseAllWindows();
    // Every window back to live video.
    void OnMapLoaded();
    void HideShowAllWindows();
    void SetCameraWindowSettings(std::vector<CameraWindowSettings> settings);
    // Refreshed from the open windows first.
    std::vector<CameraWindowSettings> GetCameraWindowSettings();
    // Kept within kMinWindowSize and the available desktop.
    void SetDefaultWindowSize(int width, int height);
    // For windows created from now on.
    void SetArchiveControlsEnabled(bool enabled);
    // OLE date of the shared archive position.
    virtual double GetArchiveCurrent();
    // The iconify requests of other programs, which every window hears.
    IconifyRequests& GetIconifyRequests();

    // The FrameCallbacks of a window's live and archive subscriptions; user is
    // the window's FrameBridge. Packed B,G,R and JPEG frames reach the
    // window; anything else is dropped.
    static std::int32_t OnLiveFrame(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                    std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user);
    static std::int32_t OnArchiveFrame(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                       std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user);

    int Reserved(int value) override;
    int SetArchiveMode(int camera, bool archive) override;
    int ArchivePlayForward(int camera) override;
    int ArchivePlayBackward(int camera) override;
    int ArchivePause(int camera) override;
    int ArchiveSeek(double time, bool forward) override;
    int TeleCommand(int camera, int code) override;
    int SetTeleSpeed(int camera, int axis, int value) override;
    int GetTeleSpeed(int camera, int axis, int* value) override;

signals:
    void SignalNewArchiveInfo(double from, double to);
    // A play-back state that no command has overtaken.
    void SignalNewArchiveState(int state);
    // The state poll's answer, read once `commandsDone` archive commands had run.
    void SignalPolledArchiveState(int state, int commandsDone);
    // The archive opened by the first window entering it, with its range.
    void SignalArchiveOpened(double from, double to);

public slots:
    void OnNewArchiveInfo(double from, double to);
    void OnNewArchiveState(int state);
    void OnPolledArchiveState(int state, int commandsDone);
    void OnArchiveOpened(double from, double to);
    void SlotOnCameraViewClosing(CameraWindowSettings settings);

private:
    using ViewPointer = std::shared_ptr<DialogCameraView>;
    using ServerManagerPointer = std::shared_ptr<IQuvServerManager>;

    static constexpr int kNoPlace = WindowPlacement::kNoPlace;

    struct CameraViewEntry
    {
        ViewPointer View;
        int Camera = 0;
        CameraServerInfo Server;
        // The user value of the window's subscriptions, kept until both are gone.
        std::shared_ptr<FrameBridge> Bridge;
        // The desktop place the window opened at, or kNoPlace.
        int Place = kNoPlace;
        // Pan/tilt answered the probe; the camera's server was seen reachable.
        bool TelemetryOn = false;
        bool Reachable = false;
    };
    // The latest seek of a drag, while its command has not started.
    struct PendingSeek
    {
        std::mutex Mutex; // guards the members below; a leaf
        bool Started = false;
        double Time = 0.0;
        bool Forward = false;
        int Number = 0;
    };

    int OpenCameraWindow(int camera, QWidget* parent, bool toggle);
    int LeastUsedPlace() const;
    void SubscribeLive(int camera);
    void SubscribeArchive(int camera);
    void CloseView(const ViewPointer& view, int camera);
    ViewPointer FindView(int camera) const;
    std::vector<ViewPointer> AllViews() const;
    CameraWindowSettings GetStoredWindowSettings(int camera);
    void OverwriteStoredSettings(const CameraWindowSettings& settings);
    void RefreshStoredSettings();
    QPoint PlaceNewWindow(int place, int width, int height) const;
    ViewPointer GetOrCreateView(const CameraWindowSettings& settings, int camera, QWidget* parent);
    ViewPointer RemoveView(int camera);
    void UnsubscribeCamera(int camera);
    void UnsubscribeAll();
    void DestroyAllViews();
    int FindOtherArchiveMode() const;
    int StartArchivePlayback();
    void SetArchiveDates(double from, double to);
    void SetArchiveStateExcept(int state, int camera);
    void ResumePlayback(bool forward);
    // Runs the command on the worker after every one posted before it; its number.
    int PostCommand(std::function<void()> command);
    // Worker: every command up to number has run.
    void MarkCommandDone(int number);
    std::shared_ptr<FrameBridge> BridgeOf(int camera) const;
    void PostTelemetryProbe(int camera);

    static void DeliverFrame(int kind, int camera, double time, std::int32_t width, std::int32_t height,
                             std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user);
    void CheckTelemetryTask(int camera);
    void ReprobeReachableCameras();
    void ArchiveInfoTask(bool repeat);
    void ArchiveStateTask(bool repeat);

    mutable std::mutex listMutex_; // guards views_; a leaf but for Qt's event-queue lock and window building
    std::atomic<double> archiveCurrent_ {0.0};
    double archiveFrom_ = 0.0;
    double archiveTo_ = 0.0;
    int defaultWidth_ = kDefaultWindowWidth;
    int defaultHeight_ = kDefaultWindowHeight;
    bool archiveControlsEnabled_ = true;
    std::vector<CameraViewEntry> views_;
    ServerManagerPointer serverManager_;
    // GUI thread only.
    std::vector<CameraWindowSettings> storedSettings_;
    std::unique_ptr<utils::ThreadPool> pool_;
    std::unique_ptr<utils::ThreadPool> commands_;
    PopupWait popupWait_;
    // GUI thread only.
    std::shared_ptr<IconifyRequests> iconifyRequests_;
    // Archive commands numbered on the GUI thread; the worker marks each done.
    int commandsIssued_ = 0;
    std::atomic<int> commandsDone_ {0};
    // Worker only: where the latest archive opening put the play-back.
    double openedAt_ = 0.0;
    // GUI thread: the seek a following one of the same drag replaces.
    std::shared_ptr<PendingSeek> openSeek_;
};
