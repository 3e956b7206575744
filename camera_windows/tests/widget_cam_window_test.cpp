#include "camera_windows/widget_cam_window.h"

#include "camera_windows/i_dialog_camera_view_manager.h"
#include "camera_windows/tests/surface_pictures.h"
#include "foundation/time_conversions.h"
#include "tests/support/paint_counter.h"

#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using namespace surface_pictures;

constexpr int kCamera = 12;
constexpr double kFrameTime = 45000.5;
const QColor kDarkBlue(0, 0, 200);
// Dark blue under the black band at alpha 120.
const QColor kDarkBlueUnderBand(0, 0, 106);

// What a person sees once the surface has been woken for its newest picture.
QImage Grab(WidgetCamWindow& surface)
{
    QCoreApplication::sendPostedEvents();
    return surface.grab().toImage().convertToFormat(QImage::Format_RGB888);
}

void Hand(WidgetCamWindow& surface, QImage image, int camera = 0, int mode = 0, double time = 0.0)
{
    surface.SetMode(mode);
    surface.SetImage(&image, camera, WidgetCamWindow::kAnyPicture, time, false);
}

bool NearColor(const QColor& a, const QColor& b)
{
    constexpr int kTolerance = 2;
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance
           && std::abs(a.blue() - b.blue()) <= kTolerance;
}

bool HasWhiteBetween(const QImage& image, int left, int right, int top, int bottom)
{
    constexpr int kBright = 200;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > kBright && c.green() > kBright && c.blue() > kBright)
                return true;
        }
    return false;
}

TEST(WidgetCamWindowTest, FitsThePictureWithItsAspectAndCentresIt)
{
    struct Case
    {
        const char* name;
        QSize picture;
        QSize widget;
        int rotation;
        double aspect;
        QRect target;
    };
    const Case cases[] = {
        {"wider than 16:9 is shown at 4:3", {704, 288}, {400, 300}, 0, 4.0 / 3.0, {0, 0, 400, 300}},
        {"wider than 16:9, turned, at 3:4", {704, 288}, {400, 300}, 1, 0.75, {87, 0, 225, 300}},
        {"4:3 in a wide widget", {640, 480}, {800, 300}, 0, 4.0 / 3.0, {200, 0, 400, 300}},
        {"4:3 in a tall widget", {640, 480}, {400, 600}, 0, 4.0 / 3.0, {0, 150, 400, 300}},
        {"a picture of its own aspect", {704, 576}, {400, 300}, 0, 704.0 / 576.0, {17, 0, 366, 300}},
        {"turned three quarters", {640, 480}, {400, 300}, 3, 0.75, {87, 0, 225, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetCamWindow surface;
        surface.resize(c.widget);
        surface.SetTransform(c.rotation, 0, 0);
        Hand(surface, Solid(c.picture.width(), c.picture.height(), Qt::red));
        const QImage shown = Grab(surface);
        EXPECT_DOUBLE_EQ(surface.GetAspect(), c.aspect);
        EXPECT_EQ(BoundsOf(shown, Qt::red), c.target);
    }
}

TEST(WidgetCamWindowTest, TurnsAndMirrorsThePicture)
{
    struct Case
    {
        const char* name;
        int rotation;
        int mirrorH;
        int mirrorV;
        // Colours seen at the top left, top right, bottom left, bottom right.
        QColor seen[4];
    };
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), white(Qt::white);
    const Case cases[] = {
        {"as it comes", 0, 0, 0, {red, green, blue, white}},
        {"a quarter turn clockwise", 1, 0, 0, {blue, red, white, green}},
        {"a half turn", 2, 0, 0, {white, blue, green, red}},
        {"three quarter turns", 3, 0, 0, {green, white, red, blue}},
        {"mirrored left to right", 0, 1, 0, {green, red, white, blue}},
        {"mirrored top to bottom", 0, 0, 1, {blue, white, red, green}},
        {"a turn outside 0..3 counts as none", -1, 1, 0, {green, red, white, blue}},
        {"turned, then mirrored left to right", 1, 1, 0, {red, blue, green, white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetCamWindow surface;
        surface.resize(400, 400);
        surface.SetTransform(c.rotation, c.mirrorH, c.mirrorV);
        Hand(surface, Quadrants(160, 120));
        const QImage shown = Grab(surface);
        const QRect target = BoundsOf(shown, Qt::red) | BoundsOf(shown, Qt::green) | BoundsOf(shown, Qt::blue)
                             | BoundsOf(shown, Qt::white);
        const int left = target.left() + target.width() / 4;
        const int right = target.left() + target.width() * 3 / 4;
        const int top = target.top() + target.height() / 4;
        const int bottom = target.top() + target.height() * 3 / 4;
        EXPECT_EQ(shown.pixelColor(left, top), c.seen[0]);
        EXPECT_EQ(shown.pixelColor(right, top), c.seen[1]);
        EXPECT_EQ(shown.pixelColor(left, bottom), c.seen[2]);
        EXPECT_EQ(shown.pixelColor(right, bottom), c.seen[3]);
    }
}

// Packed B,G,R rows of an odd width, so a line is no multiple of four bytes:
// blue on the left half, red on the right.
std::vector<std::uint8_t> BgrBlueAndRed(int width, int height)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[x < width / 2 ? 0 : 2] = 255;
        }
    return bytes;
}

TEST(WidgetCamWindowTest, ARawPictureIsCopiedInItsOwnColoursAndOutlivesItsBuffer)
{
    constexpr int kWidth = 701;
    constexpr int kHeight = 526;
    WidgetCamWindow surface;
    surface.resize(kWidth, kHeight);
    {
        std::vector<std::uint8_t> bytes = BgrBlueAndRed(kWidth, kHeight);
        QImage frame(bytes.data(), kWidth, kHeight, kWidth * 3, QImage::Format_BGR888);
        surface.SetImage(&frame, 0, 0, 0.0, true);
        // The frame memory is the caller's.
        EXPECT_EQ(bytes[0], 255);
        EXPECT_EQ(bytes[2], 0);
    }
    const QImage shown = Grab(surface);
    for (int y : {0, kHeight / 2, kHeight - 1}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(shown.pixelColor(0, y), QColor(Qt::blue));
        EXPECT_EQ(shown.pixelColor(kWidth / 2 - 1, y), QColor(Qt::blue));
        EXPECT_EQ(shown.pixelColor(kWidth / 2 + 1, y), QColor(Qt::red));
        EXPECT_EQ(shown.pixelColor(kWidth - 1, y), QColor(Qt::red));
    }
}

TEST(WidgetCamWindowTest, ADecodedPictureIsCopiedAndStaysTheCallers)
{
    WidgetCamWindow surface;
    surface.resize(400, 300);
    QImage picture = Solid(640, 480, Qt::green);
    surface.SetImage(&picture, 0, 0, 0.0, false);
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::green));
    picture.fill(Qt::red);
    EXPECT_EQ(Grab(surface).pixelColor(200, 150), QColor(Qt::green));
}

TEST(WidgetCamWindowTest, ARepaintWithoutANewPictureKeepsTheNewestOne)
{
    WidgetCamWindow surface;
    surface.resize(400, 300);
    Hand(surface, Solid(640, 480, Qt::blue));
    EXPECT_EQ(Grab(surface).pixelColor(200, 150), QColor(Qt::blue));
    Hand(surface, Solid(640, 480, Qt::red));
    EXPECT_EQ(Grab(surface).pixelColor(200, 150), QColor(Qt::red));
    EXPECT_EQ(Grab(surface).pixelColor(200, 150), QColor(Qt::red));
    EXPECT_EQ(Grab(surface).pixelColor(200, 150), QColor(Qt::red));
}

void RunPendingEvents()
{
    constexpr int kTurns = 10;
    for (int turn = 0; turn < kTurns; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Pictures that come faster than the screen takes them are painted once, and
// the event loop turning without a new picture paints nothing.
TEST(WidgetCamWindowTest, PaintsAtMostOncePerNewPicture)
{
    constexpr int kBurst = 5;
    WidgetCamWindow surface;
    surface.resize(320, 240);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    RunPendingEvents();
    PaintCounter counter;
    surface.installEventFilter(&counter);

    for (int i = 0; i < kBurst; ++i)
        Hand(surface, Solid(64, 48, i % 2 == 0 ? Qt::red : Qt::green));
    RunPendingEvents();
    EXPECT_EQ(counter.Paints, 1);
    RunPendingEvents();
    EXPECT_EQ(counter.Paints, 1) << "a turn of the loop without a new picture painted";

    Hand(surface, Solid(64, 48, Qt::blue));
    RunPendingEvents();
    EXPECT_EQ(counter.Paints, 2);
    surface.removeEventFilter(&counter);
}

TEST(WidgetCamWindowTest, ATinyFittedPictureIsNotDrawnAtAll)
{
    WidgetCamWindow surface;
    surface.resize(30, 15);
    surface.SetBottomText(QStringLiteral("Тревога"), 60000);
    Hand(surface, Solid(640, 480, Qt::red), kCamera, window_mode::kLive, kFrameTime);
    const QImage shown = Grab(surface);
    const QColor background = shown.pixelColor(0, 0);
    EXPECT_NE(background, QColor(Qt::red));
    EXPECT_TRUE(BoundsOf(shown, background) == shown.rect());
}

TEST(WidgetCamWindowTest, CaptionBandShowsCameraModeAndTime)
{
    struct Case
    {
        const char* name;
        int camera;
        double time;
        int mode;
        bool band;
        bool cameraText;
        bool timeText;
    };
    const Case cases[] = {
        {"no camera and no time: no band", 0, 0.0, window_mode::kLive, false, false, false},
        {"camera and live time", kCamera, kFrameTime, window_mode::kLive, true, true, true},
        {"camera and archive time", kCamera, kFrameTime, window_mode::kArchivePaused, true, true, true},
        {"time without a mode shows the camera only", kCamera, kFrameTime, window_mode::kNone, true, true, false},
        {"camera without a time", kCamera, 0.0, window_mode::kLive, true, true, false},
        {"time without a camera", 0, kFrameTime, window_mode::kArchiveForward, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetCamWindow surface;
        surface.resize(400, 300);
        Hand(surface, Solid(640, 480, kDarkBlue), c.camera, c.mode, c.time);
        const QImage shown = Grab(surface);
        EXPECT_TRUE(NearColor(shown.pixelColor(3, 10), c.band ? kDarkBlueUnderBand : kDarkBlue));
        EXPECT_TRUE(NearColor(shown.pixelColor(200, 25), kDarkBlue));
        EXPECT_EQ(HasWhiteBetween(shown, 0, 130, 0, 20), c.cameraText);
        EXPECT_EQ(HasWhiteBetween(shown, 250, 400, 0, 20), c.timeText);
    }
}

TEST(WidgetCamWindowTest, CaptionBandIsAsWideAsThePicture)
{
    WidgetCamWindow surface;
    surface.resize(800, 300);
    Hand(surface, Solid(640, 480, kDarkBlue), kCamera, window_mode::kLive, kFrameTime);
    const QImage shown = Grab(surface);
    EXPECT_TRUE(NearColor(shown.pixelColor(200, 10), kDarkBlueUnderBand));
    EXPECT_TRUE(NearColor(shown.pixelColor(599, 10), kDarkBlueUnderBand));
    EXPECT_FALSE(NearColor(shown.pixelColor(199, 10), kDarkBlueUnderBand));
    EXPECT_FALSE(NearColor(shown.pixelColor(600, 10), kDarkBlueUnderBand));
    EXPECT_TRUE(NearColor(shown.pixelColor(200, 20), kDarkBlue));
}

TEST(WidgetCamWindowTest, ACaptionTooLongForATurnedPictureTakesTwoLines)
{
    // 640 x 480 turned a quarter fills 225 of 400 x 300, from x 87.
    constexpr int kLeft = 87;
    constexpr int kRight = 87 + 225;
    WidgetCamWindow surface;
    surface.resize(400, 300);
    surface.SetTransform(1, 0, 0);
    Hand(surface, Solid(640, 480, kDarkBlue), kCamera, window_mode::kArchivePaused, kFrameTime);
    const QImage shown = Grab(surface);
    // "Камера 12" alone on the first line, the mode and time on the second.
    EXPECT_TRUE(HasWhiteBetween(shown, kLeft, kLeft + 80, 0, 20));
    EXPECT_FALSE(HasWhiteBetween(shown, kRight - 60, kRight, 0, 20));
    EXPECT_TRUE(HasWhiteBetween(shown, kRight - 60, kRight, 20, 40));
    EXPECT_TRUE(NearColor(shown.pixelColor(kLeft + 3, 30), kDarkBlueUnderBand));
}

TEST(WidgetCamWindowTest, APictureOfTheOtherKindThanTheModeIsNotShown)
{
    struct Case
    {
        const char* name;
        int mode;
        int kind;
        bool shown;
    };
    const Case cases[] = {
        {"live picture, live window", window_mode::kLive, WidgetCamWindow::kLivePicture, true},
        {"archive picture, live window", window_mode::kLive, WidgetCamWindow::kArchivePicture, false},
        {"live picture, archive window", window_mode::kArchivePaused, WidgetCamWindow::kLivePicture, false},
        {"archive picture, archive window", window_mode::kArchiveForward, WidgetCamWindow::kArchivePicture, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetCamWindow surface;
        surface.resize(400, 300);
        surface.SetMode(c.mode);
        QImage picture = Solid(640, 480, Qt::red);
        surface.SetImage(&picture, kCamera, c.kind, kFrameTime, false);
        EXPECT_EQ(Grab(surface).pixelColor(200, 150) == QColor(Qt::red), c.shown);
    }
}

TEST(WidgetCamWindowTest, APictureKeptFromAnotherModeIsNotCaptionedWithItsTime)
{
    // Later than the archive's end, as a live picture's time is.
    constexpr double kPictureTime = 45002.0;
    constexpr double kPlace = 45000.5;
    constexpr int kLive = window_mode::kLive;
    constexpr int kPaused = window_mode::kArchivePaused;
    constexpr int kLivePicture = WidgetCamWindow::kLivePicture;
    constexpr int kArchivePicture = WidgetCamWindow::kArchivePicture;
    struct Case
    {
        const char* name;
        int kind;
        int modeShownIn;
        int mode;
        double place;
        double captioned;
    };
    const Case cases[] = {
        {"live picture in live video", kLivePicture, kLive, kLive, kPlace, kPictureTime},
        {"live picture, archive entered", kLivePicture, kLive, kPaused, kPlace, kPlace},
        {"live picture, archive entered, no place yet", kLivePicture, kLive, kPaused, 0.0, 0.0},
        {"archive picture, back to live video", kArchivePicture, kPaused, kLive, kPlace, 0.0},
    };
    const QRect band(0, 0, 400, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetCamWindow surface;
        surface.resize(400, 300);
        surface.SetMode(c.modeShownIn);
        QImage picture = Solid(640, 480, kDarkBlue);
        surface.SetImage(&picture, kCamera, c.kind, kPictureTime, false);
        Grab(surface);
        surface.SetArchivePlace(c.place);
        surface.SetMode(c.mode);
        WidgetCamWindow expected;
        expected.resize(400, 300);
        Hand(expected, Solid(640, 480, kDarkBlue), kCamera, c.mode, c.captioned);
        EXPECT_EQ(Grab(surface).copy(band), Grab(expected).copy(band));
    }
}

TEST(WidgetCamWindowTest, BottomTextBandWhileItLasts)
{
    struct Case
    {
        const char* name;
        int camera;
        unsigned int durationMs;
        bool band;
    };
    const Case cases[] = {
        {"a text that lasts", kCamera, 60000, true},
        {"a text of no duration", kCamera, 0, false},
        {"a picture without a caption has no bottom text either", 0, 60000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetCamWindow surface;
        surface.resize(400, 300);
        surface.SetBottomText(QStringLiteral("Тревога"), c.durationMs);
        Hand(surface, Solid(640, 480, kDarkBlue), c.camera, window_mode::kLive, 0.0);
        const QImage shown = Grab(surface);
        EXPECT_TRUE(NearColor(shown.pixelColor(3, 290), c.band ? kDarkBlueUnderBand : kDarkBlue));
        EXPECT_TRUE(NearColor(shown.pixelColor(3, 279), kDarkBlue));
        EXPECT_EQ(HasWhiteBetween(shown, 0, 400, 280, 300), c.band);
    }
}

// Counts the paints of a widget and notes the clock at the last one.
class PaintWatcher : public QObject
{
public:
    int paints = 0;
    long double lastPaint = 0.0L;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastPaint = time_conversions::NowOleDateExtended();
        }
        return false;
    }
};

TEST(WidgetCamWindowTest, ABottomTextShowsAndGoesWithoutFrames)
{
    constexpr unsigned int kDurationMs = 150;
    constexpr int kWaitMs = 5000;
    WidgetCamWindow surface;
    PaintWatcher watcher;
    surface.installEventFilter(&watcher);
    surface.resize(400, 300);
    Hand(surface, Solid(640, 480, kDarkBlue), kCamera, window_mode::kLive, kFrameTime);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.paints > 0; }, kWaitMs));

    const int paintsBefore = watcher.paints;
    surface.SetBottomText(QStringLiteral("Тревога"), kDurationMs);
    const long double end = time_conversions::NowOleDateExtended() + kDurationMs / time_conversions::kMsPerDay;
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.paints > paintsBefore; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.lastPaint >= end; }, kWaitMs));
}

TEST(WidgetCamWindowTest, PicturesHandedOverFromAnotherThreadWhilePainting)
{
    constexpr int kFrames = 300;
    WidgetCamWindow surface;
    surface.resize(160, 120);
    const QImage pictures[] = {Solid(64, 48, Qt::red), Solid(64, 48, Qt::green)};
    std::atomic<bool> done {false};
    std::thread frames([&] {
        for (int i = 0; i < kFrames; ++i) {
            QImage picture = pictures[i % 2];
            surface.SetImage(&picture, kCamera, WidgetCamWindow::kLivePicture, kFrameTime + i, false);
        }
        QImage last = Solid(64, 48, Qt::blue);
        surface.SetImage(&last, kCamera, WidgetCamWindow::kLivePicture, kFrameTime, false);
        done = true;
    });
    while (!done) {
        const QColor seen = Grab(surface).pixelColor(80, 100);
        EXPECT_TRUE(seen == QColor(Qt::red) || seen == QColor(Qt::green) || seen == QColor(Qt::blue)
                    || seen == surface.palette().color(QPalette::Window))
            << seen.name().toStdString();
    }
    frames.join();
    EXPECT_EQ(Grab(surface).pixelColor(80, 100), QColor(Qt::blue));
}

} // namespace
