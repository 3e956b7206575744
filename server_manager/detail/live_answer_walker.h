#pragma once

#include "server_client/client_limits.h"
#include "server_manager/detail/jpeg_frame_info.h"

#include <cstddef>
#include <cstdint>

// Walks the records a live request came back with, together with the data
// area behind them, whose blocks lie as live_record_blocks lists them. Counts and
// lengths are the server's word: the count is bounded by what was asked, a
// negative length counts as 0, offsets are summed in 64 bits, a block running
// past the data area ends the walk, and a record whose camera lies outside
// 0..2047 is stepped over.
class LiveAnswerWalker
{
public:
    static constexpr std::int32_t kCamerasMax = client_limits::kCamerasMax;

    // records: returned records of recordSize bytes (48 or 72) each, of which
    // the client reports `returned` out of `asked`; data: the data area of
    // dataSize bytes.
    LiveAnswerWalker(const std::uint8_t* records, std::size_t recordSize, std::int32_t returned, std::int32_t asked,
                     const std::uint8_t* data, std::uint64_t dataSize);

    // The next record with a camera in range; false once the walk is over.
    bool Next(JpegFrameInfo& frame);

private:
    const std::uint8_t* records_;
    std::size_t recordSize_;
    std::int32_t count_;
    const std::uint8_t* data_;
    std::uint64_t dataSize_;
    std::int32_t index_ = 0;
    std::uint64_t offset_ = 0;
};
