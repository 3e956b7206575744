#include "map_scene/camera_graphics_item.h"

#include "foundation/local_codepage.h"
#include "foundation/platform/debugger_output.h"
#include "map_scene/detail/drawn_icon_values.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtMath>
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
    if (dirty_) {
        dirty_ = false;
        RebuildPixmap();
    }
    // A missing icon leaves only the caption.
    if (!pixmap_.isNull()) {
        DrawTurnedIcon(*painter);
        DrawRings(*painter);
    }
    if (showCaption_)
        DrawCaption(*painter);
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
    if (pixmap_.isNull())
        return;
    QColor color(camera_.Color);
    if (stateIndication_ == kIndicationIconColor)
        color = StateColor(state_);
    color.setAlpha(DrawnAlpha(camera_.Alpha));
    QPainter painter(&pixmap_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap_.rect(), color);
}

// Turned about the icon's centre; the offsets are those of the stored maps'
// original drawing, truncated toward zero.
void CameraGraphicsItem::DrawTurnedIcon(QPainter& painter) const
{
    const double w = pixmap_.width();
    const double h = pixmap_.height();
    const double theta = qDegreesToRadians(static_cast<double>(camera_.Angle));
    const int x = static_cast<int>(std::cos(theta) * w / 2 + std::sin(theta) * h / 2 - w / 2);
    const int y = static_cast<int>(std::cos(theta) * h / 2 - std::sin(theta) * w / 2 - h / 2);
    painter.save();
    painter.rotate(camera_.Angle);
    painter.drawPixmap(x, y, pixmap_);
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
    const QFont font(QString::fromLatin1(kCaptionFamily), kCaptionPoints);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(numberText_);
    const int textHeight = metrics.height();
    const int x0 = (pixmap_.width() - textWidth) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, kCaptionBandAlpha));
    painter.drawRect(QRect(QPoint(x0, 0), QPoint(x0 + textWidth, textHeight + kCaptionBandBelowText)));
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(QPoint(x0 + 1, textHeight - 1), numberText_);
}

void CameraGraphicsItem::SetState(int state)
{
    if (state == state_)
        return;
    state_ = state;
    dirty_ = true;
    update(boundingRect());
}

void CameraGraphicsItem::SetStateIndication(int type)
{
    stateIndication_ = type;
    dirty_ = true;
}

// A new scale or icon changes the item's size: the scene's index learns it
// now, not at the next paint.
void CameraGraphicsItem::SetCamera(const MapCamera& camera)
{
    prepareGeometryChange();
    camera_ = camera;
    numberText_ = QString::number(camera_.QuvNumber);
    RebuildPixmap();
    dirty_ = false;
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
    dirty_ = false;
}

void CameraGraphicsItem::SetHighlight(QColor color, bool on)
{
    highlightColor_ = color;
    highlight_ = on;
}

void CameraGraphicsItem::SetShowCaption(bool on)
{
    showCaption_ = on;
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
}

void CameraGraphicsItem::SetAngle(int angle)
{
    camera_.Angle = angle;
    dirty_ = true;
}

void CameraGraphicsItem::SetAlpha(float alpha)
{
    camera_.Alpha = alpha;
    dirty_ = true;
}

void CameraGraphicsItem::SetScale(float scale)
{
    camera_.Scale = scale;
    dirty_ = true;
}

void CameraGraphicsItem::SetColor(std::uint32_t color)
{
    camera_.Color = color;
    dirty_ = true;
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
