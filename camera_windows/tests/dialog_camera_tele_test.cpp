/*
 * Drives the pan/tilt panel of one camera against a mock manager and checks both directions: what
 * the panel sends on button presses and slider moves, and what it shows of the speeds it reads
 * while being built. Each test makes its own mock and then the panel on it, so the panel goes
 * first and the mock checks its expectations when it is destroyed after it. The last two tests
 * look at the layout and at the texts under several font sizes.
 */
#include "camera_windows/dialog_camera_tele.h"

#include "camera_windows/tests/mock_dialog_camera_view_manager.h"
#include "tests/support/form_text_fit.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testing::_;
using testing::DoAll;
using testing::NiceMock;
using testing::Return;
using testing::SetArgPointee;

// The title test spells this number out in its expected text, so the two change together.
constexpr int kCamera = 17;

// Frameless, the panel shows its title in window lists only: it once read
// "<>" there.
TEST(DialogCameraTeleTest, ItsTitleNamesItsCamera)
{
    NiceMock<MockDialogCameraViewManager> manager;
    DialogCameraTele panel(&manager, kCamera, nullptr);
    EXPECT_EQ(panel.windowTitle().toStdString(), "Телеметрия - Камера 17");
}

TEST(DialogCameraTeleTest, ADirectionButtonMovesWhileHeldAndStopsOnRelease)
{
    struct Case
    {
        const char* button;
        int code;
    };
    const Case cases[] = {
        {"buttonUp", IDialogCameraViewManager::kTeleUp},
        {"buttonDown", IDialogCameraViewManager::kTeleDown},
        {"buttonLeft", IDialogCameraViewManager::kTeleLeft},
        {"buttonRight", IDialogCameraViewManager::kTeleRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        NiceMock<MockDialogCameraViewManager> manager;
        DialogCameraTele panel(&manager, kCamera, nullptr);
        auto* button = panel.findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr);
        {
            // Each command must come exactly once and the move before the stop. Once TeleCommand
            // has an expectation, a call with other arguments fails the test too, even on a
            // NiceMock.
            testing::InSequence order;
            EXPECT_CALL(manager, TeleCommand(kCamera, c.code));
            EXPECT_CALL(manager, TeleCommand(kCamera, IDialogCameraViewManager::kTeleStop));
        }
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }
}

TEST(DialogCameraTeleTest, SlidersShowTheSpeedsInTheirRangeAndSendThemBack)
{
    struct Case
    {
        const char* name;
        int reportedH;
        int reportedV;
        int shownH;
        int shownV;
    };
    // A reported 150 is shown as 99 and 99 goes back to the server. A reported -5 becomes 0, where
    // the slider already stands, so nothing is sent for that axis.
    const Case cases[] = {
        {"the server manager's default", 20, 20, 20, 20},
        {"too fast and negative", 150, -5, 99, 0},
        {"the ends of the range", 99, 0, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NiceMock<MockDialogCameraViewManager> manager;
        // Set before the panel is built, because its constructor reads both speeds. The action
        // writes the reported speed through the third argument and returns 0.
        EXPECT_CALL(manager, GetTeleSpeed(kCamera, IDialogCameraViewManager::kAxisHorizontal, _))
            .WillOnce(DoAll(SetArgPointee<2>(c.reportedH), Return(0)));
        EXPECT_CALL(manager, GetTeleSpeed(kCamera, IDialogCameraViewManager::kAxisVertical, _))
            .WillOnce(DoAll(SetArgPointee<2>(c.reportedV), Return(0)));
        // A slider that stays at its starting 0 sends nothing.
        EXPECT_CALL(manager, SetTeleSpeed(kCamera, IDialogCameraViewManager::kAxisHorizontal, c.shownH))
            .Times(c.shownH != 0 ? 1 : 0);
        EXPECT_CALL(manager, SetTeleSpeed(kCamera, IDialogCameraViewManager::kAxisVertical, c.shownV))
            .Times(c.shownV != 0 ? 1 : 0);
        DialogCameraTele panel(&manager, kCamera, nullptr);
        EXPECT_EQ(panel.findChild<QSlider*>("sliderHSpeed")->value(), c.shownH);
        EXPECT_EQ(panel.findChild<QSlider*>("sliderVSpeed")->value(), c.shownV);
    }
}

TEST(DialogCameraTeleTest, MovingASliderSetsThatAxisSpeed)
{
    NiceMock<MockDialogCameraViewManager> manager;
    DialogCameraTele panel(&manager, kCamera, nullptr);
    // Set after the panel is built, so it is the slider move below that has to meet it. A call for
    // the horizontal axis would match no expectation and fail.
    EXPECT_CALL(manager, SetTeleSpeed(kCamera, IDialogCameraViewManager::kAxisVertical, 99));
    panel.findChild<QSlider*>("sliderVSpeed")->setValue(99);
}

TEST(DialogCameraTeleTest, FormGeometry)
{
    NiceMock<MockDialogCameraViewManager> manager;
    DialogCameraTele panel(&manager, kCamera, nullptr);
    panel.show();
    EXPECT_GE(panel.width(), 111);
    EXPECT_GE(panel.height(), 92);
    // The four buttons in a cross, the speed sliders right of and under it.
    const auto place = [&panel](const char* name) { return panel.findChild<QWidget*>(name)->geometry(); };
    for (const char* button : {"buttonUp", "buttonLeft", "buttonDown", "buttonRight"})
        EXPECT_EQ(place(button).size(), QSize(30, 30)) << button;
    // The buttons have one size, so equal centres mean that a pair is truly aligned.
    EXPECT_EQ(place("buttonUp").center().x(), place("buttonDown").center().x());
    EXPECT_EQ(place("buttonLeft").center().y(), place("buttonRight").center().y());
    EXPECT_LT(place("buttonUp").bottom(), place("buttonLeft").center().y());
    EXPECT_GT(place("buttonDown").top(), place("buttonLeft").center().y());
    EXPECT_LT(place("buttonLeft").right(), place("buttonUp").left());
    EXPECT_GT(place("buttonRight").left(), place("buttonUp").right());
    EXPECT_GT(place("sliderVSpeed").left(), place("buttonRight").right());
    EXPECT_GT(place("sliderHSpeed").top(), place("buttonDown").bottom());
    EXPECT_EQ(panel.findChild<QSlider*>("sliderVSpeed")->orientation(), Qt::Vertical);
}

} // namespace

TEST(DialogCameraTeleTest, EveryTextShowsWholeOnThePanelAtTheSizeItWasBuiltWith)
{
    form_text_fit::ForEachFontSize([](double scale) {
        NiceMock<MockDialogCameraViewManager> manager;
        // Built anew for each font size, since the size the panel takes when it is built is what
        // the test compares.
        DialogCameraTele panel(&manager, kCamera, nullptr);
        // The window places the panel by its size before it shows.
        const QSize built = panel.size();
        form_text_fit::ExpectTextsWhole(&panel, scale);
        // A panel that grew on showing would no longer fit the place computed from its earlier
        // size.
        EXPECT_EQ(panel.size(), built);
    });
}
