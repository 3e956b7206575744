#pragma once

#include <cstddef>
#include <cstdint>

namespace avc_decoder {

// libavcodec hands out monochrome (4:0:0) H.264 pictures as 4:2:0 with
// neutral chroma; the sequence parameter set tells them apart. Looks through
// a start-code delimited packet for an SPS and reads its chroma_format_idc
// (1, 4:2:0, when the profile carries none). False when there is no SPS.
bool FindH264ChromaFormat(const std::uint8_t* packet, std::size_t size, int& chromaFormatIdc);

} // namespace avc_decoder
