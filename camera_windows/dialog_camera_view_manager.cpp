#include "camera_windows/dialog_camera_view_manager.h"

#include "camera_windows/dialog_camera_view.h"
#include "foundation/local_codepage.h"
#include "foundation/platform/debugger_output.h"
#include "foundation/platform/desktop_geometry.h"
#include "foundation/thread_pool.h"

#include <QImage>

#include <algorithm>

namespace {

constexpr std::uint32_t kArchiveKind = 0;
constexpr std::int32_t kFormatJpeg = 1;
constexpr std::int32_t kFormatBgr24 = 3;
constexpr int kBytesPerPixel = 3;
constexpr int kPoolThreads = 1;
constexpr int kPlayHalted = 4;
constexpr int kPlaceLeftX = 160;
constexpr int kPlaceBottomMargin = 100;

// Pan/tilt functions of CamTele: the probe, and one per movement code of TeleCommand.
constexpr std::int32_t kTeleProbeFunction = 0;
struct TeleMove
{
    int Code;
    std::int32_t Function;
};
constexpr TeleMove kTeleMoves[] = {
    {IDialogCameraViewManager::kTeleStop, 1},   {IDialogCameraViewManager::kTeleUp, 17},
    {IDialogCameraViewManager::kTeleDown, 18},  {IDialogCameraViewManager::kTeleLeft, 19},
    {IDialogCameraViewManager::kTeleRight, 20},
};

// The live manager, or null; frame callbacks and pool tasks reach it only here.
std::mutex managerMutex; // guards currentManager; after the frame-pacing lock, before the list mutex
DialogCameraViewManager* currentManager = nullptr;

// The last reference to a window may go on any thread, and inside the
// window's own close handling: it is always deleted by its event loop.
void DeleteViewLater(DialogCameraView* view)
{
    view->deleteLater();
}

bool IsUsableRange(double from, double to)
{
    return from > 0.0 && to > 0.0 && to > from;
}

} // namespace

DialogCameraViewManager::DialogCameraViewManager(QObject* parent, std::shared_ptr<IQuvServerManager> serverManager)
    : QObject(parent)
    , serverManager_(std::move(serverManager))
    , pool_(std::make_unique<utils::ThreadPool>(kPoolThreads))
{
    {
        std::lock_guard<std::mutex> lock(managerMutex);
        currentManager = this;
    }
    utils::ThreadPool* pool = pool_.get();
    pool->PostDelayed([pool, sm = serverManager_] { ArchiveInfoTask(pool, sm, true); }, kArchiveInfoPeriodMs);
    pool->PostDelayed([pool, sm = serverManager_] { ArchiveStateTask(pool, sm, true); }, kArchiveStatePeriodMs);
    connect(this, &DialogCameraViewManager::SignalNewArchiveInfo, this, &DialogCameraViewManager::OnNewArchiveInfo);
    connect(this, &DialogCameraViewManager::SignalNewArchiveState, this, &DialogCameraViewManager::OnNewArchiveState);
}

DialogCameraViewManager::~DialogCameraViewManager()
{
    disconnect(this, nullptr, this, nullptr);
    pool_->Stop();
    pool_.reset();
    {
        std::lock_guard<std::mutex> lock(managerMutex);
        if (currentManager == this)
            currentManager = nullptr;
    }
    UnsubscribeAll();
    DestroyAllViews();
}

int DialogCameraViewManager::ToggleCameraWindow(int camera, QWidget* parent)
{
    return OpenCameraWindow(camera, parent, true);
}

void DialogCameraViewManager::ShowCameraWindow(int camera, QWidget* parent)
{
    OpenCameraWindow(camera, parent, false);
}

int DialogCameraViewManager::OpenCameraWindow(int camera, QWidget* parent, bool toggle)
{
    ViewPointer view = FindView(camera);
    if (view && view->windowState().testFlag(Qt::WindowMinimized)) {
        view->setWindowState(view->windowState() & ~Qt::WindowMinimized);
    } else if (view && toggle) {
        CloseView(view, camera);
        return 0;
    } else if (!view) {
        CameraWindowSettings settings = GetStoredWindowSettings(camera);
        // A stored size that is not positive is no geometry at all.
        if (settings.Width <= 0 || settings.Height <= 0) {
            const auto least = std::min_element(placeCounters_.begin(), placeCounters_.end());
            ++*least;
            const QPoint position
                = PlaceNewWindow(static_cast<int>(least - placeCounters_.begin()), defaultWidth_, defaultHeight_);
            settings.X = position.x();
            settings.Y = position.y();
            settings.Width = defaultWidth_;
            settings.Height = defaultHeight_;
        }
        view = GetOrCreateView(settings, camera, parent);
        serverManager_->UnsubscribeArchive(camera, &OnFrame, this);
        serverManager_->SubscribeLive(camera, nullptr, 0, kLiveFps, &OnFrame, this);
    }
    view->show();
    return 0;
}

void DialogCameraViewManager::CloseView(const ViewPointer& view, int camera)
{
    OverwriteStoredSettings(view->GetWindowSettings());
    UnsubscribeCamera(camera);
    RemoveView(camera);
    view->hide();
}

DialogCameraViewManager::ViewPointer DialogCameraViewManager::FindView(int camera) const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    const auto found = std::find_if(views_.begin(), views_.end(),
                                    [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
    return found == views_.end() ? nullptr : found->View;
}

std::vector<DialogCameraViewManager::ViewPointer> DialogCameraViewManager::AllViews() const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    std::vector<ViewPointer> views;
    for (const CameraViewEntry& entry : views_)
        views.push_back(entry.View);
    return views;
}

CameraWindowSettings DialogCameraViewManager::GetStoredWindowSettings(int camera)
{
    const auto found = std::find_if(storedSettings_.begin(), storedSettings_.end(),
                                    [camera](const CameraWindowSettings& s) { return s.Camera == camera; });
    if (found != storedSettings_.end())
        return *found;
    CameraWindowSettings added;
    added.Camera = camera;
    storedSettings_.push_back(added);
    return added;
}

void DialogCameraViewManager::OverwriteStoredSettings(const CameraWindowSettings& settings)
{
    for (CameraWindowSettings& stored : storedSettings_) {
        if (stored.Camera == settings.Camera)
            stored = settings;
    }
}

void DialogCameraViewManager::RefreshStoredSettings()
{
    for (const ViewPointer& view : AllViews())
        OverwriteStoredSettings(view->GetWindowSettings());
}

QPoint DialogCameraViewManager::PlaceNewWindow(int place, int width, int height) const
{
    const QRect desktop = platform::AvailableDesktopGeometry();
    const int left = kPlaceLeftX;
    const int right = desktop.width() - width;
    const int top = 0;
    const int bottom = desktop.height() - height - kPlaceBottomMargin;
    const std::array<QPoint, kPlaceCount> places {{{left, top}, {left, bottom}, {right, top}, {right, bottom}}};
    return places[static_cast<std::size_t>(place)];
}

DialogCameraViewManager::ViewPointer DialogCameraViewManager::GetOrCreateView(const CameraWindowSettings& settings,
                                                                              int camera, QWidget* parent)
{
    ViewPointer view;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        const auto found = std::find_if(views_.begin(), views_.end(),
                                        [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
        if (found != views_.end()) {
            view = found->View;
        } else {
            view = ViewPointer(new DialogCameraView(&settings, camera, defaultWidth_, defaultHeight_,
                                                    archiveControlsEnabled_, this, parent),
                               &DeleteViewLater);
            views_.push_back({view, camera, CameraServerInfo()});
            connect(view.get(), &DialogCameraView::SignalClosing, this,
                    &DialogCameraViewManager::SlotOnCameraViewClosing);
        }
    }
    pool_->Post([sm = serverManager_, camera] { CheckTelemetryTask(sm, camera); });
    return view;
}

DialogCameraViewManager::ViewPointer DialogCameraViewManager::RemoveView(int camera)
{
    std::lock_guard<std::mutex> lock(listMutex_);
    const auto found = std::find_if(views_.begin(), views_.end(),
                                    [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
    if (found == views_.end())
        return nullptr;
    ViewPointer view = std::move(found->View);
    views_.erase(found);
    if (views_.empty())
        archiveCurrent_ = 0.0;
    return view;
}

void DialogCameraViewManager::UnsubscribeCamera(int camera)
{
    serverManager_->UnsubscribeArchive(camera, &OnFrame, this);
    serverManager_->UnsubscribeLive(camera, &OnFrame, this);
}

void DialogCameraViewManager::UnsubscribeAll()
{
    // Never under the list mutex: a frame callback holding the pacing lock
    // waits for it, and unsubscribing waits for the pacing lock.
    for (int camera : GetOpenCameras())
        UnsubscribeCamera(camera);
}

void DialogCameraViewManager::DestroyAllViews()
{
    std::vector<CameraViewEntry> views;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        placeCounters_.fill(0);
        views.swap(views_);
        archiveCurrent_ = 0.0;
    }
    for (const CameraViewEntry& entry : views)
        entry.View->hide();
}

std::vector<int> DialogCameraViewManager::GetOpenCameras() const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    std::vector<int> cameras;
    for (const CameraViewEntry& entry : views_)
        cameras.push_back(entry.Camera);
    return cameras;
}

std::vector<OpenWindowInfo> DialogCameraViewManager::GetOpenWindows() const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    std::vector<OpenWindowInfo> windows;
    for (const CameraViewEntry& entry : views_) {
        const CameraServerInfo& s = entry.Server;
        windows.push_back({entry.Camera, s.Info, s.Address, s.Username, s.Port, s.Traffic, s.Status});
    }
    return windows;
}

std::vector<int> DialogCameraViewManager::GetCamerasWithoutInfo() const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    std::vector<int> cameras;
    for (const CameraViewEntry& entry : views_) {
        if (!entry.View->HasServerInfo())
            cameras.push_back(entry.Camera);
    }
    return cameras;
}

int DialogCameraViewManager::SetCameraServerInfo(int camera, const CameraServerInfo& info)
{
    ViewPointer view;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        const auto found = std::find_if(views_.begin(), views_.end(),
                                        [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
        if (found == views_.end())
            return -1;
        found->Server = info;
        view = found->View;
    }
    // Reaches the window's title on the GUI thread.
    emit view->SignalNewInfo(local_codepage::ToQString(info.Info));
    return 0;
}

void DialogCameraViewManager::ShowBottomText(int camera, const QString& text, unsigned int durationMs)
{
    if (text.isEmpty() || durationMs == 0)
        return;
    if (ViewPointer view = FindView(camera))
        emit view->SignalNewBottomText(text, durationMs);
}

void DialogCameraViewManager::CloseAllWindows()
{
    UnsubscribeAll();
    RefreshStoredSettings();
    DestroyAllViews();
}

void DialogCameraViewManager::OnMapLoaded()
{
    for (int camera : GetOpenCameras())
        SetArchiveMode(camera, false);
    for (const ViewPointer& view : AllViews())
        emit view->SignalNewArchiveState(window_mode::kLive);
}

void DialogCameraViewManager::HideShowAllWindows()
{
    const std::vector<ViewPointer> views = AllViews();
    const bool anyShown = std::any_of(
        views.begin(), views.end(), [](const ViewPointer& view) { return view->windowState() != Qt::WindowMinimized; });
    for (const ViewPointer& view : views) {
        if (anyShown)
            view->setWindowState(view->windowState() | Qt::WindowMinimized);
        else
            view->setWindowState(view->windowState() & ~Qt::WindowMinimized);
    }
}

void DialogCameraViewManager::SetCameraWindowSettings(std::vector<CameraWindowSettings> settings)
{
    storedSettings_ = std::move(settings);
}

std::vector<CameraWindowSettings> DialogCameraViewManager::GetCameraWindowSettings()
{
    RefreshStoredSettings();
    return storedSettings_;
}

void DialogCameraViewManager::SetDefaultWindowSize(int width, int height)
{
    const QRect desktop = platform::AvailableDesktopGeometry();
    defaultWidth_ = std::max(width, kMinWindowSize);
    defaultHeight_ = std::max(height, kMinWindowSize);
    // Without a screen there is nothing to fit into.
    if (desktop.width() > 0)
        defaultWidth_ = std::min(defaultWidth_, desktop.width());
    if (desktop.height() > 0)
        defaultHeight_ = std::min(defaultHeight_, desktop.height());
}

void DialogCameraViewManager::SetArchiveControlsEnabled(bool enabled)
{
    archiveControlsEnabled_ = enabled;
}

double DialogCameraViewManager::GetArchiveCurrent()
{
    return archiveCurrent_;
}

std::int32_t DialogCameraViewManager::OnFrame(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                              std::int32_t size, std::int32_t format, const std::uint8_t* data, void*)
{
    if (size <= 0 || !data || width <= 0 || height <= 0)
        return 0;
    if (format == kFormatBgr24) {
        // The picture is wrapped, not copied: the bytes must all be there.
        if (static_cast<std::int64_t>(size) < std::int64_t {width} * height * kBytesPerPixel)
            return 0;
        QImage image(data, width, height, width * kBytesPerPixel, QImage::Format_BGR888);
        DeliverFrame(camera, time, &image, true);
    } else if (format == kFormatJpeg) {
        QImage image;
        if (image.loadFromData(data, size, "JPG"))
            DeliverFrame(camera, time, &image, false);
    }
    return 0;
}

void DialogCameraViewManager::DeliverFrame(int camera, double time, QImage* image, bool raw)
{
    std::lock_guard<std::mutex> managerLock(managerMutex);
    DialogCameraViewManager* manager = currentManager;
    if (!manager)
        return;
    std::lock_guard<std::mutex> listLock(manager->listMutex_);
    for (const CameraViewEntry& entry : manager->views_) {
        if (entry.Camera != camera || !entry.View)
            continue;
        const int mode = entry.View->GetMode();
        if (mode == window_mode::kLive) {
            emit entry.View->SignalNewLiveCurrent(time);
        } else {
            emit entry.View->SignalNewArchiveCurrent(time);
            manager->archiveCurrent_ = time;
        }
        entry.View->SetFrame(image, camera, mode, time, raw);
        return;
    }
}

int DialogCameraViewManager::Reserved(int)
{
    return 0;
}

int DialogCameraViewManager::SetArchiveMode(int camera, bool archive)
{
    UnsubscribeCamera(camera);
    if (!archive) {
        serverManager_->UnsubscribeArchive(camera, &OnFrame, this);
        serverManager_->SubscribeLive(camera, nullptr, 0, kLiveFps, &OnFrame, this);
        return window_mode::kLive;
    }
    int mode = FindOtherArchiveMode();
    if (mode != window_mode::kNone) {
        utils::ThreadPool* pool = pool_.get();
        pool->Post([pool, sm = serverManager_] { ArchiveInfoTask(pool, sm, false); });
    } else {
        mode = StartArchivePlayback();
    }
    serverManager_->SubscribeArchive(camera, nullptr, 0, &OnFrame, this);
    serverManager_->UnsubscribeLive(camera, &OnFrame, this);
    return mode;
}

int DialogCameraViewManager::FindOtherArchiveMode() const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    for (const CameraViewEntry& entry : views_) {
        if (!entry.View)
            continue;
        const int mode = entry.View->GetMode();
        if (mode == window_mode::kArchiveForward || mode == window_mode::kArchiveBackward
            || mode == window_mode::kArchivePaused)
            return mode;
    }
    return window_mode::kNone;
}

int DialogCameraViewManager::StartArchivePlayback()
{
    serverManager_->SetPlayPaused(true);
    serverManager_->ArchOpen(kArchiveKind, true);
    double from = 0.0;
    double to = 0.0;
    if (serverManager_->ArchGetInfo(kArchiveKind, &from, &to) == 0) {
        archiveFrom_ = from;
        archiveTo_ = to;
    }
    if (IsUsableRange(archiveFrom_, archiveTo_)) {
        serverManager_->SetPlayDirection(false);
        serverManager_->ArchFindData(kArchiveKind, archiveTo_, false);
        if (archiveCurrent_ == 0.0)
            archiveCurrent_ = archiveTo_;
        SetArchiveDates(archiveFrom_, archiveTo_);
        const double current = archiveCurrent_;
        for (const ViewPointer& view : AllViews())
            emit view->SignalNewArchiveCurrent(current);
    }
    return window_mode::kArchivePaused;
}

void DialogCameraViewManager::SetArchiveDates(double from, double to)
{
    for (const ViewPointer& view : AllViews())
        emit view->SignalNewArchiveDates(from, to);
}

void DialogCameraViewManager::SetArchiveStateExcept(int state, int camera)
{
    std::vector<ViewPointer> views;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        for (const CameraViewEntry& entry : views_) {
            if (entry.Camera != camera)
                views.push_back(entry.View);
        }
    }
    for (const ViewPointer& view : views)
        emit view->SignalNewArchiveState(state);
}

void DialogCameraViewManager::ResumePlayback(bool forward)
{
    serverManager_->SetPlayPaused(true);
    serverManager_->ArchFindData(kArchiveKind, archiveCurrent_, forward);
    serverManager_->SetPlayDirection(forward);
    serverManager_->SetPlayPaused(false);
}

int DialogCameraViewManager::ArchivePlayForward(int camera)
{
    ResumePlayback(true);
    SetArchiveStateExcept(window_mode::kArchiveForward, camera);
    return window_mode::kArchiveForward;
}

int DialogCameraViewManager::ArchivePlayBackward(int camera)
{
    ResumePlayback(false);
    SetArchiveStateExcept(window_mode::kArchiveBackward, camera);
    return window_mode::kArchiveBackward;
}

int DialogCameraViewManager::ArchivePause(int camera)
{
    serverManager_->SetPlayPaused(true);
    SetArchiveStateExcept(window_mode::kArchivePaused, camera);
    return window_mode::kArchivePaused;
}

int DialogCameraViewManager::ArchiveSeek(double time, bool forward)
{
    constexpr int kEveryCamera = 0;
    serverManager_->SetPlayPaused(true);
    SetArchiveStateExcept(window_mode::kArchivePaused, kEveryCamera);
    serverManager_->ArchFindData(kArchiveKind, time, forward);
    archiveCurrent_ = time;
    return 0;
}

int DialogCameraViewManager::TeleCommand(int camera, int code)
{
    if (code == kTeleProbe) {
        const int result = serverManager_->CamTele(camera, kTeleProbeFunction);
        platform::DebuggerOutput("TeleTest " + std::to_string(camera) + "   = " + std::to_string(result));
        return result;
    }
    for (const TeleMove& move : kTeleMoves)
        if (move.Code == code)
            serverManager_->CamTele(camera, move.Function);
    return 0;
}

int DialogCameraViewManager::SetTeleSpeed(int camera, int axis, int value)
{
    if (axis == kAxisHorizontal)
        serverManager_->SetTeleSpeedH(camera, value);
    else if (axis == kAxisVertical)
        serverManager_->SetTeleSpeedV(camera, value);
    return 0;
}

int DialogCameraViewManager::GetTeleSpeed(int camera, int axis, int* value)
{
    if (axis == kAxisHorizontal)
        serverManager_->GetTeleSpeedH(camera, value);
    else if (axis == kAxisVertical)
        serverManager_->GetTeleSpeedV(camera, value);
    return 0;
}

void DialogCameraViewManager::OnNewArchiveInfo(double from, double to)
{
    archiveFrom_ = from;
    archiveTo_ = to;
    SetArchiveDates(from, to);
}

void DialogCameraViewManager::OnNewArchiveState(int state)
{
    constexpr int kEveryCamera = 0;
    if (state == kPlayHalted)
        SetArchiveStateExcept(window_mode::kArchivePaused, kEveryCamera);
}

void DialogCameraViewManager::SlotOnCameraViewClosing(CameraWindowSettings settings)
{
    UnsubscribeCamera(settings.Camera);
    const ViewPointer view = RemoveView(settings.Camera);
    OverwriteStoredSettings(settings);
    // Deleted by the event loop once the window's close handling is over.
    if (view)
        view->hide();
}

void DialogCameraViewManager::CheckTelemetryTask(const ServerManagerPointer& serverManager, int camera)
{
    const bool on = serverManager->CamTele(camera, kTeleProbeFunction) == 0;
    std::lock_guard<std::mutex> managerLock(managerMutex);
    DialogCameraViewManager* manager = currentManager;
    if (!manager)
        return;
    std::lock_guard<std::mutex> listLock(manager->listMutex_);
    for (const CameraViewEntry& entry : manager->views_) {
        if (entry.Camera == camera) {
            emit entry.View->SignalEnableTelemetry(on);
            return;
        }
    }
}

void DialogCameraViewManager::ArchiveInfoTask(utils::ThreadPool* pool, const ServerManagerPointer& serverManager,
                                              bool repeat)
{
    double from = 0.0;
    double to = 0.0;
    if (serverManager->ArchGetInfo(kArchiveKind, &from, &to) == 0) {
        std::lock_guard<std::mutex> lock(managerMutex);
        if (currentManager)
            emit currentManager->SignalNewArchiveInfo(from, to);
    }
    if (repeat)
        pool->PostDelayed([pool, serverManager] { ArchiveInfoTask(pool, serverManager, true); }, kArchiveInfoPeriodMs);
}

void DialogCameraViewManager::ArchiveStateTask(utils::ThreadPool* pool, const ServerManagerPointer& serverManager,
                                               bool repeat)
{
    std::int32_t mode = 0;
    if (serverManager->GetPlayMode(&mode) == 0) {
        std::lock_guard<std::mutex> lock(managerMutex);
        if (currentManager)
            emit currentManager->SignalNewArchiveState(mode);
    }
    if (repeat)
        pool->PostDelayed([pool, serverManager] { ArchiveStateTask(pool, serverManager, true); },
                          kArchiveStatePeriodMs);
}
