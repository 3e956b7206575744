#include "camera_windows/widget_cam_window.h"

#include "camera_windows/i_dialog_camera_view_manager.h"
#include "foundation/format_ole_date.h"
#include "foundation/time_conversions.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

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
constexpr long double kLongestTimerMs = std::numeric_limits<int>::max() - 1;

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

bool IsPackedBgr24(const QImage& image)
{
    return image.format() == QImage::Format_BGR888 && image.bytesPerLine() == image.width() * 3;
}

} // namespace

WidgetCamWindow::WidgetCamWindow(QWidget* parent)
    : QWidget(parent)
    , bridge_(std::make_shared<FrameBridge>(this, [this] { update(); }))
    , captionFont_(QStringLiteral("Verdana"), kCaptionPointSize)
{
    bottomTextTimer_.setSingleShot(true);
    bottomTextTimer_.setTimerType(Qt::PreciseTimer);
    connect(&bottomTextTimer_, &QTimer::timeout, this, &WidgetCamWindow::RepaintWhenBottomTextEnds);
}

WidgetCamWindow::~WidgetCamWindow()
{
    bridge_->Detach();
}

void WidgetCamWindow::SetImage(QImage* image, int camera, int mode, double time, bool raw)
{
    if (!image)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    bool delivered = false;
    if (!raw)
        delivered = bridge_->Deliver(*image, time);
    else if (IsPackedBgr24(*image))
        delivered
            = bridge_->DeliverBgr24(image->constBits(), image->sizeInBytes(), image->width(), image->height(), time);
    if (delivered) {
        handedCamera_ = camera;
        handedMode_ = mode;
    }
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
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a new picture the one shown stays: a repaint for any other
    // reason must not bring back an older picture.
    if (bridge_->Take(shown_)) {
        shownCamera_ = handedCamera_;
        shownMode_ = handedMode_;
    }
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
    return turned ? h / w : w / h;
}

void WidgetCamWindow::paintEvent(QPaintEvent*)
{
    TakeNewPicture();
    if (rect().isEmpty() || shown_.Image.width() == 0 || shown_.Image.height() == 0)
        return;

    QImage turned;
    if (rotation_ != 0 || mirrorH_ || mirrorV_) {
        QTransform transform;
        if (mirrorH_ || mirrorV_)
            transform.scale(mirrorH_ ? -1 : 1, mirrorV_ ? -1 : 1);
        if (rotation_ != 0)
            transform.rotate(rotation_ * kQuarterTurnDegrees, Qt::ZAxis);
        turned = shown_.Image.transformed(transform, Qt::FastTransformation);
    }
    const QImage& picture = turned.isNull() ? shown_.Image : turned;

    aspect_ = ComputeAspect();
    const int widgetWidth = width();
    const int widgetHeight = height();
    const double widgetAspect = static_cast<double>(widgetWidth) / widgetHeight;
    QRect target(0, 0, widgetWidth, widgetHeight);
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
    if (shown_.Time == 0.0 && shownCamera_ == 0)
        return;
    const QColor bandColor(0, 0, 0, kBandAlpha);
    // The bands are as wide as the picture, measured from the widget's sides.
    const int bandWidth = width() - 2 * target.x();
    painter.setFont(captionFont_);
    painter.setPen(QPen(Qt::white, 1));

    const QRect caption(target.x(), target.y(), bandWidth, kBandHeight);
    painter.fillRect(caption, bandColor);
    const QRect captionText = caption.adjusted(kBandTextMargin, 0, -kBandTextMargin, 0);
    if (shownCamera_ != 0)
        painter.drawText(captionText, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Камера %1").arg(shownCamera_));
    const QString modeText = ModeText(shownMode_);
    if (shown_.Time != 0.0 && shownMode_ != window_mode::kNone)
        painter.drawText(captionText, Qt::AlignRight | Qt::AlignVCenter,
                         modeText + time_conversions::FormatOleDate(shown_.Time));

    if (time_conversions::NowOleDateExtended() < bottomTextEnd_) {
        const QRect bottom(target.x(), target.y() + target.height() - kBandHeight, bandWidth, kBandHeight);
        painter.fillRect(bottom, bandColor);
        painter.drawText(bottom.adjusted(kBandTextMargin, 0, -kBandTextMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         bottomText_);
    }
}
