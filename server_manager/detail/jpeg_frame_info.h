#pragma once

#include <cstdint>

// One received picture (a JPEG, or a compressed-video block of a live answer)
// and its side data, as the live answer walker finds it and the frame decoder
// takes it. The pointers lie in the answer's data area for the length of one decode.
struct JpegFrameInfo
{
    std::int32_t Camera = 0; // 0-based
    double Time = 0.0;
    std::int32_t Id = 0;
    const std::uint8_t* Picture = nullptr;
    std::int32_t Length = 0;
    const std::uint8_t* Side = nullptr;
    std::int32_t SideLength = 0;
};
