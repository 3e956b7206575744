#pragma once

#include <cstdint>

// Planar-to-packed interleavers of the JPEG decoder. Each pixel pair is
// written luma, a byte of the third plane, luma, a byte of the second plane;
// given the planes as (Y, Cr, Cb) the output is Y0 Cb Y1 Cr. Steps are bytes
// from one row to the next.
namespace processing {

constexpr std::int32_t kInterleaveOk = 0;
constexpr std::int32_t kInterleaveNullPointer = -8;
constexpr std::int32_t kInterleaveSizeTooSmall = -6;

// 4:2:0: chroma planes of half width and half height. Width and height must be
// at least 2 and are rounded down to even.
std::int32_t InterleaveYuv420ToYuyv(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height);
// 4:2:2: chroma planes of half width and full height. Width must be at least 2
// and is rounded down to even; a height of 0 or less writes nothing.
std::int32_t InterleaveYuv422ToYuyv(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height);

// The same with the planes and steps as separate arguments: 0, or -1 for any
// refusal.
std::int32_t InterleaveYuv420ToYuyv(const std::uint8_t* luma, const std::uint8_t* second, const std::uint8_t* third,
                                    std::int32_t lumaStep, std::int32_t secondStep, std::int32_t thirdStep,
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height);
std::int32_t InterleaveYuv422ToYuyv(const std::uint8_t* luma, const std::uint8_t* second, const std::uint8_t* third,
                                    std::int32_t lumaStep, std::int32_t secondStep, std::int32_t thirdStep,
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height);

// One pixel pair at a time, without checks; the vector forms give the same bytes.
void InterleaveYuv420ToYuyvScalar(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                  std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                  std::int32_t height);
void InterleaveYuv422ToYuyvScalar(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                  std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                  std::int32_t height);

// Three full-size planes (rows back to back) to packed 4:2:2, averaging the
// chroma of each pair in memory order.
void AverageYuv444ToYuyv(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                         std::uint8_t* destination, std::int32_t width, std::int32_t height);

} // namespace processing
