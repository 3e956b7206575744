#pragma once

#include "tests/support/test_jpeg.h"
#include <cstdint>
#include <turbojpeg.h>
#include <vector>

// Pictures and JPEGs for the JPEG tests: 4 x 4 tiles of saturated colours,
// so a Cb/Cr swap or a stale column shows at once.
namespace jpeg_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes TiledBgr(int width, int height)
{
    static const std::uint8_t kPalette[][3] = {
        {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}, {0, 255, 255},
    };
    Bytes bgr(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& colour = kPalette[(x / 4 + y / 4) % 6];
            for (int c = 0; c < 3; ++c)
                bgr[(static_cast<std::size_t>(y) * width + x) * 3 + c] = colour[c];
        }
    return bgr;
}

inline Bytes MakeJpeg(const Bytes& bgr, int width, int height, int subsampling, int quality = 100)
{
    return EncodeTestJpeg(bgr, width, height, TJPF_BGR, subsampling, quality);
}

// TurboJPEG's own decode, with chroma replicated as our planar path does.
inline Bytes ReferenceDecode(const Bytes& jpeg, int width, int height, int pixelFormat)
{
    tjhandle handle = tjInitDecompress();
    Bytes out(static_cast<std::size_t>(width) * height * tjPixelSize[pixelFormat]);
    tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, 0, height, pixelFormat, TJFLAG_FASTUPSAMPLE);
    tjDestroy(handle);
    return out;
}

} // namespace jpeg_test
