// JPEG pictures as live records and archive frames carry them: the SOF0 scan,
// the header read and every decode of our TurboJPEG decoder, which must stay
// usable for the next picture whatever it was handed before.
#include "video/detail/jpeg_sof0_scanner.h"
#include "video/jpeg_codes.h"
#include "video/jpeg_decoder.h"
#include "video/jpeg_encoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Headers may announce up to the decoder's own limit; decoding is tried up to
// this many pixels, which keeps each run short.
constexpr std::int64_t kDecodedPixelsMax = 1 << 20;
constexpr std::size_t kBgrBytes = 3;
constexpr std::int32_t kGoodSide = 16;
constexpr std::int32_t kGoodQuality = 80;
// The product is cut to its low byte, so the gradient wraps: byte 36 is 252, and byte 37 would be
// 259 and becomes 3.
constexpr std::size_t kGradientStep = 7;

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

// Encodes a 16 by 16 gradient, 768 bytes of BGR, into the reference picture that each run decodes
// last.
std::vector<std::uint8_t> GoodPicture()
{
    std::vector<std::uint8_t> bgr(kGoodSide * kGoodSide * kBgrBytes);
    for (std::size_t i = 0; i < bgr.size(); ++i)
        bgr[i] = static_cast<std::uint8_t>(i * kGradientStep);
    processing::JpegEncoder encoder;
    // Starts as the worst-case room for the output; after Encode it is taken as the picture's real
    // length, to which the vector is then cut.
    unsigned long size = processing::JpegEncoder::MaxJpegSize(kGoodSide, kGoodSide);
    std::vector<std::uint8_t> jpeg(size);
    std::uint8_t* out = jpeg.data();
    Require(encoder.Encode(bgr.data(), kGoodSide, kGoodSide, &out, &size, kGoodQuality) == processing::kJpegOk,
            "reference picture not encoded");
    jpeg.resize(size);
    return jpeg;
}

// The header is read first because YuyvOutputSize takes no arguments and relies on what ReadHeader
// left in the decoder. A refused header simply ends the attempt, as bad input is expected here.
void Decode(processing::JpegDecoder& decoder, const std::uint8_t* data, std::size_t size)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool packed = false;
    if (decoder.ReadHeader(data, size, width, height, packed) != processing::kJpegOk)
        return;
    Require(width > 0 && height > 0 && width <= processing::kJpegMaxSide && height <= processing::kJpegMaxSide,
            "header size outside the limits");
    // Widened before multiplying, so two large sides cannot overflow 32 bits. 1024 by 1024 is
    // exactly the limit and is still decoded; 1025 by 1024 is not.
    if (static_cast<std::int64_t>(width) * height > kDecodedPixelsMax)
        return;
    std::vector<std::uint8_t> yuyv(decoder.YuyvOutputSize());
    // The results of the three decodes are ignored: a sound header may precede a damaged body, so
    // a refusal is a legitimate outcome.
    decoder.DecodeToYuyv(data, size, yuyv.data(), yuyv.size());
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kBgrBytes);
    decoder.DecodeToBgrDirect(data, size, pixels.data(), pixels.size());
    decoder.DecodeToBgr24(data, size, pixels.data(), pixels.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept across runs, so whatever state one input leaves behind is met by the reference picture
    // and by the next input.
    static processing::JpegDecoder decoder;
    static const std::vector<std::uint8_t> good = GoodPicture();

    int width = 0;
    int height = 0;
    int components = 0;
    processing::ScanJpegSof0(data, size, width, height, &components);
    processing::ScanJpegSof0(data, size, width, height, nullptr);
    Decode(decoder, data, size);

    std::int32_t goodWidth = 0;
    std::int32_t goodHeight = 0;
    bool packed = false;
    std::vector<std::uint8_t> pixels(kGoodSide * kGoodSide * kBgrBytes);
    // Uses the same decoder that has just handled the input; a refusal here means that input left
    // it unusable, and the run aborts.
    Require(decoder.ReadHeader(good.data(), good.size(), goodWidth, goodHeight, packed) == processing::kJpegOk
                && decoder.DecodeToBgrDirect(good.data(), good.size(), pixels.data(), pixels.size())
                       == processing::kJpegOk,
            "the decoder refuses a good picture after a bad one");
    return 0;
}
