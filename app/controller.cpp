/*
 * Joins the main window, the map scene, the camera windows and the server manager into one running
 * program. Signals from the window and the scene reach slots that change the settings, the map or
 * the windows, while server queries run on pool threads and report back by queued signals. Loading
 * a map closes the one before it, builds the scene and posts the servers to register. One timer
 * asks for camera statuses, whose arrival in turn asks for plates and missing server texts;
 * another asks for the server status line. The destructor depends on its order: state is recorded
 * and files are written before connections, threads and objects go.
 */
#include "app/controller.h"

#include "app/camera_server_info_requests.h"
#include "app/camera_status_refresh.h"
#include "app/dialog_app_settings.h"
#include "app/dialog_map_edit.h"
#include "app/file_write_problem.h"
#include "app/map_file_removal.h"
#include "app/map_name_rule.h"
#include "app/map_read_problem.h"
#include "app/plate_event_relay.h"
#include "app/quv_map_qt.h"
#include "app/server_list_order.h"
#include "app/server_status_request.h"
#include "camera_windows/dialog_camera_view_manager.h"
#include "foundation/local_codepage.h"
#include "map_scene/map_document.h"
#include "map_scene/scene_view.h"
#include "plate_events/quv_vexa_helper.h"
#include "server_client/client_link_type.h"
#include "server_manager/create_server_manager.h"
#include "server_manager/server_manager_codes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace controller {

namespace {

constexpr char kSettingsFile[] = "/settings.xml";
constexpr char kMapsFolder[] = "/maps/";
constexpr char kStatusSeparator[] = "; ";
// The helper numbers itself.
constexpr int kPlateHelperId = 0;
constexpr int kCameraStatusPeriodMs = 1000;
constexpr int kServerStatusPeriodMs = 5000;
constexpr std::int32_t kPreviewFps = 25;
// One thread: the registration's tasks must run in the order posted.
constexpr unsigned kTaskPoolThreads = 1;

std::shared_ptr<IQuvServerManager> CreateApplicationServerManager()
{
    return CreateServerManager(client_link::kApplication, false);
}

// The form in which an open window's server is registered and kept in settings.xml; InfoOf turns
// it back when the window is reopened.
ServerEntry EntryOf(const OpenWindowInfo& window)
{
    ServerEntry entry;
    entry.Address = window.Address;
    entry.Username = window.Username;
    entry.Port = window.Port;
    entry.Traffic = window.Traffic;
    entry.Status = window.Status;
    return entry;
}

CameraServerInfo InfoOf(const ServerEntry& server)
{
    CameraServerInfo info;
    // The text is built from address and port just as the server look-up builds it, so a reopened
    // window reads the same before any look-up has run.
    info.Info = CameraServerInfo::AddressText(server.Address, server.Port);
    info.Address = server.Address;
    info.Username = server.Username;
    info.Port = server.Port;
    info.Traffic = server.Traffic;
    info.Status = server.Status;
    return info;
}

// Keeps list following a camera's flag: appended when set, its first
// occurrence removed when cleared.
void FollowFlag(std::vector<int>& list, int camera, bool on)
{
    // Starting from 3, 7: camera 7 on changes nothing, 9 on gives 3, 7, 9, then 3 off gives 7, 9.
    // Clearing a camera that is not listed does nothing.
    const auto found = std::find(list.begin(), list.end(), camera);
    if (found != list.end() && !on)
        list.erase(found);
    else if (found == list.end() && on)
        list.push_back(camera);
}

} // namespace

Controller::Controller(QuvMapQt* window, SceneView* sceneView)
    : Controller(window, sceneView, QCoreApplication::applicationDirPath(), &CreateApplicationServerManager)
{
}

Controller::Controller(QuvMapQt* window, SceneView* sceneView, const QString& baseFolder, ServerManagerFactory factory)
    : window_(window)
    , sceneView_(sceneView)
    , settingsStore_(baseFolder + QLatin1String(kSettingsFile))
    , mapsFolder_(baseFolder + QLatin1String(kMapsFolder))
    , taskPool_(kTaskPoolThreads)
    , unsavedReporter_([window](const QString& text) { QMessageBox::warning(window, QStringLiteral("QuvMap"), text); })
    , dialogRunner_([](QDialog& dialog) { return dialog.exec(); })
{
    // The manager comes first because the registration, the plate helper and the camera windows
    // are each built on it.
    serverManager_ = factory();
    registration_ = std::make_unique<ServerRegistration>(serverManager_, taskPool_);
    plateHelper_ = std::make_shared<vexa::QuvVexaHelper>(serverManager_, kPlateHelperId);
    plateHelper_->SetRunning(true);
    windowManager_ = std::make_unique<DialogCameraViewManager>(window_, serverManager_);

    const QString readProblem = settingsStore_.Read(settings_);
    if (!readProblem.isEmpty())
        fileNotes_.append(readProblem);
    // Runs after the settings are read, so that the servers of the maps join those from
    // settings.xml in one list.
    ScanMaps();
    ApplySettings();
    FillMapsToolbar();
    ConnectSignals();
    StartRefresh();
    // A zero timer fires from the event loop, so the map is loaded only after this constructor has
    // returned.
    if (settings_.LoadLatestMap != 0)
        QTimer::singleShot(0, this, &Controller::SlotLoadLatestMap);
    ReportFileProblems();
}

Controller::~Controller()
{
    // The preview's frame callback holds this controller as its user value.
    UnsubscribePreviews();
    // Must come before CloseMap and the release of the window manager, since it reads the map's
    // name and the open windows.
    RecordExitState();
    StopRefresh();
    // From here nothing waits on a server, and the files are written before
    // the last disconnect, whatever the network does meanwhile.
    serverManager_->BeginShutdown();
    CloseMap(true);
    // Taken back from the window manager just before the write, while the manager still exists.
    settings_.CameraWindows = windowManager_->GetCameraWindowSettings();
    NoteFailedSave(settingsStore_.Write(settings_));
    registration_->DisconnectAndWait();
    // Tasks on this pool use the objects that DropRefresh and the lines after it release, so the
    // pool must have ended by then.
    taskPool_.Stop();
    DropRefresh();
    windowManager_.reset();
    plateHelper_->SetRunning(false);
    plateHelper_.reset();
    registration_.reset();
    serverManager_.reset();
    // An empty reporter is allowed; each text has already gone to the log in NoteFailedSave.
    if (!failedSaves_.isEmpty() && unsavedReporter_)
        unsavedReporter_(failedSaves_.join(QLatin1Char('\n')));
}

void Controller::SetUnsavedReporter(UnsavedReporter reporter)
{
    unsavedReporter_ = std::move(reporter);
}

void Controller::TraceUnsaved(const QString& text)
{
    qWarning().noquote() << "Not saved at exit:" << text;
}

// A replacement runner returns the result code in place of exec(): 0 means rejected, and the map
// dialog's callers compare it with the DialogMapEdit codes.
void Controller::SetDialogRunner(DialogRunner runner)
{
    dialogRunner_ = std::move(runner);
}

// The part of the settings that is applied again after the settings dialog. The camera windows'
// own settings stay out: settings_ gets them back from the window manager only at exit, so its
// copy may be behind.
void Controller::ApplyWindowSettings()
{
    windowManager_->SetDefaultWindowSize(settings_.DefaultWindowWidth, settings_.DefaultWindowHeight);
    windowManager_->SetArchiveControlsEnabled(settings_.EnableArchiveControls != 0);
    sceneView_->SetCameraStateIndication(settings_.CameraStateIndicationType);
}

void Controller::ApplySettings()
{
    ApplyWindowSettings();
    windowManager_->SetCameraWindowSettings(settings_.CameraWindows);
    window_->SetTopToolbarVisible(settings_.TopToolbarShow != 0);
}

// Where the folder cannot be prepared, the server list stays as settings.xml gave it, neither
// extended nor sorted.
void Controller::ScanMaps()
{
    if (!mapsFolder_.Prepare())
        return;
    const std::vector<ServerEntry> mapServers = mapsFolder_.CollectServers();
    settings_.Servers.insert(settings_.Servers.end(), mapServers.begin(), mapServers.end());
    SortServersDroppingDuplicates(settings_.Servers);
}

void Controller::FillMapsToolbar()
{
    window_->SetMapsList(mapsFolder_.ToolbarEntries());
}

void Controller::ConnectSignals()
{
    connect(window_, &QuvMapQt::SignalAppExit, this, &Controller::SlotExit);
    connect(window_, &QuvMapQt::SignalShowAppSettings, this, &Controller::SlotShowAppSettings);
    connect(window_, &QuvMapQt::SignalEnableTopToolbar, this, &Controller::SlotShowHideTopToolbar);
    connect(window_, &QuvMapQt::SignalCloseAllCameraWindows, this, &Controller::SlotCloseCameraWindows);
    connect(window_, &QuvMapQt::SignalHideShowAllCameraWindows, this, &Controller::SlotHideShowCameraWindows);
    connect(window_, &QuvMapQt::SignalResetZoom, this, &Controller::SlotResetZoom);
    connect(window_, &QuvMapQt::SignalEnableCameraEditMode, this, &Controller::SlotEnableCamerasEditMode);
    connect(window_, &QuvMapQt::SignalLoadMap, this, &Controller::SlotLoadMap);
    connect(window_, &QuvMapQt::SignalAddMap, this, &Controller::SlotAddMap);
    connect(window_, &QuvMapQt::SignalEditLoadedMap, this, &Controller::SlotEditMap);

    // The scene's signals are queued, so each slot runs from the event loop after the scene's own
    // handler has returned. Calls still waiting at shut-down are dropped by DropRefresh.
    connect(sceneView_, &SceneView::SignalCameraLeftClick, this, &Controller::SlotCameraLeftClick,
            Qt::QueuedConnection);
    connect(sceneView_, &SceneView::SignalCloseCameraWindows, this, &Controller::SlotCloseCameraWindows,
            Qt::QueuedConnection);
    connect(sceneView_, &SceneView::SignalShowHideCameraWindows, this, &Controller::SlotHideShowCameraWindows,
            Qt::QueuedConnection);
    connect(sceneView_, &SceneView::SignalCameraParamsChanged, this, &Controller::SlotCameraParamsChanged,
            Qt::QueuedConnection);
    connect(sceneView_, &SceneView::SignalCameraPreview, this, &Controller::SlotCameraPreview, Qt::QueuedConnection);
    connect(sceneView_, &SceneView::SignalCameraPreviewClosed, this, &Controller::SlotCameraPreviewClosed,
            Qt::QueuedConnection);
    // Quitting through the last main window closes every camera window
    // before the event loop returns: the windows to reopen are taken first.
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] {
        // The first record is kept, as a later signal would find the windows already closed;
        // RecordExitState prefers this list to asking the manager again.
        if (!windowsAtQuit_)
            windowsAtQuit_ = windowManager_->GetOpenWindows();
    });
}

// Tells the user at the start, rather than at exit, that changes cannot be kept. The notes join
// those from reading the settings and stay at the head of the status line.
void Controller::ReportFileProblems()
{
    const QString settingsProblem = FileWriteProblem(settingsStore_.Path());
    if (!settingsProblem.isEmpty())
        fileNotes_.append(QStringLiteral("Настройки не будут сохранены: %1").arg(settingsProblem));
    if (!mapsFolder_.IsWritable())
        fileNotes_.append(
            QStringLiteral("Карты не будут сохранены: %1").arg(FolderNotWritableText(mapsFolder_.Path())));
    if (!fileNotes_.isEmpty())
        ShowStatusLine();
}

// Builds the line anew from its three sources in a fixed order and leaves out empty ones: a file
// note A, no map note and a server text B give "A; B".
void Controller::ShowStatusLine()
{
    QStringList parts = fileNotes_;
    if (!mapNote_.isEmpty())
        parts.append(mapNote_);
    if (!serverStatusLine_.isEmpty())
        parts.append(serverStatusLine_);
    window_->SetStatusText(parts.join(QLatin1String(kStatusSeparator)));
}

// Replaces the note of the map before; an empty text takes it away.
void Controller::ShowMapNote(const QString& text)
{
    mapNote_ = text;
    ShowStatusLine();
}

// Keeps a failure in two places: failedSaves_ for the report at exit and fileNotes_ for the status
// line. An empty text means success, so the result of a write can be passed straight in.
void Controller::NoteFailedSave(const QString& text)
{
    // A map's save fails alike at each change of map and again at exit: it
    // is listed once.
    if (text.isEmpty() || failedSaves_.contains(text))
        return;
    failedSaves_.append(text);
    fileNotes_.append(text);
    qWarning().noquote() << text;
    ShowStatusLine();
}

// Fills what SlotLoadLatestMap reads at the next start. Both fields are emptied first, so nothing
// from the session before is carried over.
void Controller::RecordExitState()
{
    settings_.LatestMapName.clear();
    settings_.WindowsOnScreen.clear();
    // A map that could not be read is still the one to try at the next start.
    if (mapDocument_ && mapDocument_->IsLoaded())
        settings_.LatestMapName = mapDocument_->GetSettings()->Name;
    else
        settings_.LatestMapName = unreadMapName_;
    // Without a map name the windows are not recorded either, since SlotLoadLatestMap returns on
    // an empty name before it reopens any.
    if (settings_.LatestMapName.empty() || !windowManager_)
        return;
    const std::vector<OpenWindowInfo> windows = windowsAtQuit_ ? *windowsAtQuit_ : windowManager_->GetOpenWindows();
    for (const OpenWindowInfo& open : windows) {
        WindowOnScreen entry;
        entry.Camera = open.Camera;
        entry.Server = EntryOf(open);
        settings_.WindowsOnScreen.push_back(entry);
    }
}

// Replaces the map shown and registers its servers; true only when the new map is on the scene.
// The map before is closed either way, so a failure leaves no map shown.
bool Controller::LoadMap(const QString& path, bool saveCurrent, const std::vector<ServerEntry>& extraServers)
{
    windowManager_->OnMapLoaded();
    // Done before the register list is built, so windows closed here no longer add their servers
    // to it.
    if (settings_.RemoveOnMapChange != 0)
        windowManager_->CloseAllWindows();
    CloseMap(saveCurrent);

    mapDocument_ = std::make_unique<MapDocument>();
    if (!ShowMap(path)) {
        // Nothing is connected without a map shown, and the servers of the
        // map before must not stay behind it.
        if (!registerList_.empty()) {
            registerList_.clear();
            registration_->Post(registerList_);
        }
        return false;
    }
    // The list joins three sources: a map with servers A and B, a window still open on C and an
    // extra D post A, B, C, D. Without the open windows' part, a window kept across the change
    // would lose its server.
    registerList_ = mapDocument_->GetSettings()->Servers;
    for (const OpenWindowInfo& open : windowManager_->GetOpenWindows())
        registerList_.push_back(EntryOf(open));
    registerList_.insert(registerList_.end(), extraServers.begin(), extraServers.end());
    registration_->Post(registerList_);
    return true;
}

bool Controller::ShowMap(const QString& path)
{
    if (!mapDocument_->Load(path)) {
        // An empty path keeps CloseMap from writing over a file that could not be read, while its
        // name is kept for the next start.
        currentMapPath_.clear();
        unreadMapName_ = local_codepage::FromQString(QFileInfo(path).completeBaseName());
        ShowMapNote(UnreadMapText(path));
        return false;
    }
    unreadMapName_.clear();
    currentMapPath_ = path;
    MapData* map = mapDocument_->GetSettings();
    scene_provider::IGraphicsItemProvider* provider = mapDocument_->CreateProvider();
    // Comes before the null check, so that the reason is on the status line even when there is no
    // provider to show; with no problem the empty text clears the note.
    ShowMapNote(mapDocument_->GetBackgroundProblem());
    if (provider == nullptr)
        return false;
    sceneView_->BuildScene(map, provider);
    sceneView_->ResetZoom();

    // CloseMap has emptied both lists. They are filled in place because the status refresh holds a
    // reference to alarmCameras_; later changes come through SlotCameraParamsChanged.
    for (const MapCamera& camera : map->Cameras) {
        if (camera.ShowOnNewAlarm != 0)
            alarmCameras_.push_back(camera.QuvNumber);
        if (camera.ShowOnNewAutoPlate != 0)
            plateCameras_.push_back(camera.QuvNumber);
    }
    mapLoaded_ = true;
    return true;
}

// Does nothing when no document is open, so LoadMap and the destructor call it without asking.
// With save false, changes made on the scene are dropped.
void Controller::CloseMap(bool save)
{
    if (!mapDocument_)
        return;
    if (save) {
        // The cameras are copied back into the record while the scene still has them; after
        // ClearScene there would be none to collect.
        sceneView_->CollectCameras(mapDocument_->GetSettings());
        sceneView_->ClearScene();
        // The path is empty for a map that could not be read. A failed save is noted, and the map
        // closes all the same.
        if (!currentMapPath_.isEmpty()) {
            if (const SaveResult saved = mapDocument_->SaveAs(currentMapPath_); !saved)
                NoteFailedSave(FailedSaveText(currentMapPath_, saved));
        }
    } else {
        sceneView_->ClearScene();
    }
    // Only after ClearScene, because the scene was built on this document's record and provider.
    mapDocument_.reset();
    currentMapPath_.clear();
    // Alarms and plates open windows only for cameras of the map shown.
    mapLoaded_ = false;
    alarmCameras_.clear();
    plateCameras_.clear();
}

void Controller::EditingOff()
{
    sceneView_->SetCamerasEditMode(false);
    window_->SetCamerasEditMode(false);
}

void Controller::SlotShowHideTopToolbar(bool show)
{
    settings_.TopToolbarShow = show ? 1 : 0;
    window_->SetTopToolbarVisible(show);
}

void Controller::SlotShowAppSettings()
{
    DialogAppSettings dialog(&settings_, false, window_);
    // The servers edited there are kept for settings.xml; none is registered
    // until a map is loaded.
    if (dialogRunner_(dialog) != 0)
        ApplyWindowSettings();
}

void Controller::SlotExit()
{
    // The main window ends the event loop itself; the shut-down is the destructor's.
}

void Controller::SlotEnableCamerasEditMode(bool enable)
{
    // With no map on the scene the request is refused, and the window's own edit state is set back
    // to match.
    if (!mapLoaded_) {
        window_->SetCamerasEditMode(false);
        return;
    }
    sceneView_->SetCamerasEditMode(enable);
    window_->SetCamerasEditMode(enable);
}

void Controller::SlotLoadMap(QString, QString path)
{
    EditingOff();
    LoadMap(path, true);
    // Uses currentMapPath_ rather than the path asked for: it is empty after a failed read, so the
    // window does not mark a map that is not there.
    window_->SetCurrentMap(currentMapPath_);
}

void Controller::SlotAddMap()
{
    EditingOff();
    AddMap();
    window_->SetCurrentMap(currentMapPath_);
}

void Controller::SlotEditMap()
{
    EditingOff();
    EditMap();
    window_->SetCurrentMap(currentMapPath_);
}

void Controller::AddMap()
{
    // The dialog fills a document of its own, so a cancelled or failed addition leaves the map
    // shown untouched. LoadMap later reads the new map back from its file.
    MapDocument added;
    MapData* map = added.GetSettings();
    DialogMapEdit dialog(map, &settings_, mapsFolder_.Path(), true, window_);
    if (dialogRunner_(dialog) != DialogMapEdit::kResultSaved)
        return;
    const QString path = mapsFolder_.MapPath(local_codepage::ToQString(map->Name));
    // A map whose file was not written is not loaded: the one shown stays,
    // and its picture is not copied.
    if (const SaveResult saved = added.SaveAs(path); !saved) {
        NoteFailedSave(FailedSaveText(path, saved));
        return;
    }
    CommitPicture(dialog);
    FillMapsToolbar();
    LoadMap(path, true);
}

// Called once the map's file is written. A picture that cannot be put in place is noted, but does
// not undo that save.
void Controller::CommitPicture(DialogMapEdit& dialog)
{
    if (const SaveResult committed = dialog.CommitPicture(); !committed)
        NoteFailedSave(FailedSaveText(dialog.PictureFile(), committed));
}

void Controller::EditMap()
{
    if (!mapDocument_ || currentMapPath_.isEmpty())
        return;
    // Taken from the file and not from the record, as the two names may differ and the deletions
    // below work on files.
    const QString oldName = QFileInfo(currentMapPath_).completeBaseName();
    MapData* map = mapDocument_->GetSettings();
    // The dialog edits the live record, so a copy is kept for SaveEditedMap to fall back on when
    // the map cannot be written.
    const MapData before = *map;
    DialogMapEdit dialog(map, &settings_, mapsFolder_.Path(), false, window_, currentMapPath_);
    switch (dialogRunner_(dialog)) {
    case DialogMapEdit::kResultSaved:
        SaveEditedMap(oldName, before, dialog);
        break;
    case DialogMapEdit::kResultDeleteKeepPicture:
        // Removes the map's file alone, so the picture stays; the next case removes the files
        // sharing the map's base name.
        QFile::remove(mapsFolder_.MapPath(oldName));
        CloseDeletedMap();
        break;
    case DialogMapEdit::kResultDeleteWithPicture:
        RemoveFilesWithBaseName(mapsFolder_.Path(), oldName);
        CloseDeletedMap();
        break;
    default:
        break;
    }
}

void Controller::CloseDeletedMap()
{
    // Closed without saving, or the file just deleted would be written again at currentMapPath_.
    CloseMap(false);
    ShowMapNote(QString());
    FillMapsToolbar();
}

void Controller::SaveEditedMap(const QString& oldName, const MapData& before, DialogMapEdit& dialog)
{
    MapData* map = mapDocument_->GetSettings();
    const QString newName = local_codepage::ToQString(map->Name);
    const QString newPath = mapsFolder_.MapPath(newName);
    // Compares the record's name with the file's. A file named a whose record says b counts as
    // renamed even if the name was left alone in the dialog: it moves to b, or is refused when b
    // exists.
    const bool renamed = map->Name != local_codepage::FromQString(oldName);
    // Collected before the first return, so both a saved and a restored record have the cameras as
    // they now stand on the scene.
    sceneView_->CollectCameras(map);
    // The dialog looks for a taken name by the record's name, which a map file
    // copied by hand need not share with its file name: another map's file
    // would be overwritten.
    if (renamed && QFileInfo::exists(newPath)) {
        RestoreMapRecord(before);
        NoteFailedSave(QStringLiteral("Не сохранён файл %1: карта с именем \"%2\" уже существует.")
                           .arg(QDir::toNativeSeparators(newPath), newName));
        return;
    }
    // The new file first, then its picture, the old files only once both are
    // in place.
    if (const SaveResult saved = mapDocument_->SaveAs(newPath); !saved) {
        RestoreMapRecord(before);
        NoteFailedSave(FailedSaveText(newPath, saved));
        return;
    }
    CommitPicture(dialog);
    if (renamed)
        RemoveFilesWithBaseName(mapsFolder_.Path(), oldName);
    FillMapsToolbar();
    // Loaded without saving the current map: its record is already in newPath, while
    // currentMapPath_ still names the old file, which a save here would bring back after a rename.
    LoadMap(newPath, false);
}

// Undoes the dialog's changes but keeps the cameras, which were collected from the scene after the
// copy was made and are newer. The record is assigned in place, so the pointer that BuildScene
// received still leads to it.
void Controller::RestoreMapRecord(const MapData& before)
{
    MapData* map = mapDocument_->GetSettings();
    // Moved out first, since the assignment below overwrites the whole record.
    std::vector<MapCamera> cameras = std::move(map->Cameras);
    *map = before;
    map->Cameras = std::move(cameras);
}

void Controller::SlotCameraPreview(int camera)
{
    // The same function and user value must be passed to UnsubscribeLive, which is why both
    // unsubscribing methods repeat them.
    serverManager_->SubscribeLive(camera, nullptr, 0, kPreviewFps, &Controller::OnPreviewFrame, this);
    // Remembered so that the destructor can end the previews still open; SlotCameraPreviewClosed
    // removes one entry for each closed preview.
    previewCameras_.push_back(camera);
    // The task holds what it uses, not the controller.
    taskPool_.Post([manager = serverManager_, view = sceneView_, camera] { PreviewInfoTask(*manager, view, camera); });
}

void Controller::SlotCameraPreviewClosed(int camera)
{
    serverManager_->UnsubscribeLive(camera, &Controller::OnPreviewFrame, this);
    const auto found = std::find(previewCameras_.begin(), previewCameras_.end(), camera);
    if (found != previewCameras_.end())
        previewCameras_.erase(found);
}

void Controller::UnsubscribePreviews()
{
    for (const int camera : previewCameras_)
        serverManager_->UnsubscribeLive(camera, &Controller::OnPreviewFrame, this);
    previewCameras_.clear();
}

std::int32_t Controller::OnPreviewFrame(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                        std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user)
{
    // Frames without data or with a size that is not positive are dropped here, so the view is not
    // handed an empty picture.
    if (size <= 0 || data == nullptr || width <= 0 || height <= 0 || user == nullptr)
        return 0;
    static_cast<Controller*>(user)->sceneView_->PreviewNewFrame(camera, time, width, height, size, format, data);
    return 0;
}

// Runs on the pool thread. The two queries are independent: when one fails, its line stays as it
// was and the other is still filled.
void Controller::PreviewInfoTask(IQuvServerManager& manager, SceneView* view, int camera)
{
    std::string host;
    std::string password;
    std::int32_t port = 0;
    std::int32_t bufferSize = 0;
    // The view shows the server's address on the camera-name line and the
    // name the server reports on the server line.
    if (manager.GetCamServer(camera, host, password, &port, &bufferSize) == server_manager_codes::kDone)
        view->UpdatePreviewCameraName(camera, local_codepage::ToQString(CameraServerInfo::AddressText(host, port)));
    std::string name;
    if (manager.GetCamName(camera, name) == server_manager_codes::kDone)
        view->UpdatePreviewServerInfo(camera, local_codepage::ToQString(name));
}

void Controller::SlotResetZoom()
{
    sceneView_->ResetZoom();
}

void Controller::SlotCameraLeftClick(int camera)
{
    windowManager_->ToggleCameraWindow(camera, window_);
    // A new window gets its server's text now rather than at the next refresh.
    const std::vector<int> open = windowManager_->GetOpenCameras();
    // The click may have closed the window instead of opening it, so the server is asked for only
    // when the camera is now among the open ones.
    if (std::find(open.begin(), open.end(), camera) != open.end())
        serverInfoRequests_->Request(taskPool_, camera);
}

void Controller::SlotCameraParamsChanged(int camera, bool showOnNewAlarm, bool showOnNewPlate)
{
    FollowFlag(alarmCameras_, camera, showOnNewAlarm);
    FollowFlag(plateCameras_, camera, showOnNewPlate);
}

void Controller::SlotCloseCameraWindows()
{
    windowManager_->CloseAllWindows();
}

void Controller::SlotHideShowCameraWindows()
{
    windowManager_->HideShowAllWindows();
}

void Controller::SlotLoadLatestMap()
{
    if (settings_.LatestMapName.empty())
        return;
    std::vector<ServerEntry> extra;
    // The windows are reopened only after the map is loaded, so LoadMap cannot find their servers
    // among the open windows and gets them as extras.
    for (const WindowOnScreen& open : settings_.WindowsOnScreen)
        extra.push_back(open.Server);
    // Windows on servers A, B and A again leave two entries to register.
    SortServersDroppingDuplicates(extra);
    const QString name = local_codepage::ToQString(settings_.LatestMapName);
    // A name edited by hand into settings.xml could reach outside the maps
    // folder; such a map is not loaded, but the windows still reopen.
    if (StaysInMapsFolder(name))
        LoadMap(mapsFolder_.MapPath(name), false, extra);
    else
        qWarning().noquote() << "The latest map's name cannot be a file name:" << name;

    // A camera listed twice by a hand-edited file gets one window.
    for (const WindowOnScreen& open : settings_.WindowsOnScreen) {
        windowManager_->ShowCameraWindow(open.Camera, window_);
        windowManager_->SetCameraServerInfo(open.Camera, InfoOf(open.Server));
    }
    window_->SetCurrentMap(currentMapPath_);
}

void Controller::StartRefresh()
{
    cameraStatusRefresh_
        = std::make_unique<CameraStatusRefresh>(*serverManager_, *sceneView_, *windowManager_, window_, alarmCameras_);
    // Emitted on the pool thread, so it arrives queued.
    connect(cameraStatusRefresh_.get(), &CameraStatusRefresh::SignalStatusesTaken, this,
            [this] { ShowCameraStatuses(); });
    plateRelay_ = std::make_unique<PlateEventRelay>(*plateHelper_, *windowManager_, window_, plateCameras_);
    serverInfoRequests_ = std::make_unique<CameraServerInfoRequests>(*serverManager_, *windowManager_);
    // The callback only emits a signal, so the text itself is stored and shown on the GUI thread.
    serverStatus_ = std::make_unique<ServerStatusRequest>(
        *serverManager_, [this](const QString& text) { emit SignalNewServerStatusText(text); });

    // Both timers are direct children of the controller, which is how StopRefresh finds them.
    auto* cameraStatusTimer = new QTimer(this);
    connect(cameraStatusTimer, &QTimer::timeout, this, &Controller::SlotOnTimerRefreshCameraStatus);
    cameraStatusTimer->start(kCameraStatusPeriodMs);
    auto* serverStatusTimer = new QTimer(this);
    connect(serverStatusTimer, &QTimer::timeout, this, &Controller::SlotOnTimerServerStatus);
    serverStatusTimer->start(kServerStatusPeriodMs);
    // Emitted on the pool thread, so it arrives queued.
    connect(this, &Controller::SignalNewServerStatusText, this, &Controller::SlotNewServerStatusText);
}

void Controller::StopRefresh()
{
    for (QTimer* timer : findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
    // A message box at the end of the shut-down runs events: a click queued
    // then would find the camera windows gone.
    disconnect(window_, nullptr, this, nullptr);
    disconnect(sceneView_, nullptr, this, nullptr);
    disconnect(qGuiApp, nullptr, this, nullptr);
}

void Controller::DropRefresh()
{
    // What the pools handed back, and what was queued for us before, finds no
    // one: the refresh's parts go with their queued signals, the status query
    // first, since it ends its own thread.
    cameraStatusRefresh_.reset();
    // Must follow the reset above: until the status thread has ended, it could still queue a call
    // to this object.
    QCoreApplication::removePostedEvents(this);
    plateRelay_.reset();
    serverInfoRequests_.reset();
    serverStatus_.reset();
}

void Controller::SlotNewServerStatusText(QString status)
{
    serverStatusLine_ = status;
    ShowStatusLine();
}

void Controller::SlotOnTimerRefreshCameraStatus()
{
    // A tick that cannot ask is dropped, not put off: the next one comes a second later.
    if (!mapLoaded_ || !serverManager_ || registration_->IsPending())
        return;
    cameraStatusRefresh_->Request();
}

// Also false before StartRefresh and after DropRefresh, when there is no refresh object.
bool Controller::IsCameraStatusPending() const
{
    return cameraStatusRefresh_ && cameraStatusRefresh_->IsPending();
}

void Controller::ShowCameraStatuses()
{
    // The map may have gone while the statuses were asked for.
    const bool showAlarmsDM = mapLoaded_ && mapDocument_->GetSettings()->ShowAlarmsDM != 0;
    // Show stands first so that it runs even when the map is gone: it clears the pending flag,
    // without which no further refresh would be requested.
    if (!cameraStatusRefresh_->Show(showAlarmsDM) || !mapLoaded_)
        return;
    // Plates and missing server texts are asked for only after the manager has answered, so a busy
    // one is not given more to do.
    plateRelay_->Request(taskPool_);
    // Runs at each refresh, but a camera whose look-up is still under way is ignored by Request.
    for (int camera : windowManager_->GetCamerasWithoutInfo())
        serverInfoRequests_->Request(taskPool_, camera);
}

void Controller::SlotOnTimerServerStatus()
{
    // An open document is enough here, even one that could not be shown, whereas the camera
    // statuses need mapLoaded_.
    if (!mapDocument_ || !serverManager_)
        return;
    serverStatus_->Request(taskPool_);
}

} // namespace controller
