#pragma once

#include "video/detail/yuv_tables.h"

#include <algorithm>
#include <cstdint>

// One row of packed 4:2:2 to 3- or 4-byte pixels through the tables, shared by
// the scalar converters and by the vector converter's row tails.
namespace processing::detail {

constexpr int kYuyvBytesPerPixel = 2;
constexpr std::uint8_t kOpaque = 255;

enum class PixelOrder
{
    Bgr,
    Rgb,
    Rgba
};

constexpr int BytesPerPixel(PixelOrder order)
{
    return order == PixelOrder::Rgba ? 4 : 3;
}

inline std::uint8_t ClampToByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

template <PixelOrder Order>
inline void WriteYuvPixel(int y, int cb, int cr, std::uint8_t* out)
{
    const YuvTables& t = kYuvTables;
    const std::uint8_t b = ClampToByte(y + t.CbToBlue[cb]);
    const std::uint8_t g = ClampToByte(y - t.CbToGreen[cb] - t.CrToGreen[cr]);
    const std::uint8_t r = ClampToByte(y + t.CrToRed[cr]);
    if constexpr (Order == PixelOrder::Bgr) {
        out[0] = b;
        out[1] = g;
        out[2] = r;
    } else {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        if constexpr (Order == PixelOrder::Rgba)
            out[3] = kOpaque;
    }
}

// Converts pixels [firstPixel, width) of one row. firstPixel must be even.
template <PixelOrder Order>
inline void ConvertYuyvRow(const std::uint8_t* row, std::uint8_t* out, int firstPixel, int width)
{
    constexpr int outBytes = BytesPerPixel(Order);
    int x = firstPixel;
    for (; x + 1 < width; x += 2) {
        const std::uint8_t* pair = row + x * kYuyvBytesPerPixel;
        WriteYuvPixel<Order>(pair[0], pair[1], pair[3], out + x * outBytes);
        WriteYuvPixel<Order>(pair[2], pair[1], pair[3], out + (x + 1) * outBytes);
    }
    if (x < width) {
        // An odd last pixel has its Cb but no Cr: it borrows the previous pair's.
        const std::uint8_t* pixel = row + x * kYuyvBytesPerPixel;
        const int cr = x > 0 ? pixel[-1] : kChromaZero;
        WriteYuvPixel<Order>(pixel[0], pixel[1], cr, out + x * outBytes);
    }
}

} // namespace processing::detail
