#include "app/tests/screen/wait_while_running.h"
#include "tests/support/temp_folder.h"

#include <QProcess>
#include <QString>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// The screen tests' longest wait, and far less: a program that ended is not
// waited for.
constexpr auto kLongWait = 60s;
constexpr auto kPromptly = 5s;
constexpr auto kShortWait = 50ms;

class WaitWhileRunningTest : public testing::Test
{
protected:
    void Start(const QString& script)
    {
        program_.setProcessChannelMode(QProcess::MergedChannels);
        program_.setStandardOutputFile(output_);
        program_.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(program_.waitForStarted());
    }

    void TearDown() override
    {
        program_.kill();
        program_.waitForFinished();
    }

    test_support::TempFolder folder_;
    const QString output_ = folder_.File(QStringLiteral("output.log"));
    QProcess program_;
};

struct EndCase
{
    const char* Name;
    const char* Script;
    const char* How;
};

// Printed by its name, so the tests' names stay the same from build to build
// (gtest would print the pointers' bytes).
void PrintTo(const EndCase& end, std::ostream* out)
{
    *out << end.Name;
}

class ProgramEndsTest : public WaitWhileRunningTest, public testing::WithParamInterface<EndCase>
{
};

TEST_P(ProgramEndsTest, FailsTheWaitAtOnceSayingHowAndWithItsOutput)
{
    Start(QString::fromLatin1(GetParam().Script));
    const auto start = std::chrono::steady_clock::now();
    const testing::AssertionResult result = WaitWhileRunning(
        program_, output_, [] { return false; }, kLongWait);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr(GetParam().How));
    EXPECT_THAT(result.message(), HasSubstr("boom"));
}

constexpr EndCase kEnds[] = {
    {"ExitsAtItsStart", "echo boom; exit 3", "sh ended with exit code 3"},
    {"IsKilled", "echo boom; kill -KILL $$", "sh crashed"},
};

INSTANTIATE_TEST_SUITE_P(Program, ProgramEndsTest, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.Name; });

// ctest lists a case with its printed parameter.
TEST(ProgramEndsNameTest, EachCaseIsPrintedAsItsName)
{
    for (const EndCase& end : kEnds)
        EXPECT_EQ(testing::PrintToString(end), end.Name);
}

// cat runs until its input closes, which is at the test's end.
TEST_F(WaitWhileRunningTest, HoldsOnceTheConditionDoesWhileTheProgramRuns)
{
    Start(QStringLiteral("exec cat"));
    int polls = 0;
    EXPECT_TRUE(WaitWhileRunning(
        program_, output_, [&] { return ++polls == 3; }, kLongWait));
}

TEST_F(WaitWhileRunningTest, FailsAtItsTimeOutWhileTheProgramRuns)
{
    Start(QStringLiteral("exec cat"));
    const testing::AssertionResult result = WaitWhileRunning(
        program_, output_, [] { return false; }, kShortWait);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("not so within"));
}

} // namespace
