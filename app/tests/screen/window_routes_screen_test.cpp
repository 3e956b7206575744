#include "app/tests/screen/iconify_request.h"
#include "app/tests/screen/task_bar.h"
#include "app/tests/screen/window_manager_fixture.h"
#include "tests/support/wait_until.h"

#include <QMargins>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

using namespace screen_test;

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

    // An iconify request (WM_CHANGE_STATE), as a task bar, a pager or any
    // other program sends it; the window manager's own controls send none.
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

    // The main window iconified with camera windows 1 and 6: both went with
    // it, iconified and not withdrawn, and come back above it from its task
    // bar entry.
    void ExpectWindowsGoWithTheMapAndComeBackAboveIt()
    {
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
const QString ScreenWindowRoutesTest::kPanelTitle = QStringLiteral("^Телеметрия - Камера 1$");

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
    ExpectWindowsGoWithTheMapAndComeBackAboveIt();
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
    EXPECT_TRUE(OffTaskBarsAndPagers(kPanelTitle)) << "the panel has a task-bar button of its own";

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
    // The window manager forgot its state when it was withdrawn.
    EXPECT_TRUE(OffTaskBarsAndPagers(kPanelTitle)) << "the panel came back with a task-bar button";
}

// The program told by -display to run on another display than DISPLAY
// names, with another program's display there: every X call of ours goes to
// the display it shows its windows on.
class OtherDisplayRoutesScreenTest : public ScreenWindowRoutesTest
{
protected:
    void PrepareDesktop() override
    {
        other_ = std::make_unique<XDisplay>(kOtherSize.width(), kOtherSize.height());
        ASSERT_FALSE(other_->Name().isEmpty()) << "the other display's Xvfb did not start";
        ScreenWindowRoutesTest::PrepareDesktop();
    }

    bool StartProgram() override
    {
        return session_->StartProgram(other_->Environment(), {QStringLiteral("-display"), display_->Name()});
    }

    static constexpr QSize kOtherSize {640, 480};
    std::unique_ptr<XDisplay> other_;
};

TEST_F(OtherDisplayRoutesScreenTest, ThePanelIsOffTaskBarsThereAndARequestOnTheOtherDisplayTakesNoWindow)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    for (const int number : {1, 6})
        ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
    OpenPanel(1);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(OffTaskBarsAndPagers(kPanelTitle)) << "the panel has a task-bar button of its own";

    // A program on the other display names a window there by window 1's id;
    // then window 6's own iconify button, at its title bar's left end, takes
    // window 6 alone.
    ClickPicture(6);
    bool isId = false;
    const std::uint32_t first = ManagedId(CameraTitlePattern(1)).toUInt(&isId, 16);
    ASSERT_TRUE(isId) << StackingText();
    ASSERT_TRUE(SendIconifyRequest(*other_, first)) << "the other display took no request";
    QMargins frame;
    const QRect sixth = ClientArea(CameraTitlePattern(6), &frame);
    ASSERT_GT(frame.top(), 0) << "no title bar";
    display_->Click(sixth.topLeft() + QPoint(frame.top() / 2, -frame.top() / 2));
    EXPECT_TRUE(WaitFor([&] { return !Shown(6); }, kShowTimeout)) << "window 6 was not minimised";
    EXPECT_TRUE(WaitFor([&] { return Shown(1) && PanelShown() && MapShown(); }, kShowTimeout))
        << "the map, window 1 or its panel went with window 6: " << StackingText();
}

// A task bar along the screen's bottom, the map maximised above it, camera
// windows 1 and 6 open and window 6 active: an iconify request of another
// program takes the window it names, wherever the pointer is.
class TaskBarRoutesScreenTest : public ScreenWindowRoutesTest
{
protected:
    void PrepareDesktop() override
    {
        taskBar_ = std::make_unique<TaskBar>(*display_,
                                             QRect(0, kScreenHeight - kTaskBarHeight, kScreenWidth, kTaskBarHeight));
        ASSERT_FALSE(taskBar_->Area().isEmpty()) << "no task bar";
        ScreenWindowRoutesTest::PrepareDesktop();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return taskBar_->Reserved(); }, kShowTimeout))
            << "openbox does not keep the task bar's strip free";
    }

    // Windows 1 and 6 opened over the map, window 6 clicked and the pointer
    // moved onto the task bar; the plan.
    QRect OpenWindowsAndGoToTheTaskBar()
    {
        const QRect plan = WaitForMap();
        if (plan.isEmpty())
            return plan;
        EXPECT_LE(ClientArea(kMainTitle).bottom(), taskBar_->Area().top()) << "the map is not above the task bar";
        for (const int number : {1, 6})
            EXPECT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
        ClickPicture(6);
        display_->MoveTo(taskBar_->Area().center());
        return plan;
    }

    static constexpr int kTaskBarHeight = 40;
    std::unique_ptr<TaskBar> taskBar_;
};

TEST_F(TaskBarRoutesScreenTest, TheMapsTaskBarEntryTakesEveryWindowWhicheverIsActive)
{
    ASSERT_FALSE(OpenWindowsAndGoToTheTaskBar().isEmpty());
    Iconify(kMainTitle);
    ExpectWindowsGoWithTheMapAndComeBackAboveIt();
}

// As a pager does.
TEST_F(TaskBarRoutesScreenTest, ARequestForACameraWindowTakesItAloneWhicheverIsActive)
{
    const QRect plan = OpenWindowsAndGoToTheTaskBar();
    ASSERT_FALSE(plan.isEmpty());
    Iconify(CameraTitlePattern(1));
    EXPECT_TRUE(WaitFor([&] { return !Shown(1); }, kShowTimeout)) << "window 1 was not minimised";
    EXPECT_TRUE(WaitFor([&] { return Shown(6) && MapShown(); }, kShowTimeout))
        << "the map or window 6 went with window 1: " << StackingText();
    display_->Click(IconCentre(plan, kCameras[0]));
    EXPECT_TRUE(WaitFor(
        [&] {
            return Shown(1) && AboveTheMap({1, 6});
        },
        kShowTimeout))
        << "window 1 did not come back above the map: " << StackingText();
}

} // namespace
