#pragma once

#include "video/stream_key.h"

#include <cstdint>

// The frame-storage keys of the manager's streams. Bits 28-31 are 0 in a live
// key and the archive kind + 1 in an archive key; handles above 255 would
// overlap and are not used.
namespace linker_stream_keys {

constexpr int kKindShift = 28;
constexpr int kHandleShift = 20;
constexpr int kVariantShift = 16; // live: the stream variant; archive: the stream bit
constexpr std::uint32_t kKindMask = 0xF;
constexpr std::uint32_t kHandleMask = 0xFF;
constexpr std::uint32_t kVariantMask = 0xF;
constexpr std::uint32_t kStreamBitMask = 1;
constexpr std::uint32_t kCameraMask = 0xFFFF;

inline processing::StreamKey LiveKey(std::int32_t handle, std::int32_t variant, std::int32_t cam0)
{
    const std::uint32_t key = ((static_cast<std::uint32_t>(handle) & kHandleMask) << kHandleShift)
                              + ((static_cast<std::uint32_t>(variant) & kVariantMask) << kVariantShift)
                              + (static_cast<std::uint32_t>(cam0) & kCameraMask);
    return static_cast<processing::StreamKey>(key);
}

inline processing::StreamKey ArchiveKey(std::int32_t kind, std::int32_t handle, std::int32_t streamBit,
                                        std::int32_t cam0)
{
    const std::uint32_t key = ((static_cast<std::uint32_t>(kind + 1) & kKindMask) << kKindShift)
                              + ((static_cast<std::uint32_t>(handle) & kHandleMask) << kHandleShift)
                              + ((static_cast<std::uint32_t>(streamBit) & kStreamBitMask) << kVariantShift)
                              + (static_cast<std::uint32_t>(cam0) & kCameraMask);
    return static_cast<processing::StreamKey>(key);
}

inline bool IsArchiveKeyOfKind(processing::StreamKey key, std::int32_t kind)
{
    return ((static_cast<std::uint32_t>(key) >> kKindShift) & kKindMask)
           == (static_cast<std::uint32_t>(kind + 1) & kKindMask);
}

} // namespace linker_stream_keys
