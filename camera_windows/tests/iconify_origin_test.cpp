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
    enum class Active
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

    const QWidget* ActiveWindow(Active active) const
    {
        switch (active) {
        case Active::kThisWindow:
            return &camera_;
        case Active::kItsPanel:
            return &panel_;
        case Active::kMainWindow:
            return &main_;
        case Active::kOtherWindow:
            return &other_;
        case Active::kNone:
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
        Active active;
        Pointer pointer;
        bool startedOnThisWindow;
    };
    const Case cases[] = {
        {"its menu or key, the pointer on the map", Active::kThisWindow, Pointer::kOnTheMap, true},
        {"its own button, focused by the press", Active::kThisWindow, Pointer::kOnItsTitleBar, true},
        {"the pan/tilt panel's menu", Active::kItsPanel, Pointer::kOnTheMap, true},
        {"the map's key, the pointer resting on this title bar", Active::kMainWindow, Pointer::kOnItsTitleBar, false},
        {"the map's button", Active::kMainWindow, Pointer::kOnTheMap, false},
        {"another camera window's menu", Active::kOtherWindow, Pointer::kOnItsTitleBar, false},
        {"its button, the window manager focusing nothing", Active::kNone, Pointer::kOnItsTitleBar, true},
        {"from outside, the pointer on its picture", Active::kNone, Pointer::kInItsPicture, false},
        {"from outside, the pointer on the map", Active::kNone, Pointer::kOnTheMap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IconifyStartedOn(camera_, ActiveWindow(c.active), PointerAt(c.pointer)), c.startedOnThisWindow);
    }
}

} // namespace
