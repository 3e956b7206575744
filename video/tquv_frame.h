#pragma once

#include "foundation/frame_format.h"

#include <cstdint>
#include <vector>

// One camera picture or block as it moves between the video code, the server
// manager and the subscribers. Copying copies the bytes.
struct TQuvFrame
{
    std::int32_t Camera = 0;
    double Time = 0.0;      // OLE date stamped by the video server
    std::int32_t Width = 0; // 0: no picture
    std::int32_t Height = 0;
    bool Packed422 = false; // decoded pixels: packed 4:2:2, else luma only
    FrameFormat Format = FrameFormat::Unchanged;
    std::int32_t Spare1 = 0;
    std::int32_t Spare2 = 0;
    std::int32_t Decoded = 0;
    double Spare3 = 0.0;
    // A Jpeg frame of the server manager: TurboJPEG's subsampling code.
    std::int32_t JpegSubsampling = kNoJpegSubsampling;
    std::vector<std::uint8_t> Data;

    static constexpr std::int32_t kNoJpegSubsampling = -1;

    void Clear();
};
