/*
 * Converts between clock readings, Unix milliseconds, OLE dates and Boost times, and shifts them
 * between UTC and local time. Whole Unix milliseconds are the middle form: the current time and a
 * ptime are cut to them before they become an OLE date. The local OLE forms use the offset of the
 * present moment, while UtcMsToLocalMs uses that of the instant it is given.
 */
#include "foundation/time_conversions.h"

#include "foundation/platform/performance_counter.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace time_conversions {

namespace {

namespace pt = boost::posix_time;

const pt::ptime kUnixEpoch(boost::gregorian::date(1970, 1, 1));

std::int64_t WholeMsSinceEpoch(const pt::ptime& t)
{
    // Integer division cuts toward zero: 1999 microseconds give 1 ms and -1999 give -1.
    return (t - kUnixEpoch).total_microseconds() / 1000;
}

double LocalOffsetDays()
{
    return static_cast<double>(LocalUtcOffsetSeconds()) / kSecondsPerDay;
}

} // namespace

std::int64_t NowUnixMs()
{
    return WholeMsSinceEpoch(pt::microsec_clock::universal_time());
}

double NowOleDate()
{
    return UnixMsToOleDate(NowUnixMs());
}

long double NowOleDateExtended()
{
    return NowOleDate();
}

double PtimeToOleDate(const pt::ptime& t)
{
    return UnixMsToOleDate(WholeMsSinceEpoch(t));
}

pt::ptime UnixMsToPtime(std::int64_t ms)
{
    return kUnixEpoch + pt::milliseconds(ms);
}

double UnixMsToOleDate(std::int64_t ms)
{
    return static_cast<double>(ms) / kMsPerDay + kOleDateOfUnixEpoch;
}

std::int64_t OleDateToUnixMs(double t)
{
    // The cast cuts toward zero and is defined only while the result fits in 64 bits.
    return static_cast<std::int64_t>((t - kOleDateOfUnixEpoch) * kMsPerDay);
}

std::int64_t LocalUtcOffsetSeconds()
{
    return LocalUtcOffsetSecondsAt(std::time(nullptr));
}

// The C library's own offset for the instant, daylight saving included.
std::int64_t LocalUtcOffsetSecondsAt(std::time_t instant)
{
    if (instant <= 0)
        return 0;
    std::tm local {};
    // localtime_r fills the caller's own struct, so threads do not share a buffer. It returns null
    // when the year cannot be represented.
    if (!localtime_r(&instant, &local))
        return 0;
    return local.tm_gmtoff;
}

double UtcToLocalOleDate(double t)
{
    // The offset is today's and not that of t: in Berlin in July, a January date moves by 2 hours
    // instead of 1.
    return t + LocalOffsetDays();
}

double LocalToUtcOleDate(double t)
{
    return t - LocalOffsetDays();
}

double UnixMsToLocalOleDate(std::int64_t ms)
{
    return UnixMsToOleDate(ms) + LocalOffsetDays();
}

std::int64_t LocalOleDateToUnixMs(double t)
{
    return static_cast<std::int64_t>((t - LocalOffsetDays() - kOleDateOfUnixEpoch) * kMsPerDay);
}

std::int64_t UtcMsToLocalMs(std::int64_t ms)
{
    using Adjustor = boost::date_time::c_local_adjustor<pt::ptime>;
    return WholeMsSinceEpoch(Adjustor::utc_to_local(UnixMsToPtime(ms)));
}

std::int64_t UtcMinusLocalMs(std::int64_t ms)
{
    // Negative where local time is ahead of UTC: 3 hours ahead gives -10800000.
    return ms - UtcMsToLocalMs(ms);
}

double AddSecondsToOleDate(double t, int seconds)
{
    // The divisor is a double, so parts of a day survive: 43200 seconds add 0.5.
    return t + seconds / kSecondsPerDay;
}

double AddMsToOleDate(double t, int ms)
{
    return t + ms / kMsPerDay;
}

std::int64_t GetPerformanceCounter()
{
    return platform::ReadPerformanceCounter();
}

std::int64_t GetPerformanceFrequency()
{
    static const std::int64_t frequency = platform::kPerformanceCounterFrequency;
    return frequency;
}

double PerformanceCounterToSeconds(std::int64_t ticks)
{
    return PerformanceCounterToSeconds(ticks, GetPerformanceFrequency());
}

double PerformanceCounterToSeconds(std::int64_t ticks, std::int64_t frequency)
{
    if (frequency <= 0)
        return 0.0;
    return static_cast<double>(ticks) / static_cast<double>(frequency);
}

} // namespace time_conversions
