#pragma once

#include "video/tquv_frame.h"

#include <cstdint>
#include <vector>

namespace processing {

// Turns a decoded frame (packed 4:2:2 when Packed422 is set, else luma) into
// B,G,R in place, converting through scratch and exchanging the buffers.
// False when there is no picture or Data is shorter than the picture.
bool ConvertFrameToBgr24(TQuvFrame& frame, std::vector<std::uint8_t>& scratch);

} // namespace processing
