#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <cstdint>
#include <ctime>

// Points in time that cross subsystems are OLE dates: days since 1899-12-30 as
// a double. These free functions make them from the system clock and convert.
namespace time_conversions {

constexpr double kOleDateOfUnixEpoch = 25569.0;
constexpr double kMsPerDay = 86400000.0;
constexpr double kSecondsPerDay = 86400.0;

std::int64_t NowUnixMs();
double NowOleDate();
long double NowOleDateExtended();

double PtimeToOleDate(const boost::posix_time::ptime& t);
boost::posix_time::ptime UnixMsToPtime(std::int64_t ms);
double UnixMsToOleDate(std::int64_t ms);
std::int64_t OleDateToUnixMs(double t);

// Local time minus UTC for the present moment, in seconds; 0 on any failure.
std::int64_t LocalUtcOffsetSeconds();
// The same for a given instant (seconds since 1970), so tests can fix the season.
std::int64_t LocalUtcOffsetSecondsAt(std::time_t instant);

double UtcToLocalOleDate(double t);
double LocalToUtcOleDate(double t);
double UnixMsToLocalOleDate(std::int64_t ms);
std::int64_t LocalOleDateToUnixMs(double t);
std::int64_t UtcMsToLocalMs(std::int64_t ms);
std::int64_t UtcMinusLocalMs(std::int64_t ms);

double AddSecondsToOleDate(double t, int seconds);
double AddMsToOleDate(double t, int ms);

std::int64_t GetPerformanceCounter();
std::int64_t GetPerformanceFrequency();
double PerformanceCounterToSeconds(std::int64_t ticks);
// The conversion for a given frequency; 0 when it is not positive.
double PerformanceCounterToSeconds(std::int64_t ticks, std::int64_t frequency);

} // namespace time_conversions
