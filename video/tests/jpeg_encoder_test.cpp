/*
 * Checks JpegEncoder by encoding a test picture into a buffer the caller owns and reading the
 * header back with JpegDecoder. The size argument works both ways: it holds the capacity before a
 * call and the JPEG's length after a successful one. It must therefore be set again before a
 * buffer is reused.
 */
#include "video/jpeg_encoder.h"

#include "video/jpeg_codes.h"
#include "video/jpeg_decoder.h"
#include "video/tests/jpeg_test_pictures.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

using jpeg_test::Bytes;

TEST(JpegEncoderTest, EncodesIntoTheCallersBufferAndDecodesBack)
{
    const int width = 48, height = 32;
    const Bytes bgr = jpeg_test::TiledBgr(width, height);
    Bytes buffer(JpegEncoder::MaxJpegSize(width, height));
    // Encode writes 4:2:0, so its worst case is TurboJPEG's bound for that sampling.
    EXPECT_EQ(buffer.size(), tjBufSize(width, height, TJSAMP_420));
    std::uint8_t* jpeg = buffer.data();
    unsigned long size = buffer.size();
    JpegEncoder encoder;
    ASSERT_EQ(encoder.Encode(bgr.data(), width, height, &jpeg, &size, 75), kJpegOk);
    // The pointer is passed by address but must still point to the caller's buffer, with no other
    // one put in its place.
    EXPECT_EQ(jpeg, buffer.data());
    ASSERT_LT(size, buffer.size());

    JpegDecoder decoder;
    std::int32_t subsampling = 0, w = 0, h = 0;
    ASSERT_EQ(decoder.ReadHeaderWithSubsampling(buffer.data(), size, w, h, subsampling), kJpegOk);
    EXPECT_EQ(subsampling, TJSAMP_420);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

TEST(JpegEncoderTest, EncodeByTypeChoosesFormatAndSubsampling)
{
    struct Case
    {
        const char* name;
        std::int32_t pixelType;
        std::int32_t choice;
        std::int32_t expectedSubsampling;
    };
    // The choice picks the subsampling for colour, 2 for 4:2:2 and 0 for 4:2:0, while grey input
    // stays grey even with choice 2.
    const Case cases[] = {
        {"grey", JpegEncoder::kPixelGrey, 2, TJSAMP_GRAY},
        {"rgb 4:2:2", JpegEncoder::kPixelRgb, 2, TJSAMP_422},
        {"bgr 4:2:0", JpegEncoder::kPixelBgr, 0, TJSAMP_420},
    };
    const int width = 32, height = 16;
    const Bytes pixels = jpeg_test::TiledBgr(width, height); // 3 bytes a pixel covers every type
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4:4:4 bound is large enough for each of the samplings tried.
        Bytes buffer(tjBufSize(width, height, TJSAMP_444));
        std::uint8_t* jpeg = buffer.data();
        unsigned long size = buffer.size();
        JpegEncoder encoder;
        ASSERT_EQ(encoder.EncodeByType(pixels.data(), width, height, c.pixelType, &jpeg, &size, 80, c.choice), kJpegOk);
        JpegDecoder decoder;
        // Starts at -1, which is no TurboJPEG sampling, so the value compared must come from the
        // header.
        std::int32_t subsampling = -1, w = 0, h = 0;
        ASSERT_EQ(decoder.ReadHeaderWithSubsampling(buffer.data(), size, w, h, subsampling), kJpegOk);
        EXPECT_EQ(subsampling, c.expectedSubsampling);
    }
}

TEST(JpegEncoderTest, FailureCodes)
{
    const int width = 32, height = 32;
    const Bytes bgr = jpeg_test::TiledBgr(width, height);
    JpegEncoder encoder;
    Bytes buffer(tjBufSize(width, height, TJSAMP_422));
    std::uint8_t* jpeg = buffer.data();
    unsigned long size = buffer.size();
    // Pixel type 4 is none of the accepted types and fails even though the buffer is large enough.
    EXPECT_EQ(encoder.EncodeByType(bgr.data(), width, height, 4, &jpeg, &size, 80, 0), kJpegCodecFailed);
    // Big enough for 4:2:0 but not for 4:2:2, which TurboJPEG would assume.
    Bytes small(tjBufSize(width, height, TJSAMP_420));
    jpeg = small.data();
    size = small.size();
    // Choice 2 asks for 4:2:2, so the capacity is checked against that larger bound before
    // encoding.
    EXPECT_EQ(encoder.EncodeByType(bgr.data(), width, height, JpegEncoder::kPixelBgr, &jpeg, &size, 80, 2),
              kJpegBufferTooSmall);
    // One byte below the 4:2:0 bound is refused, even if the finished JPEG would have fitted.
    size = small.size() - 1;
    EXPECT_EQ(encoder.Encode(bgr.data(), width, height, &jpeg, &size, 75), kJpegBufferTooSmall);
    // The capacity is sufficient here, so only the null buffer can cause the failure.
    std::uint8_t* none = nullptr;
    size = small.size();
    EXPECT_EQ(encoder.Encode(bgr.data(), width, height, &none, &size, 75), kJpegCodecFailed);
}

} // namespace
} // namespace processing
