/*
 * Turns decimal text into integers through std::from_chars, with one reader that settles for a
 * numeric prefix and one that wants digits throughout.
 */
#include "plate_events/detail/decimal_reading.h"

#include <charconv>
#include <limits>

namespace vexa::detail {

namespace {

// The blanks the C library skips before a number.
constexpr std::string_view kBlanks = " \t\n\v\f\r";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int32_t> ReadLeadingInt(std::string_view text)
{
    std::size_t at = text.find_first_not_of(kBlanks);
    if (at == std::string_view::npos)
        return 0;
    const bool negative = text[at] == '-';
    if (negative || text[at] == '+')
        ++at;
    // The sign is already consumed here, and from_chars takes a minus of its own: without this
    // check "--5" would be read as -5 and negated to 5.
    if (at == text.size() || !IsDigit(text[at]))
        return 0;
    std::int64_t magnitude = 0;
    if (std::from_chars(text.data() + at, text.data() + text.size(), magnitude).ec != std::errc())
        return std::nullopt;
    // The magnitude is never negative, so negating it cannot overflow. "-2147483648" passes the
    // range check below, "2147483648" does not.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int64_t> ReadDigits(std::string_view digits)
{
    if (digits.empty() || !IsDigit(digits.front()))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // For "12a" from_chars succeeds but stops at the "a", so the end must be compared too.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace vexa::detail
