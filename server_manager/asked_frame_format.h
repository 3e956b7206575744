#pragma once

#include <cstdint>

// The format argument of the frame fetches: the form a caller asks for.
namespace asked_format {

constexpr std::int32_t kReceived = 0; // the bytes as they came
constexpr std::int32_t kJpeg = 1;
constexpr std::int32_t kDecoded = 2; // packed 4:2:2 or luma, as decoded
constexpr std::int32_t kBgr24 = 3;
constexpr std::int32_t kGrey8 = 4;
constexpr std::int32_t kYuyv422 = 5; // served as kDecoded
constexpr std::int32_t kStreamBlock = 6;
constexpr std::int32_t kDecodedWhenUpdated = 7; // decoded when side data may patch it, else kJpeg
constexpr std::int32_t kReceivedBlock = 10;

} // namespace asked_format
