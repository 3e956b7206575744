/*
 * Runs generated MPEG-4 and H.264 streams through the real decoder library and checks the pictures
 * that come out. Most tests encode a known pattern, pack it into server blocks, decode these and
 * compare count, size, type and pixels. Others call the decoder directly to pin down its buffer,
 * error and threading behaviour. Cases whose encoder is absent are passed over in the table-driven
 * tests, so a pass there may cover fewer codecs.
 */
#include "video/mpeg4_decoder.h"
#include "video/pixel_converters.h"
#include "video/tests/decoded_stream.h"

#include "tests/support/test_stream_generator.h"

#include <cstdlib>
#include <future>
#include <gtest/gtest.h>

namespace processing {
namespace {

using test_streams::Codec;
using test_streams::StreamParams;

// Limited-range luma stretched to full range, as our library hands it out.
int FullRange(int y)
{
    // Luma 16 maps to 0, 235 to 255 and 126 to 110 * 255 / 219 = 128. The clamp catches values
    // outside 16 to 235, such as 15, which would give -1.
    return std::min(255, std::max(0, (y - 16) * 255 / 219));
}

class AvcDecoderTest : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
    // binding_ without checking it again.
    void SetUp() override { ASSERT_TRUE(binding_->Loaded()); }

    static void SkipWithoutEncoder(Codec codec)
    {
        if (!test_streams::EncoderAvailable(codec))
            GTEST_SKIP() << "this libavcodec has no encoder for codec " << static_cast<int>(codec);
    }

    std::shared_ptr<const DecoderBinding> binding_ = LoadDecoderApi();
};

struct StreamCase
{
    const char* name;
    Codec codec;
    bool chunked;
    int picturesPerBlock;
    int width, height;
};

TEST_F(AvcDecoderTest, EveryPictureInComesOutWithItsLumaAndColours)
{
    // The sizes matter: 170 and 162 leave 2 over when divided by 4, and 98 is no multiple of 16,
    // so cropping and the converter's row ends are exercised along with the even block sizes.
    const StreamCase cases[] = {
        {"MPEG-4 in single-table blocks", Codec::Mpeg4, false, 5, 176, 144},
        {"MPEG-4 in chunked blocks, odd size", Codec::Mpeg4, true, 3, 170, 98},
        {"H.264 in single-table blocks", Codec::H264, false, 4, 160, 96},
        {"H.264 in chunked blocks, not a multiple of 16", Codec::H264, true, 7, 162, 98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!test_streams::EncoderAvailable(c.codec))
            continue;
        StreamParams params;
        params.codec = c.codec;
        params.width = c.width;
        params.height = c.height;
        params.frames = 14;
        const auto pictures = test_streams::GenerateStream(params);
        ASSERT_EQ(pictures.size(), 14u);
        const auto blocks = c.chunked ? test_streams::ToChunkedBlocks(pictures, c.picturesPerBlock)
                                      : test_streams::ToSingleTableBlocks(pictures, c.picturesPerBlock);
        MPEG4Decoder decoder(binding_);
        const auto decoded = decoded_stream::DecodeBlocks(decoder, blocks);
        // Equal counts show that no picture is lost between blocks or held back at the end of the
        // stream.
        ASSERT_EQ(decoded.size(), pictures.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& picture = decoded[i];
            ASSERT_EQ(picture.Width, c.width);
            ASSERT_EQ(picture.Height, c.height);
            // In these tests type 2 goes with two bytes per pixel, read as YUYV below, and type 1
            // with luma alone.
            ASSERT_EQ(picture.Type, 2);
            // The middle of the row three quarters down, at two bytes per pixel. For 176x144 this
            // is (108 * 176 + 88) * 2 = 38192; even offsets hold luma in YUYV.
            const std::size_t bottom = (static_cast<std::size_t>(c.height) * 3 / 4 * c.width + c.width / 2) * 2;
            // The expected level is looked up by picture index, so a picture out of order shows up
            // wherever the levels differ. The tolerance of 3 allows for lossy coding.
            EXPECT_NEAR(picture.Data[bottom], FullRange(test_streams::PatternLumaLevel(static_cast<int>(i))), 3);

            std::vector<std::uint8_t> bgr(static_cast<std::size_t>(c.width) * c.height * 3);
            ConvertYuyvToBgr24(picture.Data.data(), bgr.data(), c.width, c.height);
            // Samples the row a quarter down, at a quarter of the width for blue and three
            // quarters for red. In BGR order byte 0 is blue and byte 2 red, so swapped chroma or
            // channels fail both pairs of checks.
            const std::size_t row = static_cast<std::size_t>(c.height / 4) * c.width;
            const std::uint8_t* blue = &bgr[(row + c.width / 4) * 3];
            const std::uint8_t* red = &bgr[(row + c.width * 3 / 4) * 3];
            EXPECT_GT(blue[0], 220);
            EXPECT_LT(blue[2], 40);
            EXPECT_GT(red[2], 220);
            EXPECT_LT(red[0], 40);
        }
    }
}

// A live viewer joins a stream wherever the server is: the pictures before
// the next key frame cannot be decoded and must not come out, the ones from it
// on must be those of a decoder that saw the stream from its start.
TEST_F(AvcDecoderTest, JoinedMidGroupTheKeyFrameOnIsAsFromTheStart)
{
    constexpr int kGroup = 12;
    // 37 pictures with key frames at 0, 12, 24 and 36. Joining at 13 leaves 24 pictures, of which
    // the 11 before key frame 24 must be dropped and 13 must come out.
    constexpr int kFrames = 3 * kGroup + 1;
    constexpr int kJoinAt = kGroup + 1; // a P-frame
    constexpr std::size_t kNextKey = 2 * kGroup;
    struct JoinCase
    {
        const char* name;
        Codec codec;
        int picturesPerBlock;
    };
    // One picture a block puts the key frame at a block start. In fives from picture 13, the third
    // block holds 23 to 27, so the key frame sits behind a picture that cannot be decoded.
    const JoinCase cases[] = {
        {"MPEG-4, a picture a block", Codec::Mpeg4, 1},
        {"MPEG-4, blocks across the key frame", Codec::Mpeg4, 5},
        {"H.264, a picture a block", Codec::H264, 1},
        {"H.264, blocks across the key frame", Codec::H264, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!test_streams::EncoderAvailable(c.codec))
            continue;
        StreamParams params;
        params.codec = c.codec;
        params.frames = kFrames;
        params.gop = kGroup;
        params.textured = true;
        const auto pictures = test_streams::GenerateStream(params);
        ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
        MPEG4Decoder fromStart(binding_);
        // The reference uses the same block size, leaving the join point as the difference between
        // the two runs.
        const auto reference
            = decoded_stream::DecodeBlocks(fromStart, test_streams::ToSingleTableBlocks(pictures, c.picturesPerBlock));
        ASSERT_EQ(reference.size(), pictures.size());

        const std::vector<test_streams::EncodedPicture> joined(pictures.begin() + kJoinAt, pictures.end());
        MPEG4Decoder decoder(binding_);
        const auto decoded
            = decoded_stream::DecodeBlocks(decoder, test_streams::ToSingleTableBlocks(joined, c.picturesPerBlock));
        ASSERT_EQ(decoded.size(), reference.size() - kNextKey);
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            SCOPED_TRACE(i);
            // The first picture out must be the key frame itself, hence the shift by 24 into the
            // reference.
            const auto& expected = reference[kNextKey + i];
            EXPECT_EQ(decoded[i].Width, expected.Width);
            EXPECT_EQ(decoded[i].Height, expected.Height);
            EXPECT_EQ(decoded[i].Type, expected.Type);
            // Both runs decode the same compressed data from a key frame on, so the bytes must
            // match exactly, with no tolerance. Comparing inside EXPECT_TRUE keeps picture
            // contents out of the failure message.
            EXPECT_TRUE(decoded[i].Data == expected.Data);
        }
    }
}

TEST_F(AvcDecoderTest, MonochromeH264ComesOutAsLuma)
{
    SkipWithoutEncoder(Codec::H264);
    StreamParams params;
    params.codec = Codec::H264;
    params.monochrome = true;
    params.frames = 5;
    const auto pictures = test_streams::GenerateStream(params);
    // An empty stream here means that the encoder is present but refuses the monochrome format.
    if (pictures.empty())
        GTEST_SKIP() << "libx264 here cannot encode 4:0:0";
    MPEG4Decoder decoder(binding_);
    const auto decoded = decoded_stream::DecodeBlocks(decoder, test_streams::ToSingleTableBlocks(pictures, 5));
    ASSERT_EQ(decoded.size(), 5u);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_EQ(decoded[i].Type, 1);
        ASSERT_EQ(decoded[i].Data.size(), static_cast<std::size_t>(params.width * params.height));
        // Half a width back from the end is the middle of the bottom row, at one byte per pixel.
        EXPECT_NEAR(decoded[i].Data[decoded[i].Data.size() - params.width / 2],
                    FullRange(test_streams::PatternLumaLevel(static_cast<int>(i))), 3);
    }
}

TEST_F(AvcDecoderTest, TooSmallBufferFailsAndKeepsThePicture)
{
    SkipWithoutEncoder(Codec::Mpeg4);
    StreamParams params;
    params.frames = 1;
    const auto blocks = test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), 1);
    Sequence sequence;
    ASSERT_TRUE(ParseSequenceSideData(blocks[0].data(), static_cast<std::uint32_t>(blocks[0].size()), &sequence, true));
    MPEG4Decoder decoder(binding_);
    ASSERT_TRUE(decoder.Open(sequence.DecoderKind));
    ASSERT_EQ(decoder.SetBytes(sequence.Bytes.data(), static_cast<std::int32_t>(sequence.Bytes.size()), 0, 1), 0);
    // The block is copied: the caller may reuse its buffer at once.
    std::fill(sequence.Bytes.begin(), sequence.Bytes.end(), 0);
    std::int32_t w = 0, h = 0, type = 0;
    ASSERT_EQ(decoder.GetFrameInfo(w, h, type), 0);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(w * h * 2));
    // One byte short must fail without consuming the picture: the next call with the full size
    // still gets it, and after that GetFrameInfo has nothing left to report.
    EXPECT_NE(decoder.GetFrame(picture.data(), static_cast<std::int32_t>(picture.size()) - 1), 0);
    EXPECT_EQ(decoder.GetFrame(picture.data(), static_cast<std::int32_t>(picture.size())), 0);
    EXPECT_NE(decoder.GetFrameInfo(w, h, type), 0);
}

TEST_F(AvcDecoderTest, GarbageAndForgedHandlesAreRefused)
{
    MPEG4Decoder decoder(binding_);
    ASSERT_TRUE(decoder.Open(MPEG4Decoder::kKind4ByteStartCodes));
    std::vector<std::uint8_t> garbage(4000);
    // A fixed formula instead of random numbers, so a failure repeats with the same bytes.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    // The leading 00 00 00 01 matches the kind the decoder was opened with, so the garbage behind
    // it reaches the decoder as if it were a picture.
    garbage[0] = garbage[1] = garbage[2] = 0;
    garbage[3] = 1;
    // The result is ignored on purpose: refusing the data and accepting it are both allowed, as
    // long as the decoder survives.
    decoder.SetBytes(garbage.data(), static_cast<std::int32_t>(garbage.size()), 0, 1);
    std::int32_t w = 0, h = 0, type = 0;
    // Garbage may or may not yield pictures. The limit of 10 stops the test from hanging if the
    // decoder keeps reporting one.
    for (int i = 0; i < 10 && decoder.GetFrameInfo(w, h, type) == 0; ++i) {
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(w * h * 2));
        decoder.GetFrame(picture.data(), static_cast<std::int32_t>(picture.size()));
    }
    // Neither 123456 nor 0 came from GetDecoder in this test, so both calls must return an error.
    // Kind 7 is neither of the two start-code kinds, and 0 in place of a handle marks the refusal.
    EXPECT_NE(binding_->Api().GetFrameInfo(123456, &w, &h, &type), 0);
    EXPECT_NE(binding_->Api().ReleaseDecoder(0), 0);
    EXPECT_EQ(binding_->Api().GetDecoder(7), 0);
}

TEST_F(AvcDecoderTest, TwoDecodersOnTwoThreads)
{
    SkipWithoutEncoder(Codec::Mpeg4);
    StreamParams params;
    params.frames = 12;
    const auto blocks = test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), 4);
    // Each call builds its own decoder; the threads share the library binding and the blocks,
    // which must outlive both runs.
    const auto decodeAll = [&] {
        MPEG4Decoder decoder(binding_);
        return decoded_stream::DecodeBlocks(decoder, blocks).size();
    };
    // std::launch::async forces real threads; the default policy could defer the work and run the
    // decoders one after the other inside get().
    auto first = std::async(std::launch::async, decodeAll);
    auto second = std::async(std::launch::async, decodeAll);
    EXPECT_EQ(first.get(), 12u);
    EXPECT_EQ(second.get(), 12u);
}

} // namespace
} // namespace processing
