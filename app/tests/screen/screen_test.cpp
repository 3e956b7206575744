// The program as a person meets it, on a real X server (Xvfb): the demo folder
// of scripts/run, clicks with xdotool, the screen grabbed with ImageMagick.
#include "app/quv_map_qt.h"
#include "app/tests/screen/demo_session.h"
#include "app/tests/screen/floor_runs_box.h"
#include "app/tests/screen/wait_while_running.h"
#include "app/tests/screen/window_manager.h"
#include "app/tests/screen/x_display.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;
constexpr auto kShowTimeout = 60s;
constexpr auto kPictureTimeout = 30s;

// scripts/demo-folder's plan and icons.
constexpr QRgb kFloor = qRgb(0xf2, 0xeb, 0xd9);
constexpr QRgb kCameraColour = qRgb(0x60, 0x20, 0x80);
constexpr double kPlanWidth = 1200.0;
constexpr double kPlanHeight = 800.0;
constexpr double kIconHalf = 128 * 0.4 / 2;
constexpr int kColourTolerance = 3;
constexpr int kIconRadius = 12;
constexpr int kIconPixelsMin = 40;

enum class Feed
{
    Jpeg,
    Video
};

struct DemoCamera
{
    int Number;
    double X, Y; // the icon's top-left corner on the plan
    Feed Kind;
};
constexpr DemoCamera kCameras[] = {
    {1, 150, 150, Feed::Jpeg}, {2, 550, 150, Feed::Jpeg},  {3, 950, 150, Feed::Jpeg},
    {4, 150, 550, Feed::Jpeg}, {5, 550, 550, Feed::Video}, {6, 950, 550, Feed::Video},
};

// The camera window's archive buttons, from its bottom-right corner: they
// keep their size (40x40) and margins whatever the window's width.
constexpr QPoint kArchiveSwitchFromCorner {186, 23};
constexpr QPoint kPlayBackwardFromCorner {120, 23};
constexpr int kToggleFromBottom = 7;
constexpr int kGlyphHalf = 6;
constexpr int kEnabledGlyphLevel = 100;
// The archive's gradient moves this way on our picture when time runs back.
constexpr int kShiftNoise = 3;
constexpr int kBackwardSteps = 3;
// The demo records five pictures a second, each shifting the gradient by 4:
// played at the recorded rate it moves about 20 a second.
constexpr double kPacedShiftMin = 8.0;
constexpr double kPacedShiftMax = 40.0;
constexpr auto kRateSpan = 3s;
// The state ring around an icon (state colour at alpha 100 over the floor).
constexpr int kRingInner = 20;
constexpr int kRingOuter = 28;
constexpr int kRingPixelsMin = 20;
// The status line: the main window's bottom strip, text in a dark colour.
constexpr int kStatusStripHeight = 22;
constexpr int kStatusStripWidth = 400;
constexpr int kTextLevel = 100;
constexpr int kStatusTextPixelsMin = 50;
// The menu "Программа" in the menu bar, and its entry "Настройки программы"
// (the second), from the main window's corner.
constexpr QPoint kAppMenuFromCorner {30, 10};
constexpr QPoint kSettingsEntryFromCorner {60, 55};
constexpr QPoint kSmallMotion {4, 2};
// The status line's start, left of where the alarm windows open.
constexpr int kStatusStartWidth = 150;
constexpr auto kScenarioTimeout = 60s;
// The plan is wider than the view, so a fitted plan reaches the view's right
// edge, which is the main window's, but for the view's frame and fit margin.
constexpr int kFitSlack = 8;

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The selection colour of the menus: blue well above red.
bool IsHighlight(QRgb p)
{
    constexpr int kBlueOverRed = 60;
    return qBlue(p) - qRed(p) > kBlueOverRed;
}

// Where the plan is painted, whatever pictures the camera windows show.
QRect FloorBox(const QImage& shot)
{
    return FloorRunsBox(shot, [](QRgb p) { return Near(p, kFloor, kColourTolerance); });
}

QPoint IconCentre(const QRect& plan, const DemoCamera& camera)
{
    const double scale = plan.width() / kPlanWidth;
    return QPoint(plan.x() + static_cast<int>((camera.X + kIconHalf) * scale),
                  plan.y() + static_cast<int>((camera.Y + kIconHalf) * scale));
}

template <typename Predicate>
int CountIn(const QImage& shot, const QRect& area, Predicate predicate)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += shot.valid(x, y) && predicate(shot.pixel(x, y)) ? 1 : 0;
    return count;
}

template <typename Predicate>
int CountAround(const QImage& shot, QPoint centre, int radius, Predicate predicate)
{
    return CountIn(shot, QRect(centre - QPoint(radius, radius), QSize(2 * radius + 1, 2 * radius + 1)), predicate);
}

QPoint At(const QRect& window, double fx, double fy)
{
    return QPoint(window.x() + static_cast<int>(window.width() * fx),
                  window.y() + static_cast<int>(window.height() * fy));
}

// Points well inside a camera window's picture.
std::vector<QPoint> PicturePoints(const QRect& window)
{
    std::vector<QPoint> points;
    for (double fy : {0.3, 0.45, 0.6})
        for (double fx : {0.3, 0.4, 0.5, 0.6, 0.7})
            points.push_back(At(window, fx, fy));
    return points;
}

int PictureDifference(const QImage& a, const QImage& b, const QRect& window)
{
    int difference = 0;
    for (const QPoint& p : PicturePoints(window)) {
        const QRgb x = a.pixel(p), y = b.pixel(p);
        difference += std::abs(qRed(x) - qRed(y)) + std::abs(qGreen(x) - qGreen(y)) + std::abs(qBlue(x) - qBlue(y));
    }
    return difference;
}

bool IsPicture(const QImage& shot, const QRect& window)
{
    const auto points = PicturePoints(window);
    const QRgb first = shot.pixel(points.front());
    return std::any_of(points.begin(), points.end(), [&](QPoint p) { return !Near(shot.pixel(p), first, 30); })
           && !Near(first, kFloor, kColourTolerance);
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

int RingPixels(const QImage& shot, QPoint centre, bool (*colour)(QRgb))
{
    int count = 0;
    for (int y = -kRingOuter; y <= kRingOuter; ++y) {
        for (int x = -kRingOuter; x <= kRingOuter; ++x) {
            const int squared = x * x + y * y;
            const QPoint p = centre + QPoint(x, y);
            if (squared >= kRingInner * kRingInner && squared <= kRingOuter * kRingOuter && shot.valid(p))
                count += colour(shot.pixel(p)) ? 1 : 0;
        }
    }
    return count;
}

// Green (state 1) and red (state 2) seen through the ring's alpha.
bool Greenish(QRgb p)
{
    return qGreen(p) > qRed(p) + 25 && qGreen(p) > qBlue(p) + 50;
}

bool Reddish(QRgb p)
{
    return qRed(p) > qGreen(p) + 50 && qRed(p) > qBlue(p) + 60;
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

QString CameraTitlePattern(int camera)
{
    return QStringLiteral("^Камера %1($|,)").arg(camera);
}

class ScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const QStringList missing = XDisplay::MissingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "no " << missing.join(QStringLiteral(", ")).toStdString()
                         << " here (scripts/install-deps installs them): the screenshot test needs a real X server";
        display_ = std::make_unique<XDisplay>(kScreenWidth, kScreenHeight);
        ASSERT_FALSE(display_->Name().isEmpty()) << "Xvfb did not start";
        session_ = std::make_unique<DemoSession>(Events());
        ASSERT_TRUE(session_->Problem().isEmpty()) << session_->Problem().toStdString();
        PrepareDesktop();
        if (HasFatalFailure())
            return;
        started_ = std::chrono::steady_clock::now();
        ASSERT_TRUE(session_->StartProgram(display_->Environment()));
    }

    // The display and the demo are ready; the program starts next.
    virtual void PrepareDesktop() { }

    // Without the demo's alarms, so that no window opens over an icon before
    // the test clicks it.
    virtual DemoSession::Events Events() const { return DemoSession::Events::kNone; }

    void TearDown() override
    {
        if (HasFailure() && session_)
            SaveArtefacts();
    }

    QImage Grab(const char* name)
    {
        QImage shot = display_->Grab();
        shots_[name] = shot;
        return shot;
    }

    // Waits for the main window with the demo map and its plan painted,
    // fitted to the view at the window's final size.
    QRect WaitForMap()
    {
        const QString title = QStringLiteral("Demo - ") + QLatin1String(QuvMapQt::kTitle);
        std::optional<XDisplay::Window> window;
        EXPECT_TRUE(
            WaitFor([&] { return (window = display_->FindWindow(QStringLiteral("QuvMap"))) && window->Title == title; },
                    kShowTimeout))
            << "main window title: " << (window ? window->Title.toStdString() : "none");
        QRect plan;
        EXPECT_TRUE(WaitFor([&] { return (plan = FloorBox(Grab("map"))).width() > 300; }, kShowTimeout))
            << "no plan painted";
        mapShown_ = std::chrono::steady_clock::now();
        // The first fit came before the window had its size and left the plan
        // a part of the view until "Сбросить зум".
        EXPECT_TRUE(WaitFor(
            [&] {
                window = display_->FindWindow(QStringLiteral("QuvMap"));
                plan = FloorBox(Grab("map"));
                return window && plan.right() >= window->Geometry.right() - kFitSlack;
            },
            kShowTimeout))
            << "the plan does not fill the view: it ends at x " << plan.right() << ", the window at "
            << (window ? window->Geometry.right() : -1);
        return plan;
    }

    XDisplay::Window OpenCameraWindow(const QRect& plan, const DemoCamera& camera)
    {
        display_->Click(IconCentre(plan, camera));
        std::optional<XDisplay::Window> window;
        EXPECT_TRUE(
            WaitFor([&] { return (window = display_->FindWindow(CameraTitlePattern(camera.Number))).has_value(); },
                    kShowTimeout))
            << "no window of camera " << camera.Number << " after a click on its icon";
        return window.value_or(XDisplay::Window());
    }

    // Shows the window's controls and switches it to the archive; its
    // geometry with the controls, once the play buttons are enabled.
    QRect EnterArchive(const XDisplay::Window& window, int camera)
    {
        const QRect closed = window.Geometry;
        display_->Click(QPoint(closed.center().x(), closed.bottom() - kToggleFromBottom));
        QRect open;
        EXPECT_TRUE(WaitFor(
            [&] {
                const auto grown = display_->FindWindow(CameraTitlePattern(camera));
                open = grown ? grown->Geometry : QRect();
                return open.height() > closed.height();
            },
            kShowTimeout))
            << "the controls did not open";
        const QPoint corner = open.bottomRight();
        display_->Click(corner - kArchiveSwitchFromCorner);
        const QPoint backward = corner - kPlayBackwardFromCorner;
        // The play buttons are enabled once the archive is open: their glyph turns dark.
        EXPECT_TRUE(WaitFor(
            [&] {
                return CountAround(Grab("archive-open"), backward, kGlyphHalf,
                                   [](QRgb p) { return qGray(p) < kEnabledGlyphLevel; })
                       > 0;
            },
            kShowTimeout))
            << "the archive did not open";
        return open;
    }

    // Every wait of these tests: the program ending fails it at once.
    template <typename Condition>
    testing::AssertionResult WaitFor(Condition condition, std::chrono::milliseconds timeout)
    {
        return WaitWhileRunning(session_->Program(), session_->LogPath(), condition, timeout);
    }

    void SaveArtefacts()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const QString folder = QStringLiteral(QUVMAP_BUILD_DIR "/screen-artefacts/") + QLatin1String(info->name());
        QDir().mkpath(folder);
        for (const auto& [name, shot] : shots_)
            shot.save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
        display_->Grab().save(folder + QStringLiteral("/last.png"));
        session_->StopProgram(0);
        QFile::remove(folder + QStringLiteral("/quvmap.log"));
        QFile::copy(session_->LogPath(), folder + QStringLiteral("/quvmap.log"));
        std::printf("Screenshots and the program's output: %s\n", qPrintable(folder));
    }

    std::unique_ptr<XDisplay> display_;
    std::unique_ptr<DemoSession> session_;
    std::map<std::string, QImage> shots_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point mapShown_;
};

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

// The refresh: icons ringed by their live state, the status line, windows
// opened by the demo script's motion alarm (camera 2, at 6 s) and number plate
// (camera 3, at 15 s), and camera 5's ring red through its alarm (24 to 30 s).
// Icons 3 to 6 stay clear of the windows that open.
class ScenarioScreenTest : public ScreenTest
{
protected:
    DemoSession::Events Events() const override { return DemoSession::Events::kScenario; }
};

TEST_F(ScenarioScreenTest, TheRefreshRingsIconsByStateShowsTheLinkAndOpensAlarmWindows)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    const auto main = display_->FindWindow(QStringLiteral("QuvMap"));
    ASSERT_TRUE(main.has_value());
    const QRect status(main->Geometry.left(), main->Geometry.bottom() - kStatusStripHeight, kStatusStripWidth,
                       kStatusStripHeight);
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage shot = Grab("refresh");
            const bool ringed = std::all_of(std::begin(kCameras) + 2, std::end(kCameras), [&](const DemoCamera& c) {
                return RingPixels(shot, IconCentre(plan, c), Greenish) >= kRingPixelsMin;
            });
            const int text = CountIn(shot, status, [](QRgb p) { return qGray(p) < kTextLevel; });
            return ringed && text >= kStatusTextPixelsMin;
        },
        kShowTimeout))
        << "no green state rings, or no status line";
    EXPECT_TRUE(WaitFor([&] { return display_->FindWindow(CameraTitlePattern(2)).has_value(); }, kScenarioTimeout))
        << "the motion alarm opened no window";
    EXPECT_TRUE(WaitFor([&] { return display_->FindWindow(CameraTitlePattern(3)).has_value(); }, kScenarioTimeout))
        << "the number plate opened no window";
    EXPECT_TRUE(
        WaitFor([&] { return RingPixels(Grab("alarm"), IconCentre(plan, kCameras[4]), Reddish) >= kRingPixelsMin; },
                kScenarioTimeout))
        << "camera 5's ring never turned red";
    // A hovered menu entry shows its status tip, empty for ours, which must
    // not take the status line away.
    display_->Click(main->Geometry.topLeft() + kAppMenuFromCorner);
    const QPoint entry = main->Geometry.topLeft() + kSettingsEntryFromCorner;
    // Qt's menus take a hover from the second motion over them on.
    display_->MoveTo(entry - kSmallMotion);
    display_->MoveTo(entry);
    // The entry is hovered once it is painted highlighted; the status bar
    // took the tip by then. Waited for: a server list that cannot be read at
    // once (a busy manager) clears the line until the next status, 5 s on.
    EXPECT_TRUE(WaitFor([&] { return IsHighlight(Grab("menu-hovered").pixel(entry)); }, kShowTimeout))
        << "the menu entry was never highlighted";
    const QRect statusStart(status.topLeft(), QSize(kStatusStartWidth, kStatusStripHeight));
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage shot = Grab("menu-hovered");
            return IsHighlight(shot.pixel(entry))
                   && CountIn(shot, statusStart, [](QRgb p) { return qGray(p) < kTextLevel; }) >= kStatusTextPixelsMin;
        },
        kShowTimeout))
        << "the status line went with a hovered menu entry";
    display_->PressKey(QStringLiteral("Escape"));
    display_->ParkPointer();
}

TEST_F(ScreenTest, TheArchivePlaysBackwardFromTheWindowsButtons)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    const XDisplay::Window window = OpenCameraWindow(plan, kCameras[0]);
    ASSERT_FALSE(window.Geometry.isEmpty());
    // The arrow under the picture shows the controls; the window grows.
    const QRect open = EnterArchive(window, 1);
    ASSERT_FALSE(open.isEmpty());
    display_->Click(open.bottomRight() - kPlayBackwardFromCorner);

    int backwardSteps = 0, forwardSteps = 0;
    QImage before = Grab("archive-before");
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage after = Grab("archive-after");
            const int shift = GradientShift(before, after, open);
            backwardSteps += shift > kShiftNoise ? 1 : 0;
            forwardSteps += shift < -kShiftNoise ? 1 : 0;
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
    // Grabs seconds apart alias the gradient's turn, and the program cannot
    // keep the recorded pace: the rate is measured in the default build.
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
    display_->Click(open[1].bottomRight() - kPlayBackwardFromCorner);

    // The shift summed grab by grab (each well under half a turn of the gradient).
    std::map<int, int> shifts;
    QImage before = Grab("two-archive-before");
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed {};
    EXPECT_TRUE(WaitFor(
        [&] {
            const QImage after = Grab("two-archive-after");
            for (const int number : archived)
                shifts[number] += GradientShift(before, after, open[number]);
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

// Under a window manager (openbox), the faults that Xvfb alone hides: a
// click on the map must not bury the camera windows, a camera window minimised
// by its own button goes alone and the map stays, and a window reopens where
// it was, in one session and after a restart.
class ScreenWindowManagerTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        const QStringList missing = WindowManager::MissingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "no " << missing.join(QStringLiteral(", ")).toStdString()
                         << " here (scripts/install-deps installs them): this test needs a window manager";
        ScreenTest::SetUp();
    }

    void PrepareDesktop() override
    {
        windowManager_ = std::make_unique<WindowManager>(*display_);
        ASSERT_TRUE(windowManager_->Running()) << "openbox did not start";
    }

    // The stacking's titles, bottom to top, for messages.
    std::string StackingText() const
    {
        QStringList titles;
        for (const WindowManager::Managed& window : windowManager_->Stacking())
            titles.append(window.Title);
        return titles.join(QStringLiteral(" | ")).toStdString();
    }

    // The main window is managed, not iconified, and its plan painted.
    bool MapShown()
    {
        for (const WindowManager::Managed& window : windowManager_->Stacking()) {
            if (window.Title.contains(QLatin1String(QuvMapQt::kTitle)))
                return !windowManager_->IsIconified(window.Id) && FloorBox(Grab("map-shown")).width() > kMapShownWidth;
        }
        return false;
    }

    // Every one of the cameras' windows is stacked above the main window.
    bool AboveTheMap(std::initializer_list<int> cameras) const
    {
        const std::vector<WindowManager::Managed> stacking = windowManager_->Stacking();
        const auto main = std::find_if(stacking.begin(), stacking.end(), [](const WindowManager::Managed& w) {
            return w.Title.contains(QLatin1String(QuvMapQt::kTitle));
        });
        return main != stacking.end() && std::all_of(cameras.begin(), cameras.end(), [&](int camera) {
                   const QRegularExpression title(CameraTitlePattern(camera));
                   return std::any_of(main + 1, stacking.end(),
                                      [&](const WindowManager::Managed& w) { return title.match(w.Title).hasMatch(); });
               });
    }

    bool Shown(int camera) const { return display_->FindWindow(CameraTitlePattern(camera)).has_value(); }

    // The managed window with the title, or empty.
    QString ManagedId(const QString& titlePattern) const
    {
        const QRegularExpression title(titlePattern);
        for (const WindowManager::Managed& window : windowManager_->Stacking()) {
            if (title.match(window.Title).hasMatch())
                return window.Id;
        }
        return {};
    }

    // Its place in the stacking counted from the bottom, or -1.
    int StackPlace(const QString& titlePattern) const
    {
        const QRegularExpression title(titlePattern);
        const std::vector<WindowManager::Managed> stacking = windowManager_->Stacking();
        const auto found = std::find_if(stacking.begin(), stacking.end(), [&](const WindowManager::Managed& w) {
            return title.match(w.Title).hasMatch();
        });
        return found == stacking.end() ? -1 : static_cast<int>(found - stacking.begin());
    }

    // The shown window's client area and frame; xdotool counts a reparented
    // window's place in its frame twice.
    QRect ClientArea(const QString& titlePattern, QMargins* frame = nullptr) const
    {
        const auto window = display_->FindWindow(titlePattern);
        if (!window)
            return {};
        const QMargins extents = windowManager_->FrameExtents(ManagedId(titlePattern));
        if (frame)
            *frame = extents;
        return window->Geometry.translated(-extents.left(), -extents.top());
    }

    bool IsActive(const QString& titlePattern) const
    {
        return QRegularExpression(titlePattern).match(windowManager_->ActiveTitle()).hasMatch();
    }

    // The client area's top-left of the camera's window, once it is shown.
    QPoint ShownAt(int camera)
    {
        std::optional<XDisplay::Window> window;
        EXPECT_TRUE(WaitFor([&] { return (window = display_->FindWindow(CameraTitlePattern(camera))).has_value(); },
                            kShowTimeout))
            << "camera " << camera << "'s window is not shown";
        return window ? window->Geometry.topLeft() : QPoint(-1, -1);
    }

    // The plan's menu at a spot of floor, its second entry "Показать/скрыть
    // окна" chosen by the keyboard once the menu covers the floor there.
    void HideShowFromTheMapsMenu(QPoint spot)
    {
        display_->Tool(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()),
                        QStringLiteral("click"), QString::number(kRightButton)});
        EXPECT_TRUE(WaitFor([&] { return !Near(Grab("menu").pixel(spot + kInsideMenu), kFloor, kColourTolerance); },
                            kShowTimeout))
            << "no menu on the plan";
        for (const char* key : {"Down", "Down", "Return"})
            display_->PressKey(QLatin1String(key));
        display_->ParkPointer();
    }

    static constexpr int kMapShownWidth = 300;
    static constexpr int kRightButton = 3;
    static constexpr QPoint kInsideMenu {30, 10};
    // A spot of the plan clear of icons and of the windows' places.
    static constexpr double kEmptyX = 0.5;
    static constexpr double kEmptyY = 0.55;
    static constexpr int kReopenings = 3;
    static constexpr int kStopMs = 15000;
    std::unique_ptr<WindowManager> windowManager_;
};

TEST_F(ScreenWindowManagerTest, CameraWindowsStayAboveTheMapMinimiseAloneAndReopenWhereTheyWere)
{
    QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    // Window 1 opens top left, over its icon; window 6 bottom left, clear of its icon.
    for (const int number : {1, 6})
        ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
    EXPECT_TRUE(AboveTheMap({1, 6})) << StackingText();

    // A click on the plan between the windows focuses and raises the main window.
    const QPoint empty(plan.x() + static_cast<int>(plan.width() * kEmptyX),
                       plan.y() + static_cast<int>(plan.height() * kEmptyY));
    display_->Click(empty);
    EXPECT_TRUE(
        WaitFor([&] { return windowManager_->ActiveTitle().contains(QLatin1String(QuvMapQt::kTitle)); }, kShowTimeout))
        << "the click did not reach the map: " << windowManager_->ActiveTitle().toStdString();
    EXPECT_TRUE(AboveTheMap({1, 6})) << "after a click on the map: " << StackingText();
    const std::map<int, QPoint> places {{1, ShownAt(1)}, {6, ShownAt(6)}};

    // Window 1's own iconify button, at the title bar's left end: the pointer
    // stays there, as a hand does.
    const auto first = display_->FindWindow(CameraTitlePattern(1));
    ASSERT_TRUE(first.has_value());
    const std::vector<WindowManager::Managed> stacking = windowManager_->Stacking();
    const QRegularExpression firstTitle(CameraTitlePattern(1));
    const auto managed = std::find_if(stacking.begin(), stacking.end(), [&](const WindowManager::Managed& w) {
        return firstTitle.match(w.Title).hasMatch();
    });
    ASSERT_NE(managed, stacking.end()) << StackingText();
    const QMargins frame = windowManager_->FrameExtents(managed->Id);
    ASSERT_GT(frame.top(), 0) << "no title bar";
    // xdotool counts a reparented window's place in its frame twice.
    const QPoint client = first->Geometry.topLeft() - QPoint(frame.left(), frame.top());
    const QPoint iconify = client + QPoint(frame.top() / 2, -frame.top() / 2);
    display_->Tool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(iconify.x()), QString::number(iconify.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(WaitFor([&] { return !Shown(1); }, kShowTimeout)) << "window 1 was not minimised";
    display_->ParkPointer();
    EXPECT_TRUE(WaitFor([&] { return Shown(6) && MapShown(); }, kShowTimeout))
        << "the map or window 6 went with window 1: " << StackingText();

    // "Показать/скрыть окна": all minimised, then all back, above the map.
    HideShowFromTheMapsMenu(empty);
    EXPECT_TRUE(WaitFor([&] { return !Shown(1) && !Shown(6); }, kShowTimeout)) << "the windows stayed";
    EXPECT_TRUE(MapShown()) << StackingText();
    HideShowFromTheMapsMenu(empty);
    EXPECT_TRUE(WaitFor(
        [&] {
            return Shown(1) && Shown(6) && AboveTheMap({1, 6});
        },
        kShowTimeout))
        << "the windows did not come back above the map: " << StackingText();
    EXPECT_TRUE(MapShown()) << StackingText();
    for (const auto& [camera, place] : places)
        EXPECT_EQ(ShownAt(camera), place) << "camera " << camera << "'s window came back elsewhere";

    // Closed and reopened by its icon, then after a restart: always the same place.
    const QPoint where = ShownAt(6);
    for (int reopen = 1; reopen <= kReopenings; ++reopen) {
        SCOPED_TRACE(reopen);
        display_->Click(IconCentre(plan, kCameras[5]));
        EXPECT_TRUE(WaitFor([&] { return !Shown(6); }, kShowTimeout)) << "window 6 did not close";
        display_->Click(IconCentre(plan, kCameras[5]));
        EXPECT_EQ(ShownAt(6), where);
    }
    ASSERT_TRUE(session_->StopProgram(kStopMs));
    ASSERT_TRUE(session_->StartProgram(display_->Environment()));
    plan = WaitForMap();
    EXPECT_EQ(ShownAt(6), where) << "after a restart";
}

// After a restart, a window seen for the first time goes to a place no
// reopened window takes: camera 6's window, opened at the top right place
// and kept on the desktop by openbox two pixels in, still takes that place.
TEST_F(ScreenWindowManagerTest, ANewWindowAfterARestartGoesToAPlaceNoReopenedWindowTakes)
{
    QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    // Top left, bottom left, top right: none over an icon still to be clicked.
    for (const int number : {1, 5, 6})
        ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
    const std::map<int, QPoint> places {{1, ShownAt(1)}, {5, ShownAt(5)}, {6, ShownAt(6)}};
    ASSERT_TRUE(session_->StopProgram(kStopMs));
    ASSERT_TRUE(session_->StartProgram(display_->Environment()));
    plan = WaitForMap();
    for (const auto& [camera, place] : places)
        ASSERT_EQ(ShownAt(camera), place) << "camera " << camera << " reopened elsewhere";

    // Icon 2 lies between the windows of 1 and 6.
    ASSERT_FALSE(OpenCameraWindow(plan, kCameras[1]).Geometry.isEmpty());
    const QPoint opened = ShownAt(2);
    for (const auto& [camera, place] : places)
        EXPECT_NE(opened, place) << "camera 2's window opened on camera " << camera << "'s";
}

// Alarm and plate windows of the demo's script (cameras 2, 3 and 5) while
// the operator types elsewhere: the window is shown over the map, and the
// keyboard stays with another program or with a dialog of ours, which also
// stays above the window.
enum class Typing
{
    kOtherProgram,
    kDialog
};

const char* NameOf(Typing typing)
{
    switch (typing) {
    case Typing::kOtherProgram:
        return "InAnotherProgram";
    case Typing::kDialog:
        return "InADialog";
    }
    return "";
}

// Printed by its name, as the tests' names are.
void PrintTo(Typing typing, std::ostream* out)
{
    *out << NameOf(typing);
}

class AlarmScreenTest : public ScreenWindowManagerTest, public testing::WithParamInterface<Typing>
{
protected:
    DemoSession::Events Events() const override { return DemoSession::Events::kScenario; }

    void TearDown() override
    {
        ScreenWindowManagerTest::TearDown();
        other_.terminate();
        other_.waitForFinished(kStopMs);
    }

    // Cameras 2 and 5 open on motion, 3 on a plate.
    std::vector<int> ShownAlarmWindows() const
    {
        std::vector<int> shown;
        for (const int camera : kAlarmCameras)
            if (Shown(camera))
                shown.push_back(camera);
        return shown;
    }

    static constexpr int kAlarmCameras[] = {2, 3, 5};
    static constexpr QPoint kOtherProgramAt {700, 600};
    ChildProcess other_;
};

TEST_P(AlarmScreenTest, AnAlarmWindowLeavesTheKeyboardWhereTheOperatorIsTyping)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    const QString mainTitle = QRegularExpression::escape(QLatin1String(QuvMapQt::kTitle)) + QStringLiteral("$");
    QString typingTitle;
    switch (GetParam()) {
    case Typing::kOtherProgram:
        other_.setProcessEnvironment(display_->Environment());
        other_.start(QStringLiteral("xmessage"),
                     {QStringLiteral("-geometry"),
                      QStringLiteral("+%1+%2").arg(kOtherProgramAt.x()).arg(kOtherProgramAt.y()),
                      QStringLiteral("The operator types here")});
        typingTitle = QStringLiteral("^xmessage$");
        break;
    case Typing::kDialog:
        display_->Click(ClientArea(mainTitle).topLeft() + kAppMenuFromCorner);
        for (const char* key : {"Down", "Down", "Return"})
            display_->PressKey(QLatin1String(key));
        typingTitle = QStringLiteral("^Настройки программы$");
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return IsActive(typingTitle); }, kShowTimeout))
        << "the keyboard is not where the operator types: " << windowManager_->ActiveTitle().toStdString();

    // The next window the script opens.
    const std::vector<int> before = ShownAlarmWindows();
    int alarm = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const int camera : ShownAlarmWindows())
                if (std::find(before.begin(), before.end(), camera) == before.end())
                    alarm = camera;
            return alarm != 0;
        },
        kScenarioTimeout))
        << "no alarm window opened";
    SCOPED_TRACE(alarm);
    // Its picture painted, the window has long been mapped and dealt with.
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto window = display_->FindWindow(CameraTitlePattern(alarm));
            return window && IsPicture(Grab("alarm-picture"), window->Geometry);
        },
        kPictureTimeout))
        << "no picture in the alarm window";
    EXPECT_TRUE(AboveTheMap({alarm})) << StackingText();
    EXPECT_TRUE(IsActive(typingTitle)) << "the keyboard went to " << windowManager_->ActiveTitle().toStdString();
    if (GetParam() == Typing::kDialog) {
        EXPECT_GT(StackPlace(typingTitle), StackPlace(CameraTitlePattern(alarm)))
            << "the alarm window covers the dialog: " << StackingText();
    }
    display_->PressKey(QStringLiteral("Escape"));
}

INSTANTIATE_TEST_SUITE_P(Typing, AlarmScreenTest, testing::Values(Typing::kOtherProgram, Typing::kDialog),
                         [](const testing::TestParamInfo<Typing>& info) { return std::string(NameOf(info.param)); });

// Every other way to minimise and bring back windows under openbox besides
// the title-bar button, and the pan/tilt panel, which goes with its camera
// window.
class ScreenWindowRoutesTest : public ScreenWindowManagerTest
{
protected:
    bool Above(const QString& upperPattern, const QString& lowerPattern) const
    {
        const int lower = StackPlace(lowerPattern);
        return lower >= 0 && StackPlace(upperPattern) > lower;
    }

    // An iconify request (WM_CHANGE_STATE), as a key binding or a task bar sends it.
    void Iconify(const QString& titlePattern) const
    {
        display_->Tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), ManagedId(titlePattern)});
    }

    // As a task bar entry does: an iconified window comes back.
    void Activate(const QString& titlePattern) const
    {
        display_->Tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), ManagedId(titlePattern)});
    }

    bool MapIconified() const
    {
        const QString main = ManagedId(kMainTitle);
        return !main.isEmpty() && windowManager_->IsIconified(main);
    }

    QPoint EmptySpot(const QRect& plan) const
    {
        return QPoint(plan.x() + static_cast<int>(plan.width() * kEmptyX),
                      plan.y() + static_cast<int>(plan.height() * kEmptyY));
    }

    // A click into the picture's top-left quarter, clear of the panel.
    void ClickPicture(int camera)
    {
        const QRect area = ClientArea(CameraTitlePattern(camera));
        display_->Click(area.topLeft() + QPoint(area.width() / 4, area.height() / 4));
        EXPECT_TRUE(WaitFor([&] { return IsActive(CameraTitlePattern(camera)); }, kShowTimeout))
            << "the click did not reach window " << camera << ": " << windowManager_->ActiveTitle().toStdString();
    }

    void ClickMap(const QRect& plan)
    {
        display_->Click(EmptySpot(plan));
        EXPECT_TRUE(WaitFor([&] { return IsActive(kMainTitle); }, kShowTimeout))
            << "the click did not reach the map: " << windowManager_->ActiveTitle().toStdString();
    }

    bool PanelShown() const { return display_->FindWindow(kPanelTitle).has_value(); }

    // The camera's controls opened and "Телеметрия" pressed once the pan/tilt
    // probe has enabled it: its text turns dark.
    void OpenPanel(int camera)
    {
        const QRect closed = ClientArea(CameraTitlePattern(camera));
        display_->Click(QPoint(closed.center().x(), closed.bottom() - kToggleFromBottom));
        QRect open;
        ASSERT_TRUE(WaitFor(
            [&] {
                open = ClientArea(CameraTitlePattern(camera));
                return open.height() > closed.height();
            },
            kShowTimeout))
            << "the controls did not open";
        const QPoint telemetry = open.bottomRight() - kTelemetryFromCorner;
        ASSERT_TRUE(WaitFor(
            [&] {
                return CountAround(Grab("telemetry"), telemetry, kGlyphHalf,
                                   [](QRgb p) { return qGray(p) < kEnabledGlyphLevel; })
                       > 0;
            },
            kShowTimeout))
            << "\"Телеметрия\" was not enabled";
        display_->Click(telemetry);
        ASSERT_TRUE(WaitFor([&] { return PanelShown(); }, kShowTimeout)) << "no pan/tilt panel";
    }

    static const QString kMainTitle;
    // The panel's title.
    static const QString kPanelTitle;
    // "Телеметрия", last in the upper row of the controls.
    static constexpr QPoint kTelemetryFromCorner {50, 86};
};

const QString ScreenWindowRoutesTest::kMainTitle = QRegularExpression::escape(QLatin1String(QuvMapQt::kTitle));
const QString ScreenWindowRoutesTest::kPanelTitle = QStringLiteral("^<>$");

TEST_F(ScreenWindowRoutesTest, AnIconifyOnTheActiveCameraWindowTakesItAloneWhereverThePointerIs)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    for (const int number : {1, 6})
        ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
    ClickPicture(6);
    // The pointer on the map, as after a key or a task bar entry.
    display_->MoveTo(EmptySpot(plan));
    Iconify(CameraTitlePattern(6));
    EXPECT_TRUE(WaitFor([&] { return !Shown(6); }, kShowTimeout)) << "window 6 was not minimised";
    EXPECT_TRUE(WaitFor([&] { return Shown(1) && MapShown(); }, kShowTimeout))
        << "the map or window 1 went with window 6: " << StackingText();
    display_->Click(IconCentre(plan, kCameras[5]));
    EXPECT_TRUE(WaitFor(
        [&] {
            return Shown(6) && AboveTheMap({1, 6});
        },
        kShowTimeout))
        << "window 6 did not come back above the map: " << StackingText();
}

TEST_F(ScreenWindowRoutesTest, MinimisingTheActiveMainWindowTakesAllAndBringsThemBackAboveIt)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    for (const int number : {1, 6})
        ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
    ClickMap(plan);
    // The pointer resting on window 1's title bar, as a hand may leave it.
    QMargins frame;
    const QRect first = ClientArea(CameraTitlePattern(1), &frame);
    ASSERT_GT(frame.top(), 0) << "no title bar";
    display_->MoveTo(QPoint(first.center().x(), first.top() - frame.top() / 2));
    Iconify(kMainTitle);
    EXPECT_TRUE(WaitFor([&] { return MapIconified() && !Shown(1) && !Shown(6); }, kShowTimeout))
        << "not all went: " << StackingText();
    display_->ParkPointer();
    for (const int number : {1, 6})
        EXPECT_FALSE(ManagedId(CameraTitlePattern(number)).isEmpty())
            << "window " << number << " was withdrawn: it would not come back with the map";
    Activate(kMainTitle);
    EXPECT_TRUE(WaitFor(
        [&] {
            return MapShown() && Shown(1) && Shown(6) && AboveTheMap({1, 6});
        },
        kShowTimeout))
        << "the windows did not come back above the map: " << StackingText();
}

TEST_F(ScreenWindowRoutesTest, ThePanelStaysAboveItsWindowAndGoesAndComesBackWithIt)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    ASSERT_FALSE(OpenCameraWindow(plan, kCameras[0]).Geometry.isEmpty());
    OpenPanel(1);
    if (HasFatalFailure())
        return;
    const QString window = CameraTitlePattern(1);
    EXPECT_TRUE(ClientArea(window).contains(ClientArea(kPanelTitle))) << "the panel is not on its window";

    ClickPicture(1);
    EXPECT_TRUE(Above(kPanelTitle, window)) << "a click on the window buried the panel: " << StackingText();

    // The program minimised: no panel is left on the desktop; restored, it is
    // back above its window.
    ClickMap(plan);
    Iconify(kMainTitle);
    EXPECT_TRUE(WaitFor([&] { return MapIconified() && !Shown(1); }, kShowTimeout)) << StackingText();
    EXPECT_FALSE(PanelShown()) << "the panel stayed on the desktop: " << StackingText();
    Activate(kMainTitle);
    EXPECT_TRUE(WaitFor([&] { return MapShown() && Shown(1) && PanelShown(); }, kShowTimeout)) << StackingText();
    EXPECT_TRUE(Above(kPanelTitle, window) && AboveTheMap({1})) << StackingText();

    // The camera window minimised alone: the panel goes with it, and comes
    // back with it from the icon.
    ClickPicture(1);
    Iconify(window);
    EXPECT_TRUE(WaitFor([&] { return !Shown(1) && MapShown(); }, kShowTimeout)) << StackingText();
    EXPECT_FALSE(PanelShown()) << "the panel stayed on the map";
    display_->Click(IconCentre(plan, kCameras[0]));
    EXPECT_TRUE(WaitFor([&] { return Shown(1) && PanelShown() && Above(kPanelTitle, window); }, kShowTimeout))
        << StackingText();
}

} // namespace
