/*
 * Feeds short scripts to FakeScenario and checks both halves of its work: Parse turns text into
 * steps or names the line that is wrong, and TakeDue hands out the steps whose time has come.
 * Parse has to succeed before the steps are read or taken. TakeDue remembers how far it got, so a
 * scenario is asked with growing elapsed times.
 */
#include "tests/support/fake_scenario.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// The script gives its times as 12, 5 and 7.5, and Parse sorts them to 5, 7.5 and 12, so the plate
// written first ends up last. Comment and blank lines yield no steps.
TEST(FakeScenarioTest, ReadsStepsInTimeOrderAndSkipsComments)
{
    std::istringstream text("# a comment\n"
                            "12 plate 2 A123BC77   # trailing comment\n"
                            "\n"
                            "5 alarm-on 1\n"
                            "7.5 alarm-off 1\n");
    FakeScenario scenario;
    int errorLine = 0;
    ASSERT_TRUE(scenario.Parse(text, errorLine));
    const auto& steps = scenario.Steps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].What, FakeScenario::Action::AlarmOn);
    EXPECT_EQ(steps[1].Seconds, 7.5);
    EXPECT_EQ(steps[2].What, FakeScenario::Action::Plate);
    EXPECT_EQ(steps[2].Camera, 2);
    EXPECT_EQ(steps[2].Plate, "A123BC77");
}

TEST(FakeScenarioTest, BadLinesAreReportedByNumber)
{
    const struct
    {
        const char* Name;
        const char* Text;
        int Line;
    } cases[] = {
        {"unknown action", "1 alarm-on 1\n2 explode 1\n", 2},
        {"camera 0", "1 alarm-on 0\n", 1},
        {"plate without text", "1 plate 3\n", 1},
        {"no number", "soon alarm-on 1\n", 1},
        {"repeat at once", "0 repeat\n", 1},
        {"second repeat", "1 alarm-on 1\n5 repeat\n6 repeat\n", 3},
        {"step at the repeat", "4 repeat\n4 alarm-on 1\n", 2},
        {"step after the repeat", "9 alarm-on 1\n4 repeat\n2 alarm-off 1\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::istringstream text(c.Text);
        FakeScenario scenario;
        int errorLine = 0;
        EXPECT_FALSE(scenario.Parse(text, errorLine));
        EXPECT_EQ(errorLine, c.Line);
    }
}

TEST(FakeScenarioTest, StepsComeDueOnceEachRoundOfARepeatingScript)
{
    std::istringstream text("1 alarm-on 1\n"
                            "2.5 alarm-off 1\n"
                            "4 repeat\n");
    FakeScenario scenario;
    int errorLine = 0;
    ASSERT_TRUE(scenario.Parse(text, errorLine));
    EXPECT_EQ(scenario.RepeatSeconds(), 4.0);

    const struct
    {
        // Seconds since the start, not since the previous tick or round. With a repeat at 4 the
        // alarm goes on at 1, 5, 9 and 13 and off at 2.5, 6.5 and 10.5, so the jump from 5.0 to
        // 13.6 yields off, on, off, on.
        double Elapsed;
        std::vector<FakeScenario::Action> Due;
    } ticks[] = {
        {0.5, {}},
        {1.0, {FakeScenario::Action::AlarmOn}},
        {1.5, {}},
        {3.0, {FakeScenario::Action::AlarmOff}},
        {5.0, {FakeScenario::Action::AlarmOn}},
        // A late tick catches up on every round it missed, in order.
        {13.6,
         {FakeScenario::Action::AlarmOff, FakeScenario::Action::AlarmOn, FakeScenario::Action::AlarmOff,
          FakeScenario::Action::AlarmOn}},
    };
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.Elapsed);
        std::vector<FakeScenario::Action> due;
        for (const auto& step : scenario.TakeDue(tick.Elapsed))
            due.push_back(step.What);
        EXPECT_EQ(due, tick.Due);
    }
}

TEST(FakeScenarioTest, AScriptWithoutRepeatPlaysOnce)
{
    std::istringstream text("1 plate 2 A123BC77\n");
    FakeScenario scenario;
    int errorLine = 0;
    ASSERT_TRUE(scenario.Parse(text, errorLine));
    EXPECT_EQ(scenario.TakeDue(2.0).size(), 1u);
    EXPECT_TRUE(scenario.TakeDue(1000.0).empty());
}

TEST(FakeScenarioTest, PlateEventTextCarriesTheTaggedFields)
{
    const std::string text = FakeScenario::PlateEventText(3, "A001AA");
    EXPECT_NE(text.find("<W>4097</W>"), std::string::npos);
    EXPECT_NE(text.find("<C>3</C>"), std::string::npos);
    EXPECT_NE(text.find("<S>num=A001AA;conf=90</S>"), std::string::npos);
    // No time is passed in, so only the presence of the tag is checked.
    EXPECT_NE(text.find("<T>"), std::string::npos);
}

} // namespace
