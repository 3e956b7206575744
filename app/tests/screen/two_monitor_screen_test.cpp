/*
 * Runs the program on a screen two monitors wide and checks that a camera window's place on the
 * second monitor outlives a restart. The test moves the window with xdotool, opens its controls to
 * be sure the move was seen, restarts the program on the same display and compares the geometries.
 */
#include "app/tests/screen/window_manager_fixture.h"

#include <QRect>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace screen_test;

// Two monitors side by side under openbox, as on many an operator's desk.
class TwoMonitorScreenTest : public ScreenWindowManagerTest
{
protected:
    int Monitors() const override { return 2; }

    static std::string Text(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }

    // In coordinates of the whole screen, so x has to lie past the first monitor's kScreenWidth
    // for the wait after the move to succeed.
    static constexpr QPoint kOnTheSecondMonitor {2000, 100};
};

TEST_F(TwoMonitorScreenTest, ACameraWindowMovedToTheSecondMonitorReopensThereAfterARestart)
{
    QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    ASSERT_FALSE(OpenCameraWindow(plan, kCameras[0]).Geometry.isEmpty());
    const QString title = CameraTitlePattern(1);
    display_->Tool(QStringLiteral("xdotool"),
                   {QStringLiteral("windowmove"), ManagedId(title), QString::number(kOnTheSecondMonitor.x()),
                    QString::number(kOnTheSecondMonitor.y())});
    std::optional<XDisplay::Window> moved;
    // The assignment keeps the geometry of the poll that succeeded; the later checks measure
    // against it.
    ASSERT_TRUE(WaitFor([&] { return (moved = display_->FindWindow(title)) && moved->Geometry.x() >= kScreenWidth; },
                        kShowTimeout))
        << "the window did not go to the second monitor";

    // The controls opened there by a click: the program has seen the move
    // before it answers the click.
    const QRect client = ClientArea(title);
    display_->Click(QPoint(client.center().x(), client.bottom() - kToggleFromBottom));
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto grown = display_->FindWindow(title);
            return grown && grown->Geometry.height() > moved->Geometry.height();
        },
        kShowTimeout))
        << "the controls did not open";

    ASSERT_TRUE(session_->StopProgram(kStopMs));
    ASSERT_TRUE(session_->StartProgram(display_->Environment()));
    plan = WaitForMap();
    std::optional<XDisplay::Window> reopened;
    ASSERT_TRUE(WaitFor([&] { return (reopened = display_->FindWindow(title)).has_value(); }, kShowTimeout))
        << "camera 1's window did not reopen";
    // The expected rectangle was taken before the controls opened, so the height counts too: the
    // window has to come back as tall as it was without them.
    EXPECT_EQ(reopened->Geometry, moved->Geometry)
        << "camera 1's window, moved to " << Text(moved->Geometry) << ", reopened at " << Text(reopened->Geometry);
}

} // namespace
