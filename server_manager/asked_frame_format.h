#pragma once

#include "foundation/frame_format.h"

#include <cstdint>

// The format argument of the frame fetches: the form a caller asks for. A
// form that is also a frame's format is asked for by that format's code.
namespace asked_format {

constexpr auto kReceived = static_cast<std::int32_t>(FrameFormat::Unchanged); // the bytes as they came
constexpr auto kJpeg = static_cast<std::int32_t>(FrameFormat::Jpeg);
constexpr std::int32_t kDecoded = 2; // packed 4:2:2 or luma, as decoded
constexpr auto kBgr24 = static_cast<std::int32_t>(FrameFormat::Bgr24);
constexpr auto kGrey8 = static_cast<std::int32_t>(FrameFormat::Grey8);
constexpr auto kYuyv422 = static_cast<std::int32_t>(FrameFormat::Yuyv422); // served as kDecoded
constexpr auto kStreamBlock = static_cast<std::int32_t>(FrameFormat::StreamBlock);
constexpr std::int32_t kDecodedWhenUpdated = 7; // decoded when side data may patch it, else kJpeg
constexpr std::int32_t kReceivedBlock = 10;

} // namespace asked_format
