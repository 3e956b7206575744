#pragma once

#include <algorithm>
#include <cmath>

// How a camera record's scale and opacity are drawn. Map files are untrusted:
// an absurd scale would ask for an absurd picture, and an alpha outside 0..1
// would make an undefined colour. The camera dialog shows these same values.
namespace drawn_icon_values {

constexpr int kOpaque = 255;
// What a new camera gets; drawn instead of a scale that is not a finite
// positive number.
constexpr double kFallbackScale = 0.3;
// Twice the largest scale the camera dialog offers: room for a hand-made map,
// while one picture of the 128-pixel icon stays near a quarter of a megabyte.
constexpr double kMaxScale = 2.0;

inline double DrawnScale(float scale)
{
    if (!std::isfinite(scale) || scale <= 0.0f)
        return kFallbackScale;
    return std::min(static_cast<double>(scale), kMaxScale);
}

// NaN draws opaque.
inline double DrawnOpacity(float alpha)
{
    if (std::isnan(alpha))
        return 1.0;
    return std::clamp(static_cast<double>(alpha), 0.0, 1.0);
}

inline int DrawnAlpha(float alpha)
{
    return static_cast<int>(DrawnOpacity(alpha) * kOpaque);
}

} // namespace drawn_icon_values
