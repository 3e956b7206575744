#pragma once

#include "video/detail/yuyv_row.h"
#include "video/detail/yuyv_to_bgr_vector.h"

#include <cstdint>

namespace processing::detail {

// One row of planes to B,G,R, byte for byte what packing the row to 4:2:2 and
// converting that gives: pixel x takes the chroma of pair x / 2 (cb and cr
// hold one value a pair), and an odd last pixel, which packed 4:2:2 has no
// room to give a Cr of its own, its pair's Cb and the previous pair's Cr.
inline void ConvertPlanarRowToBgr24(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                    std::uint8_t* out, int width, bool useAvx2)
{
    constexpr int kBgrBytes = BytesPerPixel(PixelOrder::Bgr);
    int x = useAvx2 ? ConvertPlanarRowToBgr24Avx2(luma, cb, cr, out, width)
                    : ConvertPlanarRowToBgr24Sse2(luma, cb, cr, out, width);
    for (; x + 1 < width; x += 2) {
        WriteYuvPixel<PixelOrder::Bgr>(luma[x], cb[x / 2], cr[x / 2], out + x * kBgrBytes);
        WriteYuvPixel<PixelOrder::Bgr>(luma[x + 1], cb[x / 2], cr[x / 2], out + (x + 1) * kBgrBytes);
    }
    if (x < width)
        WriteYuvPixel<PixelOrder::Bgr>(luma[x], cb[x / 2], x > 0 ? cr[x / 2 - 1] : kChromaZero, out + x * kBgrBytes);
}

} // namespace processing::detail
