#pragma once

#include <cstdint>
#include <string>

// One camera placed on a map.
struct MapCamera
{
    static constexpr std::uint32_t kDefaultColor = 0x10CC10;

    int QuvNumber = 0;
    double X = 0.0;
    double Y = 0.0;
    // 1 the circle icon, anything else the camera icon.
    std::uint32_t Type = 0;
    int Angle = 0;
    // 0x00RRGGBB.
    std::uint32_t Color = kDefaultColor;
    float Alpha = 1.0f;
    float Scale = 0.3f;
    // Shown by the hover preview; never stored in the map file.
    std::string Name;
    std::string Info;
    int ShowOnNewAlarm = 0;
    int ShowOnNewAutoPlate = 0;
};
