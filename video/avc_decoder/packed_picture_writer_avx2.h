#pragma once

#include <cstdint>

namespace avc_decoder {

// The range-expanding 4:2:2 packing of leading pixels of a row, 32 at a step;
// returns how many it wrote. The caller finishes the row.
constexpr int kAvx2PackPixels = 32;
int PackExpandedRowAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* out,
                        int width);
bool CpuHasAvx2();

} // namespace avc_decoder
