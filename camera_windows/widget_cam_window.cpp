/*
 * Keeps the newest camera picture the window's mode accepts and paints it turned, mirrored and
 * fitted under text bands. A frame enters the bridge through DeliverTo; the bridge's callback runs
 * TakeNewPicture, which swaps an accepted picture into shown_, asks for a repaint and emits the
 * signal. Painting works from shown_ and the stored settings, so the setters store their values
 * and call update(). The bottom text carries an end time, compared with the clock both at a paint
 * and when its single-shot timer runs out, so it goes away without a new frame.
 */
#include "camera_windows/widget_cam_window.h"

#include "camera_windows/i_dialog_camera_view_manager.h"
#include "foundation/format_ole_date.h"
#include "foundation/time_conversions.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr int kCaptionPointSize = 10;
constexpr int kRotations = 4;
constexpr double kQuarterTurnDegrees = 90.0;
constexpr double kStandardAspect = 4.0 / 3.0;
constexpr double kStandardAspectTurned = 3.0 / 4.0;
constexpr double kWidestAspect = 16.0 / 9.0;
constexpr double kWideAspectTolerance = 0.01;
// A fitted picture smaller than this is not drawn at all.
constexpr int kMinTargetWidth = 25;
constexpr int kMinTargetHeight = 19;
constexpr int kBandHeight = 20;
constexpr int kBandAlpha = 120;
constexpr int kBandTextMargin = 10;
constexpr long double kMsPerDayExtended = 86400000.0L;
// One below the int maximum, because RepaintWhenBottomTextEnds adds a millisecond before it starts
// the timer: 2147483646 + 1 still fits an int.
constexpr long double kLongestTimerMs = std::numeric_limits<int>::max() - 1;
// Between the camera text and the mode text when both fit one line.
constexpr int kCaptionTextGap = 10;

QString ModeText(int mode)
{
    switch (mode) {
    case window_mode::kArchiveForward:
        return QStringLiteral("Архив вперед: ");
    case window_mode::kArchiveBackward:
        return QStringLiteral("Архив назад: ");
    case window_mode::kArchivePaused:
        return QStringLiteral("Архив, пауза: ");
    case window_mode::kLive:
        return QStringLiteral("Живое видео: ");
    default:
        return {};
    }
}

bool IsArchiveMode(int mode)
{
    return mode == window_mode::kArchiveForward || mode == window_mode::kArchiveBackward
           || mode == window_mode::kArchivePaused;
}

// QImage pads the lines it allocates to four bytes, so a picture 5 pixels wide then has 16 bytes a
// line, not 15, and fails here.
bool IsPackedBgr24(const QImage& image)
{
    return image.format() == QImage::Format_BGR888 && image.bytesPerLine() == image.width() * 3;
}

} // namespace

WidgetCamWindow::WidgetCamWindow(QWidget* parent)
    : QWidget(parent)
    , bridge_(std::make_shared<FrameBridge>(this, [this] { TakeNewPicture(); }))
    , captionFont_(QStringLiteral("Verdana"), kCaptionPointSize)
{
    bottomTextTimer_.setSingleShot(true);
    // A coarse timer may be off by five percent, which is half a second on a ten second text.
    bottomTextTimer_.setTimerType(Qt::PreciseTimer);
    connect(&bottomTextTimer_, &QTimer::timeout, this, &WidgetCamWindow::RepaintWhenBottomTextEnds);
}

WidgetCamWindow::~WidgetCamWindow()
{
    // The bridge is shared and may outlive the widget, while its callback captures this; it is
    // detached before any member is destroyed.
    bridge_->Detach();
}

// A raw picture with padded lines or another format is dropped, and the caller is not told.
void WidgetCamWindow::DeliverTo(FrameBridge& bridge, const QImage& image, int camera, int kind, double time, bool raw)
{
    if (!raw)
        bridge.Deliver(image, time, camera, kind);
    else if (IsPackedBgr24(image))
        bridge.DeliverBgr24(image.constBits(), image.sizeInBytes(), image.width(), image.height(), time, camera, kind);
}

void WidgetCamWindow::SetImage(QImage* image, int camera, int kind, double time, bool raw)
{
    if (image)
        DeliverTo(*bridge_, *image, camera, kind, time, raw);
}

void WidgetCamWindow::SetMode(int mode)
{
    mode_ = mode;
    update();
}

void WidgetCamWindow::SetArchivePlace(double place)
{
    archivePlace_ = place;
    update();
}

void WidgetCamWindow::SetTransform(int rotation, int mirrorH, int mirrorV)
{
    rotation_ = rotation >= 0 && rotation < kRotations ? rotation : 0;
    mirrorH_ = mirrorH;
    mirrorV_ = mirrorV;
    update();
}

void WidgetCamWindow::SetBottomText(const QString& text, unsigned int durationMs)
{
    bottomText_ = text;
    // OLE dates count days, so 43200000 ms adds 0.5. A later call replaces text and end together,
    // even when the new end is earlier.
    bottomTextEnd_ = time_conversions::NowOleDateExtended() + durationMs / kMsPerDayExtended;
    // Alarm texts come without frames too (a paused archive, a still camera):
    // they are shown and taken away by repaints of their own.
    update();
    RepaintWhenBottomTextEnds();
}

double WidgetCamWindow::GetAspect() const
{
    return aspect_;
}

// Both arms the timer and handles its timeout. With 1500.2 ms left it starts 1502 ms; with nothing
// left it asks for a repaint, which finds the text over.
void WidgetCamWindow::RepaintWhenBottomTextEnds()
{
    const long double leftMs = (bottomTextEnd_ - time_conversions::NowOleDateExtended()) * kMsPerDayExtended;
    if (leftMs <= 0.0L) {
        update();
        return;
    }
    // One millisecond more, so the repaint comes after the end; a longer text
    // than a timer holds is looked at again when the timer runs out.
    bottomTextTimer_.start(static_cast<int>(std::min(std::ceil(leftMs), kLongestTimerMs)) + 1);
}

void WidgetCamWindow::TakeNewPicture()
{
    // Taken at the wake, not at the paint: a hidden window still follows its
    // times. A picture of the other kind was sent before the mode changed.
    if (!bridge_->Take(taken_) || !Accepts(taken_.Kind))
        return;
    // A refused picture never gets this far, so the picture on screen stays until an accepted one
    // replaces it.
    std::swap(shown_, taken_);
    // The picture shown before goes back to be filled, not kept beside the two.
    bridge_->GiveBack(std::move(taken_.Image));
    taken_.Image = QImage();
    update();
    // Emitted once shown_ has changed but before the repaint, so GetAspect still answers for the
    // picture painted last.
    emit SignalPictureTaken(shown_.Kind, shown_.Time);
}

// A live picture is refused in the three archive modes, and one of any other kind in live mode. A
// mode that is neither takes both.
bool WidgetCamWindow::Accepts(int kind) const
{
    if (kind == kAnyPicture)
        return true;
    return kind == kLivePicture ? !IsArchiveMode(mode_) : mode_ != window_mode::kLive;
}

double WidgetCamWindow::CaptionTime() const
{
    // Stricter than Accepts for live pictures, whose time counts in live mode only. A live picture
    // still shown after a switch to an archive mode is captioned with archivePlace_; an archive
    // picture still shown in live mode gets 0.0, so no time is drawn.
    const bool fits = shown_.Kind == kAnyPicture || (shown_.Kind == kLivePicture) == (mode_ == window_mode::kLive);
    if (fits)
        return shown_.Time;
    // The picture kept from before the mode changed: its time is not the mode's.
    return IsArchiveMode(mode_) ? archivePlace_ : 0.0;
}

double WidgetCamWindow::ComputeAspect() const
{
    const double w = shown_.Image.width();
    const double h = shown_.Image.height();
    const bool turned = rotation_ % 2 != 0;
    if (w < 1.0 || h < 1.0)
        return kStandardAspect;
    // Pictures wider than 16:9 are shown at 4:3.
    if (w / h - kWideAspectTolerance > kWidestAspect)
        return turned ? kStandardAspectTurned : kStandardAspect;
    // shown_.Image is kept unturned, so an odd number of quarter turns swaps the sides here: 1920
    // x 1080 gives 1.78, turned 0.5625. A 704 x 288 picture (2.44) has already left above with
    // 4:3.
    return turned ? h / w : w / h;
}

void WidgetCamWindow::paintEvent(QPaintEvent*)
{
    if (rect().isEmpty() || shown_.Image.width() == 0 || shown_.Image.height() == 0)
        return;

    QImage turned;
    if (rotation_ != 0 || mirrorH_ || mirrorV_) {
        // QTransform applies the operation added last to the points first, so the picture is
        // turned and then mirrored. Horizontal mirroring thus swaps left and right as seen on
        // screen, whatever the rotation; exchanging the two steps would change that for quarter
        // turns.
        QTransform transform;
        if (mirrorH_ || mirrorV_)
            transform.scale(mirrorH_ ? -1 : 1, mirrorV_ ? -1 : 1);
        if (rotation_ != 0)
            transform.rotate(rotation_ * kQuarterTurnDegrees, Qt::ZAxis);
        turned = shown_.Image.transformed(transform, Qt::FastTransformation);
    }
    const QImage& picture = turned.isNull() ? shown_.Image : turned;

    // Stored before the size check below, so GetAspect is also up to date when the picture is too
    // small to be drawn.
    aspect_ = ComputeAspect();
    const int widgetWidth = width();
    const int widgetHeight = height();
    const double widgetAspect = static_cast<double>(widgetWidth) / widgetHeight;
    QRect target(0, 0, widgetWidth, widgetHeight);
    // The picture is centred with free strips at the sides or above and below. At 4:3, a widget of
    // 800 x 400 gives a width of 533 at x 133, and one of 600 x 800 a height of 450 at y 175.
    if (aspect_ < widgetAspect) {
        const int targetWidth = static_cast<int>(widgetHeight * aspect_);
        target = QRect((widgetWidth - targetWidth) / 2, 0, targetWidth, widgetHeight);
    } else if (aspect_ > widgetAspect) {
        const int targetHeight = static_cast<int>(widgetWidth / aspect_);
        target = QRect(0, (widgetHeight - targetHeight) / 2, widgetWidth, targetHeight);
    }
    if (target.width() < kMinTargetWidth || target.height() < kMinTargetHeight)
        return;

    QPainter painter(this);
    painter.drawImage(target, picture);
    DrawBands(painter, target);
}

void WidgetCamWindow::DrawBands(QPainter& painter, const QRect& target) const
{
    const double time = CaptionTime();
    if (time == 0.0 && shown_.Camera == 0)
        return;
    const QColor bandColor(0, 0, 0, kBandAlpha);
    // The bands are as wide as the picture, measured from the widget's sides.
    const int bandWidth = width() - 2 * target.x();
    painter.setFont(captionFont_);
    painter.setPen(QPen(Qt::white, 1));

    const QString cameraText = shown_.Camera != 0 ? QStringLiteral("Камера %1").arg(shown_.Camera) : QString();
    const QString modeText = time != 0.0 && mode_ != window_mode::kNone
                                 ? ModeText(mode_) + time_conversions::FormatOleDate(time)
                                 : QString();
    const QFontMetrics metrics(captionFont_);
    // With a band of 400 pixels 380 are left for text: a camera text of 80 and a mode text of 280
    // need 370 with the gap and share a line, while a mode text of 300 needs 390 and moves down.
    const int textWidth = bandWidth - 2 * kBandTextMargin;
    const int cameraWidth = metrics.horizontalAdvance(cameraText);
    const int modeWidth = metrics.horizontalAdvance(modeText);
    // A narrow picture (turned a quarter) gets the mode text on a line of its own.
    const bool twoLines
        = !cameraText.isEmpty() && !modeText.isEmpty() && cameraWidth + kCaptionTextGap + modeWidth > textWidth;
    const QRect caption(target.x(), target.y(), bandWidth, twoLines ? 2 * kBandHeight : kBandHeight);
    painter.fillRect(caption, bandColor);
    const QRect firstLine
        = QRect(caption.x(), caption.y(), bandWidth, kBandHeight).adjusted(kBandTextMargin, 0, -kBandTextMargin, 0);
    const QRect modeLine = twoLines ? firstLine.translated(0, kBandHeight) : firstLine;
    if (!cameraText.isEmpty())
        painter.drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(cameraText, Qt::ElideRight, textWidth));
    // Cut at the left, so a mode text that is too long loses its wording before its time.
    if (!modeText.isEmpty())
        painter.drawText(modeLine, Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(modeText, Qt::ElideLeft, textWidth));

    // The comparison is strict, so the repaint asked for at the end time no longer draws the band.
    if (time_conversions::NowOleDateExtended() < bottomTextEnd_) {
        const QRect bottom(target.x(), target.y() + target.height() - kBandHeight, bandWidth, kBandHeight);
        painter.fillRect(bottom, bandColor);
        painter.drawText(bottom.adjusted(kBandTextMargin, 0, -kBandTextMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         bottomText_);
    }
}
