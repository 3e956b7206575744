#pragma once

#include <cstdint>

// Table-driven pixel converters. Each takes (source, destination, width,
// height) with rows stored back to back; the caller sizes the destination.
// Every pixel of every row is written, also for widths that are not a
// multiple of four; an odd last pixel of a 4:2:2 row takes the nearest chroma.
namespace processing {

void ConvertYuyvToBgr24(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertYuyvToRgb24(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertYuyvToRgba32(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertGreyToBgr24(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertGreyToBgra32(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertYuyvToGrey(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertGreyToYuyv(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertBgrToBgra32(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertBgrToGrey(const std::uint8_t* source, std::uint8_t* destination, int width, int height);
void ConvertBgrToYuyv(const std::uint8_t* source, std::uint8_t* destination, int width, int height);

// The table form of ConvertYuyvToBgr24, one pixel at a time; the vector form
// must give the same bytes.
void ConvertYuyvToBgr24Scalar(const std::uint8_t* source, std::uint8_t* destination, int width, int height);

} // namespace processing
