#include "app/tests/screen/iconify_request.h"
#include "app/tests/screen/task_bar.h"
#include "app/tests/screen/window_manager_fixture.h"
#include "tests/support/wait_until.h"

#include <QMargins>
#include <QRect>
#include <QSize>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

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

    // Camera windows 1 and 6 on the map, and window 1's pan/tilt panel.
    void OpenWindowsAndPanel(QRect& plan)
    {
        plan = WaitForMap();
        ASSERT_FALSE(plan.isEmpty());
        for (const int number : {1, 6})
            ASSERT_FALSE(OpenCameraWindow(plan, kCameras[number - 1]).Geometry.isEmpty());
        OpenPanel(1);
    }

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

    // The panel's title.
    static const QString kPanelTitle;
    // "Телеметрия", last in the upper row of the controls.
    static constexpr QPoint kTelemetryFromCorner {50, 86};
};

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
    QRect plan;
    OpenWindowsAndPanel(plan);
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
    MinimiseByTitleBar(CameraTitlePattern(6));
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(WaitFor([&] { return !Shown(6); }, kShowTimeout)) << "window 6 was not minimised";
    EXPECT_TRUE(WaitFor([&] { return Shown(1) && PanelShown() && MapShown(); }, kShowTimeout))
        << "the map, window 1 or its panel went with window 6: " << StackingText();
}

// Window managers differ in what a request (a window list, a pager, another
// program) for a camera window or its pan/tilt panel iconifies: openbox takes
// the whole group, icewm and xfwm4 the window named with the windows it owns.
// Either way window 1 and its panel go and nothing else, and the request
// decides nothing after: the next minimise by the window manager's own
// controls is the operator's.
struct RequestCase
{
    WindowManager::Kind Manager;
    bool ForThePanel;
};

void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << WindowManager::Name(c.Manager) << (c.ForThePanel ? ", for the panel" : ", for the window");
}

class RequestUnderEveryWindowManagerTest : public ScreenWindowRoutesTest,
                                           public testing::WithParamInterface<RequestCase>
{
protected:
    WindowManager::Kind Manager() const override { return GetParam().Manager; }
};

TEST_P(RequestUnderEveryWindowManagerTest, TakesTheWindowAndItsPanelAloneAndDecidesNothingAfter)
{
    QRect plan;
    OpenWindowsAndPanel(plan);
    if (HasFatalFailure())
        return;
    const QString first = CameraTitlePattern(1);
    const QString sixth = CameraTitlePattern(6);
    ClickPicture(6);
    Iconify(GetParam().ForThePanel ? kPanelTitle : first);
    // Withdrawn, not iconified: nothing left behind on a task bar or in a
    // window list with "Телеметрия" pressed.
    EXPECT_TRUE(WaitFor([&] { return ManagedId(first).isEmpty() && ManagedId(kPanelTitle).isEmpty(); }, kShowTimeout))
        << "window 1 or its panel stayed: " << StackingText();
    EXPECT_TRUE(WaitFor([&] { return Shown(6) && MapShown(); }, kShowTimeout))
        << "the map or window 6 went with window 1: " << StackingText();

    // Window 6's own title-bar button, where a dialog has one (xfwm4 gives it
    // none): it goes alone, withdrawn, as on a fresh start.
    if (GetParam().Manager != WindowManager::Kind::kXfwm4) {
        ClickPicture(6);
        MinimiseByTitleBar(sixth);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(WaitFor([&] { return ManagedId(sixth).isEmpty(); }, kShowTimeout))
            << "window 6 stayed, or was left iconified with a task-bar button: " << StackingText();
        display_->ParkPointer();
        EXPECT_TRUE(WaitFor([&] { return MapShown(); }, kShowTimeout))
            << "the map went with window 6: " << StackingText();
        display_->Click(IconCentre(plan, kCameras[5]));
        EXPECT_TRUE(WaitFor([&] { return Shown(6); }, kShowTimeout)) << StackingText();
    }

    // Back from its icon, window 1 with its panel above it, still off task
    // bars (its state is the window manager's to forget while it is away).
    display_->Click(IconCentre(plan, kCameras[0]));
    EXPECT_TRUE(WaitFor([&] { return Shown(1) && PanelShown() && Above(kPanelTitle, first); }, kShowTimeout))
        << "window 1 did not come back with its panel: " << StackingText();
    EXPECT_TRUE(OffTaskBarsAndPagers(kPanelTitle)) << "the panel came back with a task-bar button";

    // The map's own title-bar button: every window goes, and comes back with it.
    ClickMap(plan);
    MinimiseByTitleBar(kMainTitle);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(WaitFor([&] { return MapIconified() && !Shown(1) && !Shown(6) && !PanelShown(); }, kShowTimeout))
        << "not all went: " << StackingText();
    display_->ParkPointer();
    Activate(kMainTitle);
    EXPECT_TRUE(WaitFor([&] { return MapShown() && Shown(1) && Shown(6) && PanelShown(); }, kShowTimeout))
        << "not all came back with the map: " << StackingText();
}

INSTANTIATE_TEST_SUITE_P(, RequestUnderEveryWindowManagerTest,
                         testing::Values(RequestCase {WindowManager::Kind::kOpenbox, false},
                                         RequestCase {WindowManager::Kind::kOpenbox, true},
                                         RequestCase {WindowManager::Kind::kIcewm, false},
                                         RequestCase {WindowManager::Kind::kIcewm, true},
                                         RequestCase {WindowManager::Kind::kXfwm4, false},
                                         RequestCase {WindowManager::Kind::kXfwm4, true}),
                         [](const testing::TestParamInfo<RequestCase>& info) {
                             return std::string(WindowManager::Name(info.param.Manager))
                                    + (info.param.ForThePanel ? "ForThePanel" : "ForTheWindow");
                         });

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

// The request is spent once the map is back: window 6 minimised next by its
// own title-bar button goes alone.
TEST_F(TaskBarRoutesScreenTest, TheMapsTaskBarEntryTakesEveryWindowWhicheverIsActive)
{
    ASSERT_FALSE(OpenWindowsAndGoToTheTaskBar().isEmpty());
    Iconify(kMainTitle);
    ExpectWindowsGoWithTheMapAndComeBackAboveIt();

    const QString sixth = CameraTitlePattern(6);
    ClickPicture(6);
    MinimiseByTitleBar(sixth);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(WaitFor([&] { return !Shown(6); }, kShowTimeout)) << "window 6 was not minimised";
    display_->ParkPointer();
    EXPECT_TRUE(WaitFor([&] { return MapShown() && Shown(1) && ManagedId(sixth).isEmpty(); }, kShowTimeout))
        << "window 6 went with the map, as the map's request had asked: " << StackingText();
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
