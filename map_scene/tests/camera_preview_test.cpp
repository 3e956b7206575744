/*
 * Tests the camera preview panel by feeding it frames and texts and reading the painted image. The
 * picture is opaque and the panel under it translucent, so a pixel's alpha tells whether a picture
 * is shown there at all. Frames go in by SetFrame and show at the next paint; texts go in by
 * emitting the preview's own signals and take effect later, from the event loop, with
 * SignalNewImage as the sign that they did. Both carry a camera number: a foreign frame takes the
 * picture away, a foreign text is ignored.
 */
#include "map_scene/camera_preview.h"
#include "map_scene/tests/scene_test_pictures.h"
#include "tests/support/test_jpeg.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kCamera = 7;
constexpr int kOtherCamera = 8;
const QSize kPanel(300, 120);
// Inside the 120 x 90 picture drawn at (5, 5).
const QPoint kPictureMiddle(65, 50);
constexpr int kJpegTolerance = 12;

// Packed B,G,R bytes, each pixel's colour given by rgb(x, y).
Bytes Bgr(int width, int height, const std::function<QColor(int, int)>& rgb)
{
    // Rows follow each other without padding: a width of 3 gives 9 bytes a row, not the 12 that
    // QImage aligns to by default.
    Bytes bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = rgb(x, y);
            bytes.insert(bytes.end(), {std::uint8_t(c.blue()), std::uint8_t(c.green()), std::uint8_t(c.red())});
        }
    return bytes;
}

Bytes Solid(int width, int height, QColor color)
{
    return Bgr(width, height, [color](int, int) { return color; });
}

Bytes RedJpeg()
{
    constexpr int kSide = 16;
    constexpr int kQuality = 95;
    Bytes rgb;
    for (int i = 0; i < kSide * kSide; ++i)
        rgb.insert(rgb.end(), {255, 0, 0});
    // High quality without chroma subsampling keeps the red close to pure, but JPEG is lossy,
    // which is what kJpegTolerance allows for.
    return EncodeTestJpeg(rgb, kSide, kSide, TJPF_RGB, TJSAMP_444, kQuality);
}

bool Close(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance && actual.alpha() == 255;
}

QImage Paint(CameraPreview& preview)
{
    return scene_test::PaintItem(preview, kPanel);
}

int DarkPixels(const QImage& image, const QRect& band)
{
    constexpr int kDark = 100;
    constexpr int kOpaque = 200;
    int dark = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A clear pixel reads as black, so darkness counts only where the pixel is nearly
            // opaque.
            dark += c.alpha() > kOpaque && qGray(c.rgb()) < kDark ? 1 : 0;
        }
    return dark;
}

} // namespace

// Each frame follows a green one already shown: what does the picture show then?
TEST(CameraPreviewTest, FramesByTypeAndSize)
{
    enum Outcome
    {
        kKeepsGreen,
        kShowsRed,
        kBlank
    };
    const Bytes red = Solid(3, 2, Qt::red);
    const Bytes jpeg = RedJpeg();
    // Parentheses, not braces: 64 bytes of 0x5A rather than the two bytes 64 and 0x5A.
    const Bytes garbage(64, 0x5A);
    // A frame with impossible sizes or too little data is ignored and the old picture stays, while
    // one that passes those checks but cannot be shown, or belongs to another camera, takes the
    // picture away. 3 x 2 x 3 is 18 bytes, so 17 is one short. If the 65536 case were reckoned in
    // 32 bits, its 18 bytes would seem enough and the read would run far past them.
    const struct
    {
        const char* name;
        int camera;
        int width;
        int height;
        int size;
        FrameFormat format;
        const Bytes* data;
        Outcome outcome;
    } kCases[] = {
        {"bgr24", kCamera, 3, 2, 18, FrameFormat::Bgr24, &red, kShowsRed},
        {"jpeg", kCamera, 16, 16, int(jpeg.size()), FrameFormat::Jpeg, &jpeg, kShowsRed},
        {"jpeg that does not decode", kCamera, 16, 16, int(garbage.size()), FrameFormat::Jpeg, &garbage, kBlank},
        {"format without a picture", kCamera, 3, 2, 18, FrameFormat::Grey8, &red, kBlank},
        {"another camera's frame", kOtherCamera, 3, 2, 18, FrameFormat::Bgr24, &red, kBlank},
        {"size 0", kCamera, 3, 2, 0, FrameFormat::Bgr24, &red, kKeepsGreen},
        {"no data", kCamera, 3, 2, 18, FrameFormat::Bgr24, nullptr, kKeepsGreen},
        {"width 0", kCamera, 0, 2, 18, FrameFormat::Bgr24, &red, kKeepsGreen},
        {"negative height", kCamera, 3, -2, 18, FrameFormat::Bgr24, &red, kKeepsGreen},
        {"one byte short", kCamera, 3, 2, 17, FrameFormat::Bgr24, &red, kKeepsGreen},
        // 65536 x 65536 x 3 is 0 in 32 bits.
        {"size that wraps in 32 bits", kCamera, 65536, 65536, 18, FrameFormat::Bgr24, &red, kKeepsGreen},
    };
    const Bytes green = Solid(2, 2, Qt::green);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CameraPreview preview(kCamera, QString(), QString(), QString());
        preview.SetFrame(kCamera, 0.0, 2, 2, int(green.size()), FrameFormat::Bgr24, green.data());
        ASSERT_TRUE(Close(Paint(preview).pixelColor(kPictureMiddle), Qt::green, 0));

        preview.SetFrame(c.camera, 0.0, c.width, c.height, c.size, c.format, c.data ? c.data->data() : nullptr);
        const QColor shown = Paint(preview).pixelColor(kPictureMiddle);
        switch (c.outcome) {
        case kKeepsGreen:
            EXPECT_TRUE(Close(shown, Qt::green, 0)) << shown.name().toStdString();
            break;
        case kShowsRed:
            EXPECT_TRUE(Close(shown, Qt::red, kJpegTolerance)) << shown.name().toStdString();
            break;
        case kBlank:
            EXPECT_LT(shown.alpha(), 255) << "the panel's own translucent colour";
            break;
        }
    }
}

// The picture fills 120 x 90 whatever the frame's shape, red and blue the right way round.
TEST(CameraPreviewTest, SqueezesAFullHdFrame)
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    // 1920 / 120 is 16 and 1080 / 90 is 12, so each picture pixel stands for a whole block of the
    // frame, and the border at x = 960 falls between picture columns 59 and 60. No block mixes the
    // two colours, which allows a tolerance of 0.
    const Bytes frame = Bgr(kWidth, kHeight, [](int x, int) { return x < kWidth / 2 ? Qt::red : Qt::blue; });
    CameraPreview preview(kCamera, QString(), QString(), QString());
    preview.SetFrame(kCamera, 0.0, kWidth, kHeight, int(frame.size()), FrameFormat::Bgr24, frame.data());
    const QImage image = Paint(preview);
    EXPECT_TRUE(Close(image.pixelColor(5, 5), Qt::red, 0));
    EXPECT_TRUE(Close(image.pixelColor(5 + 59, 5 + 89), Qt::red, 0));
    EXPECT_TRUE(Close(image.pixelColor(5 + 60, 5), Qt::blue, 0));
    EXPECT_TRUE(Close(image.pixelColor(5 + 119, 5 + 89), Qt::blue, 0));
    EXPECT_LT(image.pixelColor(5 + 120, 50).alpha(), 255);
    EXPECT_LT(image.pixelColor(50, 5 + 90).alpha(), 255);
}

// A header may claim any size; decoding it would take gigabytes.
TEST(CameraPreviewTest, JpegClaimingAHugePictureShowsNothing)
{
    constexpr std::uint8_t kStartOfFrame = 0xC0;
    constexpr int kClaimedSide = 9000;
    Bytes jpeg = RedJpeg();
    std::size_t at = 0;
    while (at + 8 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == kStartOfFrame))
        ++at;
    ASSERT_LT(at + 8, jpeg.size());
    // Marker, length (2), precision (1), height (2), width (2).
    for (std::size_t offset : {at + 5, at + 7}) {
        // 9000 is 35 x 256 + 40, stored high byte first. SetFrame is still told 16 x 16, so only
        // the header carries the huge size.
        jpeg[offset] = kClaimedSide >> 8;
        jpeg[offset + 1] = kClaimedSide & 0xFF;
    }
    CameraPreview preview(kCamera, QString(), QString(), QString());
    preview.SetFrame(kCamera, 0.0, 16, 16, int(jpeg.size()), FrameFormat::Jpeg, jpeg.data());
    EXPECT_LT(Paint(preview).pixelColor(kPictureMiddle).alpha(), 255);
}

TEST(CameraPreviewTest, ResetDropsThePicture)
{
    const Bytes red = Solid(2, 2, Qt::red);
    CameraPreview preview(kCamera, QString(), QString(), QString());
    preview.SetFrame(kCamera, 0.0, 2, 2, int(red.size()), FrameFormat::Bgr24, red.data());
    ASSERT_TRUE(Close(Paint(preview).pixelColor(kPictureMiddle), Qt::red, 0));
    preview.Reset();
    // Reset drops more than the picture: this frame is complete and bears the old number, yet it
    // must not show.
    preview.SetFrame(kCamera, 0.0, 2, 2, int(red.size()), FrameFormat::Bgr24, red.data());
    EXPECT_LT(Paint(preview).pixelColor(kPictureMiddle).alpha(), 255);
}

// The second and third lines start empty; a text for another camera changes nothing.
TEST(CameraPreviewTest, TextsOnTheirLinesForTheOwnCameraOnly)
{
    // The bands meet without overlapping, rows 23 to 40 and 41 to 58, and lie right of the
    // picture, whose last column is 124.
    const QRect kName(130, 23, 165, 18);
    const QRect kServer(130, 41, 165, 18);
    const QString kText = QStringLiteral("10.0.0.1:5000 ЖЖЖ");

    CameraPreview preview(kCamera, QString(), QString(), QString());
    const QImage blank = Paint(preview);
    EXPECT_EQ(DarkPixels(blank, kName), 0);
    EXPECT_EQ(DarkPixels(blank, kServer), 0);

    QSignalSpy repaints(&preview, &CameraPreview::SignalNewImage);
    emit preview.SignalNewCameraName(kOtherCamera, kText);
    emit preview.SignalNewServerInfo(kOtherCamera, kText);
    // Gives queued calls their chance to run; without it the count could be 0 even if the text had
    // been accepted.
    QCoreApplication::processEvents();
    EXPECT_EQ(repaints.count(), 0);
    EXPECT_EQ(DarkPixels(Paint(preview), kName), 0);

    emit preview.SignalNewCameraName(kCamera, kText);
    // The spy waits for a signal that comes after the wait starts, so the repaint must arrive from
    // the event loop and not inside emit.
    ASSERT_TRUE(repaints.wait());
    const QImage named = Paint(preview);
    EXPECT_GT(DarkPixels(named, kName), 0);
    EXPECT_EQ(DarkPixels(named, kServer), 0);

    emit preview.SignalNewServerInfo(kCamera, kText);
    ASSERT_TRUE(repaints.wait());
    EXPECT_GT(DarkPixels(Paint(preview), kServer), 0);
}
