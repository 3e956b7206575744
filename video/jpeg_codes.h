#pragma once

#include <cstdint>

// Results of the JPEG coders as the server manager passes them on.
namespace processing {

constexpr std::int32_t kJpegOk = 0;
constexpr std::int32_t kJpegHeaderRejected = -750;
constexpr std::int32_t kJpegBufferTooSmall = -752;
constexpr std::int32_t kJpegInterleaveFailed = -762;
constexpr std::int32_t kJpegCodecFailed = -999;

// Header sizes come from the network; larger pictures are refused before
// anything is allocated.
constexpr std::int32_t kJpegMaxSide = 16384;
constexpr std::int64_t kJpegMaxPixels = 64LL * 1024 * 1024;

} // namespace processing
