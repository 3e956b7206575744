/*
 * Opens, places, closes and remembers the camera windows, feeds them live or archive pictures, and
 * runs one archive play-back that they share. An entry in views_ ties a camera to its window and
 * its frame bridge; server callbacks get the bridge as a raw pointer, so a camera is unsubscribed
 * before its entry goes. Archive commands are numbered and queued to a worker, and windows hear of
 * the outcome through signals. Pictures and polled states count only when the last issued command
 * has been done. A second pool polls the archive and probes telemetry.
 */
#include "camera_windows/dialog_camera_view_manager.h"

#include "camera_windows/dialog_camera_view.h"
#include "camera_windows/iconify_requests.h"
#include "camera_windows/widget_cam_window.h"
#include "camera_windows/window_placement.h"
#include "foundation/frame_bridge.h"
#include "foundation/local_codepage.h"
#include "foundation/platform/debugger_output.h"
#include "foundation/platform/desktop_geometry.h"
#include "foundation/thread_pool.h"

#include <QImage>

#include <algorithm>

namespace {

constexpr std::uint32_t kArchiveKind = 0;
constexpr int kBytesPerPixel = 3;
constexpr int kPoolThreads = 1;
// One thread, so commands run one at a time in the order they were posted. Seek, play and pause
// rely on this, as do the command numbers: with two threads a play could overtake the seek before
// it.
constexpr int kCommandThreads = 1;
// The one play mode OnNewArchiveState reacts to; it is shown in the windows as paused.
constexpr int kPlayHalted = 4;

// Pan/tilt functions of CamTele: the probe, and one per movement code of TeleCommand.
constexpr std::int32_t kTeleProbeFunction = 0;
// Pairs the movement code a window passes with the function number CamTele takes. A code without a
// row here sends nothing to the server.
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

// The last reference to a window may go on any thread, and inside the
// window's own close handling: it is always deleted by its event loop.
void DeleteViewLater(DialogCameraView* view)
{
    view->deleteLater();
}

bool IsUsableRange(double from, double to)
{
    // Zero stands for a time not known, so 0 to 0 is refused, and so is an empty range such as 500
    // to 500; 100 to 500 passes.
    return from > 0.0 && to > 0.0 && to > from;
}

} // namespace

DialogCameraViewManager::DialogCameraViewManager(QObject* parent, std::shared_ptr<IQuvServerManager> serverManager,
                                                 std::chrono::milliseconds popupWaitLimit)
    : QObject(parent)
    , serverManager_(std::move(serverManager))
    , pool_(std::make_unique<utils::ThreadPool>(kPoolThreads))
    , commands_(std::make_unique<utils::ThreadPool>(kCommandThreads))
    , popupWait_(
          [this](int camera, QWidget* parent, const QString& text, unsigned int durationMs) {
              // Opens directly instead of through ShowCameraWindow, which could hold the request
              // again. The window comes first, so that the text finds it on show and is not held a
              // second time.
              OpenCameraWindow(camera, parent, false);
              ShowBottomText(camera, text, durationMs);
          },
          popupWaitLimit)
    , iconifyRequests_(std::make_shared<IconifyRequests>())
{
    iconifyRequests_->Listen();
    // Each of these tasks posts its own successor, so one post here keeps the polling going until
    // the pool stops.
    pool_->PostDelayed([this] { ArchiveInfoTask(true); }, kArchiveInfoPeriodMs);
    pool_->PostDelayed([this] { ArchiveStateTask(true); }, kArchiveStatePeriodMs);
    // The signals are emitted on pool threads while the manager lives on the GUI thread, so Qt
    // queues them. This is how a worker's result reaches archiveFrom_, archiveTo_ and the windows
    // without the worker touching them.
    connect(this, &DialogCameraViewManager::SignalNewArchiveInfo, this, &DialogCameraViewManager::OnNewArchiveInfo);
    connect(this, &DialogCameraViewManager::SignalNewArchiveState, this, &DialogCameraViewManager::OnNewArchiveState);
    connect(this, &DialogCameraViewManager::SignalPolledArchiveState, this,
            &DialogCameraViewManager::OnPolledArchiveState);
    connect(this, &DialogCameraViewManager::SignalArchiveOpened, this, &DialogCameraViewManager::OnArchiveOpened);
}

DialogCameraViewManager::~DialogCameraViewManager()
{
    disconnect(this, nullptr, this, nullptr);
    // From here on no task runs, so none outlives the manager it uses.
    commands_->Stop();
    pool_->Stop();
    // Reset only after both pools have stopped: a polling task that is still running posts its
    // successor through pool_, and reset() would clear that pointer first. The windows go last,
    // when no task can look one up.
    commands_.reset();
    pool_.reset();
    UnsubscribeAll();
    DestroyAllViews();
}

int DialogCameraViewManager::ToggleCameraWindow(int camera, QWidget* parent)
{
    return OpenCameraWindow(camera, parent, true);
}

void DialogCameraViewManager::ShowCameraWindow(int camera, QWidget* parent)
{
    if (popupWait_.Hold(camera, parent))
        return;
    OpenCameraWindow(camera, parent, false);
}

int DialogCameraViewManager::OpenCameraWindow(int camera, QWidget* parent, bool toggle)
{
    // Three cases: a window on show is closed by a toggle and otherwise left alone, a minimised
    // one is brought back with its subscriptions as they were, and a camera without a window gets
    // a new one showing live pictures. The answer is 0 in each.
    ViewPointer view = FindView(camera);
    if (view && !view->CameraWindowState().testFlag(Qt::WindowMinimized)) {
        // Asked again for a window on show: it stays where the operator put
        // it in the stacking, and the keyboard stays where it is.
        if (toggle)
            CloseView(view, camera);
        return 0;
    }
    if (!view) {
        CameraWindowSettings settings = GetStoredWindowSettings(camera);
        // A stored size that is not positive is no geometry at all.
        if (settings.Width <= 0 || settings.Height <= 0) {
            const QPoint position = PlaceNewWindow(LeastUsedPlace(), defaultWidth_, defaultHeight_);
            settings.X = position.x();
            settings.Y = position.y();
            settings.Width = defaultWidth_;
            settings.Height = defaultHeight_;
        }
        // The entry must exist before subscribing, because SubscribeLive takes the bridge from it.
        // Without an entry the callback would get a null bridge, and DeliverFrame drops such
        // pictures.
        view = GetOrCreateView(settings, camera, parent);
        serverManager_->UnsubscribeArchive(camera, &OnArchiveFrame, BridgeOf(camera).get());
        SubscribeLive(camera);
    }
    // Only a toggle is the operator's: the refresh shows windows on alerts.
    view->ShowRaised(toggle ? ShowCause::kOperator : ShowCause::kAlert);
    return 0;
}

int DialogCameraViewManager::LeastUsedPlace() const
{
    // Counted over the open windows, so places freed by closes are used again,
    // and a window reopened where a place is counts for it.
    std::vector<std::pair<int, ViewPointer>> windows;
    {
        // Only the copying happens under the lock; window geometry is read afterwards from the
        // copies, whose references keep the windows alive meanwhile.
        std::lock_guard<std::mutex> lock(listMutex_); // leaf
        for (const CameraViewEntry& entry : views_)
            windows.emplace_back(entry.Place, entry.View);
    }
    const WindowPlacement placement(platform::AvailableDesktopGeometry());
    std::array<int, kPlaceCount> used {};
    for (const auto& [place, view] : windows) {
        // Reopened where a window manager had kept a new window's frame on
        // the desktop, it is known by its frame once that is shown.
        const int taken = place != kNoPlace ? place : placement.PlaceOf(view->frameGeometry(), view->size());
        if (taken != kNoPlace)
            ++used[static_cast<std::size_t>(taken)];
    }
    // The first of the smallest counts wins: counts starting 1, 0, 0 give place 1, and when all
    // places are used equally the filling starts again at place 0.
    return static_cast<int>(std::min_element(used.begin(), used.end()) - used.begin());
}

void DialogCameraViewManager::SubscribeLive(int camera)
{
    // The bridge travels as a raw pointer and returns as the callback's user argument, so the
    // subscription does not keep it alive. Unsubscribing passes the same callback and bridge.
    serverManager_->SubscribeLive(camera, nullptr, 0, kLiveFps, &OnLiveFrame, BridgeOf(camera).get());
}

void DialogCameraViewManager::SubscribeArchive(int camera)
{
    serverManager_->SubscribeArchive(camera, nullptr, 0, &OnArchiveFrame, BridgeOf(camera).get());
}

std::shared_ptr<FrameBridge> DialogCameraViewManager::BridgeOf(int camera) const
{
    std::lock_guard<std::mutex> lock(listMutex_); // leaf
    const auto found = std::find_if(views_.begin(), views_.end(),
                                    [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
    return found == views_.end() ? nullptr : found->Bridge;
}

void DialogCameraViewManager::CloseView(const ViewPointer& view, int camera)
{
    // The order matters: unsubscribing looks the bridge up in the entry that RemoveView erases.
    // hide() sends no close event, so the settings are stored here rather than by
    // SlotOnCameraViewClosing. The caller's reference keeps the window alive until the end.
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
    // An unknown camera gets an entry at once, because OverwriteStoredSettings only replaces
    // entries and never adds one. Without it the geometry of a window opened for the first time
    // would be lost on closing.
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
    return WindowPlacement(platform::AvailableDesktopGeometry()).Place(place, QSize(width, height));
}

DialogCameraViewManager::ViewPointer DialogCameraViewManager::GetOrCreateView(const CameraWindowSettings& settings,
                                                                              int camera, QWidget* parent)
{
    ViewPointer view;
    {
        // Held while the window is built and wired, so nothing run in this block, the window's
        // constructor included, may call a manager method that locks the list: std::mutex is not
        // recursive and the thread would wait for itself.
        std::lock_guard<std::mutex> lock(listMutex_);
        const auto found = std::find_if(views_.begin(), views_.end(),
                                        [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
        if (found != views_.end()) {
            view = found->View;
        } else {
            view = ViewPointer(new DialogCameraView(&settings, camera, defaultWidth_, defaultHeight_,
                                                    archiveControlsEnabled_, this, parent),
                               &DeleteViewLater);
            view->HearIconifyRequests(iconifyRequests_);
            const QSize size(settings.Width, settings.Height);
            // Worked out from the stored frame, so a window reopened at one of the standard places
            // counts for it in LeastUsedPlace. Anywhere else it gets kNoPlace and is judged by its
            // real frame later.
            const int place = WindowPlacement(platform::AvailableDesktopGeometry())
                                  .PlaceOf(QRect(QPoint(settings.X, settings.Y), size), size);
            views_.push_back({view, camera, CameraServerInfo(), view->FrameTarget(), place});
            connect(view.get(), &DialogCameraView::SignalClosing, this,
                    &DialogCameraViewManager::SlotOnCameraViewClosing);
            connect(view.get(), &DialogCameraView::SignalArchivePictureShown, this, [this](double time) {
                // Delivered before the latest archive command had run, the
                // picture is of the old place: a seek would be undone.
                if (commandsDone_ == commandsIssued_)
                    archiveCurrent_ = time;
            });
        }
    }
    PostTelemetryProbe(camera);
    return view;
}

void DialogCameraViewManager::PostTelemetryProbe(int camera)
{
    // The probe asks the server and may wait for it, so it runs on the pool; its answer reaches
    // the window as SignalEnableTelemetry.
    pool_->Post([this, camera] { CheckTelemetryTask(camera); });
}

DialogCameraViewManager::ViewPointer DialogCameraViewManager::RemoveView(int camera)
{
    std::lock_guard<std::mutex> lock(listMutex_);
    const auto found = std::find_if(views_.begin(), views_.end(),
                                    [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
    if (found == views_.end())
        return nullptr;
    // Moved out before the erase, so that the window outlives its entry and the caller can hide it
    // after the lock is released. Dropping the last reference then hands it to DeleteViewLater.
    ViewPointer view = std::move(found->View);
    // Its subscriptions are gone; a picture still on its way is dropped.
    found->Bridge->Detach();
    views_.erase(found);
    // Zero means no archive place is known. The next archive opening then starts at the end of the
    // recordings instead of where the closed windows had stopped.
    if (views_.empty())
        archiveCurrent_ = 0.0;
    return view;
}

void DialogCameraViewManager::UnsubscribeCamera(int camera)
{
    // The entry's own reference keeps this raw pointer valid through both calls, so this must run
    // before RemoveView. Both subscriptions are dropped whatever the window shows, which spares
    // the callers from knowing its mode.
    void* const bridge = BridgeOf(camera).get();
    serverManager_->UnsubscribeArchive(camera, &OnArchiveFrame, bridge);
    serverManager_->UnsubscribeLive(camera, &OnLiveFrame, bridge);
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
    // Emptying the list in one swap keeps the lock short and lets the windows be hidden and
    // released outside it. The cameras can no longer be listed afterwards, so UnsubscribeAll has
    // to come first.
    std::vector<CameraViewEntry> views;
    {
        std::lock_guard<std::mutex> lock(listMutex_); // leaf
        views.swap(views_);
        archiveCurrent_ = 0.0;
    }
    for (const CameraViewEntry& entry : views) {
        entry.Bridge->Detach();
        entry.View->hide();
    }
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
    // A camera stays in this answer until its window has received SignalNewInfo.
    // SetCameraServerInfo does not emit that for an empty address, so such a camera is reported
    // again.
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
    // Copied under the lock so that the signal is emitted outside it and the window cannot vanish
    // in between, even if it is closed meanwhile. The answer is -1 only when the camera has no
    // window.
    ViewPointer view;
    bool probe = false;
    {
        std::lock_guard<std::mutex> lock(listMutex_); // leaf
        const auto found = std::find_if(views_.begin(), views_.end(),
                                        [camera](const CameraViewEntry& entry) { return entry.Camera == camera; });
        if (found == views_.end())
            return -1;
        found->Server = info;
        view = found->View;
        probe = !found->TelemetryOn;
    }
    // A server never learnt is no information: the window keeps asking for it.
    if (info.Address.empty())
        return 0;
    // The probe made when the window opened may have found no server yet.
    if (probe)
        PostTelemetryProbe(camera);
    // Reaches the window's title on the GUI thread.
    emit view->SignalNewInfo(local_codepage::ToQString(info.Info));
    return 0;
}

void DialogCameraViewManager::ShowBottomText(int camera, const QString& text, unsigned int durationMs)
{
    if (text.isEmpty() || durationMs == 0)
        return;
    // A text for a window not on show is offered to popupWait_ first. If that declines, a
    // minimised window still gets the text, and without a window it is dropped.
    ViewPointer view = FindView(camera);
    // A plate is sent once: its text waits with its window, and runs from
    // when the window appears.
    const bool shown = view && !view->CameraWindowState().testFlag(Qt::WindowMinimized);
    if (!shown && popupWait_.HoldText(camera, text, durationMs))
        return;
    if (view)
        emit view->SignalNewBottomText(text, durationMs);
}

void DialogCameraViewManager::CloseAllWindows()
{
    // Unsubscribing needs the entries and refreshing reads the geometry from the windows, so both
    // come before the list is emptied.
    UnsubscribeAll();
    RefreshStoredSettings();
    DestroyAllViews();
}

void DialogCameraViewManager::OnMapLoaded()
{
    // SetArchiveMode changes the subscriptions and only returns the new mode, which is dropped
    // here. The windows learn it from the signal below, once the live pictures have been
    // subscribed.
    for (int camera : GetOpenCameras())
        SetArchiveMode(camera, false);
    for (const ViewPointer& view : AllViews())
        emit view->SignalNewArchiveState(window_mode::kLive);
}

void DialogCameraViewManager::HideShowAllWindows()
{
    // One window on show is enough to minimise them all. With three windows, one of them
    // minimised, the first call minimises the other two and the next shows all three, including
    // the one that was minimised before.
    const std::vector<ViewPointer> views = AllViews();
    // A maximised or full-screen window keeps that state while minimised.
    const bool anyShown = std::any_of(views.begin(), views.end(), [](const ViewPointer& view) {
        return !view->CameraWindowState().testFlag(Qt::WindowMinimized);
    });
    for (const ViewPointer& view : views) {
        if (anyShown)
            view->Minimise();
        else
            view->ShowRaised(ShowCause::kOperator);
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
    // Raised to the minimum first and cut to the desktop afterwards, so the desktop wins if it is
    // the smaller. A width of 3000 on a desktop 1920 wide becomes 1920. Open windows keep the
    // defaults they were built with.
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
    // Handed to a window when it is built and constant there, so a change shows only in windows
    // opened later.
    archiveControlsEnabled_ = enabled;
}

double DialogCameraViewManager::GetArchiveCurrent()
{
    return archiveCurrent_;
}

IconifyRequests& DialogCameraViewManager::GetIconifyRequests()
{
    return *iconifyRequests_;
}

std::int32_t DialogCameraViewManager::OnLiveFrame(std::int32_t camera, double time, std::int32_t width,
                                                  std::int32_t height, std::int32_t size, FrameFormat format,
                                                  const std::uint8_t* data, void* user)
{
    DeliverFrame(WidgetCamWindow::kLivePicture, camera, time, width, height, size, format, data, user);
    return 0;
}

std::int32_t DialogCameraViewManager::OnArchiveFrame(std::int32_t camera, double time, std::int32_t width,
                                                     std::int32_t height, std::int32_t size, FrameFormat format,
                                                     const std::uint8_t* data, void* user)
{
    DeliverFrame(WidgetCamWindow::kArchivePicture, camera, time, width, height, size, format, data, user);
    return 0;
}

void DialogCameraViewManager::DeliverFrame(int kind, int camera, double time, std::int32_t width, std::int32_t height,
                                           std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user)
{
    auto* bridge = static_cast<FrameBridge*>(user);
    if (!bridge || size <= 0 || !data || width <= 0 || height <= 0)
        return;
    // A picture of 640 by 480 needs 640 * 480 * 3 = 921600 bytes, and a shorter one is dropped.
    // The product is taken in 64 bits because large sizes pass the 32-bit limit: 30000 by 30000
    // gives 2700000000.
    if (format == FrameFormat::Bgr24) {
        // The picture is wrapped, not copied: the bytes must all be there.
        if (static_cast<std::int64_t>(size) < std::int64_t {width} * height * kBytesPerPixel)
            return;
        // The row length is given because the rows come without padding, while QImage would
        // otherwise expect them aligned to four bytes: at width 641 a row is 1923 bytes, not 1924.
        // The image borrows the caller's bytes, hence true in the delivery, against false for a
        // decoded picture that owns its pixels.
        const QImage image(data, width, height, width * kBytesPerPixel, QImage::Format_BGR888);
        WidgetCamWindow::DeliverTo(*bridge, image, camera, kind, time, true);
    } else if (format == FrameFormat::Jpeg) {
        // A picture that does not decode is dropped silently and the window keeps what it shows. A
        // format other than the two handled here is ignored as well.
        QImage image;
        if (image.loadFromData(data, size, "JPG"))
            WidgetCamWindow::DeliverTo(*bridge, image, camera, kind, time, false);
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
        serverManager_->UnsubscribeArchive(camera, &OnArchiveFrame, BridgeOf(camera).get());
        SubscribeLive(camera);
        return window_mode::kLive;
    }
    // The play-back is shared, so a window that joins takes over the running mode; starting again
    // would move the others to the end of the archive. The scan does not leave out the asking
    // window, so its own mode must not be an archive one yet, or it would be taken for the other.
    int mode = FindOtherArchiveMode();
    if (mode != window_mode::kNone) {
        // Fetches the dates once for the window that joined. With true it would start a second
        // chain of polls beside the one begun in the constructor.
        pool_->Post([this] { ArchiveInfoTask(false); });
        // Seeks made in other windows never reached this one.
        if (ViewPointer view = FindView(camera))
            emit view->SignalNewArchiveCurrent(archiveCurrent_);
    } else {
        mode = StartArchivePlayback();
    }
    SubscribeArchive(camera);
    serverManager_->UnsubscribeLive(camera, &OnLiveFrame, BridgeOf(camera).get());
    return mode;
}

int DialogCameraViewManager::FindOtherArchiveMode() const
{
    std::lock_guard<std::mutex> lock(listMutex_); // leaf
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
    // Halted before the archive frames are subscribed, so none is read from
    // the old place; the search itself may wait on the server.
    serverManager_->SetPlayPaused(true);
    // The known range is copied here, on the caller's thread, because the worker must not read the
    // members. It serves as a fallback when the server gives no range; if neither is usable, no
    // place is searched and nothing is announced.
    PostCommand([this, knownFrom = archiveFrom_, knownTo = archiveTo_] {
        serverManager_->ArchOpen(kArchiveKind, true);
        double from = knownFrom;
        double to = knownTo;
        double readFrom = 0.0;
        double readTo = 0.0;
        if (serverManager_->ArchGetInfo(kArchiveKind, &readFrom, &readTo) == 0) {
            from = readFrom;
            to = readTo;
        }
        if (!IsUsableRange(from, to))
            return;
        serverManager_->SetPlayDirection(false);
        // Searched backwards from the end, since no picture lies after it: false means backwards,
        // as in ResumePlayback.
        serverManager_->ArchFindData(kArchiveKind, to, false);
        // A play pressed meanwhile starts from here, before the GUI hears of it.
        openedAt_ = to;
        emit SignalArchiveOpened(from, to);
    });
    return window_mode::kArchivePaused;
}

void DialogCameraViewManager::OnArchiveOpened(double from, double to)
{
    // This sets archiveCurrent_ to the end only if it is still zero. A seek made while the archive
    // was opening has already set it, so the windows are told the sought place and not the end.
    OnNewArchiveInfo(from, to);
    const double current = archiveCurrent_;
    for (const ViewPointer& view : AllViews())
        emit view->SignalNewArchiveCurrent(current);
}

int DialogCameraViewManager::PostCommand(std::function<void()> command)
{
    // A later seek must not be merged into one queued before this command, or it would run too
    // early. Forgetting the open seek makes the next one a command of its own, behind this.
    openSeek_.reset();
    const int number = ++commandsIssued_;
    commands_->Post([this, command = std::move(command), number] {
        command();
        MarkCommandDone(number);
    });
    return number;
}

void DialogCameraViewManager::MarkCommandDone(int number)
{
    // A seek may have marked a later number already.
    int done = commandsDone_;
    // The number only ever rises. If a merged seek has marked 7, its wrapper then comes with 5 and
    // the loop ends at once. A failed exchange reloads done, so the comparison is repeated with
    // the current value.
    while (done < number && !commandsDone_.compare_exchange_weak(done, number)) {
    }
}

void DialogCameraViewManager::SetArchiveDates(double from, double to)
{
    for (const ViewPointer& view : AllViews())
        emit view->SignalNewArchiveDates(from, to);
}

void DialogCameraViewManager::SetArchiveStateExcept(int state, int camera)
{
    // The window left out is the one that asked; it gets the new mode as the return value of its
    // call. Signals are emitted after the lock is released, so a slot that runs at once may use
    // the list.
    std::vector<ViewPointer> views;
    {
        std::lock_guard<std::mutex> lock(listMutex_); // leaf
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
    // The place is taken when the button is pressed, but openedAt_ is read when the command runs,
    // after an opening queued before it has set it. Play-back is halted, placed and turned before
    // it is released, so no picture is played from the old place or in the old direction.
    PostCommand([this, from = archiveCurrent_.load(), forward] {
        serverManager_->SetPlayPaused(true);
        // Pressed before the archive had opened: from where the opening put it.
        serverManager_->ArchFindData(kArchiveKind, from != 0.0 ? from : openedAt_, forward);
        serverManager_->SetPlayDirection(forward);
        serverManager_->SetPlayPaused(false);
    });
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
    PostCommand([this] { serverManager_->SetPlayPaused(true); });
    SetArchiveStateExcept(window_mode::kArchivePaused, camera);
    return window_mode::kArchivePaused;
}

int DialogCameraViewManager::ArchiveSeek(double time, bool forward)
{
    // Leaves out no window as long as none has camera number 0.
    constexpr int kEveryCamera = 0;
    SetArchiveStateExcept(window_mode::kArchivePaused, kEveryCamera);
    archiveCurrent_ = time;
    // A drag passes many values: while its seek waits for the worker, the
    // next one only replaces where it goes.
    if (openSeek_) {
        // Guards against the worker starting the seek at this moment. Once Started is set its
        // values have been read, and a change would be lost, so a new command is posted instead. A
        // merged seek still takes a new number, which keeps pictures of the old place from
        // counting.
        std::lock_guard<std::mutex> lock(openSeek_->Mutex); // leaf
        if (!openSeek_->Started) {
            openSeek_->Time = time;
            openSeek_->Forward = forward;
            openSeek_->Number = ++commandsIssued_;
            return 0;
        }
    }
    auto seek = std::make_shared<PendingSeek>();
    seek->Time = time;
    seek->Forward = forward;
    // The seek is shared with the worker, which reads its values only when it starts. For a drag
    // posted as 5 and moved twice, it searches the last place once and finds the number 7.
    const int number = PostCommand([this, seek] {
        double at = 0.0;
        bool ahead = false;
        int latest = 0;
        {
            std::lock_guard<std::mutex> lock(seek->Mutex); // leaf
            seek->Started = true;
            at = seek->Time;
            ahead = seek->Forward;
            latest = seek->Number;
        }
        serverManager_->SetPlayPaused(true);
        serverManager_->ArchFindData(kArchiveKind, at, ahead);
        // Marks the merged number too. The wrapper in PostCommand knows only the first one, and
        // with done at 5 and issued at 7 pictures and polled states would be ignored until another
        // command had run.
        MarkCommandDone(latest);
    });
    {
        // The worker may already have read a number of 0; marking that changes nothing and the
        // wrapper marks the real one. A number that is no longer 0 must not be overwritten with an
        // older one.
        std::lock_guard<std::mutex> lock(seek->Mutex); // leaf
        if (seek->Number == 0)
            seek->Number = number;
    }
    // Set after PostCommand, which clears it.
    openSeek_ = seek;
    return 0;
}

int DialogCameraViewManager::TeleCommand(int camera, int code)
{
    // The probe runs on the caller's thread because its result is the answer. Moves return 0
    // before they are carried out, so a failure is not reported. They bypass PostCommand: they do
    // not touch the archive, and must neither count as archive commands nor end a drag's merging.
    if (code == kTeleProbe) {
        const int result = serverManager_->CamTele(camera, kTeleProbeFunction);
        platform::DebuggerOutput("TeleTest " + std::to_string(camera) + "   = " + std::to_string(result));
        return result;
    }
    // On the worker, in the order pressed: a silent server holds no screen,
    // and a release's stop always follows its press.
    for (const TeleMove& move : kTeleMoves)
        if (move.Code == code)
            commands_->Post([this, camera, function = move.Function] { serverManager_->CamTele(camera, function); });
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
    // For another axis the value is left untouched and the answer is still 0, so the caller should
    // set it beforehand.
    if (axis == kAxisHorizontal)
        serverManager_->GetTeleSpeedH(camera, value);
    else if (axis == kAxisVertical)
        serverManager_->GetTeleSpeedV(camera, value);
    return 0;
}

void DialogCameraViewManager::OnNewArchiveInfo(double from, double to)
{
    // Kept as the fallback range for the next StartArchivePlayback. The repeated polls come
    // through here too, so the current place is filled in only when it is zero; otherwise a poll
    // would throw the operator back to the end.
    archiveFrom_ = from;
    archiveTo_ = to;
    // An opening that ends after every archive window has gone places nothing.
    if (archiveCurrent_ == 0.0 && FindOtherArchiveMode() != window_mode::kNone)
        archiveCurrent_ = to;
    SetArchiveDates(from, to);
}

void DialogCameraViewManager::OnNewArchiveState(int state)
{
    // Other modes are ignored, because the play commands announce their direction to the windows
    // themselves. A halt has to be polled, since the play-back can also stop without a command
    // from here.
    constexpr int kEveryCamera = 0;
    if (state == kPlayHalted)
        SetArchiveStateExcept(window_mode::kArchivePaused, kEveryCamera);
}

void DialogCameraViewManager::OnPolledArchiveState(int state, int commandsDone)
{
    // Read before the latest command had run: that command decides the state.
    if (commandsDone == commandsIssued_)
        OnNewArchiveState(state);
}

void DialogCameraViewManager::SlotOnCameraViewClosing(CameraWindowSettings settings)
{
    // Unsubscribed while the entry still holds the bridge. The settings come with the signal, so
    // they need not be read from a window that is closing.
    UnsubscribeCamera(settings.Camera);
    const ViewPointer view = RemoveView(settings.Camera);
    OverwriteStoredSettings(settings);
    // Deleted by the event loop once the window's close handling is over.
    if (view)
        view->hide();
}

void DialogCameraViewManager::CheckTelemetryTask(int camera)
{
    // Asked before the lock is taken, so a slow server does not block the GUI thread on the list.
    // The window may have closed meanwhile; then no entry matches and the answer is dropped.
    const bool on = serverManager_->CamTele(camera, kTeleProbeFunction) == 0;
    std::lock_guard<std::mutex> lock(listMutex_); // leaf
    for (CameraViewEntry& entry : views_) {
        if (entry.Camera == camera) {
            entry.TelemetryOn = on;
            emit entry.View->SignalEnableTelemetry(on);
            return;
        }
    }
}

void DialogCameraViewManager::ReprobeReachableCameras()
{
    // Reachable is set once and stays, so a camera without telemetry is probed again here only
    // once per window, not at every poll. The server is asked between the two locks, and a window
    // closed in between is simply not found.
    std::vector<int> cameras;
    {
        std::lock_guard<std::mutex> lock(listMutex_); // leaf
        for (const CameraViewEntry& entry : views_) {
            if (!entry.TelemetryOn && !entry.Reachable)
                cameras.push_back(entry.Camera);
        }
    }
    for (int camera : cameras) {
        bool available = false;
        if (serverManager_->IsCameraAvailable(camera, &available) != 0 || !available)
            continue;
        {
            std::lock_guard<std::mutex> lock(listMutex_); // leaf
            for (CameraViewEntry& entry : views_) {
                if (entry.Camera == camera)
                    entry.Reachable = true;
            }
        }
        // Its server has connected since the window opened: ask once more.
        CheckTelemetryTask(camera);
    }
}

void DialogCameraViewManager::ArchiveInfoTask(bool repeat)
{
    double from = 0.0;
    double to = 0.0;
    // On failure nothing is emitted and the windows keep the dates they have.
    if (serverManager_->ArchGetInfo(kArchiveKind, &from, &to) == 0)
        emit SignalNewArchiveInfo(from, to);
    // Posted after the work, so the period runs from its end and a slow server cannot make polls
    // pile up.
    if (repeat)
        pool_->PostDelayed([this] { ArchiveInfoTask(true); }, kArchiveInfoPeriodMs);
}

void DialogCameraViewManager::ArchiveStateTask(bool repeat)
{
    // Read before the server is asked. Suppose 4 is read, then command 5 starts play-back while
    // the answer still says halted: 4 differs from 5 and the answer is dropped. Read afterwards, 5
    // would match and the windows would show paused while playing.
    const int commandsDone = commandsDone_;
    std::int32_t mode = 0;
    if (serverManager_->GetPlayMode(&mode) == 0)
        emit SignalPolledArchiveState(mode, commandsDone);
    ReprobeReachableCameras();
    if (repeat)
        pool_->PostDelayed([this] { ArchiveStateTask(true); }, kArchiveStatePeriodMs);
}
