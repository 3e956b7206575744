#include "app/tests/screen/screen_fixture.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using namespace screen_test;

// The state ring around an icon (state colour at alpha 100 over the floor).
constexpr int kRingInner = 20;
constexpr int kRingOuter = 28;
constexpr int kRingPixelsMin = 20;
// The status line: the main window's bottom strip, text in a dark colour.
constexpr int kStatusStripHeight = 22;
constexpr int kStatusStripWidth = 400;
constexpr int kTextLevel = 100;
constexpr int kStatusTextPixelsMin = 50;
// The menu's entry "Настройки программы" (the second), from the main window's corner.
constexpr QPoint kSettingsEntryFromCorner {60, 55};
constexpr QPoint kSmallMotion {4, 2};
// The status line's start, left of where the alarm windows open.
constexpr int kStatusStartWidth = 150;

// The selection colour of the menus: blue well above red.
bool IsHighlight(QRgb p)
{
    constexpr int kBlueOverRed = 60;
    return qBlue(p) - qRed(p) > kBlueOverRed;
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
    // An open menu highlights an entry from the second motion over it on; a
    // program slow to read its input (the thread-sanitized build) opened its
    // menu after both motions, or took them as one, and never highlighted it.
    // So the pointer goes to and fro on the entry, as a hand would, until the
    // entry is painted highlighted. The status bar took the tip by then.
    bool nudged = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            if (IsHighlight(Grab("menu-hovered").pixel(entry)))
                return true;
            display_->MoveTo(nudged ? entry : entry - kSmallMotion);
            nudged = !nudged;
            return false;
        },
        kShowTimeout))
        << "the menu entry was never highlighted";
    // Waited for: a server list that cannot be read at once (a busy manager)
    // clears the line until the next status, 5 s on.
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

} // namespace
