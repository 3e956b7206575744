#pragma once

#include <cstdint>
#include <string>

// A camera and its name as its server sent it (Windows-1251 bytes).
struct CameraListEntry
{
    std::int32_t Camera = 0; // 1-based
    std::string Name;
};
