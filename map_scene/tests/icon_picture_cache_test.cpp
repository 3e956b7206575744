#include "map_scene/camera_graphics_item.h"
#include "map_scene/detail/icon_picture_cache.h"
#include "map_scene/tests/scene_test_pictures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using icon_pictures::IconLook;
using icon_pictures::IconPictureCache;

constexpr int kSide = 10;
constexpr std::size_t kPictureBytes = kSide * kSide * 4;

IconLook LookOf(int angle)
{
    IconLook look;
    look.angle = angle;
    return look;
}

IconPictureCache::Picture Picture()
{
    return {QPoint(), QImage(kSide, kSide, QImage::Format_ARGB32_Premultiplied)};
}

MapCamera Camera(int number, int angle)
{
    MapCamera camera;
    camera.QuvNumber = number;
    camera.Angle = angle;
    camera.Color = 0xFF0000;
    camera.Scale = 1.0f;
    return camera;
}

} // namespace

// Room comes from pictures no icon holds, the least recently used first; a
// picture in use is never taken away.
TEST(IconPictureCacheTest, RoomComesFromPicturesNoIconHolds)
{
    IconPictureCache cache(3 * kPictureBytes);
    ASSERT_TRUE(cache.MakeRoom(kPictureBytes));
    IconPictureCache::Held held = cache.Insert(LookOf(1), Picture());
    for (int angle : {2, 3}) {
        ASSERT_TRUE(cache.MakeRoom(kPictureBytes));
        cache.Insert(LookOf(angle), Picture());
    }
    EXPECT_EQ(cache.Bytes(), 3 * kPictureBytes);
    EXPECT_NE(cache.Find(LookOf(2)), nullptr) << "now used more recently than 3";

    ASSERT_TRUE(cache.MakeRoom(kPictureBytes));
    cache.Insert(LookOf(4), Picture());
    EXPECT_EQ(cache.Find(LookOf(3)), nullptr);
    EXPECT_EQ(cache.Find(LookOf(1)), held);
    EXPECT_EQ(cache.Bytes(), 3 * kPictureBytes);

    IconPictureCache::Held two = cache.Find(LookOf(2));
    IconPictureCache::Held four = cache.Find(LookOf(4));
    EXPECT_FALSE(cache.MakeRoom(kPictureBytes)) << "every picture is in use";
    EXPECT_FALSE(cache.MakeRoom(4 * kPictureBytes)) << "beyond the whole budget";
    EXPECT_EQ(cache.Count(), 3u);
}

// Icons that look the same share one picture wherever they stand, fractions
// of a pixel and zoom included; another state is another picture.
TEST(IconPictureCacheTest, IconsThatLookTheSameShareAPicture)
{
    const QPixmap icon = scene_test::MaskPixmap(40, 40, [](int x, int) { return x < 30; });
    std::vector<std::unique_ptr<CameraGraphicsItem>> items;
    for (int number = 1; number <= 3; ++number)
        items.push_back(
            std::make_unique<CameraGraphicsItem>(icon, Camera(number, 33), CameraGraphicsItem::kIndicationIconColor));
    IconPictureCache& cache = IconPictureCache::Shared();
    const std::size_t before = cache.Count();
    const QPointF places[] = {{10, 10}, {60.3, 10.7}, {110.5, 12.25}};
    QImage canvas(200, 80, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    for (std::size_t i = 0; i < items.size(); ++i) {
        painter.setTransform(QTransform::fromTranslate(places[i].x(), places[i].y()));
        items[i]->paint(&painter, nullptr, nullptr);
    }
    EXPECT_EQ(cache.Count(), before + 1);

    items[1]->SetState(IconState::Red);
    painter.setTransform(QTransform::fromTranslate(places[1].x(), places[1].y()));
    items[1]->paint(&painter, nullptr, nullptr);
    EXPECT_EQ(cache.Count(), before + 2);
    painter.end();
    EXPECT_TRUE(scene_test::Near(canvas.pixelColor(30, 30), CameraGraphicsItem::StateColor(IconState::Grey)));
    EXPECT_TRUE(scene_test::Near(canvas.pixelColor(80, 30), CameraGraphicsItem::StateColor(IconState::Red)));
    EXPECT_TRUE(scene_test::Near(canvas.pixelColor(130, 30), CameraGraphicsItem::StateColor(IconState::Grey)));
}

// Icons as large as a map file may ask for, each turned its own way, keep no
// more than the budget and still paint whole once it is spent.
TEST(IconPictureCacheTest, PicturesBeyondTheBudgetArePaintedDirectly)
{
    constexpr int kIcons = 200;
    constexpr int kLargeSide = 128;
    constexpr float kLargeScale = 2.0f;
    const QPixmap icon = scene_test::MaskPixmap(kLargeSide, kLargeSide, [](int, int) { return true; });
    std::vector<std::unique_ptr<CameraGraphicsItem>> items;
    QImage canvas(2 * kLargeSide, 2 * kLargeSide, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kIcons; ++i) {
        MapCamera camera = Camera(i + 1, i - kIcons / 2);
        camera.Scale = kLargeScale;
        items.push_back(std::make_unique<CameraGraphicsItem>(icon, camera, CameraGraphicsItem::kIndicationNone));
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        items.back()->paint(&painter, nullptr, nullptr);
        painter.end();
        // The icon turns about its centre, the canvas's centre.
        ASSERT_TRUE(scene_test::Near(canvas.pixelColor(kLargeSide, kLargeSide), Qt::red)) << i;
    }
    EXPECT_LE(IconPictureCache::Shared().Bytes(), IconPictureCache::kBudgetBytes);
}
