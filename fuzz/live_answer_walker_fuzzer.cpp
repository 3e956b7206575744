// Live answers as the server manager walks them after a live request: the
// records table of the cameras asked (48- or 72-byte records), the record
// count the client reported and the data area behind it; every frame found
// is then looked at as the manager does (JPEG or a compressed-video block).
//
// Input: one byte (bit 0: 72-byte records; bits 1-5: cameras asked less one),
// the reported count (32 bits, little-endian), the records of the cameras
// asked (missing bytes read as zeros), then the data area.
#include "server_manager/detail/live_answer_walker.h"

#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "video/sequence.h"
#include "video/stream_block_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint8_t kLongRecordBit = 0x01;
constexpr int kAskedShift = 1;
constexpr int kAskedMask = 0x1F;
constexpr std::size_t kHeaderBytes = 1 + sizeof(std::int32_t);
// What the manager needs before it looks at a picture's first bytes.
constexpr std::int32_t kMinPictureLength = 4;

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

volatile std::uint8_t sink;
void Touch(const std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        sink = data[i];
}

bool Inside(const std::uint8_t* at, std::int32_t length, const std::uint8_t* area, std::size_t areaSize)
{
    return length >= 0 && at >= area && static_cast<std::size_t>(at - area) <= areaSize
           && static_cast<std::size_t>(length) <= areaSize - static_cast<std::size_t>(at - area);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const std::size_t recordSize
        = (data[0] & kLongRecordBit) != 0 ? sizeof(TRealCamReqFromServerEX) : sizeof(TRealCamReqFromServer);
    const std::int32_t asked = ((data[0] >> kAskedShift) & kAskedMask) + 1;
    std::int32_t returned = 0;
    std::memcpy(&returned, data + 1, sizeof(returned));
    data += kHeaderBytes;
    size -= kHeaderBytes;

    // The manager's table holds a record for every camera asked; exact
    // allocations catch a read past either area.
    std::vector<std::uint8_t> records(static_cast<std::size_t>(asked) * recordSize);
    const std::size_t recordBytes = std::min(records.size(), size);
    std::copy(data, data + recordBytes, records.begin());
    const std::vector<std::uint8_t> area(data + recordBytes, data + size);

    LiveAnswerWalker walker(records.data(), recordSize, returned, asked, area.data(), area.size());
    JpegFrameInfo frame;
    static processing::Sequence parsed;
    const std::uint8_t* walked = area.data();
    std::int32_t frames = 0;
    while (walker.Next(frame)) {
        ++frames;
        Require(frames <= std::min(returned, asked), "more frames than records reported");
        Require(frame.Camera >= 0 && frame.Camera < LiveAnswerWalker::kCamerasMax, "camera out of range");
        Require(Inside(frame.Picture, frame.Length, area.data(), area.size()), "picture outside the data area");
        Require(Inside(frame.Side, frame.SideLength, area.data(), area.size()), "side data outside the data area");
        Require(frame.Picture >= walked && frame.Side == frame.Picture + frame.Length,
                "blocks out of order or overlapping");
        walked = frame.Side + frame.SideLength;
        Touch(frame.Picture, static_cast<std::size_t>(frame.Length));
        Touch(frame.Side, static_cast<std::size_t>(frame.SideLength));
        if (frame.Length < kMinPictureLength)
            continue;
        processing::ParseSequenceSideData(frame.Picture, static_cast<std::uint32_t>(frame.Length), &parsed, false);
    }
    return 0;
}
