#pragma once

#include <cstdint>

// Packed 4:2:2 rows straight to 3-byte pixels with fixed-point coefficients.
// Status: 0 done, -8 a pointer is null, -6 a size is too small. Steps are
// bytes from one row to the next.
namespace processing {

constexpr std::int32_t kConvertOk = 0;
constexpr std::int32_t kConvertNullPointer = -8;
constexpr std::int32_t kConvertSizeTooSmall = -6;

// Y C1 Y C2 with the analogue-video factors, written R, G, B.
std::int32_t ConvertYuyvToRgb24Yuv(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* destination,
                                   std::int32_t destinationStep, std::int32_t width, std::int32_t height);
// Studio range, Y Cr Y Cb in, R, G, B out.
std::int32_t ConvertYvyuToRgb24Studio(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* destination,
                                      std::int32_t destinationStep, std::int32_t width, std::int32_t height);
// Studio range, Y Cb Y Cr in, B, G, R out.
std::int32_t ConvertYuyvToBgr24Studio(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* destination,
                                      std::int32_t destinationStep, std::int32_t width, std::int32_t height);

// Packed rows (source step 2 x width, destination step 3 x width); true when done.
bool ConvertYuyvToRgb24Yuv(std::uint8_t* destination, const std::uint8_t* source, std::int32_t width,
                           std::int32_t height);
bool ConvertYvyuToRgb24Studio(std::uint8_t* destination, const std::uint8_t* source, std::int32_t width,
                              std::int32_t height);
bool ConvertYuyvToBgr24Studio(std::uint8_t* destination, const std::uint8_t* source, std::int32_t width,
                              std::int32_t height);

} // namespace processing
