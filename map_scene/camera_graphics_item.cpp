/*
 * Draws one camera of a map: a tinted, scaled and turned icon, with an optional state ring,
 * highlight ring and number caption. Painting goes through a picture cache shared by the items:
 * paint describes the wanted result as a look, takes the matching picture or draws one, and copies
 * it to whole device pixels. When no picture can serve, the same drawing code runs directly on the
 * caller's painter. Setters must therefore either drop the held picture or, when the painted area
 * may change, announce it to the scene and recompute the size and bounds.
 */
#include "map_scene/camera_graphics_item.h"

#include "foundation/local_codepage.h"
#include "foundation/platform/debugger_output.h"
#include "map_scene/detail/drawn_icon_values.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using drawn_icon_values::DrawnAlpha;
using drawn_icon_values::DrawnScale;
using icon_pictures::IconLook;
using icon_pictures::IconPictureCache;

// Side of the rectangle that stands for the icon when there is none to draw, so the item can still
// be hit.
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
// Steps per unit of a transform element: 1.0 becomes 1048576, and 1.0000001 rounds to the same
// step, so both find the same picture.
constexpr double kLinearSteps = 1 << 20;

struct StateEntry
{
    IconState state;
    QRgb color;
};
constexpr StateEntry kStateColors[] = {
    {IconState::Grey, qRgb(120, 120, 120)},
    {IconState::Green, qRgb(40, 160, 0)},
    {IconState::Red, qRgb(220, 25, 0)},
    {IconState::Blue, qRgb(20, 20, 220)},
};

QColor RingColor(IconState state)
{
    QColor color = CameraGraphicsItem::StateColor(state);
    color.setAlpha(kRingAlpha);
    return color;
}

QFont CaptionFont()
{
    return QFont(QString::fromLatin1(kCaptionFamily), kCaptionPoints);
}

QRect CaptionBand(const QFontMetrics& metrics, const QString& text, int iconWidth)
{
    const int textWidth = metrics.horizontalAdvance(text);
    // Text wider than the icon gives a negative start: 40 over 32 starts at -4. Without an icon
    // the width passed in is -1, that of an invalid QSize, so the caption is centred on the item's
    // origin.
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
    // The offset is in the turned frame, so the painter must be rotated before it is used. A 32 by
    // 32 icon at 30 degrees gives 5.86 and -10.14, truncated to (5, -10).
    return QPoint(static_cast<int>(std::cos(theta) * w / 2 + std::sin(theta) * h / 2 - w / 2),
                  static_cast<int>(std::cos(theta) * h / 2 - std::sin(theta) * w / 2 - h / 2));
}

// As QPixmap::transformed gives it with the fast transformation; empty when
// nothing would be left of the icon.
QSize ScaledSize(const QPixmap& icon, double scale)
{
    if (icon.isNull())
        return {};
    // A side that rounds to zero empties the whole size: 32 at a scale of 0.01 is 0.32, hence 0.
    // The invalid QSize returned then is the class's mark for having no icon to draw.
    const QSize size(qRound(scale * icon.width()), qRound(scale * icon.height()));
    return size.isEmpty() ? QSize() : size;
}

// Small enough to share the pictures of icons whose zoom and counter-scale
// leave them their size on screen up to rounding.
qint64 LinearStep(double value)
{
    return std::llround(value * kLinearSteps);
}

// Infinities and NaNs must be caught before paint rounds the elements to integers, which has no
// defined result for them.
bool IsFinite(const QTransform& transform)
{
    for (double value :
         {transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(), transform.dy()})
        if (!std::isfinite(value))
            return false;
    return true;
}

} // namespace

CameraGraphicsItem::CameraGraphicsItem(QPixmap icon, MapCamera camera, int stateIndication, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , numberText_(QString::number(camera.QuvNumber))
    , camera_(std::move(camera))
    , basePixmap_(std::move(icon))
    , stateIndication_(stateIndication)
{
    // Reads the icon, the camera and the number text, so it has to wait until all members are
    // initialised.
    Resize();
}

CameraGraphicsItem::~CameraGraphicsItem() = default;

QRectF CameraGraphicsItem::boundingRect() const
{
    // Computed by Resize, not here: whatever makes the item paint further out has to go through
    // Resize, or the scene clips it or leaves traces behind.
    return bounds_;
}

// Hit testing uses the unturned icon rectangle: neither the caption nor the corners of a turned
// icon that reach past it react to the mouse.
QPainterPath CameraGraphicsItem::shape() const
{
    QPainterPath path;
    path.addRect(IconRect());
    return path;
}

QRectF CameraGraphicsItem::IconRect() const
{
    if (iconSize_.isEmpty())
        return QRectF(0, 0, kNullPixmapSide, kNullPixmapSide);
    return QRectF(QPointF(0, 0), QSizeF(iconSize_));
}

void CameraGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (iconSize_.isEmpty() && !showCaption_)
        return;
    const QTransform device = painter->worldTransform();
    if (!IsFinite(device))
        return;
    // A look holds only the four linear elements, so a perspective transform cannot be told apart
    // by it and is painted directly.
    if (!device.isAffine()) {
        PaintDirect(*painter);
        return;
    }
    // The translation is left out, so scrolling the view or moving the item reuses the picture.
    const QTransform linear(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0);
    const QPainter::RenderHints hints = painter->renderHints();
    const IconLook look = Look(linear, hints);
    // The item's own picture is tried first, then the shared cache, and only then is one drawn. A
    // failed attempt leaves picture_ null, so the next paint tries again.
    if (picture_ == nullptr || look != pictureLook_) {
        picture_ = IconPictureCache::Shared().Find(look);
        if (picture_ == nullptr)
            picture_ = DrawPicture(look, linear, hints);
        pictureLook_ = look;
    }
    // No picture could be made within the cache's budget, as happens at a large zoom.
    if (picture_ == nullptr) {
        PaintDirect(*painter);
        return;
    }
    // Only the transform changes: a whole saved state per icon costs more
    // than the copy.
    const QPoint whole(qRound(device.dx()), qRound(device.dy()));
    // The picture is already in device pixels; under the old transform it would be scaled and
    // turned a second time.
    painter->resetTransform();
    painter->drawImage(whole + picture_->offset, picture_->image);
    painter->setWorldTransform(device);
}

// A state missing from the table gets plain gray, which differs from the table's own Grey.
QColor CameraGraphicsItem::StateColor(IconState state)
{
    for (const StateEntry& entry : kStateColors) {
        if (entry.state == state)
            return QColor(entry.color);
    }
    return QColor(Qt::gray);
}

std::size_t CameraGraphicsItem::PicturesBytes()
{
    // The total for the shared cache, not the share of one item.
    return IconPictureCache::Shared().Bytes();
}

std::size_t CameraGraphicsItem::PicturesBudgetBytes()
{
    return IconPictureCache::kBudgetBytes;
}

void CameraGraphicsItem::Resize()
{
    // The icon size comes first because PaintedRect reads it. Setters call prepareGeometryChange
    // before coming here, since the scene must hear of the change while bounds_ still has the old
    // value.
    iconSize_ = ScaledSize(basePixmap_, DrawnScale(camera_.Scale));
    bounds_ = PaintedRect();
    DropPicture();
}

void CameraGraphicsItem::DropPicture()
{
    // Gives up only this item's hold; the next paint builds a new look and may still find a
    // matching picture in the cache.
    picture_.reset();
}

IconLook CameraGraphicsItem::Look(const QTransform& linear, QPainter::RenderHints hints) const
{
    // Everything PaintDirect draws from must be in the look; a property left out would keep
    // showing an outdated picture. Parts that are not drawn keep their defaults, so two items with
    // the same icon and hidden captions share a picture whatever their numbers.
    IconLook look;
    if (!iconSize_.isEmpty()) {
        look.icon = basePixmap_.cacheKey();
        look.scale = DrawnScale(camera_.Scale);
        look.angle = camera_.Angle;
        // Already includes the state when the indication colours the icon, so the state needs no
        // field of its own.
        look.tint = TintColor().rgba();
        if (stateIndication_ == kIndicationRing)
            look.ring = RingColor(state_).rgba();
        if (highlight_)
            look.highlight = highlightColor_.rgba();
    }
    if (showCaption_)
        look.caption = numberText_;
    look.linear
        = {LinearStep(linear.m11()), LinearStep(linear.m12()), LinearStep(linear.m21()), LinearStep(linear.m22())};
    look.hints = static_cast<int>(hints);
    return look;
}

IconPictureCache::Held CameraGraphicsItem::DrawPicture(const IconLook& look, const QTransform& linear,
                                                       QPainter::RenderHints hints)
{
    const QRectF mapped = linear.mapRect(bounds_);
    // Counted in double before any whole-pixel rectangle is made: a huge
    // zoom must not overflow it; whole pixels add up to one on each side.
    const double bytes = (mapped.width() + 2) * (mapped.height() + 2) * icon_pictures::kPictureBytesPerPixel;
    IconPictureCache& cache = IconPictureCache::Shared();
    // Written as a negated comparison so that a NaN size is refused as well. Room is made before
    // the image is allocated.
    if (!(bytes <= static_cast<double>(IconPictureCache::kBudgetBytes))
        || !cache.MakeRoom(static_cast<std::size_t>(bytes)))
        return nullptr;
    const QRect area = mapped.toAlignedRect();
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A new painter starts with some hints switched on; they are cleared so that the picture is
    // drawn with exactly the hints recorded in its look.
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(hints);
    // Shifts the area's top left corner to pixel (0, 0) of the image: an area starting at x = -5
    // is moved right by 5. The corner is stored as the picture's offset, which paint adds back.
    painter.setWorldTransform(linear * QTransform::fromTranslate(-area.x(), -area.y()));
    PaintDirect(painter);
    // The painter must let go of the image before it is moved into the cache.
    painter.end();
    return cache.Insert(look, {area.topLeft(), std::move(image)});
}

// The turned icon's corners, the pens that straddle the rings and the caption
// may all reach past the icon's rectangle.
QRectF CameraGraphicsItem::PaintedRect() const
{
    QRectF rect = IconRect();
    // Has to use the same rotation and offset as DrawTurnedIcon, or the corners would fall outside
    // the bounds.
    if (!iconSize_.isEmpty())
        rect |= QTransform()
                    .rotate(camera_.Angle)
                    .mapRect(QRectF(TurnedIconOffset(camera_.Angle, iconSize_), QSizeF(iconSize_)));
    if (showCaption_)
        rect |= CaptionBand(QFontMetrics(CaptionFont()), numberText_, iconSize_.width());
    // The margin is 4 / 2 + 1 = 3 on each side. It is added whether or not a ring is shown, so
    // switching rings does not change the bounds.
    return rect.adjusted(-kPaintedMargin, -kPaintedMargin, kPaintedMargin, kPaintedMargin);
}

QColor CameraGraphicsItem::TintColor() const
{
    QColor color(camera_.Color);
    if (stateIndication_ == kIndicationIconColor)
        color = StateColor(state_);
    // Set last, because assigning the state colour above replaces the alpha too.
    color.setAlpha(DrawnAlpha(camera_.Alpha));
    return color;
}

// Works in item coordinates, for a cached picture and for the caller's painter alike. The order
// matters: rings go over the icon and the caption over both.
void CameraGraphicsItem::PaintDirect(QPainter& painter) const
{
    // A missing icon leaves only the caption.
    if (!iconSize_.isEmpty()) {
        DrawTurnedIcon(painter);
        DrawRings(painter);
    }
    if (showCaption_)
        DrawCaption(painter);
}

void CameraGraphicsItem::DrawTurnedIcon(QPainter& painter) const
{
    const double scale = DrawnScale(camera_.Scale);
    // Scaled afresh from the untouched base pixmap, so repeated changes of scale do not add up
    // losses. The result must match iconSize_, which places it.
    QPixmap tinted = basePixmap_.transformed(QTransform::fromScale(scale, scale), Qt::FastTransformation);
    QPainter tint(&tinted);
    // SourceIn keeps the icon's transparency and replaces its colours: the pixmap serves as a
    // stencil, and its clear pixels stay clear.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted.rect(), TintColor());
    tint.end();
    // Saved and restored around the rotation so that the rings and the caption stay upright.
    painter.save();
    painter.rotate(camera_.Angle);
    painter.drawPixmap(TurnedIconOffset(camera_.Angle, iconSize_), tinted);
    painter.restore();
}

void CameraGraphicsItem::DrawRings(QPainter& painter) const
{
    // A QRect made from two points includes both: an icon 32 wide gives a ring from 0 to 30, 31
    // pixels across.
    const QRect ring(QPoint(0, 0), QPoint(iconSize_.width() - kRingMargin, iconSize_.height() - kRingMargin));
    painter.setBrush(Qt::NoBrush);
    if (stateIndication_ == kIndicationRing) {
        painter.setPen(QPen(RingColor(state_), kRingWidth, Qt::SolidLine));
        painter.drawEllipse(ring);
    }
    // Drawn on the same ellipse after the state ring and with a wider pen, so it covers that ring
    // as far as its colour is opaque.
    if (highlight_) {
        painter.setPen(QPen(highlightColor_, kHighlightWidth, Qt::SolidLine));
        painter.drawEllipse(ring);
    }
}

void CameraGraphicsItem::DrawCaption(QPainter& painter) const
{
    const QFont font = CaptionFont();
    const QFontMetrics metrics(font);
    const QRect band = CaptionBand(metrics, numberText_, iconSize_.width());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, kCaptionBandAlpha));
    painter.drawRect(band);
    painter.setPen(Qt::black);
    painter.setFont(font);
    // The point is the text's baseline, not its top, one pixel in from the band's left edge.
    painter.drawText(QPoint(band.left() + 1, metrics.height() - 1), numberText_);
}

void CameraGraphicsItem::SetState(IconState state)
{
    // Repeated reports of the same state cost neither a new picture nor a repaint.
    if (state == state_)
        return;
    state_ = state;
    DropPicture();
    update();
}

void CameraGraphicsItem::SetStateIndication(int type)
{
    // Only colours and rings change, which the bounds already allow for. No repaint is requested
    // here, unlike in SetState.
    stateIndication_ = type;
    DropPicture();
}

// A new scale or icon changes the item's size: the scene's index learns it
// now, not at the next paint.
void CameraGraphicsItem::SetCamera(const MapCamera& camera)
{
    prepareGeometryChange();
    camera_ = camera;
    numberText_ = QString::number(camera_.QuvNumber);
    Resize();
    update();
}

MapCamera CameraGraphicsItem::GetCamera() const
{
    return camera_;
}

void CameraGraphicsItem::SetPixmap(QPixmap pixmap)
{
    prepareGeometryChange();
    basePixmap_ = std::move(pixmap);
    Resize();
}

void CameraGraphicsItem::SetHighlight(QColor color, bool on)
{
    // The bounds always leave room for the highlight's pen, so the geometry stays as it is.
    highlightColor_ = color;
    highlight_ = on;
    DropPicture();
}

void CameraGraphicsItem::SetShowCaption(bool on)
{
    if (on == showCaption_)
        return;
    // A caption can be wider than the icon, so showing or hiding it may change the bounds.
    prepareGeometryChange();
    showCaption_ = on;
    Resize();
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
    prepareGeometryChange();
    camera_.QuvNumber = number;
    // The caption is drawn from this text, so it must follow the number before Resize measures it:
    // going from 9 to 10 widens the band.
    numberText_ = QString::number(number);
    Resize();
}

void CameraGraphicsItem::SetAngle(int angle)
{
    // The icon keeps its size, but its corners reach further out at some angles, so the bounds
    // change.
    prepareGeometryChange();
    camera_.Angle = angle;
    Resize();
}

void CameraGraphicsItem::SetAlpha(float alpha)
{
    // Stored as given; DrawnAlpha is applied only when the tint is made, so GetAlpha returns the
    // value that was set.
    camera_.Alpha = alpha;
    DropPicture();
}

void CameraGraphicsItem::SetScale(float scale)
{
    prepareGeometryChange();
    // Kept unadjusted like the alpha: DrawnScale is applied in Resize and when drawing.
    camera_.Scale = scale;
    Resize();
}

void CameraGraphicsItem::SetColor(std::uint32_t color)
{
    camera_.Color = color;
    DropPicture();
}

void CameraGraphicsItem::SetName(const QString& name)
{
    // The name is never painted, as the caption shows the number, so the held picture stays valid.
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

IconState CameraGraphicsItem::GetState() const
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
    // Qt's own handling of the release runs first; the cursor is set afterwards, so the open hand
    // is what remains.
    QGraphicsItem::mouseReleaseEvent(event);
    platform::DebuggerOutput("CameraGraphicsItem::mouseReleaseEvent");
    setCursor(Qt::OpenHandCursor);
}
