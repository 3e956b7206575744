#include "foundation/ole_date_calendar.h"

#include <cmath>
#include <cstdint>

namespace time_conversions {

namespace {

constexpr std::int64_t kSecondsInDay = 86400;
constexpr std::int64_t kSecondsInHour = 3600;
constexpr std::int64_t kSecondsInMinute = 60;
constexpr std::int64_t kOleDayOfUnixEpoch = 25569;
constexpr int kLastYear = 9999;

// Proleptic Gregorian date of a day counted from 1970-01-01 (the well-known
// civil-from-days reckoning; its day counts are its own), in 400-year eras
// that start on a 1 March, so the leap day is the last day of its year.
CalendarTime CivilFromUnixDays(std::int64_t days)
{
    constexpr std::int64_t kDaysFromEraStartToUnixEpoch = 719468;
    constexpr std::int64_t kDaysInEra = 146097;
    constexpr std::int64_t kYearsInEra = 400;
    constexpr std::int64_t kDaysInYear = 365;
    constexpr std::int64_t kMonthsFromMarch = 10;
    constexpr std::int64_t kMonthsInYear = 12;
    constexpr std::int64_t kMarch = 3;

    const std::int64_t z = days + kDaysFromEraStartToUnixEpoch;
    const std::int64_t era = (z >= 0 ? z : z - (kDaysInEra - 1)) / kDaysInEra;
    const std::int64_t dayOfEra = z - era * kDaysInEra;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / kDaysInYear;
    const std::int64_t dayOfYear = dayOfEra - (kDaysInYear * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t month
        = monthFromMarch < kMonthsFromMarch ? monthFromMarch + kMarch : monthFromMarch + kMarch - kMonthsInYear;

    CalendarTime calendar;
    calendar.Year = static_cast<int>(yearOfEra + era * kYearsInEra + (month < kMarch ? 1 : 0));
    calendar.Month = static_cast<int>(month);
    calendar.Day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    return calendar;
}

} // namespace

bool OleDateToCalendarTime(double t, CalendarTime& calendar)
{
    // Written so that NaN fails too.
    if (!(t > kOleDateMin - 1.0 && t < kOleDateMax + 1.0))
        return false;
    const double wholeDays = std::trunc(t);
    std::int64_t days = static_cast<std::int64_t>(wholeDays);
    std::int64_t seconds = std::llround(std::fabs(t - wholeDays) * static_cast<double>(kSecondsInDay));
    if (seconds >= kSecondsInDay) {
        ++days;
        seconds -= kSecondsInDay;
    }
    CalendarTime result = CivilFromUnixDays(days - kOleDayOfUnixEpoch);
    if (result.Year > kLastYear)
        return false;
    result.Hour = static_cast<int>(seconds / kSecondsInHour);
    result.Minute = static_cast<int>(seconds % kSecondsInHour / kSecondsInMinute);
    result.Second = static_cast<int>(seconds % kSecondsInMinute);
    calendar = result;
    return true;
}

} // namespace time_conversions
