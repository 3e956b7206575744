// Compressed video as the frame storage hands it to our decoder library
// (libQUVAVCDec2.so, loaded through the decoder binding): blocks of an MPEG-4
// Part 2 or an H.264 Annex B stream, each followed by taking the pictures out.
//
// Input: one option byte (bit 0: H.264, else MPEG-4; bit 1: keep the studio
// range), then blocks, each a 16-bit little-endian length and its bytes; the
// last block takes whatever is left.
#include "video/decoder_binding.h"
#include "video/decoder_entries.h"
#include "video/mpeg4_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

namespace entries = processing::decoder_entries;
using processing::MPEG4Decoder;

constexpr std::uint8_t kH264Bit = 0x01;
constexpr std::uint8_t kKeepRangeBit = 0x02;
constexpr std::size_t kLengthBytes = 2;
// A block holds a handful of pictures; more only slows the run.
constexpr int kPicturesPerBlockMax = 16;
// Pictures beyond this are only checked for refusing a small buffer: the
// buffers of larger ones, cleared for every picture, would slow the run most.
constexpr std::int64_t kLargestPictureBytes = std::int64_t {1280} * 720 * 2;
constexpr std::int32_t kPackedBytesPerPixel = 2;

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

// Reads every byte of a handed-out picture.
volatile std::uint8_t sink;
void Touch(const std::vector<std::uint8_t>& bytes)
{
    for (std::uint8_t byte : bytes)
        sink = byte;
}

// Loaded once and never unloaded: libavcodec's own one-time tables would
// read as leaks once the library they hang off is gone.
const std::shared_ptr<const processing::DecoderBinding>& Binding()
{
    static const auto* binding = new std::shared_ptr<const processing::DecoderBinding>(processing::LoadDecoderApi());
    Require(*binding && (*binding)->Loaded(), "the decoder library beside the target loads");
    return *binding;
}

// Takes out the pictures of the block just set, as the frame storage does.
void TakePictures(MPEG4Decoder& decoder)
{
    for (int i = 0; i < kPicturesPerBlockMax; ++i) {
        std::int32_t width = 0, height = 0, type = 0;
        if (decoder.GetFrameInfo(width, height, type) != entries::kOk)
            return;
        Require(width > 0 && height > 0, "picture size");
        Require(type == entries::kPictureLuma || type == entries::kPicturePacked422, "picture type");
        const std::int64_t bytes
            = std::int64_t {width} * height * (type == entries::kPictureLuma ? 1 : kPackedBytesPerPixel);
        // Allocated exactly, so a write past the end is caught.
        std::vector<std::uint8_t> tooSmall(bytes > kLargestPictureBytes ? 1 : static_cast<std::size_t>(bytes - 1));
        Require(decoder.GetFrame(tooSmall.data(), static_cast<std::int32_t>(tooSmall.size())) != entries::kOk,
                "a picture written into a buffer too small for it");
        if (bytes > kLargestPictureBytes)
            return;
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(bytes));
        Require(decoder.GetFrame(picture.data(), static_cast<std::int32_t>(picture.size())) == entries::kOk,
                "the announced picture is not handed out");
        Touch(picture);
    }
}

} // namespace

// Loading before the first input lets the fuzzer see the library's coverage from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Binding();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    MPEG4Decoder decoder(Binding());
    const bool h264 = (data[0] & kH264Bit) != 0;
    Require(decoder.Open(h264 ? MPEG4Decoder::kKind4ByteStartCodes : MPEG4Decoder::kKind3ByteStartCodes),
            "a decoder of either kind opens");
    decoder.SetParams((data[0] & kKeepRangeBit) != 0 ? entries::kParamKeepRange : entries::kParamExpandToFullRange);

    std::size_t position = 1;
    while (position < size) {
        std::size_t length = size - position;
        if (length > kLengthBytes) {
            const std::size_t announced = data[position] | static_cast<std::size_t>(data[position + 1]) << 8;
            position += kLengthBytes;
            length = std::min(announced, size - position);
        }
        if (length == 0)
            continue;
        // The frame storage's blocks live in reused buffers: hand over a copy
        // that ends where the block does.
        const std::vector<std::uint8_t> block(data + position, data + position + length);
        position += length;
        if (decoder.SetBytes(block.data(), static_cast<std::int32_t>(block.size()), 0, 0) == entries::kOk)
            TakePictures(decoder);
    }
    return 0;
}
