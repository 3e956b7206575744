#pragma once

#include <cstddef>
#include <cstdint>

namespace processing {

// The dimensions of a baseline JPEG from its SOF0 segment, without decoding.
// Looks at most at the first kSof0ScanLimit bytes; every read stays inside
// the data, so short input gives false.
constexpr std::size_t kSof0ScanLimit = 2000;
bool ScanJpegSof0(const std::uint8_t* data, std::size_t size, int& width, int& height, int* components);

} // namespace processing
