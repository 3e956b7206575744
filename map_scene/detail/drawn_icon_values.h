#pragma once

#include <algorithm>
#include <cmath>

// How a camera record's scale and opacity are drawn. Map files are untrusted:
// an absurd scale would ask for an absurd picture, and an alpha outside 0..1
// would make an undefined colour.
namespace drawn_icon_values {

constexpr int kOpaque = 255;
// What a new camera gets; drawn instead of a scale that is not a finite
// number in (0, kMaxScale].
constexpr double kFallbackScale = 0.3;
constexpr double kMaxScale = 10.0;

inline double DrawnScale(float scale)
{
    return std::isfinite(scale) && scale > 0.0f && scale <= kMaxScale ? scale : kFallbackScale;
}

// NaN draws opaque.
inline int DrawnAlpha(float alpha)
{
    if (std::isnan(alpha))
        return kOpaque;
    return static_cast<int>(std::clamp(static_cast<double>(alpha), 0.0, 1.0) * kOpaque);
}

} // namespace drawn_icon_values
