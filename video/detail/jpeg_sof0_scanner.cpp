/*
 * Walks a JPEG's header segments from the start-of-image marker to the baseline frame header and
 * reads the picture's size there.
 */
#include "video/detail/jpeg_sof0_scanner.h"

#include <algorithm>

namespace processing {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kBaselineFrame = 0xC0;
constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kHeightOffset = 5;
constexpr std::size_t kWidthOffset = 7;
constexpr std::size_t kComponentsOffset = 9;
constexpr std::size_t kMarkerBytes = 2;

int BigEndian16(const std::uint8_t* p)
{
    return (p[0] << 8) | p[1];
}

} // namespace

bool ScanJpegSof0(const std::uint8_t* data, std::size_t size, int& width, int& height, int* components)
{
    if (!data || size < kMarkerBytes || data[0] != kMarkerPrefix || data[1] != kStartOfImage)
        return false;
    // Limits where a segment may start; the fields of one that starts in time are checked against
    // size instead.
    const std::size_t limit = std::min(size, kSof0ScanLimit);
    std::size_t position = kMarkerBytes;
    while (position + 1 < limit && data[position] == kMarkerPrefix) {
        if (data[position + 1] == kBaselineFrame) {
            if (position + kComponentsOffset >= size)
                return false;
            // Height comes before width, high byte first: 01 E0 is 480.
            height = BigEndian16(data + position + kHeightOffset);
            width = BigEndian16(data + position + kWidthOffset);
            if (components)
                *components = data[position + kComponentsOffset];
            return true;
        }
        if (position + kLengthOffset + 1 >= size)
            return false;
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 20.
        position += static_cast<std::size_t>(BigEndian16(data + position + kLengthOffset)) + kMarkerBytes;
    }
    return false;
}

} // namespace processing
