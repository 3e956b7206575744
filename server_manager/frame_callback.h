#pragma once

#include "foundation/frame_format.h"

#include <cstdint>

// A frame subscriber: camera (1-based), OLE time, width, height, size in bytes,
// format, data, the subscriber's user value. The result is not used.
// Called on the delivery threads with the frame-pacing lock held: it must not
// subscribe, unsubscribe or block on the GUI thread.
using FrameCallback = std::int32_t (*)(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                       std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user);
