#include "camera_windows/dialog_camera_view_manager.h"

#include "camera_windows/dialog_camera_tele.h"
#include "camera_windows/iconify_requests.h"
#include "camera_windows/tests/manager_fixture.h"
#include "camera_windows/widget_cam_window.h"
#include "foundation/time_conversions.h"
#include "tests/support/test_time_scale.h"
#include "tests/support/wait_until.h"

#include <QColor>
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// Counts the events of one kind that reach camera windows.
class EventCounter : public QObject
{
public:
    EventCounter(QEvent::Type type, int& count) : type_(type), count_(count) { qApp->installEventFilter(this); }
    ~EventCounter() override { qApp->removeEventFilter(this); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == type_ && qobject_cast<DialogCameraView*>(target))
            ++count_;
        return false;
    }

private:
    const QEvent::Type type_;
    int& count_;
};

// How the camera windows meet the desktop: owned by the main window, withdrawn
// when minimised, and raised only when they open or come back. The offscreen platform gives windows a frame, as a window manager
// does; its events stand in for the window manager's.
class DialogCameraViewManagerWindowsTest : public ManagerFixture
{
protected:
    void SetUp() override { main_.showMaximized(); }

    void TearDown() override
    {
        // The main window owns the windows: they go before it.
        manager_->CloseAllWindows();
        FlushDeletes();
        // Left on a title bar, the pointer would make another test's
        // minimised window read as minimised by its own button.
        QCursor::setPos(pointerBefore_);
    }

    // A manager whose alarm windows wait for a menu at most that long.
    void HoldAtMostWhileAMenuIsOpen(std::chrono::milliseconds limit)
    {
        manager_.reset();
        FlushDeletes();
        manager_ = std::make_unique<DialogCameraViewManager>(nullptr, server_, limit);
    }

    // Longer than any test: a slow machine never sees the limit pass.
    static constexpr std::chrono::hours kHeldWhileTheMenuIsOpen {1};

    // A toggle from the main window, as a click on the camera's icon.
    DialogCameraView* Toggle(int camera)
    {
        manager_->ToggleCameraWindow(camera, &main_);
        return Window(camera);
    }

    // Open windows, shown or not.
    static std::vector<DialogCameraView*> AllWindows()
    {
        std::vector<DialogCameraView*> views;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<DialogCameraView*>(widget))
                views.push_back(view);
        return views;
    }

    static bool Iconified(QWidget* window) { return window->windowState().testFlag(Qt::WindowMinimized); }

    // A window manager iconifies a transient group from its top: the main
    // window, then every camera window, the pointer still where the button was.
    void GroupIconify(QPoint pointer)
    {
        QCursor::setPos(pointer);
        main_.setWindowState(main_.windowState() | Qt::WindowMinimized);
        for (DialogCameraView* view : AllWindows())
            view->setWindowState(view->windowState() | Qt::WindowMinimized);
    }

    // The window manager focuses a window before its button, menu entry or
    // key acts on it.
    bool Activate(QWidget* window)
    {
        window->activateWindow();
        return ProcessUntil([&] { return QApplication::activeWindow() == window; });
    }

    // Camera 1's window with its pan/tilt panel open through "Телеметрия".
    DialogCameraTele* OpenPanel()
    {
        DialogCameraView* view = Toggle(1);
        if (!view || !ProcessUntil([&] { return view->findChild<QPushButton*>("buttonTelemetry")->isEnabled(); }))
            return nullptr;
        Click(1, "pushButtonToggleControls");
        Click(1, "buttonTelemetry");
        return view->findChild<DialogCameraTele*>();
    }

    // Hands the camera's window a picture the size of its surface: true when
    // the window shows it as a surface given the picture and the text does.
    static bool ShowsWithBottomText(int camera, const QString& text)
    {
        auto* video = Window(camera)->findChild<WidgetCamWindow*>("widgetVideo");
        QImage picture(video->size(), QImage::Format_RGB888);
        picture.fill(QColor(0, 0, 200));
        constexpr double kFrameTime = 45000.5;
        WidgetCamWindow::DeliverTo(*Window(camera)->FrameTarget(), picture, camera, WidgetCamWindow::kLivePicture,
                                   kFrameTime, false);
        WidgetCamWindow expected;
        expected.resize(video->size());
        expected.SetMode(window_mode::kLive);
        expected.SetBottomText(text, kTextMs);
        expected.SetImage(&picture, camera, WidgetCamWindow::kLivePicture, kFrameTime, false);
        QCoreApplication::sendPostedEvents();
        const auto seen
            = [](QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB888); };
        return seen(*video) == seen(expected);
    }

    // Long enough to outlast any test.
    static constexpr unsigned int kTextMs = 60000;
    static constexpr QPoint kIntoTheMap {10, 10};
    QWidget main_;
    const QPoint pointerBefore_ = QCursor::pos();
};

TEST_F(DialogCameraViewManagerWindowsTest, CameraWindowsStayOwnedByTheMainWindow)
{
    DialogCameraView* view = Toggle(1);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->windowHandle(), nullptr);
    EXPECT_EQ(view->windowHandle()->transientParent(), main_.windowHandle());
}

TEST_F(DialogCameraViewManagerWindowsTest, HideShowWithdrawsAllWithoutIconifyingAnyThenShowsAll)
{
    DialogCameraView* first = Toggle(1);
    DialogCameraView* second = Toggle(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        manager_->HideShowAllWindows();
        EXPECT_EQ(Window(1), nullptr);
        EXPECT_EQ(Window(2), nullptr);
        EXPECT_FALSE(Iconified(first));
        EXPECT_FALSE(Iconified(second));
        EXPECT_FALSE(Iconified(&main_));
        manager_->HideShowAllWindows();
        EXPECT_EQ(Window(1), first);
        EXPECT_EQ(Window(2), second);
    }
}

TEST_F(DialogCameraViewManagerWindowsTest, HideShowBringsBackAMaximisedOrFullScreenWindow)
{
    struct Case
    {
        const char* name;
        std::function<void(DialogCameraView&)> enlarge;
        Qt::WindowState state;
    };
    const Case cases[] = {
        {"full screen by a double click", [](DialogCameraView& view) { QTest::mouseDClick(&view, Qt::LeftButton); },
         Qt::WindowFullScreen},
        {"maximised", [](DialogCameraView& view) { view.showMaximized(); }, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCameraView* view = Toggle(1);
        Toggle(2);
        ASSERT_NE(view, nullptr);
        c.enlarge(*view);
        ASSERT_TRUE(view->windowState().testFlag(c.state));
        manager_->HideShowAllWindows();
        EXPECT_EQ(Window(1), nullptr);
        EXPECT_EQ(Window(2), nullptr);
        manager_->HideShowAllWindows();
        EXPECT_EQ(Window(1), view);
        EXPECT_NE(Window(2), nullptr);
        EXPECT_TRUE(view->windowState().testFlag(c.state));
        manager_->CloseAllWindows();
        FlushDeletes();
    }
}

TEST_F(DialogCameraViewManagerWindowsTest, AWindowMinimisedByItsOwnButtonGoesAloneAndTheMapStays)
{
    DialogCameraView* first = Toggle(1);
    DialogCameraView* second = Toggle(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const QRect frame = first->frameGeometry();
    ASSERT_LT(frame.top(), first->geometry().top()) << "no frame to click";

    GroupIconify(frame.topLeft());
    EXPECT_FALSE(first->isVisible()) << "not withdrawn";
    EXPECT_FALSE(Iconified(&main_)) << "the map went with the camera window";
    EXPECT_TRUE(main_.isMaximized());
    EXPECT_TRUE(second->isVisible()) << "the other window comes back with the map";
    // As the window manager gives the main window's group back with it.
    second->setWindowState(second->windowState() & ~Qt::WindowMinimized);

    // One shown and one minimised: hide-all minimises both, then shows both.
    manager_->HideShowAllWindows();
    EXPECT_EQ(Window(2), nullptr);
    manager_->HideShowAllWindows();
    EXPECT_EQ(Window(1), first);
    EXPECT_EQ(Window(2), second);
    EXPECT_FALSE(Iconified(first));
}

TEST_F(DialogCameraViewManagerWindowsTest, MinimisingTheMainWindowTakesTheCameraWindowsAlong)
{
    DialogCameraView* view = Toggle(1);
    ASSERT_NE(view, nullptr);
    // The main window's own title bar, clear of the camera window.
    const QRect frame = main_.frameGeometry();
    GroupIconify(frame.topRight() + QPoint(-1, 0));
    ASSERT_FALSE(view->frameGeometry().contains(QCursor::pos()));
    EXPECT_TRUE(Iconified(&main_));
    EXPECT_TRUE(view->isVisible()) << "withdrawn, it would not come back with the map";
    // Still a minimised window for the operator: a click on the icon restores it.
    Toggle(1);
    EXPECT_EQ(Window(1), view);
    EXPECT_FALSE(Iconified(view));
}

// Wherever the pointer rests: the window the operator was on when the
// iconify came says whether one camera window or the whole program goes.
TEST_F(DialogCameraViewManagerWindowsTest, AnIconifyTakesTheWindowTheOperatorWasOnOrTheWholeGroup)
{
    struct Case
    {
        const char* name;
        bool cameraWindowActive;
        bool pointerOnItsTitleBar;
        bool goesAlone;
    };
    const Case cases[] = {
        {"the camera window's menu or key, the pointer on the map", true, false, true},
        {"the map's key, the pointer resting on the camera window's title bar", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCameraView* first = Toggle(1);
        DialogCameraView* second = Toggle(2);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const QPoint titleBar(first->geometry().center().x(), first->frameGeometry().top() + 1);
        // The map's corner, clear of the windows' places.
        const QPoint map = main_.geometry().bottomRight() - kIntoTheMap;
        ASSERT_FALSE(first->frameGeometry().contains(map) || second->frameGeometry().contains(map));
        ASSERT_TRUE(Activate(c.cameraWindowActive ? static_cast<QWidget*>(first) : &main_));

        GroupIconify(c.pointerOnItsTitleBar ? titleBar : map);
        EXPECT_EQ(first->isVisible(), !c.goesAlone) << "withdrawn: " << !first->isVisible();
        EXPECT_EQ(Iconified(&main_), !c.goesAlone);
        EXPECT_TRUE(second->isVisible()) << "withdrawn, it would not come back with the map";
        manager_->CloseAllWindows();
        FlushDeletes();
        main_.showMaximized();
    }
}

// A task bar, a pager or any other program names the window it iconifies:
// that window goes alone, or the whole group with the main window, whichever
// window is active.
TEST_F(DialogCameraViewManagerWindowsTest, AnIconifyRequestTakesTheWindowItNamedOrTheWholeGroup)
{
    struct Case
    {
        const char* name;
        bool forTheMainWindow;
        bool goesAlone;
    };
    const Case cases[] = {
        {"the main window's task bar entry, the first window active", true, false},
        {"a pager, for the second window, the first one active", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCameraView* first = Toggle(1);
        DialogCameraView* second = Toggle(2);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(Activate(first));
        manager_->GetIconifyRequests().Requested(c.forTheMainWindow ? main_.winId() : second->winId());

        GroupIconify(main_.geometry().bottomRight() - kIntoTheMap);
        EXPECT_TRUE(first->isVisible()) << "the active window was withdrawn";
        EXPECT_EQ(second->isVisible(), !c.goesAlone) << "withdrawn: " << !second->isVisible();
        EXPECT_EQ(Iconified(&main_), !c.goesAlone);
        manager_->GetIconifyRequests().Forget();
        manager_->CloseAllWindows();
        FlushDeletes();
        main_.showMaximized();
    }
}

// The pan/tilt panel goes with its window whenever the program hides it,
// and comes back with it, "Телеметрия" still pressed.
TEST_F(DialogCameraViewManagerWindowsTest, ThePanelGoesWithItsWindowAndComesBackWithIt)
{
    DialogCameraTele* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    DialogCameraView* view = Window(1);
    ASSERT_NE(view, nullptr);
    auto* telemetry = view->findChild<QPushButton*>("buttonTelemetry");

    // By the window's own title-bar button.
    ASSERT_TRUE(Activate(view));
    GroupIconify(QPoint(view->geometry().center().x(), view->frameGeometry().top() + 1));
    ASSERT_FALSE(view->isVisible());
    EXPECT_FALSE(panel->isVisible()) << "left on the map after Minimise";
    manager_->ShowCameraWindow(1, &main_);
    EXPECT_TRUE(panel->isVisible()) << "not back with its window";
    EXPECT_FALSE(panel->isMinimized());

    manager_->HideShowAllWindows();
    EXPECT_FALSE(panel->isVisible()) << "left on the map after hide-all";
    manager_->HideShowAllWindows();
    EXPECT_TRUE(panel->isVisible()) << "not back after hide-all";
    EXPECT_TRUE(telemetry->isChecked());
}

// Window managers that iconify one window alone take the one a request names
// (a window list, a pager) without the main window. Window 1 goes, its panel
// with it, and comes back with it; the request is spent: window 2 minimised
// next by the window manager's own controls goes alone too.
TEST_F(DialogCameraViewManagerWindowsTest, AWindowOrItsPanelIconifiedAloneGoesAloneAndTheRequestWithIt)
{
    struct Case
    {
        const char* name;
        bool forThePanel;
    };
    const Case cases[] = {
        {"the panel, which has no task-bar button to come back from", true},
        {"its camera window", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCameraTele* panel = OpenPanel();
        ASSERT_NE(panel, nullptr);
        DialogCameraView* view = Window(1);
        DialogCameraView* second = Toggle(2);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(Activate(second));
        QWidget* named = c.forThePanel ? static_cast<QWidget*>(panel) : view;
        manager_->GetIconifyRequests().Requested(named->winId());
        QCursor::setPos(main_.geometry().bottomRight() - kIntoTheMap);
        named->setWindowState(named->windowState() | Qt::WindowMinimized);
        EXPECT_TRUE(ProcessUntil([&] { return !view->isVisible(); })) << "window 1 stayed";
        EXPECT_FALSE(panel->isVisible()) << "the panel was left iconified";
        EXPECT_TRUE(second->isVisible() && !Iconified(second) && !Iconified(&main_));
        EXPECT_TRUE(view->findChild<QPushButton*>("buttonTelemetry")->isChecked());

        ASSERT_TRUE(Activate(second));
        second->setWindowState(second->windowState() | Qt::WindowMinimized);
        EXPECT_FALSE(second->isVisible()) << "window 2 decided by the spent request: iconified, not withdrawn";

        manager_->ShowCameraWindow(1, &main_);
        EXPECT_TRUE(view->isVisible());
        EXPECT_TRUE(panel->isVisible() && !panel->isMinimized()) << "the panel did not come back with its window";
        manager_->CloseAllWindows();
        FlushDeletes();
    }
}

// Some window managers iconify the windows a window owns before it: the
// panel, then its camera window, and the map last when it was the map's
// button. Under load each may reach the program on its own: the window the
// operator was on says, for the panel as for its window, whether window 1
// goes alone or with the map.
TEST_F(DialogCameraViewManagerWindowsTest, APanelIconifiedBeforeItsWindowGoesAsItsWindowDoes)
{
    struct Case
    {
        const char* name;
        bool cameraWindowActive;
        bool goesAlone;
    };
    const Case cases[] = {
        {"the map's title-bar button", false, false},
        {"camera window 1's key", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogCameraTele* panel = OpenPanel();
        ASSERT_NE(panel, nullptr);
        DialogCameraView* view = Window(1);
        ASSERT_TRUE(Activate(c.cameraWindowActive ? static_cast<QWidget*>(view) : &main_));
        QCursor::setPos(main_.geometry().bottomRight() - kIntoTheMap);
        std::vector<QWidget*> iconified {panel, view};
        if (!c.cameraWindowActive)
            iconified.push_back(&main_);
        for (QWidget* window : iconified) {
            if (window->isVisible())
                window->setWindowState(window->windowState() | Qt::WindowMinimized);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(view->isVisible(), !c.goesAlone) << "withdrawn: " << !view->isVisible();
        EXPECT_EQ(Iconified(&main_), !c.goesAlone);
        manager_->CloseAllWindows();
        FlushDeletes();
        main_.showMaximized();
    }
}

TEST_F(DialogCameraViewManagerWindowsTest, WindowsAreRaisedOnlyWhenTheyOpenOrComeBack)
{
    int raised = 0;
    EventCounter counter(QEvent::ZOrderChange, raised);
    Toggle(1);
    EXPECT_EQ(raised, 1) << "opened";
    // Every refresh tick of an alarm asks for the window again.
    for (int tick = 0; tick < 3; ++tick)
        manager_->ShowCameraWindow(1, &main_);
    EXPECT_EQ(raised, 1) << "asked for again while shown";
    manager_->HideShowAllWindows();
    manager_->ShowCameraWindow(1, &main_);
    EXPECT_EQ(raised, 2) << "restored";
}

// The offscreen platform activates every window it shows: what a window
// manager makes of this is seen in the screen test.
TEST_F(DialogCameraViewManagerWindowsTest, AlarmWindowsAreRaisedWithoutAskingForTheKeyboard)
{
    struct Case
    {
        const char* name;
        // Readies the camera's window before the alarm: none, or minimised.
        std::function<void(int camera)> before;
    };
    const Case cases[] = {
        {"opened", [](int) {}},
        {"restored",
         [this](int camera) {
             Toggle(camera);
             manager_->HideShowAllWindows();
         }},
    };
    int camera = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(camera);
        int raised = 0;
        EventCounter counter(QEvent::ZOrderChange, raised);
        manager_->ShowCameraWindow(camera, &main_);
        ASSERT_NE(Window(camera), nullptr);
        EXPECT_EQ(raised, 1);
        // What keeps a window manager from handing it the keyboard: no user time.
        EXPECT_TRUE(Window(camera)->testAttribute(Qt::WA_ShowWithoutActivating));
        ++camera;
    }
    // The operator's click on an icon still takes the keyboard.
    Toggle(camera);
    ASSERT_NE(Window(camera), nullptr);
    EXPECT_FALSE(Window(camera)->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == Window(camera); }));
}

TEST_F(DialogCameraViewManagerWindowsTest, AnAlarmWindowLeavesTheKeyboardWithTheOperatorsDialog)
{
    QDialog settings(&main_);
    settings.setModal(true);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == &settings; }));
    int raised = 0;
    EventCounter counter(QEvent::ZOrderChange, raised);

    manager_->ShowCameraWindow(2, &main_);
    ASSERT_NE(Window(2), nullptr);
    // What keeps a window manager from handing it the keyboard: no user time.
    EXPECT_TRUE(Window(2)->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(raised, 0);
    settings.hide();
    manager_->HideShowAllWindows();
    manager_->HideShowAllWindows();
    EXPECT_FALSE(Window(2)->testAttribute(Qt::WA_ShowWithoutActivating)) << "restored with no dialog open";
    EXPECT_EQ(raised, 1);
}

TEST_F(DialogCameraViewManagerWindowsTest, AnAlarmWindowWaitsForTheOperatorsMenuToClose)
{
    HoldAtMostWhileAMenuIsOpen(kHeldWhileTheMenuIsOpen);
    // A submenu too: closing it leaves its menu open, and the window waits on.
    QMenu menu(&main_);
    QMenu* sub = menu.addMenu(QStringLiteral("Карта"));
    sub->addAction(QStringLiteral("Редактировать"));
    menu.popup(main_.geometry().center());
    sub->popup(main_.geometry().center() + QPoint(40, 0));
    ASSERT_TRUE(ProcessUntil([&] { return menu.isVisible() && sub->isVisible(); }));

    manager_->ShowCameraWindow(1, &main_);
    manager_->ShowCameraWindow(1, &main_); // the next refresh tick
    QCoreApplication::processEvents();
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(Window(1), nullptr);

    sub->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(Window(1), nullptr);

    // Then the window comes, once, and leaves the keyboard alone.
    menu.hide();
    ASSERT_TRUE(ProcessUntil([&] { return Window(1) != nullptr && Window(1)->isVisible(); }));
    EXPECT_TRUE(Window(1)->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(manager_->GetOpenCameras(), std::vector<int> {1});
}

// As the controller sends a plate or an alarm: the window, then its text.
TEST_F(DialogCameraViewManagerWindowsTest, AWindowHeldByAMenuComesWithItsText)
{
    struct Case
    {
        const char* name;
        // Readies the camera's window before the menu opens: none, or minimised.
        std::function<void(int camera)> before;
        QString text;
    };
    const Case cases[] = {
        {"a plate's new window", [](int) {}, QStringLiteral("Распознан номер: А123ВС77")},
        {"an alarm's minimised window",
         [this](int camera) {
             Toggle(camera);
             manager_->HideShowAllWindows();
         },
         QStringLiteral("Тревога детектора движения")},
    };
    // Long enough for the window to be looked at once it appears, even in a
    // sanitized build.
    constexpr unsigned int kHeldTextMs = 1000 * kTestTimeScale;
    HoldAtMostWhileAMenuIsOpen(kHeldWhileTheMenuIsOpen);
    int camera = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(camera);
        QMenu menu(&main_);
        menu.addAction(QStringLiteral("Редактировать"));
        menu.popup(main_.geometry().center());
        ASSERT_TRUE(ProcessUntil([&] { return menu.isVisible(); }));

        manager_->ShowCameraWindow(camera, &main_);
        const long double sent = time_conversions::NowOleDateExtended();
        manager_->ShowBottomText(camera, c.text, kHeldTextMs);
        // The menu stays open longer than the text lasts: the text runs from
        // when its window appears, not from when it came.
        ASSERT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                return time_conversions::NowOleDateExtended() > sent + kHeldTextMs / time_conversions::kMsPerDay;
            },
            std::chrono::milliseconds(kHeldTextMs) + kWait));
        ASSERT_EQ(Window(camera), nullptr);

        menu.hide();
        ASSERT_TRUE(ProcessUntil([&] { return Window(camera) != nullptr; }));
        EXPECT_TRUE(ShowsWithBottomText(camera, c.text));
        ++camera;
    }
}

TEST_F(DialogCameraViewManagerWindowsTest, AMenuLeftOpenHoldsAnAlarmWindowForTheLimitAtMost)
{
    HoldAtMostWhileAMenuIsOpen(std::chrono::milliseconds(200));
    QMenu menu(&main_);
    menu.addAction(QStringLiteral("Редактировать"));
    menu.popup(main_.geometry().center());
    ASSERT_TRUE(ProcessUntil([&] { return menu.isVisible(); }));

    const QString text = QStringLiteral("Тревога детектора движения");
    manager_->ShowCameraWindow(1, &main_);
    manager_->ShowBottomText(1, text, kTextMs);
    // Held: no event has run yet, so the limit cannot have passed.
    EXPECT_EQ(Window(1), nullptr);

    // The operator has turned away: the menu stays open.
    ASSERT_TRUE(ProcessUntil([&] { return Window(1) != nullptr; }));
    EXPECT_TRUE(Window(1)->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(ShowsWithBottomText(1, text));
}

} // namespace
