#include "camera_windows/dialog_camera_tele.h"

#include "camera_windows/tests/mock_dialog_camera_view_manager.h"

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

constexpr int kCamera = 17;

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
    const Case cases[] = {
        {"the server manager's default", 20, 20, 20, 20},
        {"too fast and negative", 150, -5, 99, 0},
        {"the ends of the range", 99, 0, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NiceMock<MockDialogCameraViewManager> manager;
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
    EXPECT_CALL(manager, SetTeleSpeed(kCamera, IDialogCameraViewManager::kAxisVertical, 99));
    panel.findChild<QSlider*>("sliderVSpeed")->setValue(99);
}

TEST(DialogCameraTeleTest, FormGeometry)
{
    NiceMock<MockDialogCameraViewManager> manager;
    DialogCameraTele panel(&manager, kCamera, nullptr);
    EXPECT_EQ(panel.size(), QSize(111, 92));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("<>"));
    EXPECT_EQ(panel.findChild<QPushButton*>("buttonRight")->geometry(), QRect(62, 20, 30, 30));
    EXPECT_EQ(panel.findChild<QSlider*>("sliderVSpeed")->orientation(), Qt::Vertical);
}

} // namespace
