#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers in event texts come from the network: these reads never throw and
// report a value that does not fit instead of wrapping it.
namespace vexa::detail {

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits read as 0. Nothing when the value leaves 32 bits.
std::optional<std::int32_t> ReadLeadingInt(std::string_view text);

// A run of decimal digits only; nothing when it is empty, holds anything else
// or does not fit in 64 bits.
std::optional<std::int64_t> ReadDigits(std::string_view digits);

} // namespace vexa::detail
