#pragma once

#include <cstdint>

namespace avc_decoder {

// A decoded 8-bit planar picture: 4:2:0 (chroma rows shift 1) or 4:2:2 (0).
struct PlanarPicture
{
    const std::uint8_t* Planes[3] = {nullptr, nullptr, nullptr}; // Y, Cb, Cr
    int Steps[3] = {0, 0, 0};
    int Width = 0;
    int Height = 0;
    int ChromaRowShift = 1;
};

// Packed Y0 Cb Y1 Cr rows of 2 x Width bytes, no padding; an odd last pixel
// gets its luma and its Cb. expand stretches limited-range video (16..235,
// 16..240) to full range, which the frame converters expect.
void WritePacked422(const PlanarPicture& picture, std::uint8_t* out, bool expand);
// Width-byte luma rows.
void WriteLuma(const std::uint8_t* luma, int step, int width, int height, std::uint8_t* out, bool expand);

} // namespace avc_decoder
