#pragma once

#include <cstdint>

// The cameras a described server announces, 1-based.
struct ServerCameraRange
{
    std::int32_t Handle = 0;
    std::int32_t FirstCamera = 0;
    std::int32_t LastCamera = 0;
    std::int32_t CameraCount = 0;
};
