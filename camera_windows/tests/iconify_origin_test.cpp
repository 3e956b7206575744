#include "camera_windows/iconify_origin.h"

#include <QDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The main window with two camera windows, the first with its pan/tilt panel;
// the offscreen platform gives windows a frame, as a window manager does.
class IconifyOriginTest : public testing::Test
{
protected:
    // The active window, or the one a request named.
    enum class Window
    {
        kNone,
        kThisWindow,
        kItsPanel,
        kMainWindow,
        kOtherWindow
    };
    enum class Pointer
    {
        kOnTheMap,
        kOnItsTitleBar,
        kInItsPicture
    };

    void SetUp() override
    {
        main_.setGeometry(0, 30, 1600, 900);
        camera_.setGeometry(100, 130, 400, 300);
        other_.setGeometry(700, 130, 400, 300);
        panel_.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        for (QWidget* window : std::initializer_list<QWidget*> {&main_, &camera_, &other_, &panel_})
            window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&camera_));
        ASSERT_LT(camera_.frameGeometry().top(), camera_.geometry().top()) << "no title bar";
    }

    const QWidget* WindowOf(Window window) const
    {
        switch (window) {
        case Window::kThisWindow:
            return &camera_;
        case Window::kItsPanel:
            return &panel_;
        case Window::kMainWindow:
            return &main_;
        case Window::kOtherWindow:
            return &other_;
        case Window::kNone:
            break;
        }
        return nullptr;
    }

    QPoint PointerAt(Pointer pointer) const
    {
        switch (pointer) {
        case Pointer::kOnItsTitleBar:
            return QPoint(camera_.geometry().center().x(), camera_.frameGeometry().top() + 1);
        case Pointer::kInItsPicture:
            return camera_.geometry().center();
        case Pointer::kOnTheMap:
            break;
        }
        return main_.geometry().bottomRight() - QPoint(10, 10);
    }

    QWidget main_;
    QDialog camera_ {&main_};
    QDialog other_ {&main_};
    QDialog panel_ {&camera_};
};

TEST_F(IconifyOriginTest, TheActiveWindowTellsWhereTheGroupIconifyStarted)
{
    struct Case
    {
        const char* name;
        Window active;
        Pointer pointer;
        bool startedOnThisWindow;
    };
    const Case cases[] = {
        {"its menu or key, the pointer on the map", Window::kThisWindow, Pointer::kOnTheMap, true},
        {"its own button, focused by the press", Window::kThisWindow, Pointer::kOnItsTitleBar, true},
        {"the pan/tilt panel's menu", Window::kItsPanel, Pointer::kOnTheMap, true},
        {"the map's key, the pointer resting on this title bar", Window::kMainWindow, Pointer::kOnItsTitleBar, false},
        {"the map's button", Window::kMainWindow, Pointer::kOnTheMap, false},
        {"another camera window's menu", Window::kOtherWindow, Pointer::kOnItsTitleBar, false},
        {"its button, the window manager focusing nothing", Window::kNone, Pointer::kOnItsTitleBar, true},
        {"from outside, the pointer on its picture", Window::kNone, Pointer::kInItsPicture, false},
        {"from outside, the pointer on the map", Window::kNone, Pointer::kOnTheMap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IconifyStartedOn(camera_, nullptr, WindowOf(c.active), PointerAt(c.pointer)), c.startedOnThisWindow);
    }
}

// A task bar, a pager or another program names the window it iconifies:
// neither the active window nor the pointer tells then.
TEST_F(IconifyOriginTest, TheWindowARequestNamedTellsWhereTheGroupIconifyStarted)
{
    struct Case
    {
        const char* name;
        Window requested;
        Window active;
        Pointer pointer;
        bool startedOnThisWindow;
    };
    const Case cases[] = {
        {"the task bar's entry of the map, this window active", Window::kMainWindow, Window::kThisWindow,
         Pointer::kOnTheMap, false},
        {"the map's entry, the pointer on this title bar", Window::kMainWindow, Window::kNone, Pointer::kOnItsTitleBar,
         false},
        {"a pager, for the other window, this one active", Window::kOtherWindow, Window::kThisWindow,
         Pointer::kOnItsTitleBar, false},
        {"a pager, for this window, the other one active", Window::kThisWindow, Window::kOtherWindow,
         Pointer::kOnTheMap, true},
        {"a pager, for this window, the map active", Window::kThisWindow, Window::kMainWindow, Pointer::kOnTheMap,
         true},
        {"a program, for its pan/tilt panel", Window::kItsPanel, Window::kMainWindow, Pointer::kInItsPicture, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IconifyStartedOn(camera_, WindowOf(c.requested), WindowOf(c.active), PointerAt(c.pointer)),
                  c.startedOnThisWindow);
    }
}

} // namespace
