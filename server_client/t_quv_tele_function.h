#pragma once

#include <cstdint>

// A pan/tilt function code. The servers define the values; the client passes
// them through unchanged.
enum TQuvTeleFunction : std::int32_t
{
};

static_assert(sizeof(TQuvTeleFunction) == 4, "sent as an int32");
