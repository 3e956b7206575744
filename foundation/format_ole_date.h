#pragma once

#include <QString>

namespace time_conversions {

// "05.03.2019 14:07:09" (day, month, year, hour, minute, second) of an OLE
// date, as it comes, without any time-zone shift; empty when the date is
// outside the calendar's range.
QString FormatOleDate(double t);

} // namespace time_conversions
