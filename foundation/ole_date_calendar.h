#pragma once

// The calendar date and time of day of an OLE date, as the Windows conversion
// gives them, so times look the same on every platform.
namespace time_conversions {

struct CalendarTime
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

// The range the Windows conversion accepts: 0100-01-01 to 9999-12-31.
constexpr double kOleDateMin = -657434.0;
constexpr double kOleDateMax = 2958465.0;

// Rounded to the nearest second, with the carry into the next day. A negative
// date counts its days back from 1899-12-30 and its time of day forward from
// that day's midnight (-1.25 is 1899-12-29 06:00). False, and calendar
// untouched, for a date outside the range, or one that rounds past its end.
bool OleDateToCalendarTime(double t, CalendarTime& calendar);

} // namespace time_conversions
