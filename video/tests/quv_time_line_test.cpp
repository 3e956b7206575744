/*
 * Checks a time line that turns elapsed clock time into a position in days, forwards or backwards
 * from a start point. Most tests give the line a FakeClock and move it by hand between Start and
 * the reading, so no test has to sleep. The last two tests cover the real clock and the calendar
 * helpers.
 */
#include "video/quv_time_line.h"

#include "video/tests/fake_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kPosition = 45123.25;

TEST(QuvTimeLineTest, RunsBothWaysFromItsStart)
{
    FakeClock clock;
    QuvTimeLine line(clock.Function());
    EXPECT_TRUE(line.IsReset());
    line.Start(kPosition);
    EXPECT_FALSE(line.IsReset());
    clock.AdvanceMs(2000);
    EXPECT_NEAR(line.Position(true), kPosition + 2 * kSecond, 1e-9);
    EXPECT_NEAR(line.Position(false), kPosition - 2 * kSecond, 1e-9);
    // The forward position is now 2 s past the start, so a target 3 s past it is 1 s away.
    EXPECT_NEAR(line.Distance(true, kPosition + 3 * kSecond), kSecond, 1e-9);
}

TEST(QuvTimeLineTest, ResetKeepsThePositions)
{
    FakeClock clock;
    QuvTimeLine line(clock.Function());
    line.Start(kPosition);
    clock.AdvanceMs(500);
    line.Reset();
    EXPECT_TRUE(line.IsReset());
    EXPECT_NEAR(line.Position(true), kPosition + 0.5 * kSecond, 1e-9);
}

TEST(QuvTimeLineTest, SpeedIsKeptInRange)
{
    struct Case
    {
        double requested, kept;
    };
    // Negative speeds rise to 0.01 and large ones stop at 10000, but 0 is kept as it is, which
    // holds the position still.
    const Case cases[] = {{-3, 0.01}, {20000, 10000}, {0, 0}, {2.5, 2.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        FakeClock clock;
        QuvTimeLine line(clock.Function());
        line.SetSpeed(c.requested);
        EXPECT_EQ(line.GetSpeed(), c.kept);
        line.Start(kPosition);
        clock.AdvanceMs(1000);
        EXPECT_NEAR(line.Position(true), kPosition + c.kept * kSecond, 1e-6);
    }
}

// Both readings carry the offset of their own moment, so a daylight-saving
// switch moves the positions by its size.
TEST(QuvTimeLineTest, OffsetChangeMovesBothPositions)
{
    FakeClock clock;
    QuvTimeLine line(clock.Function());
    line.Start(kPosition);
    clock.AdvanceMs(3600 * 1000.0);
    EXPECT_NEAR(line.Position(true), kPosition + 3600 * kSecond, 1e-9);
    EXPECT_NEAR(line.Position(false), kPosition - 3600 * kSecond, 1e-9);
}

TEST(QuvTimeLineTest, NowLocalIsNearTheSystemClock)
{
    // Day 40000 falls in 2009 and day 80000 in 2119, so a wrong epoch or unit fails here.
    const double now = QuvTimeLine::NowLocal();
    EXPECT_GT(now, 40000.0);
    EXPECT_LT(now, 80000.0);
}

TEST(TimeUnitsTest, MillisecondsAndCalendarDates)
{
    EXPECT_NEAR(DaysToMs(MsToDays(1234.5)), 1234.5, 1e-6);
    EXPECT_NEAR(MsToDays(86400000.0), 1.0, 1e-9);
    double ole = 0;
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2 and noon adds 0.5. The third field is
    // the day of the week.
    ASSERT_TRUE(SystemTimeToOleDate(SystemTime {1900, 1, 1, 1, 12, 0, 0, 500}, ole));
    EXPECT_NEAR(ole, 2.5 + MsToDays(500), 1e-9);
    EXPECT_FALSE(SystemTimeToOleDate(SystemTime {2023, 2, 3, 30, 0, 0, 0, 0}, ole));
    EXPECT_FALSE(SystemTimeToOleDate(SystemTime {2023, 2, 3, 3, 24, 0, 0, 0}, ole));
}

} // namespace
