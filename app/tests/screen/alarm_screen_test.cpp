#include "app/tests/screen/child_process.h"
#include "app/tests/screen/window_manager_fixture.h"

#include <QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

    // The keyboard where the operator types, as the parameter says; the
    // title of the window that has it.
    QString StartTyping()
    {
        switch (GetParam()) {
        case Typing::kOtherProgram:
            other_.setProcessEnvironment(display_->Environment());
            other_.start(QStringLiteral("xmessage"),
                         {QStringLiteral("-geometry"),
                          QStringLiteral("+%1+%2").arg(kOtherProgramAt.x()).arg(kOtherProgramAt.y()),
                          QStringLiteral("The operator types here")});
            return QStringLiteral("^xmessage$");
        case Typing::kDialog:
            display_->Click(ClientArea(kMainTitle).topLeft() + kAppMenuFromCorner);
            for (const char* key : {"Down", "Down", "Return"})
                display_->PressKey(QLatin1String(key));
            return QStringLiteral("^Настройки программы$");
        }
        return {};
    }

    void StopTyping(const QString& typingTitle)
    {
        other_.terminate();
        other_.waitForFinished(kStopMs);
        if (IsActive(typingTitle))
            display_->PressKey(QStringLiteral("Escape"));
        EXPECT_TRUE(WaitFor([&] { return !IsActive(typingTitle); }, kShowTimeout)) << "the operator still types";
    }

    static constexpr int kAlarmCameras[] = {2, 3, 5};
    // The script opens the three windows within 18 s of its 45 s round,
    // all three again after they were closed in 12 s at least: typing
    // begun sooner leaves one to come.
    static constexpr int kTypingAttempts = 3;
    static constexpr QPoint kOtherProgramAt {700, 600};
    ChildProcess other_;
};

TEST_P(AlarmScreenTest, AnAlarmWindowLeavesTheKeyboardWhereTheOperatorIsTyping)
{
    const QRect plan = WaitForMap();
    ASSERT_FALSE(plan.isEmpty());
    // The script may have opened every alarm window while the program
    // started: the operator closes them first ("Закрыть окна"), and begins
    // again should all have opened anew by the time the typing began.
    QString typingTitle;
    std::vector<int> before;
    for (int attempt = 1; attempt <= kTypingAttempts; ++attempt) {
        if (attempt > 1)
            StopTyping(typingTitle);
        CloseWindowsFromTheMapsMenu(EmptySpot(plan));
        ASSERT_TRUE(WaitFor([&] { return ShownAlarmWindows().size() < std::size(kAlarmCameras); }, kShowTimeout))
            << "the alarm windows stayed open";
        typingTitle = StartTyping();
        ASSERT_TRUE(WaitFor([&] { return IsActive(typingTitle); }, kShowTimeout))
            << "the keyboard is not where the operator types: " << windowManager_->ActiveTitle().toStdString();
        before = ShownAlarmWindows();
        if (before.size() < std::size(kAlarmCameras))
            break;
    }
    ASSERT_LT(before.size(), std::size(kAlarmCameras)) << "every alarm window opened before the typing began";

    // The next window the script opens.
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
