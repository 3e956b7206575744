#pragma once

#include "video/stream_key.h"

#include <cstdint>

// The frame-storage keys of the manager's streams. Bits 28-31 are 0 in a live
// key and the archive kind + 1 in an archive key; handles above 255 would
// overlap and are not used.
namespace linker_stream_keys {

inline processing::StreamKey LiveKey(std::int32_t handle, std::int32_t variant, std::int32_t cam0)
{
    const std::uint32_t key = ((static_cast<std::uint32_t>(handle) & 0xFFu) << 20)
                              + ((static_cast<std::uint32_t>(variant) & 0xFu) << 16)
                              + (static_cast<std::uint32_t>(cam0) & 0xFFFFu);
    return static_cast<processing::StreamKey>(key);
}

inline processing::StreamKey ArchiveKey(std::int32_t kind, std::int32_t handle, std::int32_t streamBit,
                                        std::int32_t cam0)
{
    const std::uint32_t key = ((static_cast<std::uint32_t>(kind + 1) & 0xFu) << 28)
                              + ((static_cast<std::uint32_t>(handle) & 0xFFu) << 20)
                              + ((static_cast<std::uint32_t>(streamBit) & 1u) << 16)
                              + (static_cast<std::uint32_t>(cam0) & 0xFFFFu);
    return static_cast<processing::StreamKey>(key);
}

} // namespace linker_stream_keys
