#pragma once

#include "video/processor_params.h"

#include <cstdint>

// A 32-bit key naming one video stream in the frame storage. The server
// manager composes it; the storage only compares keys, except that a live
// key with any bit of its top byte set gets the parameters of a busy server.
namespace processing {

using StreamKey = std::int32_t;

constexpr ProcessorParams kLightStreamParams {0, 0, 3, 6};
constexpr ProcessorParams kBusyStreamParams {2, 8, 2, 2};
constexpr ProcessorParams kOtherModeParams {2, 8, 2, 10};

ProcessorParams ProcessorParamsForKey(StreamKey key);
// Mode 0 light, mode 1 busy, any other mode the third set.
ProcessorParams ProcessorParamsForMode(std::int32_t mode);

struct StreamKeyParts
{
    std::uint8_t TopByte = 0;
    std::uint8_t SecondByte = 0;
    std::uint16_t Low = 0;
};
StreamKeyParts SplitStreamKey(StreamKey key);

} // namespace processing
