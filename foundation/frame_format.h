#pragma once

#include <cstdint>

// What the bytes of a frame hold; the codes travel through frame callbacks.
enum class FrameFormat : std::int32_t
{
    Unchanged = 0, // bytes handed out as received
    Jpeg = 1,
    Bgr24 = 3,
    Grey8 = 4,
    Yuyv422 = 5, // Y0 Cb Y1 Cr per pixel pair
    StreamBlock = 6,
};
