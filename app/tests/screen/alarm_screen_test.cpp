#include "app/tests/screen/child_process.h"
#include "app/tests/screen/window_manager_fixture.h"

#include <QRect>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace screen_test;

// Alarm and plate windows of the demo's script (cameras 2, 3 and 5) while
// the operator types elsewhere: the window is shown over the map, and the
// keyboard stays with another program or with a dialog of ours, which also
// stays above the window.
enum class Typing
{
    kOtherProgram,
    kDialog
};

const char* NameOf(Typing typing)
{
    switch (typing) {
    case Typing::kOtherProgram:
        return "InAnotherProgram";
    case Typing::kDialog:
        return "InADialog";
    }
    return "";
}

// Printed by its name, as the tests' names are.
void PrintTo(Typing typing, std::ostream* out)
{
    *out << NameOf(typing);
}

class AlarmScreenTest : public ScreenWindowManagerTest, public testing::WithParamInterface<Typing>
{
protected:
    DemoSession::Events Events() const override { return DemoSession::Events::kScenario; }

    void TearDown() override
    {
        ScreenWindowManagerTest::TearDown();
        other_.terminate();
        other_.waitForFinished(kStopMs);
    }

    // Cameras 2 and 5 open on motion, 3 on a plate.
    std::vector<int> ShownAlarmWindows() const
    {
        std::vector<int> shown;
        for (const int camera : kAlarmCameras)
            if (Shown(camera))
                shown.push_back(camera);
        return shown;
    }

    static constexpr int kAlarmCameras[] = {2, 3, 5};
    static constexpr QPoint kOtherProgramAt {700, 600};
    ChildProcess other_;
};

TEST_P(AlarmScreenTest, AnAlarmWindowLeavesTheKeyboardWhereTheOperatorIsTyping)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    const QString mainTitle = QRegularExpression::escape(QLatin1String(QuvMapQt::kTitle)) + QStringLiteral("$");
    QString typingTitle;
    switch (GetParam()) {
    case Typing::kOtherProgram:
        other_.setProcessEnvironment(display_->Environment());
        other_.start(QStringLiteral("xmessage"),
                     {QStringLiteral("-geometry"),
                      QStringLiteral("+%1+%2").arg(kOtherProgramAt.x()).arg(kOtherProgramAt.y()),
                      QStringLiteral("The operator types here")});
        typingTitle = QStringLiteral("^xmessage$");
        break;
    case Typing::kDialog:
        display_->Click(ClientArea(mainTitle).topLeft() + kAppMenuFromCorner);
        for (const char* key : {"Down", "Down", "Return"})
            display_->PressKey(QLatin1String(key));
        typingTitle = QStringLiteral("^Настройки программы$");
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return IsActive(typingTitle); }, kShowTimeout))
        << "the keyboard is not where the operator types: " << windowManager_->ActiveTitle().toStdString();

    // The next window the script opens.
    const std::vector<int> before = ShownAlarmWindows();
    int alarm = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const int camera : ShownAlarmWindows())
                if (std::find(before.begin(), before.end(), camera) == before.end())
                    alarm = camera;
            return alarm != 0;
        },
        kScenarioTimeout))
        << "no alarm window opened";
    SCOPED_TRACE(alarm);
    // Its picture painted, the window has long been mapped and dealt with.
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto window = display_->FindWindow(CameraTitlePattern(alarm));
            return window && IsPicture(Grab("alarm-picture"), window->Geometry);
        },
        kPictureTimeout))
        << "no picture in the alarm window";
    EXPECT_TRUE(AboveTheMap({alarm})) << StackingText();
    EXPECT_TRUE(IsActive(typingTitle)) << "the keyboard went to " << windowManager_->ActiveTitle().toStdString();
    if (GetParam() == Typing::kDialog) {
        EXPECT_GT(StackPlace(typingTitle), StackPlace(CameraTitlePattern(alarm)))
            << "the alarm window covers the dialog: " << StackingText();
    }
    display_->PressKey(QStringLiteral("Escape"));
}

INSTANTIATE_TEST_SUITE_P(Typing, AlarmScreenTest, testing::Values(Typing::kOtherProgram, Typing::kDialog),
                         [](const testing::TestParamInfo<Typing>& info) { return std::string(NameOf(info.param)); });

} // namespace
