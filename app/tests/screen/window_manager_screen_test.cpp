#include "app/tests/screen/window_manager_fixture.h"

#include <QMargins>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using namespace screen_test;

TEST_F(ScreenWindowManagerTest, CameraWindowsStayAboveTheMapAndMinimiseAlone)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    // Window 1 opens top left, over its icon; window 6 bottom left, clear of its icon.
    for (const int number : {1, 6})
        ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
    EXPECT_TRUE(AboveTheMap({1, 6})) << StackingText();

    // A click on the plan between the windows focuses and raises the main window.
    const QPoint empty = EmptySpot(plan);
    display_->Click(empty);
    EXPECT_TRUE(
        WaitFor([&] { return windowManager_->ActiveTitle().contains(QLatin1String(QuvMapQt::kTitle)); }, kShowTimeout))
        << "the click did not reach the map: " << windowManager_->ActiveTitle().toStdString();
    EXPECT_TRUE(AboveTheMap({1, 6})) << "after a click on the map: " << StackingText();
    const std::map<int, QPoint> places {{1, ShownAt(1)}, {6, ShownAt(6)}};

    MinimiseByTitleBar(CameraTitlePattern(1));
    if (HasFatalFailure())
        return;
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
}

// Closed and reopened by its icon, then after a restart: always the same place.
TEST_F(ScreenWindowManagerTest, ACameraWindowReopensWhereItWas)
{
    QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    // As in the test above: window 6 bottom left, clear of its icon.
    for (const int number : {1, 6})
        ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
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

// A desktop of 1024 x 768, where the form's size does not fit.
class SmallScreenWindowManagerTest : public ScreenWindowManagerTest
{
protected:
    QSize ScreenSize() const override { return {1024, 768}; }
};

// The program starts maximised; a double click on its title bar restores
// it. The window once took the form's 949 x 864 then, the status line and
// the plan's bottom below the screen.
TEST_F(SmallScreenWindowManagerTest, TheMainWindowRestoredFromItsMaximisedStartFitsTheScreen)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    const QString title = QRegularExpression::escape(QLatin1String(QuvMapQt::kTitle));
    const QString id = ManagedId(title);
    ASSERT_FALSE(id.isEmpty()) << StackingText();
    ASSERT_TRUE(windowManager_->HasState(id, "_NET_WM_STATE_MAXIMIZED_VERT")) << "it did not start maximised";

    QMargins frame;
    const QRect maximised = ClientArea(title, &frame);
    ASSERT_GT(frame.top(), 0) << "no title bar";
    const QPoint titleBar(maximised.center().x(), maximised.top() - frame.top() / 2);
    display_->Tool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(titleBar.x()), QString::number(titleBar.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    QRect restored;
    EXPECT_TRUE(WaitFor(
        [&] {
            restored = ClientArea(title, &frame);
            return !windowManager_->HasState(id, "_NET_WM_STATE_MAXIMIZED_VERT") && !restored.isEmpty()
                   && restored != maximised;
        },
        kShowTimeout))
        << "the double click did not restore the window";
    const QRect screen(QPoint(0, 0), ScreenSize());
    EXPECT_TRUE(screen.contains(restored.marginsAdded(frame)))
        << "the window with its frame, " << restored.width() << " x " << restored.height() << " at " << restored.x()
        << ", " << restored.y() << ", leaves the screen";
}

} // namespace
