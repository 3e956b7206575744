/*
 * Checks how OLE dates, doubles that count days from 30.12.1899, become calendar fields and text.
 * One table holds inputs that must format, the other inputs that must fail in both
 * OleDateToCalendarTime and FormatOleDate. The last test walks through 400 years and holds each
 * date against the one before, so the leap year rule is covered without a list of expected dates.
 */
#include "foundation/format_ole_date.h"
#include "foundation/ole_date_calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace time_conversions;

constexpr double kSecond = 1.0 / 86400.0;
// 2023-03-15 00:00:00.
constexpr double kMarch15 = 45000.0;

// The whole part of a date picks the day and the size of the fraction gives the time, also below
// zero: -1.25 is day -1, 29.12.1899, plus a quarter day, 06:00. Rounding must carry into the date:
// 86399.6 seconds become 86400, which is midnight of the next day.
TEST(OleDateCalendarTest, FormatsDatesRoundedToTheSecond)
{
    struct Case
    {
        const char* name;
        double t;
        const char* text;
    };
    const Case cases[] = {
        {"the OLE epoch", 0.0, "30.12.1899 00:00:00"},
        {"noon", kMarch15 + 0.5, "15.03.2023 12:00:00"},
        {"a time with every field", kMarch15 + (14 * 3600 + 7 * 60 + 9) * kSecond, "15.03.2023 14:07:09"},
        {"under half a second rounds down", kMarch15 + 86399.4 * kSecond, "15.03.2023 23:59:59"},
        {"over half a second carries past midnight", kMarch15 + 86399.6 * kSecond, "16.03.2023 00:00:00"},
        {"the carry crosses the year", 45291.0 + 86399.7 * kSecond, "01.01.2024 00:00:00"},
        {"a leap day", 36585.0, "29.02.2000 00:00:00"},
        {"a negative date counts its time forward", -1.25, "29.12.1899 06:00:00"},
        {"a negative date under one day", -0.75, "30.12.1899 18:00:00"},
        {"the first day of the range", kOleDateMin, "01.01.0100 00:00:00"},
        {"noon of the first day, counted forward", kOleDateMin - 0.5, "01.01.0100 12:00:00"},
        {"the last second of the range", kOleDateMax + 86399 * kSecond, "31.12.9999 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatOleDate(c.t), QString::fromLatin1(c.text));
    }
}

TEST(OleDateCalendarTest, DatesOutsideTheRangeFail)
{
    struct Case
    {
        const char* name;
        double t;
    };
    // At the upper end 86399 seconds into the last day still convert, while 86399.7 round up into
    // the day after it and fail. NaN has its own case because ordered comparisons with it are
    // false, so a plain "below min or above max" check lets it through.
    const Case cases[] = {
        {"a day before the first", kOleDateMin - 1.0},
        {"a day after the last", kOleDateMax + 1.0},
        {"rounding past the last second", kOleDateMax + 86399.7 * kSecond},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarTime calendar;
        // Lies below the first year of the range, 100, so no successful conversion can produce it;
        // a failed call must leave it in place.
        calendar.Year = 7;
        EXPECT_FALSE(OleDateToCalendarTime(c.t, calendar));
        EXPECT_EQ(calendar.Year, 7);
        EXPECT_TRUE(FormatOleDate(c.t).isEmpty());
    }
}

TEST(OleDateCalendarTest, EveryDayOfAFourHundredYearCycleFollowsThePreviousOne)
{
    CalendarTime previous;
    // 36526 is 01.01.2000, so the first step compares that day with 31.12.1999.
    ASSERT_TRUE(OleDateToCalendarTime(36526.0 - 1.0, previous));
    // 400 * 365 days plus 97 leap days, after which the Gregorian calendar repeats.
    const int kDaysInFourHundredYears = 146097;
    for (int day = 0; day < kDaysInFourHundredYears; ++day) {
        CalendarTime next;
        ASSERT_TRUE(OleDateToCalendarTime(36526.0 + day, next));
        const bool sameMonth
            = next.Year == previous.Year && next.Month == previous.Month && next.Day == previous.Day + 1;
        const bool nextMonth = next.Day == 1
                               && ((next.Year == previous.Year && next.Month == previous.Month + 1)
                                   || (next.Year == previous.Year + 1 && next.Month == 1 && previous.Month == 12));
        ASSERT_TRUE(sameMonth || nextMonth) << day;
        // The test above accepts day 1 after any day, so the month length is checked here: 29
        // after February 2000, but 28 after February 2100, which divides by 100 and not by 400.
        if (nextMonth) {
            const bool leap = (previous.Year % 4 == 0 && previous.Year % 100 != 0) || previous.Year % 400 == 0;
            const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            ASSERT_EQ(previous.Day, monthDays[previous.Month - 1]) << day;
        }
        previous = next;
    }
    EXPECT_EQ(previous.Year, 2399);
    EXPECT_EQ(previous.Month, 12);
    EXPECT_EQ(previous.Day, 31);
}

} // namespace
