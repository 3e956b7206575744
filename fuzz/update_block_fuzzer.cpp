// Update blocks as a camera might send them with a JPEG frame, and worse,
// patched onto the kept picture of a live stream.
//
// Input: byte 0 bit 7 set: the rest is the side data as it stands. Else byte
// 0 picks the full picture, byte 1 the patch (past the table: the input's own
// tail), bytes 2 and 3 give C and R, byte 4 nudges W and H off the picture's
// size, and the rest is the mask.
#include "server_manager/asked_frame_format.h"
#include "server_manager/detail/camera_frame_decoder.h"

#include "video/jpeg_encoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kRawSideData = 0x80;
constexpr std::size_t kStructuredHeader = 5;

struct Picture
{
    Bytes Jpeg;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

Picture Encode(std::int32_t width, std::int32_t height, std::int32_t pixelType, std::int32_t subsampling)
{
    const std::size_t channels = pixelType == processing::JpegEncoder::kPixelGrey ? 1 : 3;
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
    Bytes jpeg(processing::JpegEncoder::MaxJpegSize(width, height) * 2 + 1024);
    std::uint8_t* out = jpeg.data();
    unsigned long size = jpeg.size();
    processing::JpegEncoder encoder;
    encoder.EncodeByType(pixels.data(), width, height, pixelType, &out, &size, 90, subsampling);
    jpeg.resize(size);
    return {jpeg, width, height};
}

const std::vector<Picture>& Pictures()
{
    using processing::JpegEncoder;
    static const std::vector<Picture> pictures = {
        Encode(32, 16, JpegEncoder::kPixelBgr, JpegEncoder::kChoose422),
        Encode(40, 24, JpegEncoder::kPixelBgr, 0),
        Encode(37, 21, JpegEncoder::kPixelBgr, 0),
        Encode(24, 16, JpegEncoder::kPixelGrey, 0),
        Encode(17, 9, JpegEncoder::kPixelGrey, 0),
        Encode(8, 8, JpegEncoder::kPixelBgr, JpegEncoder::kChoose422),
        Encode(16, 8, JpegEncoder::kPixelBgr, 0),
        Encode(24, 8, JpegEncoder::kPixelGrey, 0),
        Encode(64, 8, JpegEncoder::kPixelBgr, JpegEncoder::kChoose422),
    };
    return pictures;
}

void Append(Bytes& bytes, std::int32_t value)
{
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(value));
}

Bytes StructuredSide(const std::uint8_t* data, std::size_t size, const Picture& full)
{
    const auto& pictures = Pictures();
    const std::uint8_t* mask = data + kStructuredHeader;
    const std::size_t maskLength = size - kStructuredHeader;
    const auto nudge = static_cast<std::int8_t>(data[4]);
    Bytes side = {0xF3, 0xC9};
    Append(side, static_cast<std::int32_t>(maskLength));
    Append(side, static_cast<std::int32_t>(data[2] % 12) - 1);
    Append(side, static_cast<std::int32_t>(data[3] % 8) - 1);
    Append(side, full.Width + (nudge % 4 == 0 ? nudge / 4 : 0));
    Append(side, full.Height + (nudge % 8 == 0 ? nudge / 8 : 0));
    side.insert(side.end(), mask, mask + maskLength);
    const std::size_t patch = data[1] % (pictures.size() + 1);
    if (patch < pictures.size())
        side.insert(side.end(), pictures[patch].Jpeg.begin(), pictures[patch].Jpeg.end());
    return side;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kStructuredHeader)
        return 0;
    const auto& pictures = Pictures();
    const Picture& full = pictures[data[0] % pictures.size()];
    const Bytes side = (data[0] & kRawSideData) != 0 ? Bytes(data + 1, data + size) : StructuredSide(data, size, full);

    static CameraFrameDecoder decoder;
    StreamState state;
    JpegFrameInfo info;
    info.Picture = full.Jpeg.data();
    info.Length = static_cast<std::int32_t>(full.Jpeg.size());
    info.Side = side.data();
    info.SideLength = static_cast<std::int32_t>(side.size());
    TQuvFrame out;
    if (!decoder.DecodeJpegFrame(asked_format::kDecoded, CameraFrameDecoder::Road::Live, info, out, &state))
        std::abort();
    // The patched copy keeps the kept picture's size, and the kept picture
    // stays as decoded.
    if (out.Data.size() != state.Picture.size())
        std::abort();
    const Bytes kept = state.Picture;
    info.SideLength = 0;
    TQuvFrame plain;
    decoder.DecodeJpegFrame(asked_format::kDecoded, CameraFrameDecoder::Road::Live, info, plain, &state);
    if (plain.Data != kept)
        std::abort();
    return 0;
}
