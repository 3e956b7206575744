/*
 * Checks the conversions among Unix milliseconds, OLE dates and Boost times, the clock and
 * performance counter readings, and the local UTC offset. The first group compares against fixed
 * instants and does not touch the time zone. The second group puts a zone into TZ through a
 * ScopedEnvironment before it asks for an offset, so its results follow the case and not the
 * machine's own zone.
 */
#include "foundation/time_conversions.h"

#include "tests/support/scoped_environment.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <gtest/gtest.h>

namespace {

using namespace time_conversions;
namespace pt = boost::posix_time;

TEST(TimeConversionsTest, UnixMillisecondsAndOleDates)
{
    struct Case
    {
        const char* name;
        double oleDate;
        std::int64_t unixMs;
    };
    const Case cases[] = {
        {"the Unix epoch", 25569.0, 0},
        {"noon of the epoch day", 25569.5, 43200000},
        {"one day before the epoch", 25568.0, -86400000},
        {"2000-01-01", 36526.0, 946684800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(UnixMsToOleDate(c.unixMs), c.oleDate);
        EXPECT_EQ(OleDateToUnixMs(c.oleDate), c.unixMs);
    }
}

TEST(TimeConversionsTest, FractionsOfAMillisecondAreCutTowardZero)
{
    // Half a millisecond after and before the epoch.
    EXPECT_EQ(OleDateToUnixMs(25569.0 + 0.5 / kMsPerDay), 0);
    EXPECT_EQ(OleDateToUnixMs(25569.0 - 0.5 / kMsPerDay), 0);
    // Half a day is a whole number of milliseconds, -0.5 * 86400000, so the cut takes nothing off.
    EXPECT_EQ(OleDateToUnixMs(25568.5), -43200000);
}

TEST(TimeConversionsTest, PtimeDropsSubMillisecondParts)
{
    // 999999 microseconds lie just short of a second: cutting gives 999 ms, where rounding would
    // give 1000 and move on to the next second.
    const pt::ptime t(boost::gregorian::date(2000, 1, 1), pt::microseconds(999999));
    EXPECT_DOUBLE_EQ(PtimeToOleDate(t), 36526.0 + 999.0 / kMsPerDay);
    EXPECT_EQ(UnixMsToPtime(946684800999), pt::ptime(boost::gregorian::date(2000, 1, 1), pt::milliseconds(999)));
}

TEST(TimeConversionsTest, NowAgreesAcrossItsForms)
{
    // The two outer readings bracket the middle one, as the true time cannot be known here. All
    // three pass through the same conversion, so the bounds hold unless the clock is set back
    // during the test.
    const std::int64_t before = NowUnixMs();
    const double now = NowOleDate();
    const std::int64_t after = NowUnixMs();
    EXPECT_GE(now, UnixMsToOleDate(before));
    EXPECT_LE(now, UnixMsToOleDate(after));
    EXPECT_GE(NowOleDateExtended(), static_cast<long double>(now));
}

TEST(TimeConversionsTest, AddingTime)
{
    // Exact comparison works here because -86400 / 86400.0 is exactly -1 and 40000.25 has an exact
    // double form.
    EXPECT_EQ(AddSecondsToOleDate(40000.25, -86400), 40000.25 - 1.0);
    EXPECT_DOUBLE_EQ(AddMsToOleDate(25569.0, 43200000), 25569.5);
}

TEST(TimeConversionsTest, PerformanceCounterSeconds)
{
    EXPECT_EQ(GetPerformanceFrequency(), 1000000000);
    EXPECT_DOUBLE_EQ(PerformanceCounterToSeconds(1500000000), 1.5);
    // A frequency of 0 takes the early return instead of dividing.
    EXPECT_EQ(PerformanceCounterToSeconds(12345, 0), 0.0);
    const std::int64_t first = GetPerformanceCounter();
    EXPECT_GE(GetPerformanceCounter(), first);
}

// 2026-01-15 12:00 UTC and 2026-07-15 12:00 UTC.
constexpr std::time_t kWinter = 1768478400;
constexpr std::time_t kSummer = 1784116800;

TEST(LocalUtcOffsetTest, FollowsTheZoneAndItsDaylightSaving)
{
    struct Case
    {
        const char* zone;
        std::time_t instant;
        std::int64_t offsetSeconds;
    };
    const Case cases[] = {
        {"UTC", kWinter, 0},
        {"UTC", kSummer, 0},
        {"Europe/Moscow", kWinter, 3 * 3600},
        {"Europe/Moscow", kSummer, 3 * 3600},
        {"Europe/Berlin", kWinter, 3600},
        {"Europe/Berlin", kSummer, 2 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.instant));
        // Lives for one pass of the loop, so each offset is computed under the zone of its own
        // case.
        test_support::ScopedEnvironment tz("TZ", c.zone);
        EXPECT_EQ(LocalUtcOffsetSecondsAt(c.instant), c.offsetSeconds);
    }
}

TEST(LocalUtcOffsetTest, InstantsNotAfterTheEpochGiveZero)
{
    // Moscow was 3 hours ahead of UTC at the epoch, so a zero here shows the early return and not
    // the zone's real offset.
    test_support::ScopedEnvironment tz("TZ", "Europe/Moscow");
    EXPECT_EQ(LocalUtcOffsetSecondsAt(0), 0);
    EXPECT_EQ(LocalUtcOffsetSecondsAt(-3600), 0);
}

TEST(LocalUtcOffsetTest, LocalFormsShiftByThePresentOffset)
{
    test_support::ScopedEnvironment tz("TZ", "Europe/Moscow");
    // The expectations below build on this value, so the test stops if it is wrong. Moscow has no
    // daylight saving, which keeps the result the same in any season.
    ASSERT_EQ(LocalUtcOffsetSeconds(), 3 * 3600);
    const double threeHours = 3.0 / 24.0;
    EXPECT_DOUBLE_EQ(UtcToLocalOleDate(40000.0), 40000.0 + threeHours);
    EXPECT_DOUBLE_EQ(LocalToUtcOleDate(40000.0 + threeHours), 40000.0);
    EXPECT_DOUBLE_EQ(UnixMsToLocalOleDate(0), 25569.0 + threeHours);
    // Three hours are 0.125 of a day, which a double holds exactly, so the cut to whole
    // milliseconds cannot lose one: 25569.625 - 0.125 - 25569 = 0.5 day.
    EXPECT_EQ(LocalOleDateToUnixMs(25569.5 + threeHours), 43200000);
    // These two take the offset of the given instant, not of the present; one second after the
    // epoch it was 3 hours as well, giving 10801000.
    EXPECT_EQ(UtcMsToLocalMs(1000), 1000 + 3 * 3600 * 1000);
    EXPECT_EQ(UtcMinusLocalMs(1000), -3 * 3600 * 1000);
}

} // namespace
