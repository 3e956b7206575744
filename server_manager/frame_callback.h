#pragma once

#include <cstdint>

// A frame subscriber: camera (1-based), OLE time, width, height, size in bytes,
// format code, data, the subscriber's user value. The result is not used.
// Called on the delivery threads with the frame-pacing lock held: it must not
// subscribe, unsubscribe or block on the GUI thread.
using FrameCallback = std::int32_t (*)(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                       std::int32_t size, std::int32_t format, const std::uint8_t* data, void* user);
