#pragma once

#include <cstdint>
#include <vector>

// A small JPEG picture (a gradient that changes with seed), made with TurboJPEG.
// Empty when the width or the height is not positive.
std::vector<std::uint8_t> MakeTestJpeg(int width, int height, int seed);
