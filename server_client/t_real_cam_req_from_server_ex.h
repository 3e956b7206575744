#pragma once

#include "server_client/t_real_cam_req_from_server.h"

#include <cstddef>
#include <cstdint>

// The 72-byte live-frame record of protocol version 702 and later: the 48-byte
// record, then a sixth data block whose length stands in BlockLength64.
struct TRealCamReqFromServerEX
{
    TRealCamReqFromServer Base;
    std::int16_t Extended; // the requester sets 1
    std::uint8_t Reserved50[14];
    std::int32_t BlockLength64; // 0 when the record came in the 48-byte form
    std::uint8_t Reserved68[4];
};

static_assert(sizeof(TRealCamReqFromServerEX) == 72, "TRealCamReqFromServerEX is a wire layout");
static_assert(offsetof(TRealCamReqFromServerEX, Extended) == 48, "wire layout");
static_assert(offsetof(TRealCamReqFromServerEX, BlockLength64) == 64, "wire layout");
