// The demo on Xvfb alone: its plan, live video on a click, the plan following
// the window's size, and the archive played back from a window's buttons.
#include "app/tests/screen/screen_fixture.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace screen_test;

// The archive's gradient moves this way on our picture when time runs back.
constexpr int kShiftNoise = 3;
constexpr int kBackwardSteps = 3;
// The demo records five pictures a second, each shifting the gradient by 4:
// played at the recorded rate it moves about 20 a second.
constexpr double kPacedShiftMin = 8.0;
constexpr double kPacedShiftMax = 40.0;
constexpr auto kRateSpan = 3s;

int PictureDifference(const QImage& a, const QImage& b, const QRect& window)
{
    int difference = 0;
    for (const QPoint& p : PicturePoints(window)) {
        const QRgb x = a.pixel(p), y = b.pixel(p);
        difference += std::abs(qRed(x) - qRed(y)) + std::abs(qGreen(x) - qGreen(y)) + std::abs(qBlue(x) - qBlue(y));
    }
    return difference;
}

// The test streams: saturated blue top left, red top right, grey below.
bool ShowsTestStream(const QImage& shot, const QRect& window)
{
    const QRgb blue = shot.pixel(At(window, 0.3, 0.25));
    const QRgb red = shot.pixel(At(window, 0.7, 0.25));
    const QRgb grey = shot.pixel(At(window, 0.5, 0.75));
    return qBlue(blue) > 150 && qRed(blue) < 100 && qGreen(blue) < 100 && qRed(red) > 150 && qGreen(red) < 100
           && qBlue(red) < 100 && std::abs(qRed(grey) - qGreen(grey)) < 25 && std::abs(qGreen(grey) - qBlue(grey)) < 25;
}

int GreyLevel(const QImage& shot, const QRect& window)
{
    return qGreen(shot.pixel(At(window, 0.5, 0.75)));
}

// The median shift of the red gradient between two grabs, in -127..128.
int GradientShift(const QImage& before, const QImage& after, const QRect& window)
{
    std::vector<int> shifts;
    for (const QPoint& p : PicturePoints(window)) {
        int shift = (qRed(after.pixel(p)) - qRed(before.pixel(p)) + 256) % 256;
        shifts.push_back(shift > 128 ? shift - 256 : shift);
    }
    std::nth_element(shifts.begin(), shifts.begin() + static_cast<std::ptrdiff_t>(shifts.size() / 2), shifts.end());
    return shifts[shifts.size() / 2];
}

// Paused, an archive window still shows its last live picture (the archive
// sends none until played), whose gradient bears no relation to the
// archive's. Play-back has visibly started once every window's picture has
// moved off it; only grabs from then on tell which way the archive runs.
bool MovedOff(const QImage& paused, const QImage& shot, std::initializer_list<QRect> windows)
{
    return std::all_of(windows.begin(), windows.end(), [&](const QRect& window) {
        return std::abs(GradientShift(paused, shot, window)) > kShiftNoise;
    });
}

TEST_F(ScreenTest, TheDemoShowsItsPlanCamerasAndLiveVideoOnAClick)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    std::printf(
        "From start to the painted plan: %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(mapShown_ - started_).count()));
    EXPECT_NEAR(static_cast<double>(plan.width()) / plan.height(), kPlanWidth / kPlanHeight, 0.02);

    const QImage map = Grab("map");
    for (const DemoCamera& camera : kCameras) {
        SCOPED_TRACE(camera.Number);
        EXPECT_GE(CountAround(map, IconCentre(plan, camera), kIconRadius,
                              [](QRgb p) { return Near(p, kCameraColour, kColourTolerance * 4); }),
                  kIconPixelsMin)
            << "no icon at its place";
    }

    // In this order no window opens over an icon still to be clicked.
    for (const int number : {1, 5, 6}) {
        const DemoCamera& camera = kCameras[number - 1];
        SCOPED_TRACE(camera.Number);
        const XDisplay::Window window = OpenCameraWindow(plan, camera);
        ASSERT_FALSE(window.Geometry.isEmpty());
        const QRect g = window.Geometry;
        const auto opened = std::chrono::steady_clock::now();
        QImage first;
        if (camera.Kind == Feed::Jpeg) {
            EXPECT_TRUE(WaitFor([&] { return IsPicture(first = Grab("live-first"), g); }, kPictureTimeout))
                << "no picture in the window";
            EXPECT_TRUE(WaitFor([&] { return PictureDifference(first, Grab("live-next"), g) > 100; }, kPictureTimeout))
                << "the picture does not change";
        } else {
            EXPECT_TRUE(WaitFor([&] { return ShowsTestStream(first = Grab("video-first"), g); }, kPictureTimeout))
                << "no decoded test stream in the window";
            std::printf("Camera %d: decoded video shown %lld ms after the click\n", camera.Number,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - opened)
                                                   .count()));
            EXPECT_TRUE(WaitFor(
                [&] {
                    const QImage next = Grab("video-next");
                    return ShowsTestStream(next, g) && std::abs(GreyLevel(next, g) - GreyLevel(first, g)) > 4;
                },
                kPictureTimeout))
                << "the video does not move";
        }
    }
}

// A window manager maximises the window after the map was fitted to its
// first size; the plan must follow each new size while nobody has zoomed.
TEST_F(ScreenTest, ThePlanFollowsTheWindowsSizeUntilTheOperatorZooms)
{
    const QRect first = WaitForMap();
    ASSERT_FALSE(first.isEmpty());
    for (const QSize size : {QSize(kScreenWidth / 2, kScreenHeight / 2), QSize(kScreenWidth, kScreenHeight)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        display_->ResizeWindow(QStringLiteral("QuvMap"), size);
        std::optional<XDisplay::Window> window;
        QRect plan;
        EXPECT_TRUE(WaitFor(
            [&] {
                window = display_->FindWindow(QStringLiteral("QuvMap"));
                plan = FloorBox(Grab("resized"));
                return window && window->Geometry.size() == size && plan.right() >= window->Geometry.right() - kFitSlack
                       && plan.right() <= window->Geometry.right();
            },
            kShowTimeout))
            << "the plan ends at x " << plan.right() << ", the window at " << (window ? window->Geometry.right() : -1);
    }
}

// The archive played backward from the window's button: grab after grab the
// picture moves back in time, never forward.
TEST_F(ScreenTest, TheArchivePlaysBackwardFromTheWindowsButtons)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    const XDisplay::Window window = OpenCameraWindow(plan, kCameras[0]);
    ASSERT_FALSE(window.Geometry.isEmpty());
    // The arrow under the picture shows the controls; the window grows.
    const QRect open = EnterArchive(window, 1);
    ASSERT_FALSE(open.isEmpty());
    // Only the window is read, straight from the server: grabs of the whole
    // screen came seconds apart under load, time for the gradient to turn
    // more than half round between two.
    const QRect picture(QPoint(0, 0), open.size());
    const QImage paused = GrabArea("archive-paused", open);
    display_->Click(open.bottomRight() - kPlayBackwardFromCorner);

    QImage before;
    ASSERT_TRUE(WaitFor([&] { return MovedOff(paused, before = GrabArea("archive-started", open), {picture}); },
                        kPictureTimeout))
        << "the archive picture never moved off the one shown paused";
    int backwardSteps = 0, forwardSteps = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage after = GrabArea("archive-after", open);
            const int shift = GradientShift(before, after, picture);
            backwardSteps += shift > kShiftNoise ? 1 : 0;
            forwardSteps += shift < -kShiftNoise ? 1 : 0;
            // A grab within one recorded picture is compared with the next.
            if (std::abs(shift) > kShiftNoise)
                before = after;
            return backwardSteps >= kBackwardSteps;
        },
        kPictureTimeout))
        << "the archive picture did not move backward";
    EXPECT_EQ(forwardSteps, 0) << "the archive picture moved forward";
}

// Two cameras in the archive: both pictures move, at the rate they were
// recorded, by the one play-back clock.
TEST_F(ScreenTest, TwoArchiveWindowsPlayBackTogetherAtTheRecordedRate)
{
#ifdef QUVMAP_SANITIZED
    // The program cannot keep the recorded pace there: the rate is measured
    // in the default build.
    GTEST_SKIP() << "the play-back rate is not measured in a sanitized build";
#endif
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    // As in the first test, so no window opens over an icon still to be
    // clicked; the windows of 1 and 6 open at the top of the screen.
    std::map<int, XDisplay::Window> windows;
    for (const int number : {1, 5, 6}) {
        windows[number] = OpenCameraWindow(plan, kCameras[number - 1]);
        ASSERT_FALSE(windows[number].Geometry.isEmpty());
    }
    const int archived[] = {1, 6};
    std::map<int, QRect> open;
    for (const int number : archived) {
        open[number] = EnterArchive(windows[number], number);
        ASSERT_FALSE(open[number].isEmpty());
    }
    // Both windows read in one area straight from the server, as in the
    // first archive test, so that grabs come close together.
    const QRect both = open[1] | open[6];
    std::map<int, QRect> inBoth;
    for (const int number : archived)
        inBoth[number] = open[number].translated(-both.topLeft());
    const QImage paused = GrabArea("two-archive-paused", both);
    display_->Click(open[1].bottomRight() - kPlayBackwardFromCorner);

    QImage before;
    ASSERT_TRUE(WaitFor(
        [&] {
            return MovedOff(paused, before = GrabArea("two-archive-started", both), {inBoth[1], inBoth[6]});
        },
        kPictureTimeout))
        << "the archive pictures never moved off the ones shown paused";
    // The shift summed grab by grab (each well under half a turn of the gradient).
    std::map<int, int> shifts;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed {};
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage after = GrabArea("two-archive-after", both);
            for (const int number : archived)
                shifts[number] += GradientShift(before, after, inBoth[number]);
            before = after;
            elapsed = std::chrono::steady_clock::now() - start;
            return elapsed >= kRateSpan;
        },
        kPictureTimeout));
    for (const int number : archived) {
        const double perSecond = shifts[number] / elapsed.count();
        std::printf("Camera %d: the archive picture moved %.1f a second backward\n", number, perSecond);
        EXPECT_GE(perSecond, kPacedShiftMin) << "camera " << number << "'s archive picture did not move back";
        EXPECT_LE(perSecond, kPacedShiftMax) << "camera " << number << "'s archive played faster than recorded";
    }
}

} // namespace
