/*
 * Compresses grey, R,G,B or B,G,R pixels into a buffer the caller owns. Encode and EncodeByType
 * only choose the pixel format and subsampling; Compress checks the arguments and makes the
 * TurboJPEG call. A success overwrites jpegSize with the JPEG's length, so the caller must set the
 * capacity again before the next picture.
 */
#include "video/jpeg_encoder.h"

#include "video/jpeg_codes.h"

#include <turbojpeg.h>

namespace processing {

JpegEncoder::JpegEncoder() : handle_(tjInitCompress())
{
}

JpegEncoder::~JpegEncoder()
{
    if (handle_)
        tjDestroy(handle_);
}

// Holds for 4:2:0 only; the 4:2:2 choice of EncodeByType can need a larger buffer.
unsigned long JpegEncoder::MaxJpegSize(std::int32_t width, std::int32_t height)
{
    return tjBufSize(width, height, TJSAMP_420);
}

std::int32_t JpegEncoder::Compress(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, int pixelFormat,
                                   int subsampling, std::uint8_t** jpeg, unsigned long* jpegSize, std::int32_t quality)
{
    if (!handle_ || !pixels || !jpeg || !*jpeg || !jpegSize)
        return kJpegCodecFailed;
    // Without reallocation TurboJPEG takes the buffer to hold tjBufSize bytes
    // for this subsampling, whatever size is passed: check that first.
    const unsigned long needed = tjBufSize(width, height, subsampling);
    // tjBufSize answers -1 for a size or subsampling it cannot take. Unsigned, that is the largest
    // value, and without this test it would pass for a buffer that is too small.
    if (needed == static_cast<unsigned long>(-1))
        return kJpegCodecFailed;
    if (*jpegSize < needed)
        return kJpegBufferTooSmall;
    // Pitch 0 tells TurboJPEG that the rows follow one another without padding.
    const int result = tjCompress2(handle_, pixels, width, 0, height, pixelFormat, jpeg, jpegSize, subsampling, quality,
                                   TJFLAG_NOREALLOC);
    return result == 0 ? kJpegOk : kJpegCodecFailed;
}

std::int32_t JpegEncoder::Encode(const std::uint8_t* bgr, std::int32_t width, std::int32_t height, std::uint8_t** jpeg,
                                 unsigned long* jpegSize, std::int32_t quality)
{
    return Compress(bgr, width, height, TJPF_BGR, TJSAMP_420, jpeg, jpegSize, quality);
}

std::int32_t JpegEncoder::EncodeByType(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                       std::int32_t pixelType, std::uint8_t** jpeg, unsigned long* jpegSize,
                                       std::int32_t quality, std::int32_t subsamplingChoice)
{
    // Applies to the colour types; grey has no chroma and ignores the choice.
    const int colourSubsampling = subsamplingChoice == kChoose422 ? TJSAMP_422 : TJSAMP_420;
    switch (pixelType) {
    case kPixelGrey:
        return Compress(pixels, width, height, TJPF_GRAY, TJSAMP_GRAY, jpeg, jpegSize, quality);
    case kPixelRgb:
        return Compress(pixels, width, height, TJPF_RGB, colourSubsampling, jpeg, jpegSize, quality);
    case kPixelBgr:
        return Compress(pixels, width, height, TJPF_BGR, colourSubsampling, jpeg, jpegSize, quality);
    default:
        return kJpegCodecFailed;
    }
}

} // namespace processing
