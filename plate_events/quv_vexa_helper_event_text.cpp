// Reading the event texts of the servers' event logs. Every number here comes
// from the network: none may throw, wrap or run outside the calendar.
#include "plate_events/detail/decimal_reading.h"
#include "plate_events/quv_vexa_helper.h"

#include "foundation/time_conversions.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <initializer_list>
#include <regex>
#include <string_view>

namespace vexa {

namespace {

const char kTimeTag[] = "T";
const char kKindTag[] = "W";
const char kCameraTag[] = "C";
const char kBodyTag[] = "S";
constexpr char kItemSeparator = ';';
constexpr char kKeySeparator = '=';
// Compared with keys already put through AsciiLower, so it must itself be in lower case.
const char kPlateKey[] = "num";

// The years boost's gregorian dates accept; constructing a date outside them throws, so
// IsCalendarDate checks first.
constexpr std::int64_t kFirstYear = 1400;
constexpr std::int64_t kLastYear = 9999;
constexpr std::int64_t kMonthsPerYear = 12;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;

// Groups: day, month, year, hours, minutes, seconds, the point with its
// digits, the digits.
enum TimeGroup
{
    kDay = 1,
    kMonth,
    kYear,
    kHours,
    kMinutes,
    kSeconds,
    // Group 7 includes the point, which ReadDigits would refuse; group 8 holds the digits alone.
    kFraction = 8
};

const std::regex& TimePattern()
{
    // Compiled once, on the first call. That call lies inside the try block of ParseEventTime, so
    // a regex_error from the compilation is caught there too.
    static const std::regex pattern(R"(([0-9]+)\.([0-9]+)\.([0-9]+) ([0-9]+):([0-9]+):([0-9]+)(\.([0-9]+))?)");
    return pattern;
}

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        // Only ASCII letters change. Windows-1251 letters lie above 127 and keep their bytes,
        // whatever the locale.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The key=value items of a body, split at ";"; a later key replaces an earlier.
void ReadFields(const std::string& body, PlateEvent& event)
{
    std::size_t start = 0;
    // "num=A1;conf=90" has 14 characters: the items are 0 to 5 and 7 to 13, then start becomes 15
    // and the loop ends. An empty item, as after a trailing ";", has no "=" and is skipped.
    while (start <= body.size()) {
        std::size_t end = body.find(kItemSeparator, start);
        if (end == std::string::npos)
            end = body.size();
        const std::string_view item(body.data() + start, end - start);
        // Only the first "=" separates, so "a=b=c" gives the key "a" and the value "b=c". Blanks
        // around a key are kept as part of it.
        const std::size_t separator = item.find(kKeySeparator);
        if (separator != std::string_view::npos) {
            const std::string key = AsciiLower(item.substr(0, separator));
            std::string value(item.substr(separator + 1));
            // The plate is copied before the value is moved into the map; the other way round it
            // could come out empty.
            if (key == kPlateKey)
                event.Plate = value;
            event.Fields[key] = std::move(value);
        }
        start = end + 1;
    }
}

bool IsCalendarDate(std::int64_t year, std::int64_t month, std::int64_t day)
{
    if (year < kFirstYear || year > kLastYear || month < 1 || month > kMonthsPerYear || day < 1)
        return false;
    using Calendar = boost::gregorian::gregorian_calendar;
    // The range check above must come first, because the casts would wrap: year 67560 would turn
    // into 2024. Leap years count, so 29 February passes for 2024 and fails for 2023.
    return day <= Calendar::end_of_month_day(static_cast<unsigned short>(year), static_cast<unsigned short>(month));
}

struct TimePart
{
    std::int64_t Count;
    std::int64_t MsEach;
};

// The parts in milliseconds, or nothing when they reach `limit`; the sum is
// checked before every step, so nothing overflows on the way.
std::optional<std::int64_t> MsBelow(std::initializer_list<TimePart> parts, std::int64_t limit)
{
    std::int64_t sum = 0;
    for (const TimePart& part : parts) {
        // Dividing the room left avoids a product that could overflow. It relies on counts that
        // are not negative, as ReadDigits delivers them. With a limit of one day, 23 hours leave
        // 3600000 ms, so 60 minutes still pass here, but the sum then equals the limit and is
        // refused after the loop.
        if (part.Count > (limit - sum) / part.MsEach)
            return std::nullopt;
        sum += part.Count * part.MsEach;
    }
    if (sum >= limit)
        return std::nullopt;
    return sum;
}

std::optional<std::int64_t> GroupValue(const std::smatch& match, TimeGroup group)
{
    // The fraction is optional in the pattern, and a time without it counts as 0 ms.
    if (!match[group].matched)
        return 0;
    // A matched group has at least one digit, so its first character can be dereferenced. The
    // digit count is not limited by the pattern; a number too large for 64 bits comes back as
    // nothing.
    return detail::ReadDigits(std::string_view(&*match[group].first, static_cast<std::size_t>(match[group].length())));
}

} // namespace

std::string QuvVexaHelper::ExtractTag(const std::string& text, const std::string& name)
{
    const std::string opening = "<" + name + ">";
    const std::size_t begin = text.find(opening);
    if (begin == std::string::npos)
        return {};
    const std::size_t valueStart = begin + opening.size();
    // The search starts behind the opening tag, so a stray closing tag before it is ignored. In
    // "<W>4097</W>" the value starts at 3 and ends before 7.
    const std::size_t end = text.find("</" + name + ">", valueStart);
    if (end == std::string::npos)
        return {};
    return text.substr(valueStart, end - valueStart);
}

double QuvVexaHelper::ParseEventTime(const std::string& text)
{
    if (text.size() > kMaxTimeTextLength)
        return 0.0;
    std::smatch match;
    try {
        if (!std::regex_search(text, match, TimePattern()))
            return 0.0;
    } catch (const std::regex_error&) {
        return 0.0;
    }
    const std::optional<std::int64_t> day = GroupValue(match, kDay);
    const std::optional<std::int64_t> month = GroupValue(match, kMonth);
    const std::optional<std::int64_t> year = GroupValue(match, kYear);
    if (!day || !month || !year || !IsCalendarDate(*year, *month, *day))
        return 0.0;
    const boost::gregorian::date date(static_cast<unsigned short>(*year), static_cast<unsigned short>(*month),
                                      static_cast<unsigned short>(*day));

    // Hours, minutes and seconds are not range-checked (25 hours run into the
    // next day), but the sum must stay within the calendar.
    const std::optional<std::int64_t> hours = GroupValue(match, kHours);
    const std::optional<std::int64_t> minutes = GroupValue(match, kMinutes);
    const std::optional<std::int64_t> seconds = GroupValue(match, kSeconds);
    const std::optional<std::int64_t> ms = GroupValue(match, kFraction); // a whole number of milliseconds
    if (!hours || !minutes || !seconds || !ms)
        return 0.0;
    const boost::gregorian::date lastDay(static_cast<unsigned short>(kLastYear), boost::gregorian::Dec, 31);
    // The event's own day counts as well: from 30 December 9999 there are (1 + 1) days left.
    const std::int64_t msLeft = ((lastDay - date).days() + 1) * kMsPerDay;
    const std::optional<std::int64_t> offset
        = MsBelow({{*hours, kMsPerHour}, {*minutes, kMsPerMinute}, {*seconds, kMsPerSecond}, {*ms, 1}}, msLeft);
    if (!offset)
        return 0.0;
    // The offset is added to midnight, so 01.02.2024 25:00:00 becomes 02.02.2024 01:00:00.
    return time_conversions::PtimeToOleDate(boost::posix_time::ptime(date) + boost::posix_time::milliseconds(*offset));
}

std::optional<PlateEvent> QuvVexaHelper::ParseEvent(const std::string& text, int serverHandle)
{
    const std::string kind = ExtractTag(text, kKindTag);
    // A kind too large for 32 bits reads as nothing, which compares unequal to kPlateEventKind and
    // is refused here too.
    if (kind.empty() || detail::ReadLeadingInt(kind) != kPlateEventKind)
        return std::nullopt;
    // An index too large for a number drops the event like any other outside 0..2047.
    const std::optional<std::int32_t> index = detail::ReadLeadingInt(ExtractTag(text, kCameraTag));
    if (!index || *index < 0 || *index >= kChannelCount)
        return std::nullopt;
    const std::string time = ExtractTag(text, kTimeTag);

    PlateEvent event;
    event.ServerHandle = serverHandle;
    // The text counts cameras from 0 and channels start at 1, so index 2 becomes channel 3.
    event.Channel = *index + 1;
    // An unreadable time does not drop the event; it goes on with Time 0.
    event.Time = time.empty() ? 0.0 : ParseEventTime(time);
    const std::string body = ExtractTag(text, kBodyTag);
    // The whole body stands as the plate unless ReadFields finds a "num" key to replace it.
    event.Plate = body;
    if (body.find(kKeySeparator) != std::string::npos)
        ReadFields(body, event);
    return event;
}

} // namespace vexa
