#pragma once

#include "server_manager/frame_callback.h"

#include <cstdint>

// One subscription of a camera's frames, as the frame sync keeps it.
struct FrameSubscriber
{
    FrameCallback Callback = nullptr; // a null callback is skipped
    std::int32_t BufferSize = 0;
    // The subscriber's own buffer, or null: a frame that fits is copied into
    // it, so the callback may keep the data.
    std::uint8_t* Buffer = nullptr;
    void* User = nullptr; // passed back to the callback
};
