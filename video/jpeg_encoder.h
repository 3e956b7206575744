#pragma once

#include <cstdint>

namespace processing {

// One TurboJPEG compressor writing into the caller's buffer, which it never
// reallocates. Used by one thread at a time.
class JpegEncoder
{
public:
    // Pixel types of EncodeByType.
    static constexpr std::int32_t kPixelGrey = 1;
    static constexpr std::int32_t kPixelRgb = 2;
    static constexpr std::int32_t kPixelBgr = 3;
    // Subsampling choice of EncodeByType that asks for 4:2:2; any other is 4:2:0.
    static constexpr std::int32_t kChoose422 = 2;

    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // B,G,R pixels, rows packed, to a 4:2:0 JPEG. jpegSize is the buffer's
    // capacity on the way in and the JPEG's length on the way out.
    std::int32_t Encode(const std::uint8_t* bgr, std::int32_t width, std::int32_t height, std::uint8_t** jpeg,
                        unsigned long* jpegSize, std::int32_t quality);
    std::int32_t EncodeByType(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                              std::int32_t pixelType, std::uint8_t** jpeg, unsigned long* jpegSize,
                              std::int32_t quality, std::int32_t subsamplingChoice);

    // The largest JPEG of a 4:2:0 picture of that size.
    static unsigned long MaxJpegSize(std::int32_t width, std::int32_t height);

private:
    std::int32_t Compress(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, int pixelFormat,
                          int subsampling, std::uint8_t** jpeg, unsigned long* jpegSize, std::int32_t quality);

    void* handle_ = nullptr;
};

} // namespace processing
