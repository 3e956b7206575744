/*
 * Derives picture time from a wall clock and converts calendar times to OLE dates, in which one
 * day is 1.0. Start ties a clock reading to a picture time; Update then scales the clock time
 * passed since by the speed, adding it for forward play and subtracting it for backward play. Call
 * Start before reading positions, as they are measured from its two values.
 */
#include "video/quv_time_line.h"

#include "foundation/time_conversions.h"

#include <algorithm>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <exception>

namespace {

constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
const boost::gregorian::date kOleEpoch(1899, 12, 30);

} // namespace

QuvTimeLine::QuvTimeLine(Clock clock) : clock_(std::move(clock))
{
}

double QuvTimeLine::NowLocal()
{
    return time_conversions::NowOleDate()
           + static_cast<double>(time_conversions::LocalUtcOffsetSeconds()) / time_conversions::kSecondsPerDay;
}

void QuvTimeLine::Start(double position)
{
    startClock_ = clock_();
    startPosition_ = forwardPosition_ = backwardPosition_ = position;
    resetFlag_ = 0;
}

void QuvTimeLine::Update()
{
    // The current speed covers the whole time since Start: 2 s passed at speed 3 count as 6 s,
    // even if the speed was set just now.
    const double elapsed = (clock_() - startClock_) * speed_;
    forwardPosition_ = startPosition_ + elapsed;
    backwardPosition_ = startPosition_ - elapsed;
}

double QuvTimeLine::Position(bool forward)
{
    Update();
    return forward ? forwardPosition_ : backwardPosition_;
}

double QuvTimeLine::Distance(bool forward, double time)
{
    return time - Position(forward);
}

void QuvTimeLine::SetSpeed(double speed)
{
    // A negative speed becomes kMinSpeed, but 0 passes through and holds the position at its
    // start.
    speed_ = std::min(speed < 0 ? kMinSpeed : speed, kMaxSpeed);
}

double MsToDays(double ms)
{
    return ms * kOneMsInDays;
}

double DaysToMs(double days)
{
    return days / kOneMsInDays;
}

bool SystemTimeToOleDate(const SystemTime& time, double& oleDate)
{
    if (time.Hour >= kHoursPerDay || time.Minute >= kMinutesPerHour || time.Second >= kSecondsPerMinute)
        return false;
    try {
        // The constructor throws for a date such as 30 February, and oleDate then stays untouched.
        // 1899-12-31 06:00 gives 1 + 21600 / 86400 = 1.25.
        const boost::gregorian::date date(time.Year, time.Month, time.Day);
        const double seconds = (time.Hour * kMinutesPerHour + time.Minute) * kSecondsPerMinute + time.Second;
        oleDate = static_cast<double>((date - kOleEpoch).days()) + seconds / time_conversions::kSecondsPerDay
                  + MsToDays(time.Milliseconds);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
