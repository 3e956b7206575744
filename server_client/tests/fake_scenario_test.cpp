#include "tests/support/fake_scenario.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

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

TEST(FakeScenarioTest, PlateEventTextCarriesTheTaggedFields)
{
    const std::string text = FakeScenario::PlateEventText(3, "A001AA");
    EXPECT_NE(text.find("<W>4097</W>"), std::string::npos);
    EXPECT_NE(text.find("<C>3</C>"), std::string::npos);
    EXPECT_NE(text.find("<S>num=A001AA;conf=90</S>"), std::string::npos);
    EXPECT_NE(text.find("<T>"), std::string::npos);
}

} // namespace
