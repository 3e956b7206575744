#include "map_scene/camera_graphics_item.h"

#include "foundation/local_codepage.h"
#include "foundation/platform/debugger_output.h"
#include "map_scene/detail/drawn_icon_values.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using drawn_icon_values::DrawnAlpha;
using drawn_icon_values::DrawnScale;

constexpr int kNullPixmapSide = 32;
constexpr int kRingAlpha = 100;
constexpr double kRingWidth = 3.0;
constexpr double kHighlightWidth = 4.0;
// The ring is inscribed in the pixmap less this margin on its right and bottom.
constexpr int kRingMargin = 2;
const char* const kCaptionFamily = "Verdana";
constexpr int kCaptionPoints = 11;
constexpr int kCaptionBandAlpha = 195;
constexpr int kCaptionBandBelowText = 2;
// Beyond every painted shape: the widest pen's half and a pixel of
// antialiasing.
constexpr double kPaintedMargin = kHighlightWidth / 2 + 1;

struct StateEntry
{
    int state;
    QRgb color;
};
constexpr StateEntry kStateColors[] = {
    {0, qRgb(120, 120, 120)},
    {1, qRgb(40, 160, 0)},
    {2, qRgb(220, 25, 0)},
    {3, qRgb(20, 20, 220)},
};

QFont CaptionFont()
{
    return QFont(QString::fromLatin1(kCaptionFamily), kCaptionPoints);
}

QRect CaptionBand(const QFontMetrics& metrics, const QString& text, int iconWidth)
{
    const int textWidth = metrics.horizontalAdvance(text);
    const int x0 = (iconWidth - textWidth) / 2;
    return QRect(QPoint(x0, 0), QPoint(x0 + textWidth, metrics.height() + kCaptionBandBelowText));
}

// The icon is turned about its centre; the offsets are those of the stored
// maps' original drawing, truncated toward zero.
QPoint TurnedIconOffset(int angle, QSize size)
{
    const double w = size.width();
    const double h = size.height();
    const double theta = qDegreesToRadians(static_cast<double>(angle));
    return QPoint(static_cast<int>(std::cos(theta) * w / 2 + std::sin(theta) * h / 2 - w / 2),
                  static_cast<int>(std::cos(theta) * h / 2 - std::sin(theta) * w / 2 - h / 2));
}

} // namespace

CameraGraphicsItem::CameraGraphicsItem(QPixmap icon, MapCamera camera, int stateIndication, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , numberText_(QString::number(camera.QuvNumber))
    , camera_(std::move(camera))
    , basePixmap_(std::move(icon))
    , stateIndication_(stateIndication)
{
    RebuildPixmap();
}

CameraGraphicsItem::~CameraGraphicsItem() = default;

QRectF CameraGraphicsItem::boundingRect() const
{
    if (pixmap_.isNull())
        return QRectF(0, 0, kNullPixmapSide, kNullPixmapSide);
    return QRectF(0, 0, pixmap_.width(), pixmap_.height());
}

void CameraGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (pixmap_.isNull() && !showCaption_)
        return;
    // Pictures are copied to whole device pixels; the fraction is drawn into
    // them, so they land where direct drawing would.
    const QTransform device = painter->worldTransform();
    const QPoint whole(qFloor(device.dx()), qFloor(device.dy()));
    const QTransform subPixel = device * QTransform::fromTranslate(-whole.x(), -whole.y());
    const StatePicture& picture = PictureFor(subPixel, painter->renderHints());
    // Only the transform changes: a whole saved state per icon costs more
    // than the copy.
    painter->resetTransform();
    painter->drawPixmap(whole + picture.offset, picture.picture);
    painter->setWorldTransform(device);
}

QColor CameraGraphicsItem::StateColor(int state)
{
    for (const StateEntry& entry : kStateColors) {
        if (entry.state == state)
            return QColor(entry.color);
    }
    return QColor(Qt::gray);
}

void CameraGraphicsItem::RebuildPixmap()
{
    const double scale = DrawnScale(camera_.Scale);
    pixmap_ = basePixmap_.transformed(QTransform::fromScale(scale, scale), Qt::FastTransformation);
    tinted_ = QPixmap();
    DropPictures();
}

void CameraGraphicsItem::DropPictures()
{
    pictures_.clear();
}

const CameraGraphicsItem::StatePicture& CameraGraphicsItem::PictureFor(const QTransform& subPixel,
                                                                       QPainter::RenderHints hints)
{
    if (subPixel != picturesTransform_ || hints != picturesHints_) {
        DropPictures();
        picturesTransform_ = subPixel;
        picturesHints_ = hints;
    }
    const auto found = std::find_if(pictures_.begin(), pictures_.end(),
                                    [this](const StatePicture& picture) { return picture.state == state_; });
    if (found != pictures_.end())
        return *found;

    const QRect area = subPixel.mapRect(PaintedRect()).toAlignedRect();
    QPixmap picture(area.size());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(hints);
    painter.setWorldTransform(subPixel * QTransform::fromTranslate(-area.x(), -area.y()));
    PaintDirect(painter);
    painter.end();
    pictures_.push_back({state_, area.topLeft(), std::move(picture)});
    return pictures_.back();
}

// The turned icon's corners, the pens that straddle the rings and the caption
// may all reach past the bounding rectangle.
QRectF CameraGraphicsItem::PaintedRect() const
{
    QRectF rect = boundingRect();
    if (!pixmap_.isNull())
        rect |= QTransform()
                    .rotate(camera_.Angle)
                    .mapRect(QRectF(TurnedIconOffset(camera_.Angle, pixmap_.size()), pixmap_.size()));
    if (showCaption_)
        rect |= CaptionBand(QFontMetrics(CaptionFont()), numberText_, pixmap_.width());
    return rect.adjusted(-kPaintedMargin, -kPaintedMargin, kPaintedMargin, kPaintedMargin);
}

void CameraGraphicsItem::PaintDirect(QPainter& painter)
{
    // A missing icon leaves only the caption.
    if (!pixmap_.isNull()) {
        DrawTurnedIcon(painter);
        DrawRings(painter);
    }
    if (showCaption_)
        DrawCaption(painter);
}

void CameraGraphicsItem::DrawTurnedIcon(QPainter& painter)
{
    QColor color(camera_.Color);
    if (stateIndication_ == kIndicationIconColor)
        color = StateColor(state_);
    color.setAlpha(DrawnAlpha(camera_.Alpha));
    if (tinted_.isNull() || color != tintedColor_) {
        tinted_ = pixmap_;
        QPainter tint(&tinted_);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted_.rect(), color);
        tintedColor_ = color;
    }
    painter.save();
    painter.rotate(camera_.Angle);
    painter.drawPixmap(TurnedIconOffset(camera_.Angle, pixmap_.size()), tinted_);
    painter.restore();
}

void CameraGraphicsItem::DrawRings(QPainter& painter) const
{
    const QRect ring(QPoint(0, 0), QPoint(pixmap_.width() - kRingMargin, pixmap_.height() - kRingMargin));
    painter.setBrush(Qt::NoBrush);
    if (stateIndication_ == kIndicationRing) {
        QColor color = StateColor(state_);
        color.setAlpha(kRingAlpha);
        painter.setPen(QPen(color, kRingWidth, Qt::SolidLine));
        painter.drawEllipse(ring);
    }
    if (highlight_) {
        painter.setPen(QPen(highlightColor_, kHighlightWidth, Qt::SolidLine));
        painter.drawEllipse(ring);
    }
}

void CameraGraphicsItem::DrawCaption(QPainter& painter) const
{
    const QFont font = CaptionFont();
    const QFontMetrics metrics(font);
    const QRect band = CaptionBand(metrics, numberText_, pixmap_.width());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, kCaptionBandAlpha));
    painter.drawRect(band);
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(QPoint(band.left() + 1, metrics.height() - 1), numberText_);
}

void CameraGraphicsItem::SetState(int state)
{
    if (state == state_)
        return;
    state_ = state;
    update(boundingRect());
}

void CameraGraphicsItem::SetStateIndication(int type)
{
    stateIndication_ = type;
    DropPictures();
}

// A new scale or icon changes the item's size: the scene's index learns it
// now, not at the next paint.
void CameraGraphicsItem::SetCamera(const MapCamera& camera)
{
    prepareGeometryChange();
    camera_ = camera;
    numberText_ = QString::number(camera_.QuvNumber);
    RebuildPixmap();
    update(boundingRect());
}

MapCamera CameraGraphicsItem::GetCamera() const
{
    return camera_;
}

void CameraGraphicsItem::SetPixmap(QPixmap pixmap)
{
    prepareGeometryChange();
    basePixmap_ = std::move(pixmap);
    RebuildPixmap();
}

void CameraGraphicsItem::SetHighlight(QColor color, bool on)
{
    highlightColor_ = color;
    highlight_ = on;
    DropPictures();
}

void CameraGraphicsItem::SetShowCaption(bool on)
{
    showCaption_ = on;
    DropPictures();
}

int CameraGraphicsItem::GetNumber() const
{
    return camera_.QuvNumber;
}

QString CameraGraphicsItem::GetName() const
{
    return local_codepage::ToQString(camera_.Name);
}

QString CameraGraphicsItem::GetInfo() const
{
    return local_codepage::ToQString(camera_.Info);
}

void CameraGraphicsItem::SetNumber(int number)
{
    camera_.QuvNumber = number;
    numberText_ = QString::number(number);
    DropPictures();
}

void CameraGraphicsItem::SetAngle(int angle)
{
    camera_.Angle = angle;
    DropPictures();
}

void CameraGraphicsItem::SetAlpha(float alpha)
{
    camera_.Alpha = alpha;
    DropPictures();
}

void CameraGraphicsItem::SetScale(float scale)
{
    prepareGeometryChange();
    camera_.Scale = scale;
    RebuildPixmap();
}

void CameraGraphicsItem::SetColor(std::uint32_t color)
{
    camera_.Color = color;
    DropPictures();
}

void CameraGraphicsItem::SetName(const QString& name)
{
    camera_.Name = local_codepage::FromQString(name);
}

void CameraGraphicsItem::SetInfo(const QString& info)
{
    camera_.Info = local_codepage::FromQString(info);
}

int CameraGraphicsItem::GetAngle() const
{
    return camera_.Angle;
}

float CameraGraphicsItem::GetAlpha() const
{
    return camera_.Alpha;
}

float CameraGraphicsItem::GetScale() const
{
    return camera_.Scale;
}

std::uint32_t CameraGraphicsItem::GetColor() const
{
    return camera_.Color;
}

int CameraGraphicsItem::GetState() const
{
    return state_;
}

int CameraGraphicsItem::GetStateIndication() const
{
    return stateIndication_;
}

QString CameraGraphicsItem::GetNumberText() const
{
    return numberText_;
}

void CameraGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    platform::DebuggerOutput("CameraGraphicsItem::mouseReleaseEvent");
    setCursor(Qt::OpenHandCursor);
}
