#pragma once

#include "tests/support/test_jpeg.h"
#include <cstdint>
#include <cstring>
#include <turbojpeg.h>
#include <vector>

// Pictures, JPEGs and update blocks for the frame tests: 8 x 8 tiles of
// saturated colours, so a misplaced block or a swapped channel shows at once.
namespace frame_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes TiledBgr(int width, int height, int seed = 0)
{
    static const std::uint8_t kPalette[][3] = {
        {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}, {0, 255, 255}, {128, 128, 128},
    };
    constexpr int kColours = sizeof(kPalette) / sizeof(kPalette[0]);
    Bytes bgr(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(&bgr[(static_cast<std::size_t>(y) * width + x) * 3],
                        kPalette[(x / 8 + y / 8 * 3 + seed) % kColours], 3);
    return bgr;
}

// pixelFormat TJPF_BGR or TJPF_GRAY (then subsampling TJSAMP_GRAY).
inline Bytes MakeJpeg(const Bytes& pixels, int width, int height, int subsampling, int pixelFormat = TJPF_BGR,
                      int quality = 100)
{
    return EncodeTestJpeg(pixels, width, height, pixelFormat, subsampling, quality);
}

inline Bytes TiledJpeg(int width, int height, int seed = 0, int subsampling = TJSAMP_422)
{
    return MakeJpeg(TiledBgr(width, height, seed), width, height, subsampling);
}

inline Bytes GreyJpeg(int width, int height)
{
    Bytes grey(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return MakeJpeg(grey, width, height, TJSAMP_GRAY, TJPF_GRAY);
}

// TurboJPEG's own decode, chroma replicated as the packed path replicates it.
inline Bytes ReferenceDecode(const Bytes& jpeg, int width, int height, int pixelFormat)
{
    tjhandle handle = tjInitDecompress();
    Bytes out(static_cast<std::size_t>(width) * height * tjPixelSize[pixelFormat]);
    tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, 0, height, pixelFormat, TJFLAG_FASTUPSAMPLE);
    tjDestroy(handle);
    return out;
}

// The side data of an update block: header, mask, then the patch JPEG.
inline Bytes MakeUpdateBlock(const Bytes& mask, std::int32_t columns, std::int32_t rows, std::int32_t width,
                             std::int32_t height, const Bytes& patch)
{
    Bytes side = {0xF3, 0xC9};
    for (const std::int32_t value : {static_cast<std::int32_t>(mask.size()), columns, rows, width, height}) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        side.insert(side.end(), bytes, bytes + sizeof(value));
    }
    side.insert(side.end(), mask.begin(), mask.end());
    side.insert(side.end(), patch.begin(), patch.end());
    return side;
}

} // namespace frame_test
