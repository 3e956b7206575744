/*
 * Checks that the frame holds a whole picture, expands it into scratch and swaps the two buffers,
 * so a caller that keeps scratch can reuse its memory for the next frame.
 */
#include "video/frame_conversion.h"

#include "video/pixel_converters.h"

namespace processing {
namespace {

constexpr std::uint64_t kBgrBytes = 3;
constexpr std::uint64_t kPackedBytes = 2;

} // namespace

bool ConvertFrameToBgr24(TQuvFrame& frame, std::vector<std::uint8_t>& scratch)
{
    if (frame.Data.empty() || frame.Width <= 0 || frame.Height <= 0)
        return false;
    // Both sides are widened before the product, so a large picture does not overflow int.
    const std::uint64_t pixels = static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height);
    const bool packed = frame.Packed422;
    if (frame.Data.size() < pixels * (packed ? kPackedBytes : 1))
        return false;
    scratch.resize(pixels * kBgrBytes);
    if (packed)
        ConvertYuyvToBgr24(frame.Data.data(), scratch.data(), frame.Width, frame.Height);
    else
        ConvertGreyToBgr24(frame.Data.data(), scratch.data(), frame.Width, frame.Height);
    frame.Data.swap(scratch);
    return true;
}

} // namespace processing
