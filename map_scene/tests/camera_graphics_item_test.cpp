/*
 * Tests how a camera's icon is drawn on the map. The tests build an item from a mask pixmap, a
 * MapCamera record and an indication mode, paint it into an image and read single pixels. The
 * masks are all opaque, all clear or half and half, so one pixel tells whether the tint, the ring
 * or the caption reached that spot. Two tests put the item into a QGraphicsScene instead, which
 * takes ownership of it and delivers the repaint signals and mouse events.
 */
#include "map_scene/camera_graphics_item.h"
#include "map_scene/tests/scene_test_pictures.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using scene_test::Near;

constexpr int kSide = 40;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The number is fixed at 17 and the caption test measures that same text, so the two must change
// together. The defaults give an opaque red icon at its own size, unturned.
MapCamera Camera(std::uint32_t color = 0xFF0000, float alpha = 1.0f, float scale = 1.0f, int angle = 0)
{
    MapCamera camera;
    camera.QuvNumber = 17;
    camera.Color = color;
    camera.Alpha = alpha;
    camera.Scale = scale;
    camera.Angle = angle;
    return camera;
}

QPixmap Opaque(int width, int height)
{
    return scene_test::MaskPixmap(width, height, [](int, int) { return true; });
}

QPixmap Transparent(int width, int height)
{
    return scene_test::MaskPixmap(width, height, [](int, int) { return false; });
}

// The record keeps what the map file held, NaN included.
bool Kept(float stored, float read)
{
    // NaN is not equal even to itself, so a plain comparison would fail for a NaN that was kept.
    return std::isnan(read) ? std::isnan(stored) : stored == read;
}

QColor WithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

} // namespace

TEST(CameraGraphicsItemTest, StateColors)
{
    const struct
    {
        int state;
        QColor color;
    } kCases[] = {
        {0, QColor(120, 120, 120)}, {1, QColor(40, 160, 0)},    {2, QColor(220, 25, 0)},
        {3, QColor(20, 20, 220)},   {5, QColor(160, 160, 164)}, {-1, QColor(160, 160, 164)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(CameraGraphicsItem::StateColor(static_cast<IconState>(c.state)), c.color);
    }
}

// A transparent icon leaves only the ring, in the state's colour at alpha 100.
TEST(CameraGraphicsItemTest, RingInTheStateColour)
{
    for (int code : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(code);
        const auto state = static_cast<IconState>(code);
        CameraGraphicsItem item(Transparent(kSide, kSide), Camera(), CameraGraphicsItem::kIndicationRing);
        item.SetState(state);
        const QImage image = scene_test::PaintItem(item, QSize(kSide, kSide));
        const QColor ring = image.pixelColor(1, kSide / 2);
        EXPECT_TRUE(Near(ring, WithAlpha(CameraGraphicsItem::StateColor(state), 100)))
            << ring.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(image.pixelColor(kSide / 2, kSide / 2).alpha(), 0);
    }
}

// The icon is a mask: its own colours never show, only the tint.
TEST(CameraGraphicsItemTest, IconTintByIndication)
{
    // The state is Red and the record's colour 0x10CC10. The icon colour mode tints by state and
    // ignores the record; the other two tint by the record, and the ring mode lays the state's
    // colour on top.
    const struct
    {
        int indication;
        QColor center;
        QColor ring;
    } kCases[] = {
        {CameraGraphicsItem::kIndicationIconColor, QColor(220, 25, 0), QColor(220, 25, 0)},
        {CameraGraphicsItem::kIndicationNone, QColor(0x10, 0xCC, 0x10), QColor(0x10, 0xCC, 0x10)},
        {CameraGraphicsItem::kIndicationRing, QColor(0x10, 0xCC, 0x10), QColor(220, 25, 0)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.indication);
        CameraGraphicsItem item(Opaque(kSide, kSide), Camera(0x10CC10), c.indication);
        item.SetState(IconState::Red);
        const QImage image = scene_test::PaintItem(item, QSize(kSide, kSide));
        EXPECT_TRUE(Near(image.pixelColor(kSide / 2, kSide / 2), c.center));
        // The ring at alpha 100 over the opaque tint.
        const QColor ring = image.pixelColor(1, kSide / 2);
        // Without a ring the edge has the same tint as the middle. With one, (220, 25, 0) at alpha
        // 100 over (16, 204, 16) mixes to about (96, 134, 10), so Near must fail.
        EXPECT_EQ(Near(ring, c.center), c.indication != CameraGraphicsItem::kIndicationRing);
    }
}

// Alphas from a map file outside 0..1 draw with the nearest bound, NaN opaque;
// the record keeps what was read.
TEST(CameraGraphicsItemTest, AlphaOfTheTint)
{
    // 0.5 x 255 is 127.5, and the drawn alpha is cut to 127, not rounded to 128.
    const struct
    {
        float alpha;
        int drawn;
    } kCases[] = {
        {0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {kNaN, 255}, {2.0f, 255}, {-1.0f, 0}, {kInfinity, 255},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.alpha);
        CameraGraphicsItem item(Opaque(kSide, kSide), Camera(0xFF0000, c.alpha), CameraGraphicsItem::kIndicationNone);
        const QImage image = scene_test::PaintItem(item, QSize(kSide, kSide));
        EXPECT_EQ(image.pixelColor(kSide / 2, kSide / 2).alpha(), c.drawn);
        // A fully transparent pixel holds no colour to read back.
        if (c.drawn > 0) {
            EXPECT_EQ(image.pixelColor(kSide / 2, kSide / 2).red(), 255);
        }
        EXPECT_TRUE(Kept(item.GetAlpha(), c.alpha));
    }
}

// A scale that is not a finite positive number would ask for an absurd
// pixmap and draws at 0.3; one beyond 2 draws at 2, so that a map file cannot
// ask for icons of any size. The record keeps what was read.
TEST(CameraGraphicsItemTest, ScaleOfTheIcon)
{
    // The icon is 40 x 30, so 0.3 gives 12 x 9 and the bound of 2 gives 80 x 60. 1e-30 is finite
    // and positive, so 0.3 does not replace it, but 40 x 1e-30 leaves not one pixel, and the
    // rectangle is then the 32 x 32 of a null icon.
    const struct
    {
        float scale;
        QRectF rect;
    } kCases[] = {
        {1.0f, QRectF(0, 0, 40, 30)},   {0.3f, QRectF(0, 0, 12, 9)},      {2.0f, QRectF(0, 0, 80, 60)},
        {kNaN, QRectF(0, 0, 12, 9)},    {kInfinity, QRectF(0, 0, 12, 9)}, {-1.0f, QRectF(0, 0, 12, 9)},
        {0.0f, QRectF(0, 0, 12, 9)},    {10.0f, QRectF(0, 0, 80, 60)},    {1e30f, QRectF(0, 0, 80, 60)},
        {1e-30f, QRectF(0, 0, 32, 32)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.scale);
        CameraGraphicsItem item(Opaque(40, 30), Camera(0xFF0000, 1.0f, c.scale), CameraGraphicsItem::kIndicationNone);
        EXPECT_EQ(item.IconRect(), c.rect);
        // A scene repaints by the bounding rectangle, so an icon reaching past it could be cut or
        // leave traces.
        EXPECT_TRUE(item.boundingRect().contains(c.rect));
        EXPECT_TRUE(Kept(item.GetScale(), c.scale));
    }
}

// The icon turns about its centre; opaque only on its left half, so the
// turn shows where the opaque half lands.
TEST(CameraGraphicsItemTest, AngleTurnsTheIconAboutItsCentre)
{
    const QPixmap leftHalf = scene_test::MaskPixmap(40, 30, [](int x, int) { return x < 20; });
    // Turned by 90 degrees the icon is 30 wide and 40 high about (20, 15), so it spans y = -5 to
    // 35; the margin keeps that inside the image.
    const QPointF margin(10, 10);
    // Points are in the item's own coordinates. Positive angles turn clockwise: at 90 the point
    // (7, 15), 13 left of the centre and in the opaque half, goes to (20, 2), 13 above it.
    const struct
    {
        int angle;
        QPoint opaque;
        QPoint clear;
    } kCases[] = {
        {0, {5, 15}, {35, 15}},
        {180, {35, 15}, {5, 15}},
        {90, {20, 2}, {20, 28}},
        {-90, {20, 28}, {20, 2}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.angle);
        CameraGraphicsItem item(leftHalf, Camera(0xFF0000, 1.0f, 1.0f, c.angle), CameraGraphicsItem::kIndicationNone);
        const QImage image = scene_test::PaintItem(item, QSize(60, 50), margin);
        EXPECT_TRUE(Near(image.pixelColor(c.opaque + margin.toPoint()), Qt::red));
        EXPECT_EQ(image.pixelColor(c.clear + margin.toPoint()).alpha(), 0);
    }
}

TEST(CameraGraphicsItemTest, NullIconLeavesOnlyTheCaption)
{
    CameraGraphicsItem item(QPixmap(), Camera(), CameraGraphicsItem::kIndicationRing);
    EXPECT_EQ(item.IconRect(), QRectF(0, 0, 32, 32));
    const QImage bare = scene_test::PaintItem(item, QSize(32, 32));
    EXPECT_EQ(bare, [] {
        QImage clear(32, 32, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        return clear;
    }());
    item.SetShowCaption(true);
    // Shifted by 16, the picture also has room left of the item's origin; the pixel read below is
    // the item's (0, 1).
    const QImage captioned = scene_test::PaintItem(item, QSize(32, 32), QPointF(16, 0));
    EXPECT_GT(captioned.pixelColor(16, 1).alpha(), 0);
}

TEST(CameraGraphicsItemTest, CaptionBandAndHighlight)
{
    CameraGraphicsItem item(Transparent(kSide, kSide), Camera(), CameraGraphicsItem::kIndicationNone);
    item.SetShowCaption(true);
    item.SetHighlight(QColor(0, 0, 255), true);
    const QImage image = scene_test::PaintItem(item, QSize(kSide, kSide));
    const QFontMetrics metrics(QFont(QStringLiteral("Verdana"), 11));
    // The left edge of the text centred over the icon: an advance of 18 would give (40 - 18) / 2 =
    // 11. Measuring it keeps the pixel right when the system puts another font in place of
    // Verdana.
    const int x0 = (kSide - metrics.horizontalAdvance(QStringLiteral("17"))) / 2;
    EXPECT_TRUE(Near(image.pixelColor(x0, metrics.height() + 1), QColor(255, 255, 255, 195)));
    EXPECT_TRUE(Near(image.pixelColor(1, kSide - 10), QColor(0, 0, 255)));
}

TEST(CameraGraphicsItemTest, OnlyAChangedStateRepaints)
{
    QGraphicsScene scene;
    auto* item = new CameraGraphicsItem(Opaque(kSide, kSide), Camera(), CameraGraphicsItem::kIndicationIconColor);
    scene.addItem(item);
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    // The scene gathers changes and emits the signal later, from the event loop. Adding the item
    // is itself a change, so it is let out and dropped before counting starts.
    QCoreApplication::processEvents();
    changed.clear();

    item->SetState(IconState::Green);
    ASSERT_TRUE(changed.wait());
    // Lets out what is left of the first change, or it would be counted against the second call.
    QCoreApplication::processEvents();
    changed.clear();
    item->SetState(IconState::Green);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(item->GetState(), IconState::Green);
}

TEST(CameraGraphicsItemTest, SetCameraCopiesTheRecord)
{
    CameraGraphicsItem item(Opaque(kSide, kSide), Camera(), CameraGraphicsItem::kIndicationNone);
    item.setPos(5, 6);
    // Half of 40 is 20, and (10, 10) is the centre of that square, so the turn does not affect the
    // pixel read there.
    MapCamera camera = Camera(0x0000FF, 1.0f, 0.5f, 90);
    camera.QuvNumber = 204;
    camera.Name = "\xCA\xE0\xEC\xE5\xF0\xE0"; // "Камера" in Windows-1251
    item.SetCamera(camera);
    EXPECT_EQ(item.GetNumber(), 204);
    EXPECT_EQ(item.GetNumberText(), QStringLiteral("204"));
    EXPECT_EQ(item.GetName(), QStringLiteral("Камера"));
    EXPECT_EQ(item.GetCamera().Color, 0x0000FFu);
    EXPECT_EQ(item.pos(), QPointF(5, 6));
    const QImage image = scene_test::PaintItem(item, QSize(kSide, kSide));
    EXPECT_TRUE(Near(image.pixelColor(10, 10), Qt::blue));
    EXPECT_EQ(item.IconRect(), QRectF(0, 0, 20, 20));
}

TEST(CameraGraphicsItemTest, IsKnownByItsTypeAndTakesNoFlags)
{
    QGraphicsScene scene;
    auto* item = new CameraGraphicsItem(Opaque(kSide, kSide), Camera(), CameraGraphicsItem::kIndicationRing);
    // qgraphicsitem_cast goes by the number from type(), not by RTTI, so the class needs a type of
    // its own to be found from the base pointer and told from a plain rectangle.
    QGraphicsItem* plain = item;
    scene.addItem(item);
    EXPECT_EQ(qgraphicsitem_cast<CameraGraphicsItem*>(plain), item);
    EXPECT_EQ(qgraphicsitem_cast<CameraGraphicsItem*>(scene.addRect(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(item->flags(), QGraphicsItem::GraphicsItemFlags());

    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    scene.sendEvent(item, &release);
    EXPECT_EQ(item->cursor().shape(), Qt::OpenHandCursor);
}
