#pragma once

#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/wire_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The data blocks of a live answer's records, in the order they follow the
// records: two leading blocks, the picture, its side data, a trailing block
// and, in the 72-byte form only, a sixth. Each block's length stands in its
// record at the offset listed here.
namespace live_record_blocks {

constexpr std::size_t kLengthOffsets[] = {
    offsetof(TRealCamReqFromServer, BlockLength36), offsetof(TRealCamReqFromServer, BlockLength40),
    offsetof(TRealCamReqFromServer, FrameLength),   offsetof(TRealCamReqFromServer, BlockLength16),
    offsetof(TRealCamReqFromServer, BlockLength44), offsetof(TRealCamReqFromServerEX, BlockLength64),
};
constexpr std::size_t kCount = sizeof(kLengthOffsets) / sizeof(kLengthOffsets[0]);
constexpr std::size_t kPicture = 2;
constexpr std::size_t kSide = 3;

using Lengths = std::array<std::int32_t, kCount>;

// The lengths as the server wrote them (negative ones too); a block whose
// length lies beyond recordSize bytes, the sixth of a 48-byte record, is 0.
inline Lengths LengthsOf(const std::uint8_t* record, std::size_t recordSize)
{
    Lengths lengths {};
    for (std::size_t i = 0; i < kCount; ++i) {
        if (kLengthOffsets[i] + sizeof(std::int32_t) <= recordSize)
            lengths[i] = wire_bytes::Load<std::int32_t>(record, recordSize, kLengthOffsets[i]);
    }
    return lengths;
}

} // namespace live_record_blocks
