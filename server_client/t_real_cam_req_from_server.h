#pragma once

#include <cstddef>
#include <cstdint>

// One camera of a live-frame request and of its answer (48-byte form). The
// answer's data blocks follow in the order of the length fields BlockLength36,
// BlockLength40, FrameLength, BlockLength16, BlockLength44.
struct TRealCamReqFromServer
{
    std::int32_t Camera;
    std::int32_t MaxWidth;  // the requester's value, echoed
    std::int32_t MaxHeight; // the requester's value, echoed
    std::int32_t Reserved12;
    std::int32_t BlockLength16;
    std::int32_t FrameLength; // the picture or compressed-video block; negative: none
    double FrameTime;         // OLE date
    std::int32_t FrameNumber;
    std::int32_t BlockLength36;
    std::int32_t BlockLength40;
    std::int32_t BlockLength44;
};

static_assert(sizeof(TRealCamReqFromServer) == 48, "TRealCamReqFromServer is a wire layout");
static_assert(offsetof(TRealCamReqFromServer, BlockLength16) == 16, "wire layout");
static_assert(offsetof(TRealCamReqFromServer, FrameLength) == 20, "wire layout");
static_assert(offsetof(TRealCamReqFromServer, FrameTime) == 24, "wire layout");
static_assert(offsetof(TRealCamReqFromServer, FrameNumber) == 32, "wire layout");
static_assert(offsetof(TRealCamReqFromServer, BlockLength36) == 36, "wire layout");
static_assert(offsetof(TRealCamReqFromServer, BlockLength44) == 44, "wire layout");
