#include "map_scene/gi_provider_raster.h"
#include "map_scene/tests/scene_test_pictures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_jpeg.h"

#include <QGraphicsPixmapItem>
#include <gtest/gtest.h>
#include <memory>
#include <turbojpeg.h>

namespace {

using scene_test::AsBytes;

// Red on the left half, blue on the right, in B,G,R order.
QByteArray HalvesJpeg(int width, int height)
{
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[x < width / 2 ? 2 : 0] = 255;
        }
    return AsBytes(EncodeTestJpeg(bgr, width, height, TJPF_BGR, TJSAMP_444, 100));
}

// A JPEG whose header claims another size than its data holds.
QByteArray WithClaimedSize(QByteArray jpeg, int width, int height)
{
    const int sof0 = jpeg.indexOf("\xFF\xC0");
    EXPECT_GE(sof0, 0);
    jpeg[sof0 + 5] = static_cast<char>(height >> 8);
    jpeg[sof0 + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof0 + 7] = static_cast<char>(width >> 8);
    jpeg[sof0 + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// The scene owns a provider's item; a test stands in for it.
std::unique_ptr<QGraphicsItem> ItemOf(scene_provider::GIProviderRaster& provider)
{
    return std::unique_ptr<QGraphicsItem>(provider.GetGraphicsItem());
}

QImage PictureOf(QGraphicsItem* item)
{
    return static_cast<QGraphicsPixmapItem*>(item)->pixmap().toImage();
}

} // namespace

// An odd width has rows of 3 x width bytes, not padded to 4: a wrong stride
// skews the halves row by row, a wrong channel order swaps them.
TEST(GIProviderRasterTest, JpegOfOddWidthKeepsItsRowsAndColours)
{
    constexpr int kWidth = 37;
    constexpr int kHeight = 64;
    test_support::TempFolder folder;
    scene_provider::GIProviderRaster provider(folder.Write("plan.jpg", HalvesJpeg(kWidth, kHeight)));
    const auto item = ItemOf(provider);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, kWidth, kHeight));
    const QImage picture = PictureOf(item.get());
    for (int y = 0; y < kHeight; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(scene_test::Near(picture.pixelColor(1, y), Qt::red));
        EXPECT_TRUE(scene_test::Near(picture.pixelColor(kWidth - 2, y), Qt::blue));
    }
    EXPECT_TRUE(provider.Problem().isEmpty());
}

TEST(GIProviderRasterTest, GivesTheSameItemEveryTime)
{
    test_support::TempFolder folder;
    scene_provider::GIProviderRaster provider(
        folder.Write("plan.png", scene_test::PngBytes(QImage(5, 4, QImage::Format_RGB32))));
    const auto item = ItemOf(provider);
    EXPECT_EQ(provider.GetGraphicsItem(), item.get());
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 5, 4));
    EXPECT_EQ(item->parentItem(), nullptr);
}

// The suffix picks the reader: JPEG names go through our decoder and give no
// item when it fails; every other name goes through Qt and gives an empty item.
TEST(GIProviderRasterTest, UnreadableFilesByName)
{
    const QByteArray garbage("this is not a picture at all");
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool item;
    } kCases[] = {
        {"garbage.jpg", garbage, false},
        {"garbage.JPEG", garbage, false},
        {"garbage.jpe", garbage, true},
        {"corrupt.png", scene_test::PngBytes(QImage(8, 8, QImage::Format_RGB32)).left(40), true},
        {"empty.bmp", QByteArray(), true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        scene_provider::GIProviderRaster provider(folder.Write(c.name, c.bytes));
        const auto item = ItemOf(provider);
        EXPECT_EQ(item != nullptr, c.item);
        if (item) {
            EXPECT_EQ(item->boundingRect(), QRectF());
        }
        EXPECT_FALSE(provider.Problem().isEmpty());
    }
}

TEST(GIProviderRasterTest, MissingJpegGivesNoItem)
{
    test_support::TempFolder folder;
    scene_provider::GIProviderRaster provider(folder.File("absent.jpg"));
    EXPECT_EQ(provider.GetGraphicsItem(), nullptr);
    EXPECT_FALSE(provider.Problem().isEmpty());
}

TEST(GIProviderRasterTest, UpperCaseJpegNameGoesThroughTheDecoder)
{
    test_support::TempFolder folder;
    scene_provider::GIProviderRaster provider(folder.Write("Plan.JPG", HalvesJpeg(10, 6)));
    const auto item = ItemOf(provider);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 10, 6));
}

// Our decoder refuses pictures wider than 16384; a site plan may be.
TEST(GIProviderRasterTest, JpegOverTheDecoderCapIsReadByQt)
{
    constexpr int kWideWidth = 16400;
    constexpr int kHeight = 8;
    test_support::TempFolder folder;
    scene_provider::GIProviderRaster provider(folder.Write("wide.jpg", HalvesJpeg(kWideWidth, kHeight)));
    const auto item = ItemOf(provider);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, kWideWidth, kHeight));
    const QImage picture = PictureOf(item.get());
    EXPECT_TRUE(scene_test::Near(picture.pixelColor(1, 1), Qt::red));
    EXPECT_TRUE(scene_test::Near(picture.pixelColor(kWideWidth - 2, 1), Qt::blue));
}

// Beyond Qt's allocation limit the plan is refused before anything is
// allocated: no item, and the operator is told why.
TEST(GIProviderRasterTest, JpegBeyondTheAllocationLimitGivesNoItem)
{
    constexpr int kClaimedSide = 65000;
    test_support::TempFolder folder;
    const QString file = folder.Write("huge.jpg", WithClaimedSize(HalvesJpeg(16, 16), kClaimedSide, kClaimedSide));
    scene_provider::GIProviderRaster provider(file);
    EXPECT_EQ(provider.GetGraphicsItem(), nullptr);
    EXPECT_TRUE(provider.Problem().contains(file));
}
