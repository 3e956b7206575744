#pragma once

#include "app/maps_folder.h"
#include "app/server_registration.h"
#include "app/settings_store.h"
#include "camera_windows/open_window_info.h"
#include "foundation/general_settings.h"
#include "foundation/thread_pool.h"
#include "server_manager/i_quv_server_manager.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CameraServerInfoRequests;
class CameraStatusRefresh;
class DialogCameraViewManager;
class DialogMapEdit;
class MapDocument;
class PlateEventRelay;
struct MapData;
class QDialog;
class QuvMapQt;
class SceneView;
class ServerStatusRequest;

namespace vexa {
class QuvVexaHelper;
}

namespace controller {

// The application's coordinator: settings, maps, the link to the video
// servers, the number-plate helper and the camera windows. The GUI thread
// runs the constructor, the destructor and every slot; the controller's
// one-thread pool runs the server tasks.
class Controller : public QObject
{
    Q_OBJECT

public:
    using ServerManagerFactory = std::function<std::shared_ptr<IQuvServerManager>()>;
    // Told what could not be saved at exit; a message box unless replaced.
    using UnsavedReporter = std::function<void(const QString& text)>;
    // Runs a modal dialog and answers its result; exec unless replaced, so
    // that tests answer without a nested event loop.
    using DialogRunner = std::function<int(QDialog& dialog)>;

    // Files in the program's folder, servers over the application's link type.
    Controller(QuvMapQt* window, SceneView* sceneView);
    // Files in baseFolder (settings.xml, maps/), servers from the factory.
    Controller(QuvMapQt* window, SceneView* sceneView, const QString& baseFolder, ServerManagerFactory factory);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void SetUnsavedReporter(UnsavedReporter reporter);
    // The reporter for a quit that no one watches: traces only.
    static void TraceUnsaved(const QString& text);
    void SetDialogRunner(DialogRunner runner);

    // Loads a map file and registers its servers, the open windows' servers
    // and extraServers; false when it cannot be read or shows nothing, and
    // then no server is registered: those of the map before are let go.
    bool LoadMap(const QString& path, bool saveCurrent, const std::vector<ServerEntry>& extraServers = {});
    void CloseMap(bool save);

    const GeneralSettings& Settings() const { return settings_; }
    const QString& CurrentMapPath() const { return currentMapPath_; }
    bool IsMapLoaded() const { return mapLoaded_; }
    const std::vector<int>& AlarmCameras() const { return alarmCameras_; }
    const std::vector<int>& PlateCameras() const { return plateCameras_; }
    const ServerRegistration& Registration() const { return *registration_; }
    // A camera status query of the refresh is queued or running, or its
    // statuses are on their way back.
    bool IsCameraStatusPending() const;
    DialogCameraViewManager* WindowManager() { return windowManager_.get(); }

    // The hover preview's frame callback, on the live-delivery thread; user is
    // the controller. Hands a frame with a picture to the map view; 0 always.
    static std::int32_t OnPreviewFrame(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                       std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user);

signals:
    void SignalNewServerStatusText(QString status);

public slots:
    void SlotShowHideTopToolbar(bool show);
    void SlotShowAppSettings();
    void SlotExit();
    void SlotEnableCamerasEditMode(bool enable);
    void SlotLoadMap(QString name, QString path);
    void SlotResetZoom();
    void SlotCameraLeftClick(int camera);
    void SlotCameraParamsChanged(int camera, bool showOnNewAlarm, bool showOnNewPlate);
    void SlotCloseCameraWindows();
    void SlotHideShowCameraWindows();
    void SlotLoadLatestMap();

    // The periodic refresh: camera states, alarms and plates every second,
    // the servers' status line every five.
    void SlotNewServerStatusText(QString status);
    void SlotOnTimerRefreshCameraStatus();
    void SlotOnTimerServerStatus();
    void SlotAddMap();
    void SlotEditMap();
    void SlotCameraPreview(int camera);
    void SlotCameraPreviewClosed(int camera);

private:
    void StartRefresh();
    // The statuses of the refresh have come back from the pool: the icons
    // and alerts, then the plate and the windows' server look-ups.
    void ShowCameraStatuses();
    // Timers stopped and senders cut off, so no slot runs during shut-down.
    void StopRefresh();
    // Once the pool has stopped.
    void DropRefresh();

    // Into the new document: the scene, the map note and the camera lists;
    // false when the file does not read or gives no picture.
    bool ShowMap(const QString& path);

    void ApplySettings();
    // What the settings dialog changes at once.
    void ApplyWindowSettings();
    void FillMapsToolbar();
    void ScanMaps();
    void ConnectSignals();
    void RecordExitState();
    void EditingOff();
    // Shows on the status bar what keeps files from being written.
    void ReportFileProblems();
    // The file notes, then the servers' line: the line is rebuilt every few
    // seconds and must not wipe what was not saved.
    void ShowStatusLine();
    // Shown on the status bar at once and listed again at exit.
    void NoteFailedSave(const QString& text);
    // Why the map last loaded shows nothing or no picture; empty when it shows.
    void ShowMapNote(const QString& text);

    void AddMap();
    void EditMap();
    // Once the map's file is written.
    void CommitPicture(DialogMapEdit& dialog);
    // Writes the loaded map as the dialog saved it; before is its record from
    // before the dialog.
    void SaveEditedMap(const QString& oldName, const MapData& before, DialogMapEdit& dialog);
    void CloseDeletedMap();
    // An edit that could not be saved is dropped: the loaded map as its file
    // has it, with its cameras as they stand on screen.
    void RestoreMapRecord(const MapData& before);
    // Pool thread; touches the manager and the view's thread-safe entries only.
    static void PreviewInfoTask(IQuvServerManager& manager, SceneView* view, int camera);
    void UnsubscribePreviews();

    QuvMapQt* window_;
    SceneView* sceneView_;
    std::unique_ptr<MapDocument> mapDocument_;
    std::unique_ptr<DialogCameraViewManager> windowManager_;
    bool mapLoaded_ = false;
    SettingsStore settingsStore_;
    MapsFolder mapsFolder_;
    QString currentMapPath_;
    GeneralSettings settings_;
    std::shared_ptr<IQuvServerManager> serverManager_;
    std::shared_ptr<vexa::QuvVexaHelper> plateHelper_;
    std::vector<ServerEntry> registerList_;
    std::vector<int> alarmCameras_;
    std::vector<int> plateCameras_;
    // Stopped in the destructor before anything its tasks use goes.
    utils::ThreadPool taskPool_;
    std::unique_ptr<ServerRegistration> registration_;
    // The refresh's parts; their pool tasks end before the pool stops.
    std::unique_ptr<CameraStatusRefresh> cameraStatusRefresh_;
    std::unique_ptr<PlateEventRelay> plateRelay_;
    std::unique_ptr<CameraServerInfoRequests> serverInfoRequests_;
    std::unique_ptr<ServerStatusRequest> serverStatus_;
    // The camera windows open when the last main window closed.
    std::optional<std::vector<OpenWindowInfo>> windowsAtQuit_;
    QStringList fileNotes_;
    QString mapNote_;
    // The file's name of the map whose load failed last, kept as the latest
    // map until another one loads; record bytes.
    std::string unreadMapName_;
    QString serverStatusLine_;
    QStringList failedSaves_;
    UnsavedReporter unsavedReporter_;
    DialogRunner dialogRunner_;
    // The cameras subscribed for the hover preview, once per open; GUI thread.
    std::vector<int> previewCameras_;
};

} // namespace controller
