#pragma once

// The program as a person meets it, on a real X server (Xvfb): the demo folder
// of scripts/run, clicks with xdotool, the screen grabbed with ImageMagick.
// What every screen test shares: the demo's plan, its cameras and the
// program's controls as they lie on the screen, and the fixture that starts
// a display, the demo's server and the program.
#include "app/tests/screen/demo_session.h"
#include "app/tests/screen/shot_log.h"
#include "app/tests/screen/wait_while_running.h"
#include "app/tests/screen/x_display.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace screen_test {

using namespace std::chrono_literals;

inline constexpr int kScreenWidth = 1600;
inline constexpr int kScreenHeight = 1200;
inline constexpr auto kShowTimeout = 60s;
inline constexpr auto kPictureTimeout = 30s;

// scripts/demo-folder's plan and icons.
inline constexpr QRgb kFloor = qRgb(0xf2, 0xeb, 0xd9);
inline constexpr QRgb kCameraColour = qRgb(0x60, 0x20, 0x80);
inline constexpr double kPlanWidth = 1200.0;
inline constexpr double kPlanHeight = 800.0;
inline constexpr double kIconHalf = 128 * 0.4 / 2;
inline constexpr int kColourTolerance = 3;
inline constexpr int kIconRadius = 12;
inline constexpr int kIconPixelsMin = 40;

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
inline constexpr DemoCamera kCameras[] = {
    {1, 150, 150, Feed::Jpeg}, {2, 550, 150, Feed::Jpeg},  {3, 950, 150, Feed::Jpeg},
    {4, 150, 550, Feed::Jpeg}, {5, 550, 550, Feed::Video}, {6, 950, 550, Feed::Video},
};

// The camera window's archive buttons, from its bottom-right corner: they
// keep their size (40x40) and margins whatever the window's width.
inline constexpr QPoint kArchiveSwitchFromCorner {186, 23};
inline constexpr QPoint kPlayBackwardFromCorner {120, 23};
inline constexpr int kToggleFromBottom = 7;
inline constexpr int kGlyphHalf = 6;
inline constexpr int kEnabledGlyphLevel = 100;
// The menu "Программа" in the menu bar, from the main window's corner.
inline constexpr QPoint kAppMenuFromCorner {30, 10};
inline constexpr auto kScenarioTimeout = 60s;
// The plan is wider than the view, so a fitted plan reaches the view's right
// edge, which is the main window's, but for the view's frame and fit margin.
inline constexpr int kFitSlack = 8;

bool Near(QRgb a, QRgb b, int tolerance);

// Where the plan is painted, whatever pictures the camera windows show.
QRect FloorBox(const QImage& shot);

QPoint IconCentre(const QRect& plan, const DemoCamera& camera);

QPoint At(const QRect& window, double fx, double fy);

// Points well inside a camera window's picture.
std::vector<QPoint> PicturePoints(const QRect& window);

bool IsPicture(const QImage& shot, const QRect& window);

QString CameraTitlePattern(int camera);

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

class ScreenTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The display and the demo are ready; the program starts next.
    virtual void PrepareDesktop() { }

    // Without the demo's alarms, so that no window opens over an icon before
    // the test clicks it.
    virtual DemoSession::Events Events() const { return DemoSession::Events::kNone; }

    // Starts the program on the display once the desktop is ready.
    virtual bool StartProgram() { return session_->StartProgram(display_->Environment()); }

    // The display's monitors, side by side, each of the screen size.
    virtual int Monitors() const { return 1; }
    virtual QSize ScreenSize() const { return {kScreenWidth, kScreenHeight}; }

    // Every grab is kept under its name, and saved when the test fails.
    QImage Grab(const char* name);
    // Part of the screen, read in a round trip to the server, for grabs that
    // must come close together; kept as Grab keeps its grabs.
    QImage GrabArea(const char* name, const QRect& area);

    // Waits for the main window with the demo map and its plan painted,
    // fitted to the view at the window's final size.
    QRect WaitForMap();

    XDisplay::Window OpenCameraWindow(const QRect& plan, const DemoCamera& camera);

    // Shows the window's controls and switches it to the archive; its
    // geometry with the controls, once the play buttons are enabled.
    QRect EnterArchive(const XDisplay::Window& window, int camera);

    // Every wait of these tests: the program ending fails it at once.
    template <typename Condition>
    testing::AssertionResult WaitFor(Condition condition, std::chrono::milliseconds timeout)
    {
        return WaitWhileRunning(session_->Program(), session_->LogPath(), condition, timeout);
    }

    std::unique_ptr<XDisplay> display_;
    std::unique_ptr<DemoSession> session_;
    ShotLog shots_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point mapShown_;

private:
    // Where a failed test keeps its grabs and the program's output.
    static QString ArtefactFolder();
    void SaveGrabs();
    // Once the program has ended, so that its output is whole.
    void SaveOutput();
};

} // namespace screen_test
