#pragma once

#include "server_client/client_limits.h"

#include <cstddef>
#include <cstdint>

// Walks the records a live request came back with, together with the data
// area behind them: per record its two leading blocks, the picture, the side
// data, the trailing block and, in the 72-byte form, a sixth block. Counts and
// lengths are the server's word: the count is bounded by what was asked, a
// negative length counts as 0, offsets are summed in 64 bits, a block running
// past the data area ends the walk, and a record whose camera lies outside
// 0..2047 is stepped over.
class LiveAnswerWalker
{
public:
    static constexpr std::int32_t kCamerasMax = client_limits::kCamerasMax;

    struct Frame
    {
        std::int32_t Camera = 0; // 0-based
        double Time = 0.0;
        std::int32_t Id = 0;
        const std::uint8_t* Picture = nullptr;
        std::int32_t Length = 0;
        const std::uint8_t* Side = nullptr;
        std::int32_t SideLength = 0;
    };

    // records: returned records of recordSize bytes (48 or 72) each, of which
    // the client reports `returned` out of `asked`; data: the data area of
    // dataSize bytes.
    LiveAnswerWalker(const std::uint8_t* records, std::size_t recordSize, std::int32_t returned, std::int32_t asked,
                     const std::uint8_t* data, std::uint64_t dataSize);

    // The next record with a camera in range; false once the walk is over.
    bool Next(Frame& frame);

private:
    const std::uint8_t* records_;
    std::size_t recordSize_;
    std::int32_t count_;
    const std::uint8_t* data_;
    std::uint64_t dataSize_;
    std::int32_t index_ = 0;
    std::uint64_t offset_ = 0;
};
