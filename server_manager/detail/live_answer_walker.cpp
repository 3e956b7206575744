#include "server_manager/detail/live_answer_walker.h"

#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/wire_bytes.h"

#include <algorithm>

namespace {

constexpr std::size_t kShortRecord = sizeof(TRealCamReqFromServer);
constexpr std::size_t kLongRecord = sizeof(TRealCamReqFromServerEX);
constexpr std::size_t kSixthBlockOffset = offsetof(TRealCamReqFromServerEX, BlockLength64);

std::uint64_t LengthAt(const std::uint8_t* record, std::size_t recordSize, std::size_t offset)
{
    return static_cast<std::uint64_t>(std::max(wire_bytes::Load<std::int32_t>(record, recordSize, offset), 0));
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
    if (!records_ || (recordSize_ != kShortRecord && recordSize_ != kLongRecord))
        count_ = 0;
}

bool LiveAnswerWalker::Next(Frame& frame)
{
    while (index_ < count_) {
        const std::uint8_t* record = records_ + static_cast<std::size_t>(index_) * recordSize_;
        ++index_;
        const std::uint64_t leading = LengthAt(record, recordSize_, offsetof(TRealCamReqFromServer, BlockLength36))
                                      + LengthAt(record, recordSize_, offsetof(TRealCamReqFromServer, BlockLength40));
        const std::uint64_t picture = LengthAt(record, recordSize_, offsetof(TRealCamReqFromServer, FrameLength));
        const std::uint64_t side = LengthAt(record, recordSize_, offsetof(TRealCamReqFromServer, BlockLength16));
        const std::uint64_t trailing
            = LengthAt(record, recordSize_, offsetof(TRealCamReqFromServer, BlockLength44))
              + (recordSize_ == kLongRecord ? LengthAt(record, recordSize_, kSixthBlockOffset) : 0);
        const std::uint64_t pictureAt = offset_ + leading;
        const std::uint64_t end = pictureAt + picture + side + trailing;
        if (end > dataSize_) {
            index_ = count_;
            return false;
        }
        offset_ = end;
        const auto camera
            = wire_bytes::Load<std::int32_t>(record, recordSize_, offsetof(TRealCamReqFromServer, Camera));
        if (camera < 0 || camera >= kCamerasMax)
            continue;
        frame.Camera = camera;
        frame.Time = wire_bytes::Load<double>(record, recordSize_, offsetof(TRealCamReqFromServer, FrameTime));
        frame.Id = wire_bytes::Load<std::int32_t>(record, recordSize_, offsetof(TRealCamReqFromServer, FrameNumber));
        frame.Picture = data_ + pictureAt;
        frame.Length = static_cast<std::int32_t>(picture);
        frame.Side = data_ + pictureAt + picture;
        frame.SideLength = static_cast<std::int32_t>(side);
        return true;
    }
    return false;
}
