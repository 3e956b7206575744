#pragma once

#include "video/decoder_api.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

// A stand-in for the decoder library's entry table. Each byte of a block's
// payload after its start code becomes one picture whose luma is that byte,
// so tests script pictures exactly. Process-wide state: call Reset first.
namespace fake_decoder {

constexpr std::int32_t kFailed = -1;
constexpr std::int32_t kTooSmall = -3;

struct State
{
    std::mutex mutex; // guards everything below; a leaf lock
    std::int32_t nextHandle = 1;
    std::map<std::int32_t, std::deque<std::uint8_t>> live; // handle -> pictures waiting
    std::map<std::int32_t, std::int32_t> kindCodes;
    int refuseSetBytes = 0;   // the next this many SetBytes calls fail
    int refuseGetDecoder = 0; // the next this many GetDecoder calls give no handle
    int getDecoderCalls = 0;
    int setBytesCalls = 0;
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::int32_t type = 2; // 1 luma, else packed 4:2:2
};

inline State& GetState()
{
    static State state;
    return state;
}

inline void Reset(std::int32_t type = 2, std::int32_t width = 4, std::int32_t height = 2)
{
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.live.clear();
    s.kindCodes.clear();
    s.refuseSetBytes = s.refuseGetDecoder = s.getDecoderCalls = s.setBytesCalls = 0;
    s.type = type;
    s.width = width;
    s.height = height;
}

inline std::size_t LiveCount()
{
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return GetState().live.size();
}

inline std::int32_t GetDecoder(std::int32_t kindCode)
{
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.getDecoderCalls;
    if (s.refuseGetDecoder > 0) {
        --s.refuseGetDecoder;
        return 0;
    }
    const std::int32_t handle = s.nextHandle++;
    s.live[handle];
    s.kindCodes[handle] = kindCode;
    return handle;
}

inline std::int32_t ReleaseDecoder(std::int32_t handle)
{
    std::lock_guard<std::mutex> lock(GetState().mutex);
    return GetState().live.erase(handle) == 1 ? 0 : kFailed;
}

inline std::int32_t SetParams(std::int32_t, std::int32_t)
{
    return 0;
}

inline std::int32_t SetBytes(std::int32_t handle, const std::uint8_t* bytes, std::int32_t size, std::int32_t,
                             std::int32_t, std::int32_t)
{
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.setBytesCalls;
    const auto found = s.live.find(handle);
    if (found == s.live.end() || size < 4)
        return kFailed;
    if (s.refuseSetBytes > 0) {
        --s.refuseSetBytes;
        return kFailed;
    }
    // Like the real library, a new block replaces what is left of the last.
    const int startCode = bytes[2] == 1 ? 3 : 4;
    found->second.assign(bytes + startCode, bytes + size);
    return 0;
}

inline std::int32_t GetFrameInfo(std::int32_t handle, std::int32_t* width, std::int32_t* height, std::int32_t* type)
{
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.live.find(handle);
    if (found == s.live.end() || found->second.empty())
        return kFailed;
    *width = s.width;
    *height = s.height;
    *type = s.type;
    return 0;
}

inline std::int32_t GetFrame(std::int32_t handle, std::uint8_t* buffer, std::int32_t size)
{
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.live.find(handle);
    if (found == s.live.end() || found->second.empty())
        return kFailed;
    const bool packed = s.type != 1;
    const std::int32_t needed = s.width * s.height * (packed ? 2 : 1);
    if (size < needed)
        return kTooSmall;
    const std::uint8_t level = found->second.front();
    found->second.pop_front();
    for (std::int32_t i = 0; i < needed; ++i)
        buffer[i] = packed && i % 2 == 1 ? 128 : level;
    return 0;
}

inline std::int32_t LevelTwo()
{
    return 0;
}

inline processing::DecoderApi Table(bool withLevelTwo = false)
{
    processing::DecoderApi api;
    api.GetDecoder = GetDecoder;
    api.ReleaseDecoder = ReleaseDecoder;
    api.SetParams = SetParams;
    api.SetBytes = SetBytes;
    api.GetFrameInfo = GetFrameInfo;
    api.GetFrame = GetFrame;
    if (withLevelTwo)
        api.GetDecType2 = api.SetParams2 = api.SetParser2 = api.GetFrame2 = LevelTwo;
    return api;
}

} // namespace fake_decoder
