/*
 * Runs one camera's window: it shows live or archive pictures, turns clicks on its controls into
 * manager calls and keeps the window's place, size, rotation and mirroring in its own copy of the
 * settings. A nonzero mode answered by the manager goes through SetMode, which brings the buttons
 * and the video widget into line. Picture times, archive dates and archive positions arrive as
 * signals and are only stored; a timer later copies them to the labels and the slider. Closing
 * ends in HandleClosing, which folds the controls away, stores the geometry and emits the settings
 * with SignalClosing.
 */
#include "camera_windows/dialog_camera_view.h"

#include "camera_windows/dialog_camera_tele.h"
#include "camera_windows/i_dialog_camera_view_manager.h"
#include "camera_windows/iconify_origin.h"
#include "camera_windows/iconify_requests.h"
#include "camera_windows/remembered_place.h"
#include "camera_windows/widget_cam_window.h"
#include "camera_windows/window_companion.h"
#include "foundation/format_ole_date.h"
#include "foundation/platform/desktop_geometry.h"
#include "foundation/trace.h"

#include "ui_dialog_camera_view.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Milliseconds between two refreshes of the date labels and the slider, so a stream of pictures
// does not redraw them at its own rate.
constexpr int kDatesTimerMs = 450;
// A position no slider takes, so the first seek finds its direction.
constexpr int kNoSliderPosition = 99999999;
constexpr qreal kTelePanelOpacity = 0.8;
// Pixels of width that one wheel event adds or takes; the height follows from the aspect. Only the
// sign of the wheel's delta counts, not its size.
constexpr int kWheelStep = 200;
// An aspect this small means no picture has been drawn yet.
constexpr double kNoAspect = 0.01;
// Pixels of the available desktop that the wheel leaves free when it enlarges the window.
constexpr int kDesktopMarginWidth = 20;
constexpr int kDesktopMarginHeight = 40;
// Quarter turns in a full circle, so Rotate runs from 0 to 3.
constexpr int kRotations = 4;

const QChar kArrowDown(0x25BC);
const QChar kArrowUp(0x25B2);
const QChar kMirrorHorizontal(0x21C6);
const QChar kMirrorVertical(0x21C5);
const QChar kRotateClockwise(0x21B7);

} // namespace

// The settings pointer is read at once and must not be null; from then on the window works on its
// own copy. The manager pointer is kept as it is and not owned.
DialogCameraView::DialogCameraView(const CameraWindowSettings* settings, int camera, int defaultWidth,
                                   int defaultHeight, bool archiveControlsEnabled, IDialogCameraViewManager* manager,
                                   QWidget* parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::DialogCameraView>())
    , settings_(*settings)
    , manager_(manager)
    , camera_(camera)
    , mode_(window_mode::kLive)
    , defaultWidth_(defaultWidth)
    , defaultHeight_(defaultHeight)
    , archiveControlsEnabled_(archiveControlsEnabled)
    , lastSliderPos_(kNoSliderPosition)
{
    // SignalClosing carries this type, and Qt can only queue a signal whose argument types are
    // registered.
    qRegisterMetaType<CameraWindowSettings>();
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinimizeButtonHint);
    ui_->setupUi(this);
    // Connected before the buttons get their first state, so checking a mirror button below
    // already runs its slot and turns any nonzero setting into 1.
    ConnectSignals();

    datesTimer_ = new QTimer(this);
    connect(datesTimer_, &QTimer::timeout, this, &DialogCameraView::SlotOnTimerUpdateDates);
    datesTimer_->start(kDatesTimerMs);

    ui_->pushButtonToggleControls->setText(kArrowDown);
    ui_->pushButton_MirrorH->setText(kMirrorHorizontal);
    ui_->pushButton_MirrorV->setText(kMirrorVertical);
    ui_->pushButton_Rotate->setText(kRotateClockwise);
    // Hidden before PlaceWindow, which records whether the controls are part of the normal height.
    ui_->groupBoxControlsTop->hide();
    ui_->groupBoxControlsBottom->hide();
    ui_->pushButton_MirrorH->setChecked(settings_.MirrorH != 0);
    ui_->pushButton_MirrorV->setChecked(settings_.MirrorV != 0);
    PlaceWindow();
    // mode_ is already live; this call disables the archive controls and passes the mode to the
    // video widget.
    SetMode(window_mode::kLive);
    SetTitle(camera_, QString());
    // Needed even after the mirror buttons were set: an unmirrored window toggles none of them,
    // and the rotation has no button state that would apply it.
    ApplyTransform();
}

DialogCameraView::~DialogCameraView()
{
    // Stops the window's signals to itself before its parts are taken down.
    disconnect(this, nullptr, this, nullptr);
    // The panel is also a Qt child of this window. Deleted through its pointer first, it leaves
    // the child list, so QWidget's destructor does not delete it again.
    tele_.reset();
}

// Joins the controls to their slots, then the window's own signals to its own slots. By Qt's
// default connection type, such a signal emitted from another thread is queued and its slot runs
// in the window's thread.
void DialogCameraView::ConnectSignals()
{
    connect(ui_->buttonArchiveSwitch, &QPushButton::clicked, this, &DialogCameraView::SlotArchiveToggle);
    connect(ui_->buttonArchiveBackward, &QPushButton::clicked, this, &DialogCameraView::SlotArchivePlayBackwards);
    connect(ui_->buttonArchivePause, &QPushButton::clicked, this, &DialogCameraView::SlotArchivePlayPause);
    connect(ui_->buttonArchiveForward, &QPushButton::clicked, this, &DialogCameraView::SlotArchivePlayForward);
    connect(ui_->sliderArchivePos, &QSlider::sliderMoved, this, &DialogCameraView::SlotArchiveSliderMove);
    // The seek hangs on this signal and not on sliderMoved, so keys and clicks on the groove seek
    // as well as dragging.
    connect(ui_->sliderArchivePos, &QSlider::valueChanged, this, &DialogCameraView::SlotArchiveSliderValueChanged);
    connect(ui_->sliderArchivePos, &QSlider::sliderPressed, this, &DialogCameraView::SlotArchiveSliderPressed);
    connect(ui_->sliderArchivePos, &QSlider::sliderReleased, this, &DialogCameraView::SlotArchiveSliderReleased);
    connect(ui_->pushButton_Rotate, &QPushButton::clicked, this, &DialogCameraView::SlotRotateClicked);
    // The mirror buttons use toggled, which setChecked also emits. The archive buttons use
    // clicked, which it does not, so SetMode can check them without sending a command to the
    // manager.
    connect(ui_->pushButton_MirrorH, &QPushButton::toggled, this, &DialogCameraView::SlotMirrorHToggled);
    connect(ui_->pushButton_MirrorV, &QPushButton::toggled, this, &DialogCameraView::SlotMirrorVToggled);
    connect(ui_->buttonTelemetry, &QPushButton::clicked, this, &DialogCameraView::SlotTelemetryClicked);
    connect(ui_->pushButtonToggleControls, &QPushButton::toggled, this, &DialogCameraView::SlotShowControlsToggled);

    connect(this, &DialogCameraView::SignalMouseClick, this, &DialogCameraView::SlotOnMouseClick);
    connect(this, &DialogCameraView::SignalEnableTelemetry, this, &DialogCameraView::SlotOnEnableTelemetry);
    connect(this, &DialogCameraView::SignalNewArchiveState, this, &DialogCameraView::SlotOnNewArchiveState);
    connect(this, &DialogCameraView::SignalNewArchiveDates, this, &DialogCameraView::SlotOnNewArchiveDates);
    connect(this, &DialogCameraView::SignalNewArchiveCurrent, this, &DialogCameraView::SlotOnNewArchiveCurrent);
    connect(ui_->widgetVideo, &WidgetCamWindow::SignalPictureTaken, this, &DialogCameraView::SlotOnPictureTaken);
    connect(this, &DialogCameraView::SignalNewInfo, this, &DialogCameraView::SlotOnNewInfo);
    connect(this, &DialogCameraView::SignalNewBottomText, this, &DialogCameraView::SlotOnNewBottomText);
}

void DialogCameraView::PlaceWindow()
{
    int width = settings_.Width;
    int height = settings_.Height;
    // A size of 0 or less (settings.xml edited by hand) opens at the default
    // size.
    if (width <= 0 || height <= 0) {
        width = defaultWidth_;
        height = defaultHeight_;
    }
    const QRect place
        = RememberedPlace(QRect(settings_.X, settings_.Y, width, height), platform::AvailableScreenGeometries());
    // Moved even to (0, 0): a dialog never moved is centred over its parent.
    // Moved before the native window exists, the position is the frame's, the
    // kind StoreGeometry keeps: a window manager's frame adds no creep.
    move(place.topLeft());
    resize(place.size());
    // Qt holds back move and resize events until a widget is shown, so the first normal geometry
    // is recorded by hand.
    RememberNormalGeometry();
}

int DialogCameraView::GetMode() const
{
    return mode_;
}

// Brings the stored geometry up to date first, so the caller gets the window as it stands now, not
// as it was opened.
CameraWindowSettings DialogCameraView::GetWindowSettings()
{
    StoreGeometry();
    return settings_;
}

// Writes place and size into settings_ in the form PlaceWindow reads: the position of the frame,
// and the size without the controls. A window 600 high whose controls add 120 is stored as 480.
void DialogCameraView::StoreGeometry()
{
    if (IsMaximisedOrFullScreen()) {
        // Stored as the whole screen, it would reopen as an ordinary window
        // over the map's menu, with no size to go back to.
        settings_.X = normalGeometry_.x();
        settings_.Y = normalGeometry_.y();
        settings_.Width = normalGeometry_.width();
        // Uses the flag recorded together with that geometry, since the controls may have been
        // shown or hidden while the window was maximised.
        settings_.Height = normalGeometry_.height() - (normalWithControls_ ? ControlsExtraHeight() : 0);
        return;
    }
    settings_.X = pos().x();
    settings_.Y = pos().y();
    settings_.Width = width();
    // Stored as if the controls were hidden: remembered with them, the window
    // would open taller each time.
    const bool controlsAddHeight = ui_->groupBoxControlsTop->isVisibleTo(this) && !IsMaximisedOrFullScreen();
    settings_.Height = height() - (controlsAddHeight ? ControlsExtraHeight() : 0);
}

const std::shared_ptr<FrameBridge>& DialogCameraView::FrameTarget() const
{
    return ui_->widgetVideo->Bridge();
}

// Camera 3 gives "Камера 3", and with a nonempty info the same followed by a comma and the info.
void DialogCameraView::SetTitle(int camera, const QString& info)
{
    QString title = QStringLiteral("Камера %1").arg(camera);
    if (!info.isEmpty())
        title += QStringLiteral(", ") + info;
    setWindowTitle(title);
}

// True from the first SlotOnNewInfo on, even if the text it brought was empty.
bool DialogCameraView::HasServerInfo() const
{
    return serverInfoReceived_;
}

Qt::WindowStates DialogCameraView::CameraWindowState() const
{
    // Iconified with the main window, it is minimised for the operator too.
    return minimised_ ? windowState() | Qt::WindowMinimized : windowState();
}

// Hides the window instead of iconifying it. The flag lets CameraWindowState still report it as
// minimised, until ShowRaised clears it.
void DialogCameraView::Minimise()
{
    minimised_ = true;
    hide();
}

// Undoes Minimise. Only the minimised bit is cleared, so a window that was maximised or full
// screen comes back that way.
void DialogCameraView::ShowRaised(ShowCause cause)
{
    minimised_ = false;
    // Iconified by the window manager before it was withdrawn: shown normal.
    if (windowState().testFlag(Qt::WindowMinimized))
        setWindowState(windowState() & ~Qt::WindowMinimized);
    WindowActivationRule::Show(*this, cause);
}

// Shares ownership of the requests. Without them OnIconifiedByWindowManager decides with no
// requested widget, from the active window and the mouse position alone.
void DialogCameraView::HearIconifyRequests(std::shared_ptr<IconifyRequests> requests)
{
    iconifyRequests_ = std::move(requests);
}

// Reached from changeEvent for this window and from the companion's signal for the panel. When the
// iconifying did not start here, nothing is done and the window stays iconified along with its
// owner.
void DialogCameraView::OnIconifiedByWindowManager()
{
    // A window iconified with its owner comes back with it; so does the
    // owner when the operator minimised only this window or its panel.
    const QWidget* requested = iconifyRequests_ ? iconifyRequests_->Latest() : nullptr;
    if (IconifyStartedOn(*this, requested, QApplication::activeWindow(), QCursor::pos()))
        MinimiseAlone();
}

void DialogCameraView::MinimiseAlone()
{
    // Hidden before the owner is restored, so that it does not come back together with the owner.
    Minimise();
    // The parent may be a widget inside the main window, so its top-level window is the one to
    // restore.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && owner->isMinimized())
        owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
}

// The one place where mode_ changes after construction. It sets the controls and the video widget
// to match and sends nothing to the manager.
void DialogCameraView::SetMode(int state)
{
    bool archive = false;
    switch (state) {
    case window_mode::kArchiveForward:
    case window_mode::kArchiveBackward:
    case window_mode::kArchivePaused:
        archive = true;
        break;
    case window_mode::kLive:
        break;
    default:
        // An unknown state leaves the mode and the buttons as they were.
        return;
    }
    // Disabling the slider also stops seeks: SlotArchiveSliderValueChanged ignores a disabled
    // slider.
    for (QWidget* control : std::initializer_list<QWidget*> {ui_->sliderArchivePos, ui_->buttonArchiveBackward,
                                                             ui_->buttonArchivePause, ui_->buttonArchiveForward})
        control->setEnabled(archive);
    ui_->buttonArchiveBackward->setChecked(state == window_mode::kArchiveBackward);
    ui_->buttonArchivePause->setChecked(state == window_mode::kArchivePaused);
    ui_->buttonArchiveForward->setChecked(state == window_mode::kArchiveForward);
    ui_->buttonArchiveSwitch->setChecked(archive);
    mode_ = state;
    ui_->widgetVideo->SetMode(state);
}

// Takes the mode returned by a manager call; 0 leaves the window in its present mode.
void DialogCameraView::ApplyModeAnswer(int mode)
{
    if (mode != 0)
        SetMode(mode);
}

void DialogCameraView::ApplyTransform()
{
    ui_->widgetVideo->SetTransform(settings_.Rotate, settings_.MirrorH, settings_.MirrorV);
}

// Shared by seeks, archive pictures and positions reported by signal. The label and the slider
// handle follow at the next timer tick.
void DialogCameraView::MoveArchivePlace(double time)
{
    archiveCurrent_ = time;
    // Until the first archive picture, the caption shows where the play will start.
    ui_->widgetVideo->SetArchivePlace(time);
}

void DialogCameraView::SlotOnEnableTelemetry(bool on)
{
    ui_->buttonTelemetry->setEnabled(on);
}

void DialogCameraView::SlotOnNewArchiveState(int state)
{
    // In live mode a late archive state is dropped, or it would pull the window back into the
    // archive. The way in is the manager's answer to SlotArchiveToggle.
    if (mode_ != window_mode::kLive)
        SetMode(state);
}

void DialogCameraView::SlotOnNewArchiveDates(double from, double to)
{
    // A reversed range is dropped and the old one stays. Equal dates are stored, but the timer
    // then shows no range and leaves the slider alone.
    if (from > to)
        return;
    archiveFrom_ = from;
    archiveTo_ = to;
}

void DialogCameraView::SlotOnNewArchiveCurrent(double current)
{
    MoveArchivePlace(current);
}

void DialogCameraView::SlotOnPictureTaken(int kind, double time)
{
    // Only an archive picture moves the archive position: a live one may
    // still arrive while the window leaves live video.
    if (kind == WidgetCamWindow::kArchivePicture) {
        MoveArchivePlace(time);
        emit SignalArchivePictureShown(time);
    } else if (kind == WidgetCamWindow::kLivePicture) {
        liveCurrent_ = time;
    }
}

void DialogCameraView::SlotOnNewInfo(QString info)
{
    serverInfoReceived_ = true;
    SetTitle(camera_, info);
}

void DialogCameraView::SlotOnNewBottomText(QString text, uint durationMs)
{
    ui_->widgetVideo->SetBottomText(text, durationMs);
}

// The manager's nonzero answer, not the click, decides the final mode, and SetMode corrects the
// button if the two differ.
void DialogCameraView::SlotArchiveToggle(bool on)
{
    if (manager_)
        ApplyModeAnswer(manager_->SetArchiveMode(camera_, on));
}

void DialogCameraView::SlotArchivePlayBackwards(bool)
{
    if (manager_)
        ApplyModeAnswer(manager_->ArchivePlayBackward(camera_));
}

void DialogCameraView::SlotArchivePlayPause(bool)
{
    if (manager_)
        ApplyModeAnswer(manager_->ArchivePause(camera_));
}

void DialogCameraView::SlotArchivePlayForward(bool)
{
    if (manager_)
        ApplyModeAnswer(manager_->ArchivePlayForward(camera_));
}

// Only traces; the seek comes from SlotArchiveSliderValueChanged.
void DialogCameraView::SlotArchiveSliderMove(int pos)
{
    qCDebug(quvmapTrace) << "Camera " << camera_ << "   ArchiveSliderMove to " << pos;
}

void DialogCameraView::SlotArchiveSliderValueChanged(int pos)
{
    qCDebug(quvmapTrace) << "Camera " << camera_ << "   ArchiveSliderValueChanged to " << pos;
    const QSlider* slider = ui_->sliderArchivePos;
    if (!slider->isEnabled() || !manager_)
        return;
    // The range is split into as many steps as the slider has positions. With a slider of 0 to 99
    // and an archive from 100 to 110, position 50 gives 10 / 100 * 50 + 100 = 105, and position 99
    // gives 109.9, one step short of the end.
    const double time = (archiveTo_ - archiveFrom_) / (slider->maximum() - slider->minimum() + 1) * pos + archiveFrom_;
    // A move to the right seeks forward, one to the left backward; an unchanged position repeats
    // the last direction.
    bool forward = pos == lastSliderPos_ ? lastSeekForward_ : pos > lastSliderPos_;
    // At the ends the only way to go is into the range.
    if (pos == slider->minimum())
        forward = true;
    if (pos == slider->maximum())
        forward = false;
    lastSliderPos_ = pos;
    lastSeekForward_ = forward;
    manager_->ArchiveSeek(time, forward);
    // Moves the position at once, without waiting for a picture; otherwise the next tick would put
    // the handle back to the old place.
    MoveArchivePlace(time);
}

void DialogCameraView::SlotArchiveSliderPressed()
{
    qCDebug(quvmapTrace) << "Camera " << camera_ << "   ArchiveSliderPressed";
    // While this is set the timer leaves the handle alone, so it does not slip from under the
    // mouse.
    sliderPressed_ = true;
}

void DialogCameraView::SlotArchiveSliderReleased()
{
    qCDebug(quvmapTrace) << "Camera " << camera_ << "   ArchiveSliderReleased";
    sliderPressed_ = false;
}

void DialogCameraView::SlotRotateClicked()
{
    // Goes 0, 1, 2, 3 and back to 0; a larger stored value also returns to 0.
    ++settings_.Rotate;
    if (settings_.Rotate >= kRotations)
        settings_.Rotate = 0;
    ApplyTransform();
}

void DialogCameraView::SlotMirrorHToggled(bool on)
{
    settings_.MirrorH = on ? 1 : 0;
    ApplyTransform();
}

void DialogCameraView::SlotMirrorVToggled(bool on)
{
    settings_.MirrorV = on ? 1 : 0;
    ApplyTransform();
}

void DialogCameraView::SlotTelemetryClicked(bool on)
{
    if (!on) {
        // Deletes the panel. Each opening builds a new one, which reads the camera's speeds from
        // the manager again.
        tele_.reset();
        return;
    }
    tele_ = std::make_shared<DialogCameraTele>(manager_, camera_, this);
    tele_->setWindowOpacity(kTelePanelOpacity);
    // A dialog, so transient for this window: the window manager keeps it
    // above it and iconifies it along.
    tele_->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Minimised alone, the panel would be lost with its button pressed.
    connect(new WindowCompanion(this, tele_.get()), &WindowCompanion::Iconified, this,
            &DialogCameraView::OnIconifiedByWindowManager);
    // Placed after the flags are set and before it is shown, so it appears in its corner straight
    // away. Its constructor has already settled the size this needs.
    PlaceTelePanel();
    tele_->show();
}

// Puts the panel in the bottom right corner of the picture. For a video of 640x480 at (0, 0) and a
// panel of 200x150 the corner is (440, 330), then turned into screen coordinates because the panel
// is a window of its own.
void DialogCameraView::PlaceTelePanel()
{
    const QRect video = ui_->widgetVideo->geometry();
    const QPoint corner(video.x() + video.width() - tele_->width(), video.y() + video.height() - tele_->height());
    tele_->move(mapToGlobal(corner));
}

void DialogCameraView::SlotOnTimerUpdateDates()
{
    // A time of 0 means none has come yet, and the label keeps its text.
    const double current = mode_ == window_mode::kLive ? liveCurrent_ : archiveCurrent_;
    if (current > 0.0)
        ui_->labelCurrent->setText(time_conversions::FormatOleDate(current));

    const bool rangeUsable = archiveFrom_ > 0.0 && archiveTo_ > archiveFrom_;
    const bool showRange = mode_ != window_mode::kLive && rangeUsable;
    ui_->labelArchiveFrom->setText(showRange ? time_conversions::FormatOleDate(archiveFrom_) : QString());
    ui_->labelArchiveTo->setText(showRange ? time_conversions::FormatOleDate(archiveTo_) : QString());

    // Without a position there is nothing to show, and an empty range would divide by zero below.
    if (sliderPressed_ || archiveCurrent_ <= 0.0 || archiveTo_ <= archiveFrom_)
        return;
    QSlider* slider = ui_->sliderArchivePos;
    // The share of the range already passed, scaled to the slider and cut to a whole step: 105 in
    // a range of 100 to 110 on a slider of 0 to 99 gives 49.
    const int position = static_cast<int>((archiveCurrent_ - archiveFrom_) / (archiveTo_ - archiveFrom_)
                                          * (slider->maximum() - slider->minimum()));
    // The handle follows the play-back without a seek. The value and the last
    // position follow it too: a click on the groove pages from there, and its
    // direction is read from there.
    const QSignalBlocker noSeek(slider);
    slider->setValue(position);
    // Read back from the slider, which keeps a value from outside its range within its ends.
    lastSliderPos_ = slider->value();
}

// The height the window gains when the controls open. It is taken from size hints, since hidden
// groups have no laid-out height to rely on.
int DialogCameraView::ControlsExtraHeight() const
{
    int extra = ui_->groupBoxControlsTop->sizeHint().height();
    if (archiveControlsEnabled_)
        extra += ui_->groupBoxControlsBottom->sizeHint().height();
    return extra;
}

// The height the window needs beyond the video, from the heights as laid out now. With a button of
// 20 and groups of 60 and 80 it is 160 with the controls open and 20 without.
int DialogCameraView::HeightBelowVideo() const
{
    int height = ui_->pushButtonToggleControls->height();
    if (ui_->pushButtonToggleControls->isChecked()) {
        height += ui_->groupBoxControlsTop->height();
        if (archiveControlsEnabled_)
            height += ui_->groupBoxControlsBottom->height();
    }
    return height;
}

bool DialogCameraView::IsMaximisedOrFullScreen() const
{
    return isMaximized() || isFullScreen();
}

// Called on each move and resize, so the last geometry before maximising or going full screen is
// kept for StoreGeometry.
void DialogCameraView::RememberNormalGeometry()
{
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // The position includes the frame and the size does not, the same pair that move and resize
    // take in PlaceWindow.
    normalGeometry_ = QRect(pos(), size());
    // isVisibleTo answers for the group alone, so it also holds while the window itself is hidden.
    normalWithControls_ = ui_->groupBoxControlsTop->isVisibleTo(this);
}

// Grows or shrinks the window by the height of the controls, so the picture keeps its size: 480
// becomes 600 with controls of 120, and 480 again without. A maximised or full-screen window keeps
// its size, and the controls take their room from the picture.
void DialogCameraView::SlotShowControlsToggled(bool on)
{
    const int extra = ControlsExtraHeight();
    // Read before the groups change, so that height is only taken off if it was there.
    const bool topWasVisible = ui_->groupBoxControlsTop->isVisibleTo(this);
    ui_->groupBoxControlsTop->setVisible(on);
    if (archiveControlsEnabled_)
        ui_->groupBoxControlsBottom->setVisible(on);
    if (on) {
        if (!IsMaximisedOrFullScreen())
            resize(width(), height() + extra);
        ui_->pushButtonToggleControls->setText(kArrowUp);
    } else {
        if (topWasVisible && !IsMaximisedOrFullScreen())
            resize(width(), height() - extra);
        ui_->pushButtonToggleControls->setText(kArrowDown);
    }
}

void DialogCameraView::SlotOnMouseClick(QPoint)
{
}

void DialogCameraView::mousePressEvent(QMouseEvent* event)
{
    // Kept in screen coordinates, because positions inside the window shift as the window is
    // dragged.
    lastMouseScreen_ = event->screenPos().toPoint();
    mousePress_ = event->localPos().toPoint();
    dragging_ = true;
    QDialog::mousePressEvent(event);
}

void DialogCameraView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint screen = event->screenPos().toPoint();
    if (dragging_ && !IsMaximisedOrFullScreen()) {
        // Moves by the mouse's travel since the last event: from (500, 300) to (510, 305) the
        // window goes 10 right and 5 down.
        move(pos() + screen - lastMouseScreen_);
        event->accept();
    }
    // Updated even when the window may not move, so a later drag does not start with a jump.
    lastMouseScreen_ = screen;
    QDialog::mouseMoveEvent(event);
}

void DialogCameraView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_ && event->localPos().toPoint() == mousePress_)
        emit SignalMouseClick(mousePress_);
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

void DialogCameraView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Flips only the full-screen bit, so a maximised window returns to maximised.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
    QDialog::mouseDoubleClickEvent(event);
}

void DialogCameraView::keyPressEvent(QKeyEvent* event)
{
    // In full screen Escape only leaves it. Otherwise QDialog handles the key and calls reject,
    // which closes the window.
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogCameraView::moveEvent(QMoveEvent* event)
{
    RememberNormalGeometry();
    // The panel is a separate window and does not move along by itself.
    if (tele_ && tele_->isVisible())
        PlaceTelePanel();
    QDialog::moveEvent(event);
}

void DialogCameraView::resizeEvent(QResizeEvent* event)
{
    RememberNormalGeometry();
    if (tele_ && tele_->isVisible())
        PlaceTelePanel();
    QDialog::resizeEvent(event);
}

// Works out the video's size, without the controls, after one wheel step. Returns false and leaves
// the outputs alone when there is no video area; the default sizes must be above 0.
bool DialogCameraView::WheelVideoSize(int delta, double aspect, int& newWidth, int& newHeight) const
{
    const int videoWidth = ui_->widgetVideo->width();
    const int videoHeight = ui_->widgetVideo->height();
    // A window squeezed down to its controls has no picture to scale from.
    if (videoWidth <= 0 || videoHeight <= 0)
        return false;
    const double videoAspect = static_cast<double>(videoWidth) / videoHeight;
    int dx = 0;
    int dy = 0;
    int minWidth = defaultWidth_;
    int minHeight = defaultHeight_;
    if (aspect <= kNoAspect) {
        // With no picture the video area's own shape is kept: 800x600 changes by 200 and 150.
        dx = kWheelStep;
        dy = static_cast<int>(kWheelStep / videoAspect);
        if (delta < 0) {
            dx = -dx;
            dy = -dy;
        }
    } else {
        // The smallest window keeps the picture's aspect inside the default size.
        if (aspect <= static_cast<double>(defaultWidth_) / defaultHeight_)
            minWidth = static_cast<int>(defaultHeight_ * aspect);
        else
            minHeight = static_cast<int>(defaultWidth_ / aspect);
        // The picture's size inside the video area, without the empty bars. Aspect 2 in 800x600
        // gives 800x400.
        int pictureWidth = videoWidth;
        int pictureHeight = videoHeight;
        if (aspect <= videoAspect)
            pictureWidth = static_cast<int>(videoHeight * aspect);
        else
            pictureHeight = static_cast<int>(videoWidth / aspect);
        const int grownHeight = static_cast<int>(pictureHeight + kWheelStep / aspect);
        if (delta < 0) {
            // Shrinking starts from the picture, so the bars go at once: aspect 2 in 800x600
            // becomes 600x300.
            dx = pictureWidth - kWheelStep - videoWidth;
            dy = static_cast<int>(pictureHeight - kWheelStep / aspect) - videoHeight;
        } else {
            // Growing uses up the bars first, and a side changes only if the larger picture does
            // not fit. Aspect 2 in 800x600 needs 1000x500, so the area becomes 1000x600.
            if (videoWidth < pictureWidth + kWheelStep)
                dx = pictureWidth + kWheelStep - videoWidth;
            if (videoHeight < grownHeight)
                dy = grownHeight - videoHeight;
        }
    }
    newWidth = videoWidth + dx;
    newHeight = videoHeight + dy;
    if (delta < 0) {
        // If either side falls below its minimum both take it, which keeps the minimum's shape.
        if (newWidth < minWidth || newHeight < minHeight) {
            newWidth = minWidth;
            newHeight = minHeight;
        }
    } else {
        const QRect desktop = platform::AvailableDesktopGeometry();
        const int maxWidth = desktop.width() - kDesktopMarginWidth;
        // The controls' height is taken off here because wheelEvent adds it to the result.
        const int maxHeight = desktop.height() - kDesktopMarginHeight - HeightBelowVideo();
        if (newWidth > maxWidth) {
            newWidth = maxWidth;
            newHeight = static_cast<int>(maxWidth / videoAspect);
        }
        // Checked second, on the height that the width limit may just have set.
        if (newHeight > maxHeight) {
            newHeight = maxHeight;
            newWidth = static_cast<int>(maxHeight * videoAspect);
        }
    }
    return true;
}

void DialogCameraView::wheelEvent(QWheelEvent* event)
{
    raise();
    activateWindow();
    const int delta = event->angleDelta().y();
    if (IsMaximisedOrFullScreen() || delta == 0) {
        event->accept();
        return;
    }
    // The default sizes are divided by one another and by the aspect in WheelVideoSize.
    if (rect().isEmpty() || defaultWidth_ <= 0 || defaultHeight_ <= 0)
        return;
    const double aspect = ui_->widgetVideo->GetAspect();
    int newWidth = 0;
    int newHeight = 0;
    if (!WheelVideoSize(delta, aspect, newWidth, newHeight))
        return;

    // The point under the mouse stays where it is.
    const int videoWidth = ui_->widgetVideo->width();
    const int videoHeight = ui_->widgetVideo->height();
    const QPoint mouse = ui_->widgetVideo->mapFromGlobal(event->globalPosition().toPoint());
    // The mouse may be over the controls; clamping counts it as on the nearest edge of the video.
    const int mouseX = std::clamp(mouse.x(), 0, videoWidth);
    const int mouseY = std::clamp(mouse.y(), 0, videoHeight);
    // Shifts the window by the mouse's share of the growth. With the mouse at (400, 300) in
    // 800x600 and a new size of 1000x750, it moves 100 left and 75 up.
    const QPoint newPos(x() - mouseX * (newWidth - videoWidth) / videoWidth,
                        y() - mouseY * (newHeight - videoHeight) / videoHeight);

    int rememberedHeight = newHeight;
    const bool atLimit = aspect == lastWheelAspect_ && (newWidth == lastWheelWidth_ || newHeight == lastWheelHeight_);
    if (!atLimit) {
        rememberedHeight = newHeight + HeightBelowVideo();
        resize(newWidth, rememberedHeight);
        move(newPos);
    }
    lastWheelWidth_ = newWidth;
    lastWheelHeight_ = rememberedHeight;
    lastWheelAspect_ = aspect;
    event->accept();
}

// The common end of closeEvent and reject. The order matters: hiding the controls resizes the
// window, the geometry is stored after that, and the signal carries the finished settings.
void DialogCameraView::HandleClosing()
{
    // Through the button, so it shows the controls hidden too.
    ui_->pushButtonToggleControls->setChecked(false);
    StoreGeometry();
    emit SignalClosing(settings_);
}

void DialogCameraView::closeEvent(QCloseEvent* event)
{
    // QDialog's own handling would call reject() and close a second time.
    HandleClosing();
    event->accept();
}

// The visibility test leaves out a window already hidden by Minimise, which needs no second
// decision.
void DialogCameraView::changeEvent(QEvent* event)
{
    // The program itself never iconifies a camera window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible())
        OnIconifiedByWindowManager();
    QDialog::changeEvent(event);
}

void DialogCameraView::reject()
{
    // The manager takes the window away; it is not hidden here.
    HandleClosing();
}
