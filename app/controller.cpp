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

std::shared_ptr<IQuvServerManager> CreateApplicationServerManager()
{
    return CreateServerManager(client_link::kApplication, false);
}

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
    : window(window)
    , sceneView(sceneView)
    , settingsStore(baseFolder + QLatin1String(kSettingsFile))
    , mapsFolder(baseFolder + QLatin1String(kMapsFolder))
    , unsavedReporter([window](const QString& text) { QMessageBox::warning(window, QStringLiteral("QuvMap"), text); })
    , dialogRunner([](QDialog& dialog) { return dialog.exec(); })
{
    serverManager = factory();
    registration = std::make_unique<ServerRegistration>(serverManager);
    plateHelper = std::make_shared<vexa::QuvVexaHelper>(serverManager, kPlateHelperId);
    plateHelper->SetRunning(true);
    windowManager = std::make_unique<DialogCameraViewManager>(window, serverManager);

    const QString readProblem = settingsStore.Read(settings);
    if (!readProblem.isEmpty())
        fileNotes.append(readProblem);
    ScanMaps();
    ApplySettings();
    FillMapsToolbar();
    ConnectSignals();
    StartRefresh();
    if (settings.LoadLatestMap != 0)
        QTimer::singleShot(0, this, SLOT(SlotLoadLatestMap()));
    ReportFileProblems();
}

Controller::~Controller()
{
    // The preview's frame callback holds this controller as its user value.
    UnsubscribePreviews();
    RecordExitState();
    StopRefresh();
    // From here nothing waits on a server, and the files are written before
    // the last disconnect, whatever the network does meanwhile.
    serverManager->BeginShutdown();
    CloseMap(true);
    settings.CameraWindows = windowManager->GetCameraWindowSettings();
    NoteFailedSave(settingsStore.Write(settings));
    registration->DisconnectAndStop();
    DropRefresh();
    windowManager.reset();
    plateHelper->SetRunning(false);
    plateHelper.reset();
    registration.reset();
    serverManager.reset();
    if (!failedSaves.isEmpty() && unsavedReporter)
        unsavedReporter(failedSaves.join(QLatin1Char('\n')));
}

void Controller::SetUnsavedReporter(UnsavedReporter reporter)
{
    unsavedReporter = std::move(reporter);
}

void Controller::TraceUnsaved(const QString& text)
{
    qWarning().noquote() << "Not saved at exit:" << text;
}

void Controller::SetDialogRunner(DialogRunner runner)
{
    dialogRunner = std::move(runner);
}

void Controller::ApplyWindowSettings()
{
    windowManager->SetDefaultWindowSize(settings.DefaultWindowWidth, settings.DefaultWindowHeight);
    windowManager->SetArchiveControlsEnabled(settings.EnableArchiveControls != 0);
    sceneView->SetCameraStateIndication(settings.CameraStateIndicationType);
}

void Controller::ApplySettings()
{
    ApplyWindowSettings();
    windowManager->SetCameraWindowSettings(settings.CameraWindows);
    window->SetTopToolbarVisible(settings.TopToolbarShow != 0);
}

void Controller::ScanMaps()
{
    if (!mapsFolder.Prepare())
        return;
    const std::vector<ServerEntry> mapServers = mapsFolder.CollectServers();
    settings.Servers.insert(settings.Servers.end(), mapServers.begin(), mapServers.end());
    SortServersDroppingDuplicates(settings.Servers);
}

void Controller::FillMapsToolbar()
{
    window->SetMapsList(mapsFolder.ToolbarEntries());
}

void Controller::ConnectSignals()
{
    connect(window, SIGNAL(SignalAppExit()), this, SLOT(SlotExit()));
    connect(window, SIGNAL(SignalShowAppSettings()), this, SLOT(SlotShowAppSettings()));
    connect(window, SIGNAL(SignalEnableTopToolbar(bool)), this, SLOT(SlotShowHideTopToolbar(bool)));
    connect(window, SIGNAL(SignalCloseAllCameraWindows()), this, SLOT(SlotCloseCameraWindows()));
    connect(window, SIGNAL(SignalHideShowAllCameraWindows()), this, SLOT(SlotHideShowCameraWindows()));
    connect(window, SIGNAL(SignalResetZoom()), this, SLOT(SlotResetZoom()));
    connect(window, SIGNAL(SignalEnableCameraEditMode(bool)), this, SLOT(SlotEnableCamerasEditMode(bool)));
    connect(window, SIGNAL(SignalLoadMap(QString, QString)), this, SLOT(SlotLoadMap(QString, QString)));
    connect(window, SIGNAL(SignalAddMap()), this, SLOT(SlotAddMap()));
    connect(window, SIGNAL(SignalEditLoadedMap()), this, SLOT(SlotEditMap()));

    connect(sceneView, SIGNAL(SignalCameraLeftClick(int)), this, SLOT(SlotCameraLeftClick(int)), Qt::QueuedConnection);
    connect(sceneView, SIGNAL(SignalCloseCameraWindows()), this, SLOT(SlotCloseCameraWindows()), Qt::QueuedConnection);
    connect(sceneView, SIGNAL(SignalShowHideCameraWindows()), this, SLOT(SlotHideShowCameraWindows()),
            Qt::QueuedConnection);
    connect(sceneView, SIGNAL(SignalCameraParamsChanged(int, bool, bool)), this,
            SLOT(SlotCameraParamsChanged(int, bool, bool)), Qt::QueuedConnection);
    connect(sceneView, SIGNAL(SignalCameraPreview(int)), this, SLOT(SlotCameraPreview(int)), Qt::QueuedConnection);
    connect(sceneView, SIGNAL(SignalCameraPreviewClosed(int)), this, SLOT(SlotCameraPreviewClosed(int)),
            Qt::QueuedConnection);
    // Quitting through the last main window closes every camera window
    // before the event loop returns: the windows to reopen are taken first.
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] {
        if (!windowsAtQuit)
            windowsAtQuit = windowManager->GetOpenWindows();
    });
}

void Controller::ReportFileProblems()
{
    const QString settingsProblem = FileWriteProblem(settingsStore.Path());
    if (!settingsProblem.isEmpty())
        fileNotes.append(QStringLiteral("Настройки не будут сохранены: %1").arg(settingsProblem));
    if (!mapsFolder.IsWritable())
        fileNotes.append(QStringLiteral("Карты не будут сохранены: папка %1 недоступна для записи")
                             .arg(QDir::toNativeSeparators(mapsFolder.Path())));
    if (!fileNotes.isEmpty())
        ShowStatusLine();
}

void Controller::ShowStatusLine()
{
    QStringList parts = fileNotes;
    if (!mapNote.isEmpty())
        parts.append(mapNote);
    if (!serverStatusLine.isEmpty())
        parts.append(serverStatusLine);
    window->SetStatusText(parts.join(QLatin1String(kStatusSeparator)));
}

void Controller::ShowMapNote(const QString& text)
{
    mapNote = text;
    ShowStatusLine();
}

void Controller::NoteFailedSave(const QString& text)
{
    if (text.isEmpty())
        return;
    failedSaves.append(text);
    fileNotes.append(text);
    qWarning().noquote() << text;
    ShowStatusLine();
}

void Controller::RecordExitState()
{
    settings.LatestMapName.clear();
    settings.WindowsOnScreen.clear();
    // A map that could not be read is still the one to try at the next start.
    if (mapDocument && mapDocument->IsLoaded())
        settings.LatestMapName = mapDocument->GetSettings()->Name;
    else
        settings.LatestMapName = unreadMapName;
    if (settings.LatestMapName.empty() || !windowManager)
        return;
    const std::vector<OpenWindowInfo> windows = windowsAtQuit ? *windowsAtQuit : windowManager->GetOpenWindows();
    for (const OpenWindowInfo& open : windows) {
        WindowOnScreen entry;
        entry.Camera = open.Camera;
        entry.Server = EntryOf(open);
        settings.WindowsOnScreen.push_back(entry);
    }
}

bool Controller::LoadMap(const QString& path, bool saveCurrent, const std::vector<ServerEntry>& extraServers)
{
    windowManager->OnMapLoaded();
    if (settings.RemoveOnMapChange != 0)
        windowManager->CloseAllWindows();
    CloseMap(saveCurrent);

    mapDocument = std::make_unique<MapDocument>();
    if (!mapDocument->Load(path)) {
        mapLoaded = false;
        currentMapPath.clear();
        unreadMapName = local_codepage::FromQString(QFileInfo(path).completeBaseName());
        ShowMapNote(UnreadMapText(path));
        return false;
    }
    unreadMapName.clear();
    currentMapPath = path;
    MapData* map = mapDocument->GetSettings();
    scene_provider::IGraphicsItemProvider* provider = mapDocument->CreateProvider();
    ShowMapNote(mapDocument->GetBackgroundProblem());
    if (provider == nullptr)
        return false;
    sceneView->BuildScene(map, provider);
    sceneView->ResetZoom();

    alarmCameras.clear();
    plateCameras.clear();
    for (const MapCamera& camera : map->Cameras) {
        if (camera.ShowOnNewAlarm != 0)
            alarmCameras.push_back(camera.QuvNumber);
        if (camera.ShowOnNewAutoPlate != 0)
            plateCameras.push_back(camera.QuvNumber);
    }
    mapLoaded = true;

    registerList = map->Servers;
    for (const OpenWindowInfo& open : windowManager->GetOpenWindows())
        registerList.push_back(EntryOf(open));
    registerList.insert(registerList.end(), extraServers.begin(), extraServers.end());
    registration->Post(registerList);
    return true;
}

void Controller::CloseMap(bool save)
{
    if (!mapDocument)
        return;
    if (save) {
        sceneView->CollectCameras(mapDocument->GetSettings());
        sceneView->ClearScene();
        if (!currentMapPath.isEmpty() && !mapDocument->SaveAs(currentMapPath))
            NoteFailedSave(FailedSaveText(currentMapPath));
    } else {
        sceneView->ClearScene();
    }
    mapDocument.reset();
    currentMapPath.clear();
}

void Controller::EditingOff()
{
    sceneView->SetCamerasEditMode(false);
    window->SetCamerasEditMode(false);
}

void Controller::SlotShowHideTopToolbar(bool show)
{
    settings.TopToolbarShow = show ? 1 : 0;
    window->SetTopToolbarVisible(show);
}

void Controller::SlotShowAppSettings()
{
    DialogAppSettings dialog(&settings, false, window);
    // The servers edited there are kept for settings.xml; none is registered
    // until a map is loaded.
    if (dialogRunner(dialog) != 0)
        ApplyWindowSettings();
}

void Controller::SlotExit()
{
}

void Controller::SlotEnableCamerasEditMode(bool enable)
{
    if (!mapLoaded) {
        window->SetCamerasEditMode(false);
        return;
    }
    sceneView->SetCamerasEditMode(enable);
    window->SetCamerasEditMode(enable);
}

void Controller::SlotLoadMap(QString, QString path)
{
    EditingOff();
    LoadMap(path, true);
    window->SetCurrentMap(currentMapPath);
}

void Controller::SlotAddMap()
{
    EditingOff();
    AddMap();
    window->SetCurrentMap(currentMapPath);
}

void Controller::SlotEditMap()
{
    EditingOff();
    EditMap();
    window->SetCurrentMap(currentMapPath);
}

void Controller::AddMap()
{
    MapDocument added;
    MapData* map = added.GetSettings();
    DialogMapEdit dialog(map, &settings, mapsFolder.Path(), true, window);
    if (dialogRunner(dialog) != DialogMapEdit::kResultSaved)
        return;
    const QString path = mapsFolder.MapPath(local_codepage::ToQString(map->Name));
    // A map whose file was not written is not loaded: the one shown stays,
    // and its picture is not copied.
    if (!added.SaveAs(path)) {
        NoteFailedSave(FailedSaveText(path));
        return;
    }
    CommitPicture(dialog);
    FillMapsToolbar();
    LoadMap(path, true);
}

void Controller::CommitPicture(DialogMapEdit& dialog)
{
    if (!dialog.CommitPicture())
        NoteFailedSave(FailedSaveText(dialog.PictureFile()));
}

void Controller::EditMap()
{
    if (!mapDocument || currentMapPath.isEmpty())
        return;
    const QString oldName = QFileInfo(currentMapPath).completeBaseName();
    MapData* map = mapDocument->GetSettings();
    const MapData before = *map;
    DialogMapEdit dialog(map, &settings, mapsFolder.Path(), false, window, currentMapPath);
    switch (dialogRunner(dialog)) {
    case DialogMapEdit::kResultSaved:
        SaveEditedMap(oldName, before, dialog);
        break;
    case DialogMapEdit::kResultDeleteKeepPicture:
        QFile::remove(mapsFolder.MapPath(oldName));
        CloseDeletedMap();
        break;
    case DialogMapEdit::kResultDeleteWithPicture:
        RemoveFilesWithBaseName(mapsFolder.Path(), oldName);
        CloseDeletedMap();
        break;
    default:
        break;
    }
}

void Controller::CloseDeletedMap()
{
    CloseMap(false);
    ShowMapNote(QString());
    FillMapsToolbar();
}

void Controller::SaveEditedMap(const QString& oldName, const MapData& before, DialogMapEdit& dialog)
{
    MapData* map = mapDocument->GetSettings();
    const QString newName = local_codepage::ToQString(map->Name);
    const QString newPath = mapsFolder.MapPath(newName);
    const bool renamed = map->Name != local_codepage::FromQString(oldName);
    sceneView->CollectCameras(map);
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
    if (!mapDocument->SaveAs(newPath)) {
        RestoreMapRecord(before);
        NoteFailedSave(FailedSaveText(newPath));
        return;
    }
    CommitPicture(dialog);
    if (renamed)
        RemoveFilesWithBaseName(mapsFolder.Path(), oldName);
    FillMapsToolbar();
    LoadMap(newPath, false);
}

void Controller::RestoreMapRecord(const MapData& before)
{
    MapData* map = mapDocument->GetSettings();
    std::vector<MapCamera> cameras = std::move(map->Cameras);
    *map = before;
    map->Cameras = std::move(cameras);
}

void Controller::SlotCameraPreview(int camera)
{
    serverManager->SubscribeLive(camera, nullptr, 0, kPreviewFps, &Controller::OnPreviewFrame, this);
    previewCameras.push_back(camera);
    // The task holds what it uses, not the controller.
    registration->Pool().Post(
        [manager = serverManager, view = sceneView, camera] { PreviewInfoTask(*manager, view, camera); });
}

void Controller::SlotCameraPreviewClosed(int camera)
{
    serverManager->UnsubscribeLive(camera, &Controller::OnPreviewFrame, this);
    const auto found = std::find(previewCameras.begin(), previewCameras.end(), camera);
    if (found != previewCameras.end())
        previewCameras.erase(found);
}

void Controller::UnsubscribePreviews()
{
    for (const int camera : previewCameras)
        serverManager->UnsubscribeLive(camera, &Controller::OnPreviewFrame, this);
    previewCameras.clear();
}

std::int32_t Controller::OnPreviewFrame(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                        std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user)
{
    if (size <= 0 || data == nullptr || width <= 0 || height <= 0 || user == nullptr)
        return 0;
    static_cast<Controller*>(user)->sceneView->PreviewNewFrame(camera, time, width, height, size, format, data);
    return 0;
}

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
    sceneView->ResetZoom();
}

void Controller::SlotCameraLeftClick(int camera)
{
    windowManager->ToggleCameraWindow(camera, window);
    // A new window gets its server's text now rather than at the next refresh.
    const std::vector<int> open = windowManager->GetOpenCameras();
    if (std::find(open.begin(), open.end(), camera) != open.end())
        serverInfoRequests->Request(registration->Pool(), camera);
}

void Controller::SlotCameraParamsChanged(int camera, bool showOnNewAlarm, bool showOnNewPlate)
{
    FollowFlag(alarmCameras, camera, showOnNewAlarm);
    FollowFlag(plateCameras, camera, showOnNewPlate);
}

void Controller::SlotCloseCameraWindows()
{
    windowManager->CloseAllWindows();
}

void Controller::SlotHideShowCameraWindows()
{
    windowManager->HideShowAllWindows();
}

void Controller::SlotLoadLatestMap()
{
    if (settings.LatestMapName.empty())
        return;
    std::vector<ServerEntry> extra;
    for (const WindowOnScreen& open : settings.WindowsOnScreen)
        extra.push_back(open.Server);
    SortServersDroppingDuplicates(extra);
    const QString name = local_codepage::ToQString(settings.LatestMapName);
    // A name edited by hand into settings.xml could reach outside the maps
    // folder; such a map is not loaded, but the windows still reopen.
    if (StaysInMapsFolder(name))
        LoadMap(mapsFolder.MapPath(name), false, extra);
    else
        qWarning().noquote() << "The latest map's name cannot be a file name:" << name;

    for (const WindowOnScreen& open : settings.WindowsOnScreen) {
        windowManager->ToggleCameraWindow(open.Camera, window);
        windowManager->SetCameraServerInfo(open.Camera, InfoOf(open.Server));
    }
    window->SetCurrentMap(currentMapPath);
}

void Controller::StartRefresh()
{
    cameraStatusRefresh
        = std::make_unique<CameraStatusRefresh>(*serverManager, *sceneView, *windowManager, window, alarmCameras);
    // Emitted on the pool thread, so it arrives queued.
    connect(cameraStatusRefresh.get(), &CameraStatusRefresh::SignalStatusesTaken, this,
            [this] { ShowCameraStatuses(); });
    plateRelay = std::make_unique<PlateEventRelay>(*plateHelper, *windowManager, window, plateCameras);
    serverInfoRequests = std::make_unique<CameraServerInfoRequests>(*serverManager, *windowManager);
    serverStatus = std::make_unique<ServerStatusRequest>(
        *serverManager, [this](const QString& text) { emit SignalNewServerStatusText(text); });

    auto* cameraStatusTimer = new QTimer(this);
    connect(cameraStatusTimer, SIGNAL(timeout()), this, SLOT(SlotOnTimerRefreshCameraStatus()));
    cameraStatusTimer->start(kCameraStatusPeriodMs);
    auto* serverStatusTimer = new QTimer(this);
    connect(serverStatusTimer, SIGNAL(timeout()), this, SLOT(SlotOnTimerServerStatus()));
    serverStatusTimer->start(kServerStatusPeriodMs);
    // Emitted on the pool thread, so it arrives queued.
    connect(this, SIGNAL(SignalNewServerStatusText(QString)), this, SLOT(SlotNewServerStatusText(QString)));
}

void Controller::StopRefresh()
{
    for (QTimer* timer : findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
    // A message box at the end of the shut-down runs events: a click queued
    // then would find the camera windows gone.
    disconnect(window, nullptr, this, nullptr);
    disconnect(sceneView, nullptr, this, nullptr);
    disconnect(qGuiApp, nullptr, this, nullptr);
}

void Controller::DropRefresh()
{
    // What the pools handed back, and what was queued for us before, finds no
    // one: the refresh's parts go with their queued signals, the status query
    // first, since it ends its own thread.
    cameraStatusRefresh.reset();
    QCoreApplication::removePostedEvents(this);
    plateRelay.reset();
    serverInfoRequests.reset();
    serverStatus.reset();
}

void Controller::SlotNewServerStatusText(QString status)
{
    serverStatusLine = status;
    ShowStatusLine();
}

void Controller::SlotOnTimerRefreshCameraStatus()
{
    if (!mapDocument || !serverManager || registration->IsPending())
        return;
    cameraStatusRefresh->Request();
}

bool Controller::IsCameraStatusPending() const
{
    return cameraStatusRefresh && cameraStatusRefresh->IsPending();
}

void Controller::ShowCameraStatuses()
{
    // The map may have gone while the statuses were asked for.
    const bool showAlarmsDM = mapDocument && mapDocument->GetSettings()->ShowAlarmsDM != 0;
    if (!cameraStatusRefresh->Show(showAlarmsDM) || !mapDocument)
        return;
    plateRelay->Request(registration->Pool());
    for (int camera : windowManager->GetCamerasWithoutInfo())
        serverInfoRequests->Request(registration->Pool(), camera);
}

void Controller::SlotOnTimerServerStatus()
{
    if (!mapDocument || !serverManager)
        return;
    serverStatus->Request(registration->Pool());
}

} // namespace controller
