/*
 * Checks JpegDecoder against pictures decoded by TurboJPEG itself and against damaged input.
 * ReadHeader comes first: it sets the picture size, the subsampling and the output sizes that the
 * decode calls then rely on. From there a picture goes to packed 4:2:2 (or plain luma when grey)
 * through DecodeToYuyv, or to BGR through DecodeToBgr24 or DecodeToBgrDirect. Buffers filled with
 * a sentinel byte show which bytes a call wrote.
 */
#include "video/jpeg_decoder.h"

#include "video/jpeg_codes.h"
#include "video/pixel_converters.h"
#include "video/tests/jpeg_test_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace processing {
namespace {

using jpeg_test::Bytes;
// Marks bytes not yet written; it can only prove a full write if the decoded picture does not
// contain this value itself.
constexpr std::uint8_t kSentinel = 0xA5;

// Packed 4:2:2 has no room for an odd last pixel's Cr, so that column is
// compared only by the sentinel check.
int MaxDifference(const Bytes& a, const Bytes& b, int width)
{
    // A width of 37 compares 36 columns and leaves out the last.
    const int columns = width % 2 == 0 ? width : width - 1;
    int worst = 0;
    // Three bytes make a pixel, so i / 3 is the pixel and its remainder by width the column: at
    // width 37, byte 110 is pixel 36, the column left out.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (static_cast<int>(i / 3 % width) < columns)
            worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// One sampling and size, with the largest difference allowed in a single colour byte.
struct RoundTripCase
{
    const char* name;
    int subsampling;
    int width;
    int height;
    int tolerance; // rounding of the colour conversion; 4:4:4 also averages pairs
};

// Decodes to packed 4:2:2, converts that to BGR and compares it with TurboJPEG's own BGR, which
// need not match exactly because the two round differently.
TEST(JpegDecoderTest, DecodeToYuyvMatchesTurboJpegColours)
{
    const RoundTripCase cases[] = {
        {"4:4:4", TJSAMP_444, 40, 23, 6},          {"4:2:2 odd size", TJSAMP_422, 37, 21, 3},
        {"4:2:0 odd size", TJSAMP_420, 37, 21, 3}, {"4:2:0 36 wide", TJSAMP_420, 36, 20, 3},
        {"4:4:0", TJSAMP_440, 36, 22, 3},          {"4:1:1", TJSAMP_411, 37, 22, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg
            = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(c.width, c.height), c.width, c.height, c.subsampling);
        JpegDecoder decoder;
        int width = 0, height = 0;
        bool packed = false;
        ASSERT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), width, height, packed), kJpegOk);
        EXPECT_TRUE(packed);
        EXPECT_EQ(decoder.Subsampling(), c.subsampling);
        Bytes yuyv(decoder.YuyvOutputSize(), kSentinel);
        ASSERT_EQ(decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), yuyv.data(), yuyv.size()), kJpegOk);
        Bytes bgr(static_cast<std::size_t>(width) * height * 3);
        ConvertYuyvToBgr24(yuyv.data(), bgr.data(), width, height);
        EXPECT_LE(MaxDifference(bgr, jpeg_test::ReferenceDecode(jpeg, width, height, TJPF_BGR), width), c.tolerance);
        // No sentinel may remain, so each byte of the output was written, including the odd last
        // column that the colour comparison skips. A new test picture that decodes to 0xA5
        // somewhere would fail here.
        EXPECT_EQ(std::count(yuyv.begin(), yuyv.end(), kSentinel), 0);
    }
}

// Luma rows must follow each other without padding. At width 37 and height 9 that is 333 bytes,
// where rows padded to a multiple of four would take 360; width 640 needs no padding in either
// case.
TEST(JpegDecoderTest, GreyRowsAreClosedUp)
{
    for (int width : {640, 37}) {
        SCOPED_TRACE(width);
        const int height = 9;
        const Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(width, height), width, height, TJSAMP_GRAY);
        JpegDecoder decoder;
        int w = 0, h = 0;
        // Starts as true so that the false expected below must come from ReadHeader.
        bool packed = true;
        ASSERT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), w, h, packed), kJpegOk);
        EXPECT_FALSE(packed);
        ASSERT_EQ(decoder.YuyvOutputSize(), static_cast<std::size_t>(width) * height);
        Bytes luma(decoder.YuyvOutputSize());
        ASSERT_EQ(decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), luma.data(), luma.size()), kJpegOk);
        EXPECT_EQ(luma, jpeg_test::ReferenceDecode(jpeg, width, height, TJPF_GRAY));
    }
}

TEST(JpegDecoderTest, CapacityBelowWhatIsWrittenIsRefusedUntouched)
{
    struct Case
    {
        const char* name;
        int subsampling;
        int width, height;
        std::size_t needed;
    };
    // For 4:2:0 an odd height counts as the next even one, so 16 x 9 needs 2 * 16 * 10 = 320
    // bytes, not 288. The 4:2:2 case of the same size needs just the 288.
    const Case cases[] = {
        {"4:2:0 odd height needs a spare row", TJSAMP_420, 16, 9, 2 * 16 * 10},
        {"grey", TJSAMP_GRAY, 640, 8, 640 * 8},
        {"4:2:2", TJSAMP_422, 16, 9, 2 * 16 * 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg
            = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(c.width, c.height), c.width, c.height, c.subsampling);
        JpegDecoder decoder;
        int w = 0, h = 0;
        bool packed = false;
        ASSERT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), w, h, packed), kJpegOk);
        Bytes out(c.needed, kSentinel);
        // The buffer really has the needed size and only the stated capacity is one less, so a
        // stray write would show in the sentinels without leaving the buffer.
        EXPECT_EQ(decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), out.data(), c.needed - 1), kJpegBufferTooSmall);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == kSentinel; }));
        // The exact size must be enough, which pins the limit from both sides.
        EXPECT_EQ(decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), out.data(), c.needed), kJpegOk);
    }
}

// At 4:4:4 and a width not divisible by four the packed decode gives up, and callers can fall back
// to the direct one without reading the header again.
TEST(JpegDecoderTest, Yuv444OfWidthTenFailsWhileDirectDecodeWorks)
{
    const Bytes bgr = jpeg_test::TiledBgr(10, 8);
    const Bytes jpeg = jpeg_test::MakeJpeg(bgr, 10, 8, TJSAMP_444);
    JpegDecoder decoder;
    int w = 0, h = 0;
    bool packed = false;
    ASSERT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), w, h, packed), kJpegOk);
    // 240 bytes are more than the 160 a packed picture would take, so the failure below cannot be
    // about capacity.
    Bytes out(10 * 8 * 3);
    EXPECT_EQ(decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), out.data(), out.size()), kJpegCodecFailed);
    ASSERT_EQ(decoder.DecodeToBgrDirect(jpeg.data(), jpeg.size(), out.data(), out.size()), kJpegOk);
    EXPECT_EQ(out, jpeg_test::ReferenceDecode(jpeg, 10, 8, TJPF_BGR));
    EXPECT_EQ(decoder.DecodeToBgrDirect(jpeg.data(), jpeg.size(), out.data(), out.size() - 1), kJpegBufferTooSmall);
}

// Writes false sizes into a valid JPEG's frame header, so nothing but the size can cause the
// refusal.
TEST(JpegDecoderTest, AbsurdHeaderSizesAreRejected)
{
    Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(16, 16), 16, 16, TJSAMP_420);
    const Bytes marker = {0xFF, 0xC0};
    const auto sof
        = static_cast<std::size_t>(std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end()) - jpeg.begin());
    // A marker that was not found gives sof the value jpeg.size(), so this also stops the writes
    // below from leaving the buffer.
    ASSERT_LT(sof + 9, jpeg.size());
    struct Case
    {
        const char* name;
        int width, height;
    };
    // The first case breaks the side limit by one; the second keeps both sides within it but has
    // 81 million pixels.
    const Case cases[] = {{"side over 16384", 16385, 16}, {"over 64 megapixels", 9000, 9000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // After the two marker bytes come a two-byte length and one byte of precision, so height
        // starts at offset 5 and width at 7, high byte first. 9000 is written as 0x23, 0x28.
        jpeg[sof + 5] = static_cast<std::uint8_t>(c.height >> 8);
        jpeg[sof + 6] = static_cast<std::uint8_t>(c.height);
        jpeg[sof + 7] = static_cast<std::uint8_t>(c.width >> 8);
        jpeg[sof + 8] = static_cast<std::uint8_t>(c.width);
        JpegDecoder decoder;
        int w = 0, h = 0;
        bool packed = false;
        EXPECT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), w, h, packed), kJpegHeaderRejected);
        // A refused header must not leave its size behind in the decoder.
        EXPECT_EQ(decoder.Width(), 0);
    }
}

TEST(JpegDecoderTest, GarbageAndTruncatedInputNeverCrash)
{
    const Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(64, 48), 64, 48, TJSAMP_420, 90);
    JpegDecoder decoder;
    int w = 0, h = 0;
    bool packed = false;
    EXPECT_EQ(decoder.ReadHeader(nullptr, 10, w, h, packed), kJpegHeaderRejected);
    // The fixed seed repeats the same garbage in each run.
    std::mt19937 random(5);
    Bytes garbage(500);
    for (auto& b : garbage)
        b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(decoder.ReadHeader(garbage.data(), garbage.size(), w, h, packed), kJpegHeaderRejected);

    // Larger than the 6144 bytes of the packed picture, so kJpegBufferTooSmall is no valid result
    // in the checks below.
    Bytes out(64 * 48 * 3);
    // One decoder goes through the growing prefixes, so state left by a failed length would
    // disturb the next one.
    for (std::size_t length = 1; length < jpeg.size(); length += 37) {
        SCOPED_TRACE(length);
        if (decoder.ReadHeader(jpeg.data(), length, w, h, packed) != kJpegOk)
            continue;
        const std::int32_t result = decoder.DecodeToYuyv(jpeg.data(), length, out.data(), out.size());
        // A cut picture may decode or fail, as either is acceptable; the point is that the call
        // returns with one of these two codes.
        EXPECT_TRUE(result == kJpegOk || result == kJpegCodecFailed) << result;
    }
    // Corrupt entropy data after a good header.
    Bytes corrupt = jpeg;
    const Bytes startOfScan = {0xFF, 0xDA};
    const auto scan = static_cast<std::size_t>(
        std::search(corrupt.begin(), corrupt.end(), startOfScan.begin(), startOfScan.end()) - corrupt.begin());
    // A scan header for three components takes 14 bytes, so starting at 20 leaves it whole, and
    // the last two bytes keep the end marker.
    for (std::size_t i = scan + 20; i < corrupt.size() - 2; ++i)
        corrupt[i] = static_cast<std::uint8_t>(random());
    ASSERT_EQ(decoder.ReadHeader(corrupt.data(), corrupt.size(), w, h, packed), kJpegOk);
    const std::int32_t result = decoder.DecodeToYuyv(corrupt.data(), corrupt.size(), out.data(), out.size());
    EXPECT_TRUE(result == kJpegOk || result == kJpegCodecFailed) << result;
}

TEST(JpegDecoderTest, TruncatedHeaderLeavesTheDecoderUsable)
{
    const Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(16, 16), 16, 16, TJSAMP_420);
    JpegDecoder decoder;
    int w = 0, h = 0;
    bool packed = false;
    // The same decoder must take the complete picture after this refusal, both header and pixels.
    ASSERT_EQ(decoder.ReadHeader(jpeg.data(), 100, w, h, packed), kJpegHeaderRejected);
    EXPECT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), w, h, packed), kJpegOk);
    Bytes out(decoder.YuyvOutputSize());
    EXPECT_EQ(decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), out.data(), out.size()), kJpegOk);
}

// Without a header there is no picture size to decode to, and both calls report a codec failure
// rather than a small buffer.
TEST(JpegDecoderTest, DecodeBeforeAnyHeaderFails)
{
    JpegDecoder decoder;
    Bytes out(16);
    EXPECT_EQ(decoder.DecodeToYuyv(out.data(), out.size(), out.data(), out.size()), kJpegCodecFailed);
    EXPECT_EQ(decoder.DecodeToBgrDirect(out.data(), out.size(), out.data(), out.size()), kJpegCodecFailed);
}

// Saturated noise: every chroma pair differs and the conversions clamp.
Bytes NoiseBgr(int width, int height, std::uint32_t seed)
{
    // The same seed gives the same picture, so a failing size can be repeated.
    std::mt19937 random(seed);
    Bytes bgr(static_cast<std::size_t>(width) * height * 3);
    // About a third of the bytes become 0 or 255 and the rest take any value.
    for (auto& byte : bgr)
        byte = static_cast<std::uint8_t>(random() % 3 == 0 ? 255 * (random() % 2) : random() % 256);
    return bgr;
}

// The packed road the straight road must equal: DecodeToYuyv, then the
// table conversion of the packed (or luma) picture.
std::int32_t TwoPassBgr(JpegDecoder& decoder, const Bytes& jpeg, Bytes& bgr)
{
    // The sizes come from the decoder's last ReadHeader, so the caller must have read this JPEG's
    // header first.
    Bytes packed(decoder.YuyvOutputSize());
    const std::int32_t result = decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), packed.data(), packed.size());
    bgr.assign(decoder.BgrOutputSize(), 0);
    if (result != kJpegOk)
        return result;
    // Grey pictures come out as one byte a pixel and need their own conversion.
    if (decoder.Subsampling() == TJSAMP_GRAY)
        ConvertGreyToBgr24(packed.data(), bgr.data(), decoder.Width(), decoder.Height());
    else
        ConvertYuyvToBgr24(packed.data(), bgr.data(), decoder.Width(), decoder.Height());
    return result;
}

TEST(JpegDecoderTest, DecodeToBgr24EqualsThePackedRoadByteForByte)
{
    const struct
    {
        const char* name;
        int subsampling;
    } samplings[] = {{"4:4:4", TJSAMP_444}, {"4:2:2", TJSAMP_422}, {"4:2:0", TJSAMP_420},
                     {"grey", TJSAMP_GRAY}, {"4:4:0", TJSAMP_440}, {"4:1:1", TJSAMP_411}};
    // The widths lie on and around multiples of 8, 16, 32 and 64, where block and vector code
    // usually changes to its handling of leftovers.
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 97, 130};
    const int heights[] = {1, 2, 3, 5, 8, 17};
    // 6 samplings, 19 widths and 6 heights make 684 pictures. The count of those compared keeps
    // the test from passing when most are refused.
    int decoded = 0;
    for (const auto& sampling : samplings) {
        SCOPED_TRACE(sampling.name);
        for (const int width : widths)
            for (const int height : heights) {
                SCOPED_TRACE(testing::Message() << width << " x " << height);
                // The seed differs for each size: 2 x 3 gives 2 * 131 + 3 = 265.
                const Bytes jpeg = jpeg_test::MakeJpeg(NoiseBgr(width, height, width * 131 + height), width, height,
                                                       sampling.subsampling, 90);
                JpegDecoder decoder;
                int w = 0, h = 0;
                bool packed = false;
                ASSERT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), w, h, packed), kJpegOk);
                Bytes expected;
                const std::int32_t expectedResult = TwoPassBgr(decoder, jpeg, expected);
                // Exactly the size asked, so a write past it shows under the address sanitizer.
                Bytes straight(decoder.BgrOutputSize(), kSentinel);
                // Both roads must also agree on the result code, so a picture refused by one is
                // refused by the other.
                ASSERT_EQ(decoder.DecodeToBgr24(jpeg.data(), jpeg.size(), straight.data(), straight.size()),
                          expectedResult);
                if (expectedResult != kJpegOk)
                    continue;
                ++decoded;
                ASSERT_TRUE(straight == expected);
            }
    }
    // Only 4:4:4 of a width not divisible by four and one column of 4:2:x are refused.
    EXPECT_GT(decoded, 550);
}

TEST(JpegDecoderTest, DecodeToBgr24RefusesASmallBufferUntouched)
{
    const Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(16, 8), 16, 8, TJSAMP_420);
    JpegDecoder decoder;
    int width = 0, height = 0;
    bool packed = false;
    ASSERT_EQ(decoder.ReadHeader(jpeg.data(), jpeg.size(), width, height, packed), kJpegOk);
    // One byte short, and the sentinels prove that the size is checked before anything is written.
    Bytes out(decoder.BgrOutputSize() - 1, kSentinel);
    EXPECT_EQ(decoder.DecodeToBgr24(jpeg.data(), jpeg.size(), out.data(), out.size()), kJpegBufferTooSmall);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t byte) { return byte == kSentinel; }));
}

} // namespace
} // namespace processing
