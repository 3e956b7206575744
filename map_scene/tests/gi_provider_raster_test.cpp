#include "map_scene/gi_provider_raster.h"
#include "map_scene/tests/scene_test_pictures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_jpeg.h"

#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <gtest/gtest.h>
#include <memory>
#include <turbojpeg.h>

namespace {

using scene_test::AsBytes;
using scene_test::Crc32;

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

void PutLittleEndian(QByteArray& bytes, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Gzip around one stored deflate block (up to 64 KiB): what Qt's readers
// take for a compressed drawing.
QByteArray Gzipped(const QByteArray& bytes)
{
    const auto length = static_cast<std::uint16_t>(bytes.size());
    const auto complement = static_cast<std::uint16_t>(~length);
    QByteArray gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF\x01", 11);
    for (const std::uint16_t half : {length, complement})
        gzip.append(static_cast<char>(half & 0xFF)).append(static_cast<char>(half >> 8));
    QByteArray trailer(8, '\0');
    PutLittleEndian(trailer, 0, Crc32(bytes));
    PutLittleEndian(trailer, 4, length);
    return gzip + bytes + trailer;
}

QByteArray BmpClaiming(int width, int height)
{
    constexpr int kBmpWidth = 18;
    constexpr int kBmpHeight = 22;
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    QImage(16, 16, QImage::Format_RGB32).save(&buffer, "BMP");
    PutLittleEndian(bmp, kBmpWidth, static_cast<std::uint32_t>(width));
    PutLittleEndian(bmp, kBmpHeight, static_cast<std::uint32_t>(height));
    return bmp;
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

// Every format keeps the limit of JPEG backgrounds: a few hundred bytes that
// claim 12000 x 12000 would have the reader take 550 MB and seconds of the
// GUI thread. The size is read from the header and the picture refused
// before anything is decoded, with the same message.
TEST(GIProviderRasterTest, OtherFormatsBeyondTheAllocationLimitAreRefused)
{
    constexpr int kClaimedSide = 12000;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } kCases[] = {
        {"huge.png", scene_test::PngClaiming(kClaimedSide, kClaimedSide)},
        {"huge.bmp", BmpClaiming(kClaimedSide, kClaimedSide)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const QString file = folder.Write(c.name, c.bytes);
        ASSERT_EQ(QImageReader(file).size(), QSize(kClaimedSide, kClaimedSide));
        scene_provider::GIProviderRaster provider(file);
        const auto item = ItemOf(provider);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->boundingRect(), QRectF());
        EXPECT_TRUE(provider.Problem().contains(file));
        EXPECT_TRUE(provider.Problem().contains(QStringLiteral("слишком велик")));
    }
}

// A drawing under a picture's name would reach Qt's SVG reader, which reads
// any file its images name, the map's own picture too, over and over until
// the stack runs out. Only the drawing provider shows drawings.
TEST(GIProviderRasterTest, DrawingsUnderPictureNamesAreRefused)
{
    const auto drawingOf = [](const char* href) {
        return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
width="8" height="8"><image width="8" height="8" xlink:href="%1"/></svg>)")
            .arg(QLatin1String(href))
            .toUtf8();
    };
    const struct
    {
        const char* what;
        const char* name;
        QByteArray bytes;
    } kCases[] = {
        {"a drawing named as a PNG", "plan.png", drawingOf("red.png")},
        {"a compressed drawing under no suffix", "plan", Gzipped(drawingOf("red.png"))},
        {"a drawing under its own name", "plan.svg", drawingOf("red.png")},
        {"a drawing that names itself", "plan.png", drawingOf("plan.png")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder folder;
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        folder.Write("red.png", scene_test::PngBytes(red));
        const QString file = folder.Write(c.name, c.bytes);
        scene_provider::GIProviderRaster provider(file);
        const auto item = ItemOf(provider);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->boundingRect(), QRectF());
        EXPECT_TRUE(provider.Problem().contains(file));
        EXPECT_TRUE(provider.Problem().contains(QStringLiteral("не читается")));
    }
}

// Qt's GIF reader tells the first frame's size but decodes onto the logical
// screen: a few bytes that claim 12000 x 12000 would take 576 MB and seconds.
// Its icon reader tells the size the directory claims and decodes the picture
// inside at its own: an icon is not trusted to read.
TEST(GIProviderRasterTest, PicturesLargerThanTheirReadersTellAreRefused)
{
    constexpr int kClaimedSide = 12000;
    const struct
    {
        const char* name;
        QByteArray bytes;
        QSize told;
        QString reason;
    } kCases[] = {
        {"plan.gif", scene_test::GifOnScreen(kClaimedSide, kClaimedSide), QSize(1, 1), "слишком велик"},
        {"plan.ico", scene_test::IconHolding(scene_test::MonoPng(kClaimedSide)), QSize(16, 16), "не читается"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder folder;
        const QString file = folder.Write(c.name, c.bytes);
        ASSERT_EQ(QImageReader(file).size(), c.told);
        scene_provider::GIProviderRaster provider(file);
        const auto item = ItemOf(provider);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->boundingRect(), QRectF());
        EXPECT_TRUE(provider.Problem().contains(file));
        EXPECT_TRUE(provider.Problem().contains(c.reason));
    }
}
