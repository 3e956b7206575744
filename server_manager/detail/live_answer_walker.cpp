/*
 * Steps through the records of a live answer and gives, for each usable one, pointers to its
 * picture and side data. Next adds up a record's block lengths from a running offset that carries
 * over between calls, so records are taken strictly in order. Nothing is copied: the pointers lead
 * into the caller's data area, which must outlive their use.
 */
#include "server_manager/detail/live_answer_walker.h"

#include "server_client/live_record_blocks.h"
#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/wire_bytes.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kShortRecord = sizeof(TRealCamReqFromServer);
constexpr std::size_t kLongRecord = sizeof(TRealCamReqFromServerEX);

namespace blocks = live_record_blocks;

// Where each block of a record starts, the first at `offset`; the last entry
// is where the record's blocks end. A negative length counts as 0.
std::array<std::uint64_t, blocks::kCount + 1> BlockStarts(const std::uint8_t* record, std::size_t recordSize,
                                                          std::uint64_t offset)
{
    // An offset of 100 with lengths beginning 500, -3, 20 gives starts 100, 600, 600, 620.
    const blocks::Lengths lengths = blocks::LengthsOf(record, recordSize);
    std::array<std::uint64_t, blocks::kCount + 1> starts {};
    starts[0] = offset;
    for (std::size_t i = 0; i < blocks::kCount; ++i)
        starts[i + 1] = starts[i] + static_cast<std::uint64_t>(std::max(lengths[i], 0));
    return starts;
}

} // namespace

LiveAnswerWalker::LiveAnswerWalker(const std::uint8_t* records, std::size_t recordSize, std::int32_t returned,
                                   std::int32_t asked, const std::uint8_t* data, std::uint64_t dataSize)
    : records_(records)
    , recordSize_(recordSize)
    , count_(std::clamp(returned, 0, std::max(asked, 0)))
    , data_(data)
    , dataSize_(data ? dataSize : 0)
{
    // With any other record size the offsets below would not hold, so no record is read.
    if (!records_ || (recordSize_ != kShortRecord && recordSize_ != kLongRecord))
        count_ = 0;
}

bool LiveAnswerWalker::Next(JpegFrameInfo& frame)
{
    while (index_ < count_) {
        const std::uint8_t* record = records_ + static_cast<std::size_t>(index_) * recordSize_;
        ++index_;
        const auto starts = BlockStarts(record, recordSize_, offset_);
        const std::uint64_t end = starts[blocks::kCount];
        // Without this record's true end the next one's start is unknown, so later calls must
        // return false too.
        if (end > dataSize_) {
            index_ = count_;
            return false;
        }
        // Moved on before the camera check, because a skipped record's blocks still take up room
        // in the data area.
        offset_ = end;
        const auto camera
            = wire_bytes::Load<std::int32_t>(record, recordSize_, offsetof(TRealCamReqFromServer, Camera));
        if (camera < 0 || camera >= kCamerasMax)
            continue;
        frame.Camera = camera;
        frame.Time = wire_bytes::Load<double>(record, recordSize_, offsetof(TRealCamReqFromServer, FrameTime));
        frame.Id = wire_bytes::Load<std::int32_t>(record, recordSize_, offsetof(TRealCamReqFromServer, FrameNumber));
        frame.Picture = data_ + starts[blocks::kPicture];
        // The difference is one block's own length, already raised to at least 0, so it fits 32
        // bits again.
        frame.Length = static_cast<std::int32_t>(starts[blocks::kPicture + 1] - starts[blocks::kPicture]);
        frame.Side = data_ + starts[blocks::kSide];
        frame.SideLength = static_cast<std::int32_t>(starts[blocks::kSide + 1] - starts[blocks::kSide]);
        return true;
    }
    return false;
}
