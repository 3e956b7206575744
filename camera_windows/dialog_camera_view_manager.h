#pragma once

#include "camera_windows/camera_server_info.h"
#include "camera_windows/i_dialog_camera_view_manager.h"
#include "camera_windows/open_window_info.h"
#include "foundation/camera_window_settings.h"
#include "server_manager/i_quv_server_manager.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DialogCameraView;
class QImage;
class QWidget;

namespace utils {
class ThreadPool;
}

// At most one video window per camera: opens it where it was or at the
// least-used of four desktop places, subscribes its frames and hands them to
// it, drives the one archive play-back all windows share, relays pan/tilt, and
// remembers every camera's window geometry. The controller calls it on the
// GUI thread; the windows reach it through IDialogCameraViewManager.
//
// Threads: frame callbacks (delivery threads, frame-pacing lock held) and the
// one-thread task pool reach the manager only through the process-wide
// current-manager pointer. Windows are released through deferred deletion, so
// the last reference may go on any thread and a window never goes inside its
// own close handling.
// Lock order: frame-pacing lock -> manager mutex (process-wide) -> listMutex_
// -> the surface's mutex. The GUI thread never subscribes, unsubscribes or
// pauses the play-back while holding the manager or list mutex, and emits
// window signals only after releasing them.
class DialogCameraViewManager : public QObject, public IDialogCameraViewManager
{
    Q_OBJECT

public:
    static constexpr int kDefaultWindowWidth = 400;
    static constexpr int kDefaultWindowHeight = 300;
    static constexpr int kMinWindowSize = 20;
    static constexpr int kPlaceCount = 4;
    static constexpr int kLiveFps = 25;
    static constexpr int kArchiveInfoPeriodMs = 10000;
    static constexpr int kArchiveStatePeriodMs = 1000;

    DialogCameraViewManager(QObject* parent, std::shared_ptr<IQuvServerManager> serverManager);
    ~DialogCameraViewManager() override;
    DialogCameraViewManager(const DialogCameraViewManager&) = delete;
    DialogCameraViewManager& operator=(const DialogCameraViewManager&) = delete;

    // Opens, restores or closes the camera's window; 0.
    int ToggleCameraWindow(int camera, QWidget* parent);
    // Opens or restores the camera's window, never closes it.
    void ShowCameraWindow(int camera, QWidget* parent);
    std::vector<int> GetOpenCameras() const;
    std::vector<OpenWindowInfo> GetOpenWindows() const;
    std::vector<int> GetCamerasWithoutInfo() const;
    // Any thread (the controller's pool). 0, or -1 without a window.
    int SetCameraServerInfo(int camera, const CameraServerInfo& info);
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

    // The FrameCallback of every subscription: format 3 (packed B,G,R) and
    // format 1 (JPEG) reach the camera's window; anything else is dropped.
    static std::int32_t OnFrame(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                std::int32_t size, std::int32_t format, const std::uint8_t* data, void* user);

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
    void SignalNewArchiveState(int state);

public slots:
    void OnNewArchiveInfo(double from, double to);
    void OnNewArchiveState(int state);
    void SlotOnCameraViewClosing(CameraWindowSettings settings);

private:
    using ViewPointer = std::shared_ptr<DialogCameraView>;
    using ServerManagerPointer = std::shared_ptr<IQuvServerManager>;

    struct CameraViewEntry
    {
        ViewPointer View;
        int Camera = 0;
        CameraServerInfo Server;
    };

    int OpenCameraWindow(int camera, QWidget* parent, bool toggle);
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

    static void DeliverFrame(int camera, double time, QImage* image, bool raw);
    static void CheckTelemetryTask(const ServerManagerPointer& serverManager, int camera);
    static void ArchiveInfoTask(utils::ThreadPool* pool, const ServerManagerPointer& serverManager, bool repeat);
    static void ArchiveStateTask(utils::ThreadPool* pool, const ServerManagerPointer& serverManager, bool repeat);

    mutable std::mutex listMutex_; // guards views_; after the manager mutex, before the surface's
    std::atomic<double> archiveCurrent_ {0.0};
    double archiveFrom_ = 0.0;
    double archiveTo_ = 0.0;
    int defaultWidth_ = kDefaultWindowWidth;
    int defaultHeight_ = kDefaultWindowHeight;
    bool archiveControlsEnabled_ = true;
    std::vector<CameraViewEntry> views_;
    ServerManagerPointer serverManager_;
    // GUI thread only, as the two below.
    std::array<int, kPlaceCount> placeCounters_ {};
    std::vector<CameraWindowSettings> storedSettings_;
    std::unique_ptr<utils::ThreadPool> pool_;
};
