#pragma once

#include "video/tquv_frame.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// One number-plate recognition event as a video server logged it. Texts are
// the server's Windows-1251 bytes. Copying copies the attached frame's pixels.
struct PlateEvent
{
    std::int32_t ServerHandle = 0;
    std::int32_t Channel = 0; // camera number, 1..2048
    // OLE date of the local wall-clock time the server wrote; 0 when unreadable.
    double Time = 0.0;
    std::string Plate;
    std::map<std::string, std::string> Fields; // keys in lower case
    std::optional<TQuvFrame> Frame;            // the camera's archive frame near FrameTime
    double FrameTime = 0.0;                    // Time plus the taker's offset
};
