#pragma once

#include <cstdint>
#include <vector>

namespace processing {

// One parsed block of compressed video: its pictures' time stamps, the
// decoder kind and the payload, copied or referenced. Recycled through the
// sequence pools.
struct Sequence
{
    std::int32_t DecodeCounter = 0; // pictures asked of the decoder
    std::int32_t FrameIndex = 0;    // pictures taken out; index of the next stamp
    std::int32_t DecoderKind = 0;   // 1: 3-byte start codes, 2: 4-byte start codes
    std::uint32_t FramesPerSecond = 0;
    double Duration = 0.0; // days
    std::uint8_t Spare = 0;
    std::uint8_t SingleTable = 1;
    std::uint8_t ExtraFlag = 0;
    std::uint8_t Submitted = 0;
    std::vector<double> Times;
    std::vector<std::uint8_t> Bytes;       // copy mode
    const std::uint8_t* Payload = nullptr; // reference mode, inside the caller's block
    std::uint32_t PayloadSize = 0;

    // Keeps the capacity of Times and Bytes.
    void Clear();
};

} // namespace processing
