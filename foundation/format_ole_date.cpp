#include "foundation/format_ole_date.h"

#include "foundation/local_codepage.h"
#include "foundation/ole_date_calendar.h"

#include <cstdio>

namespace time_conversions {

QString FormatOleDate(double t)
{
    CalendarTime calendar;
    if (!OleDateToCalendarTime(t, calendar))
        return {};
    // Room for the widest text the calendar's range gives, and its terminator.
    char text[32] = {};
    std::snprintf(text, sizeof text, "%.2i.%.2i.%.4i %.2i:%.2i:%.2i", calendar.Day, calendar.Month, calendar.Year,
                  calendar.Hour, calendar.Minute, calendar.Second);
    return local_codepage::ToQString(text);
}

} // namespace time_conversions
