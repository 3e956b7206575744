#pragma once

#include <cstddef>
#include <cstdint>

// A video server's description, the answer block of the login command. The
// built-in client routes a camera's requests by FirstCamera..LastCamera.
struct TServerData
{
    static constexpr int kPresenceSize = 128;

    std::int32_t FirstCamera; // installation numbering from 0
    std::int32_t LastCamera;
    std::int32_t CameraCount;
    std::uint8_t Present[kPresenceSize]; // non-zero: the camera first + i exists
    std::uint8_t Reserved[12];
};

static_assert(sizeof(TServerData) == 152, "TServerData is a wire layout");
static_assert(offsetof(TServerData, CameraCount) == 8, "TServerData is a wire layout");
static_assert(offsetof(TServerData, Present) == 12, "TServerData is a wire layout");
static_assert(offsetof(TServerData, Reserved) == 140, "TServerData is a wire layout");
