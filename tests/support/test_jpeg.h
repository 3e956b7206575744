#pragma once

#include <cstdint>
#include <vector>

// Pixels (three bytes each, or one for TJPF_GRAY) compressed by TurboJPEG
// itself, independent of our own encoder; empty when compression fails.
std::vector<std::uint8_t> EncodeTestJpeg(const std::vector<std::uint8_t>& pixels, int width, int height,
                                         int pixelFormat, int subsampling, int quality, int flags = 0);

// Seeds this far apart give the same picture.
constexpr int kTestJpegSeedPeriod = 256;

// A small JPEG picture (a gradient that changes with seed), made with TurboJPEG.
// Empty when the width or the height is not positive.
std::vector<std::uint8_t> MakeTestJpeg(int width, int height, int seed);
