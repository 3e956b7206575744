/*
 * Maps a stream key or a mode to decode-ahead parameters and splits a key into its three fields.
 * Keys are handled as unsigned bits, so a negative key shifts without sign extension.
 */
#include "video/stream_key.h"

namespace processing {
namespace {

constexpr std::uint32_t kTopByteMask = 0xFF000000u;
constexpr int kTopByteShift = 24;
constexpr int kSecondByteShift = 16;
constexpr std::uint32_t kByteMask = 0xFFu;
constexpr std::uint32_t kLowMask = 0xFFFFu;

} // namespace

ProcessorParams ProcessorParamsForKey(StreamKey key)
{
    // 0x00FFFFFF gets the light set, 0x01000000 the busy one; a negative key has its top bit set
    // and is busy too.
    return (static_cast<std::uint32_t>(key) & kTopByteMask) != 0 ? kBusyStreamParams : kLightStreamParams;
}

ProcessorParams ProcessorParamsForMode(std::int32_t mode)
{
    switch (mode) {
    case 0:
        return kLightStreamParams;
    case 1:
        return kBusyStreamParams;
    default:
        return kOtherModeParams;
    }
}

StreamKeyParts SplitStreamKey(StreamKey key)
{
    const auto bits = static_cast<std::uint32_t>(key);
    // 0x12345678 splits into 0x12, 0x34 and 0x5678.
    return StreamKeyParts {static_cast<std::uint8_t>(bits >> kTopByteShift),
                           static_cast<std::uint8_t>((bits >> kSecondByteShift) & kByteMask),
                           static_cast<std::uint16_t>(bits & kLowMask)};
}

} // namespace processing
