/*
 * Checks how CameraFrameDecoder turns JPEG and video frames into the asked format, and how it
 * applies update blocks. Most tests build a small picture with the frame_test helpers, wrap it
 * with Info, decode it into a TQuvFrame and compare the bytes with a result made another way. Live
 * calls may hand in a StreamState, which carries the last picture from frame to frame; the archive
 * calls here pass null. Exact comparison is used where the same decoder or converter makes both
 * sides, and a tolerance where TurboJPEG or a re-encoding is involved.
 */
#include "server_manager/detail/camera_frame_decoder.h"

#include "server_manager/asked_frame_format.h"
#include "server_manager/tests/frame_test_pictures.h"

#include "video/jpeg_decoder.h"
#include "video/pixel_converters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

using frame_test::Bytes;
using Road = CameraFrameDecoder::Road;
namespace af = asked_format;

constexpr int kBgrTolerance = 3; // rounding of the table conversion

// The result points into both arguments and owns nothing, so they must live until the decode
// returns. A temporary, as in Info({}, side), lasts to the end of the full expression and so
// covers the call it is written in. An empty picture gives Length 0.
JpegFrameInfo Info(const Bytes& picture, const Bytes& side = {}, std::int32_t id = 0, double time = 0.0)
{
    JpegFrameInfo info;
    info.Camera = 5;
    info.Time = time;
    info.Id = id;
    info.Picture = picture.data();
    info.Length = static_cast<std::int32_t>(picture.size());
    info.Side = side.data();
    info.SideLength = static_cast<std::int32_t>(side.size());
    return info;
}

// What our JPEG decoder makes of a picture: packed 4:2:2 or luma; empty
// when it cannot.
Bytes Decoded(const Bytes& jpeg)
{
    processing::JpegDecoder decoder;
    std::int32_t width = 0, height = 0;
    bool packed = false;
    // The header has to be read first, since the decoder is then asked for the size of the output.
    // The width, height and packing it reports are not needed here.
    decoder.ReadHeader(jpeg.data(), jpeg.size(), width, height, packed);
    Bytes out(decoder.YuyvOutputSize());
    // A non-zero result is a failure; the buffer is emptied so that half-decoded bytes are not
    // taken for an expected picture.
    if (decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), out.data(), out.size()) != 0)
        out.clear();
    return out;
}

// A re-encoded picture is compared on average: JPEG smears saturated edges.
double MeanDifference(const Bytes& a, const Bytes& b)
{
    // Bytes differ by 255 at most, so 256 fails every tolerance. Two empty buffers count as a
    // mismatch, which keeps a failed decode from passing.
    if (a.size() != b.size() || a.empty())
        return 256.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}
// In byte steps averaged over the whole picture, so a few strongly smeared edges can exceed it
// without failing the test.
constexpr double kReencodedTolerance = 12.0;

int MaxDifference(const Bytes& a, const Bytes& b)
{
    // Starts at 256 for unequal sizes, so one comparison checks length and content. Unlike
    // MeanDifference, it gives 0 for two empty buffers.
    int worst = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// A slot as a reused frame vector hands it in: an old picture in it.
TQuvFrame StaleSlot()
{
    // No picture decoded into this slot by the tests is 99 x 77, so a size or data left over from
    // it shows up in the comparisons.
    TQuvFrame slot;
    slot.Width = 99;
    slot.Height = 77;
    slot.Format = FrameFormat::Bgr24;
    slot.Data.assign(99 * 77 * 3, 0x42);
    return slot;
}

// Copies 8 x 8 block (fromColumn, fromRow) of a packed picture into another.
void CopyBlock(const Bytes& from, int fromWidth, int fromColumn, int fromRow, Bytes& to, int toWidth, int toColumn,
               int toRow)
{
    // Two bytes a pixel make a block row 16 bytes. In a picture 32 wide, block (2, 0) starts at
    // byte 32 and its next row at 96. Nothing is checked against the buffers, so callers must name
    // blocks that lie inside both.
    for (int y = 0; y < 8; ++y)
        std::copy_n(from.begin() + ((fromRow * 8 + y) * fromWidth + fromColumn * 8) * 2, 16,
                    to.begin() + ((toRow * 8 + y) * toWidth + toColumn * 8) * 2);
}

TEST(CameraFrameDecoderTest, EachFormatGetsItsForm)
{
    const int width = 48, height = 32;
    const Bytes jpeg = frame_test::TiledJpeg(width, height);
    const Bytes yuyv = Decoded(jpeg);
    Bytes grey(width * height);
    // The expected luma is taken from the packed picture rather than from a second JPEG decode, so
    // it can be compared byte for byte.
    processing::ConvertYuyvToGrey(yuyv.data(), grey.data(), width, height);

    struct Case
    {
        const char* name;
        std::int32_t format;
        FrameFormat expected;
        Bytes data;
        int width, height;
    };
    // Format 0 expects a size of 0 x 0: the bytes are passed on unread, and the old 99 x 77 must
    // still go.
    const Case cases[] = {
        {"0 the bytes as received", af::kReceived, FrameFormat::Unchanged, jpeg, 0, 0},
        {"1 the JPEG with its size", af::kJpeg, FrameFormat::Jpeg, jpeg, width, height},
        {"7 without side data is 1", af::kDecodedWhenUpdated, FrameFormat::Jpeg, jpeg, width, height},
        {"2 decoded", af::kDecoded, FrameFormat::Yuyv422, yuyv, width, height},
        {"5 served like 2", af::kYuyv422, FrameFormat::Yuyv422, yuyv, width, height},
        {"4 luma", af::kGrey8, FrameFormat::Grey8, grey, width, height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without side data the kept state must make no difference to the output. Each run has its
        // own decoder and state, so no case can lean on the one before.
        for (const bool withState : {false, true}) {
            CameraFrameDecoder decoder;
            StreamState state;
            TQuvFrame out = StaleSlot();
            ASSERT_TRUE(decoder.DecodeJpegFrame(c.format, Road::Live, Info(jpeg), out, withState ? &state : nullptr));
            EXPECT_EQ(out.Format, c.expected);
            EXPECT_EQ(out.Data, c.data);
            EXPECT_EQ(out.Width, c.width);
            EXPECT_EQ(out.Height, c.height);
        }
    }
}

// The JPEG is handed on still encoded, so its subsampling has to be reported beside it. With a
// null state the value can only come from the frame itself.
TEST(CameraFrameDecoderTest, ServedJpegCarriesItsSubsampling)
{
    const int width = 32, height = 16;
    struct Case
    {
        const char* name;
        Bytes jpeg;
        std::int32_t subsampling;
    };
    const Case cases[] = {
        {"4:2:0", frame_test::TiledJpeg(width, height, 0, TJSAMP_420), TJSAMP_420},
        {"4:2:2", frame_test::TiledJpeg(width, height, 0, TJSAMP_422), TJSAMP_422},
        {"4:4:4", frame_test::TiledJpeg(width, height, 0, TJSAMP_444), TJSAMP_444},
        {"grey", frame_test::GreyJpeg(width, height), TJSAMP_GRAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFrameDecoder decoder;
        TQuvFrame out = StaleSlot();
        ASSERT_TRUE(decoder.DecodeJpegFrame(af::kJpeg, Road::Live, Info(c.jpeg), out, nullptr));
        EXPECT_EQ(out.Format, FrameFormat::Jpeg);
        EXPECT_EQ(out.JpegSubsampling, c.subsampling);
    }
}

TEST(CameraFrameDecoderTest, Bgr24MatchesTurboJpegsOwnDecode)
{
    struct Case
    {
        const char* name;
        int subsampling;
        int width, height;
    };
    // The odd size matters because 4:2:0 halves the chroma both ways: 37 x 21 pixels have 19 x 11
    // chroma samples, and the last column and row are only partly covered.
    const Case cases[] = {
        {"4:2:0", TJSAMP_420, 64, 48},
        {"4:2:2", TJSAMP_422, 48, 32},
        {"4:2:0 odd size", TJSAMP_420, 37, 21},
        {"4:4:4", TJSAMP_444, 40, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = frame_test::TiledJpeg(c.width, c.height, 0, c.subsampling);
        for (const Road road : {Road::Live, Road::Archive}) {
            CameraFrameDecoder decoder;
            StreamState state;
            TQuvFrame out = StaleSlot();
            ASSERT_TRUE(
                decoder.DecodeJpegFrame(af::kBgr24, road, Info(jpeg), out, road == Road::Live ? &state : nullptr));
            EXPECT_EQ(out.Format, FrameFormat::Bgr24);
            EXPECT_EQ(out.Width, c.width);
            EXPECT_EQ(out.Height, c.height);
            // The reference comes from TurboJPEG directly, not from our decoder. A wrong length
            // gives 256 and fails here as well.
            EXPECT_LE(MaxDifference(out.Data, frame_test::ReferenceDecode(jpeg, c.width, c.height, TJPF_BGR)),
                      kBgrTolerance);
        }
    }
}

TEST(CameraFrameDecoderTest, GreyJpegAsBgr24RepeatsTheLuma)
{
    const int width = 30, height = 18;
    const Bytes jpeg = frame_test::GreyJpeg(width, height);
    CameraFrameDecoder decoder;
    TQuvFrame out;
    ASSERT_TRUE(decoder.DecodeJpegFrame(af::kBgr24, Road::Archive, Info(jpeg), out, nullptr));
    const Bytes luma = frame_test::ReferenceDecode(jpeg, width, height, TJPF_GRAY);
    // Must stop the test on failure, because the loop below indexes out.Data by the size of luma.
    ASSERT_EQ(out.Data.size(), luma.size() * 3);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        EXPECT_EQ(out.Data[i * 3], luma[i]);
        EXPECT_EQ(out.Data[i * 3 + 1], luma[i]);
        // An assertion rather than an expectation, so a wrong third byte ends the test instead of
        // reporting every remaining pixel.
        ASSERT_EQ(out.Data[i * 3 + 2], luma[i]);
    }
    // The same decoder serves a second format, so buffers left from the B,G,R run must not affect
    // the luma.
    TQuvFrame asGrey;
    ASSERT_TRUE(decoder.DecodeJpegFrame(af::kGrey8, Road::Archive, Info(jpeg), asGrey, nullptr));
    EXPECT_EQ(asGrey.Format, FrameFormat::Grey8);
    EXPECT_EQ(asGrey.Data, luma);
}

// A refused header, or a format with no form, must not hand back the slot's
// old picture as a success.
TEST(CameraFrameDecoderTest, FailuresClearTheReusedSlot)
{
    const Bytes jpeg = frame_test::TiledJpeg(32, 16);
    Bytes broken = jpeg;
    // Cut to its first twelve bytes, the JPEG serves as the picture with a refused header.
    broken.resize(12);
    // A well-formed block for a 32 x 16 picture goes with every case, so the failures must hold
    // even when a patch is on offer.
    const Bytes update = frame_test::MakeUpdateBlock({0x01}, 1, 1, 32, 16, frame_test::TiledJpeg(8, 8));
    struct Case
    {
        const char* name;
        std::int32_t format;
        // A reference, so jpeg and broken have to outlive the table.
        const Bytes& picture;
    };
    const Case cases[] = {
        {"1 refused header", af::kJpeg, broken},
        {"2 refused header", af::kDecoded, broken},
        {"3 refused header", af::kBgr24, broken},
        {"4 refused header", af::kGrey8, broken},
        {"7 refused header", af::kDecodedWhenUpdated, broken},
        {"6", af::kStreamBlock, jpeg},
        {"8", 8, jpeg},
        {"10", af::kReceivedBlock, jpeg},
        {"-1", -1, jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool withState : {false, true}) {
            CameraFrameDecoder decoder;
            StreamState state;
            TQuvFrame out = StaleSlot();
            EXPECT_FALSE(decoder.DecodeJpegFrame(c.format, Road::Live, Info(c.picture, update), out,
                                                 withState ? &state : nullptr));
            EXPECT_TRUE(out.Data.empty());
            EXPECT_EQ(out.Width, 0);
            EXPECT_EQ(out.Height, 0);
        }
    }
}

// Unlike a refused header, this is reported as success with an empty picture. The header is
// readable, but 10 is not divisible by four. The kept state must be empty too, or a later frame of
// length 0 could bring back a picture that was never decoded.
TEST(CameraFrameDecoderTest, ABodyThatFailsGivesAnEmptyPicture)
{
    // Our packed path refuses 4:4:4 pictures of a width not divisible by four.
    const Bytes jpeg = frame_test::TiledJpeg(10, 8, 0, TJSAMP_444);
    CameraFrameDecoder decoder;
    StreamState state;
    TQuvFrame out = StaleSlot();
    ASSERT_TRUE(decoder.DecodeJpegFrame(af::kBgr24, Road::Live, Info(jpeg), out, &state));
    EXPECT_TRUE(out.Data.empty());
    EXPECT_EQ(out.Width, 0);
    EXPECT_EQ(state.Width, 0);
    EXPECT_TRUE(state.Picture.empty());
}

// A 32 x 16 picture has 4 x 2 blocks, so one mask byte covers it, and the 16 x 8 patch holds two
// blocks side by side. GoogleTest builds a new fixture for each test, so decoder_ and state_ start
// fresh every time.
class UpdateBlockDecodeTest : public testing::Test
{
protected:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 16;

    const Bytes full_ = frame_test::TiledJpeg(kWidth, kHeight, 0);
    const Bytes patchJpeg_ = frame_test::TiledJpeg(16, 8, 3);
    // Members are initialised in the order of declaration, so the two JPEGs must stay above the
    // pixels decoded from them.
    const Bytes fullPixels_ = Decoded(full_);
    const Bytes patchPixels_ = Decoded(patchJpeg_);
    CameraFrameDecoder decoder_;
    StreamState state_;
};

TEST_F(UpdateBlockDecodeTest, MaskFiveWithTwoColumnsPatchesACopyOfTheFullPicture)
{
    const Bytes side = frame_test::MakeUpdateBlock({0x05}, 2, 1, kWidth, kHeight, patchJpeg_);
    Bytes expected = fullPixels_;
    // Mask 0x05 has bits 0 and 2 set: the patch's first block goes to picture column 0 and its
    // second to column 2, skipping column 1.
    CopyBlock(patchPixels_, 16, 0, 0, expected, kWidth, 0, 0);
    CopyBlock(patchPixels_, 16, 1, 0, expected, kWidth, 2, 0);

    TQuvFrame out;
    ASSERT_TRUE(
        decoder_.DecodeJpegFrame(af::kDecodedWhenUpdated, Road::Live, Info(full_, side, 17, 45000.5), out, &state_));
    EXPECT_EQ(out.Format, FrameFormat::Yuyv422);
    EXPECT_EQ(out.Data, expected);
    EXPECT_EQ(state_.Picture, fullPixels_); // the kept picture stays whole
    EXPECT_EQ(state_.LastId, 17);
    EXPECT_EQ(state_.LastTime, 45000.5);

    // The next block patches the whole picture again, not the patched one.
    const Bytes next = frame_test::MakeUpdateBlock({0x02}, 1, 1, kWidth, kHeight, frame_test::TiledJpeg(8, 8, 5));
    Bytes expectedNext = fullPixels_;
    CopyBlock(Decoded(frame_test::TiledJpeg(8, 8, 5)), 8, 0, 0, expectedNext, kWidth, 1, 0);
    ASSERT_TRUE(decoder_.DecodeJpegFrame(af::kDecoded, Road::Live, Info(full_, next), out, &state_));
    EXPECT_EQ(out.Data, expectedNext);

    // A picture of length 0 takes the kept one.
    ASSERT_TRUE(decoder_.DecodeJpegFrame(af::kDecoded, Road::Live, Info({}, side), out, &state_));
    EXPECT_EQ(out.Data, expected);
}

// A picture asked as B,G,R without side data skips the packed picture; a
// later frame that needs it gets the same one.
TEST_F(UpdateBlockDecodeTest, AStraightBgrPictureIsKeptForLaterFrames)
{
    const auto toBgr = [](const Bytes& packed) {
        // Two bytes a pixel become three: 1024 packed bytes of the 32 x 16 picture give 1536.
        Bytes bgr(packed.size() / 2 * 3);
        processing::ConvertYuyvToBgr24(packed.data(), bgr.data(), kWidth, kHeight);
        return bgr;
    };
    const Bytes side = frame_test::MakeUpdateBlock({0x05}, 2, 1, kWidth, kHeight, patchJpeg_);
    Bytes patched = fullPixels_;
    CopyBlock(patchPixels_, 16, 0, 0, patched, kWidth, 0, 0);
    CopyBlock(patchPixels_, 16, 1, 0, patched, kWidth, 2, 0);

    TQuvFrame out = StaleSlot();
    ASSERT_TRUE(decoder_.DecodeJpegFrame(af::kBgr24, Road::Live, Info(full_, {}, 3, 45000.25), out, &state_));
    EXPECT_EQ(out.Format, FrameFormat::Bgr24);
    EXPECT_EQ(out.Width, kWidth);
    EXPECT_EQ(out.Data, toBgr(fullPixels_));
    // Empty, because no packed picture was needed yet; the id and time are recorded all the same.
    EXPECT_TRUE(state_.Picture.empty());
    EXPECT_EQ(state_.LastId, 3);
    EXPECT_EQ(state_.LastTime, 45000.25);

    struct LaterFrame
    {
        const char* name;
        std::int32_t format;
        Bytes side;
        Bytes expected;
    };
    // The order counts, as all rows share state_. The first must be served before a packed picture
    // was asked for, and the last, after two patched frames, shows that the patches did not reach
    // the kept picture.
    const LaterFrame laterFrames[] = {
        {"length 0 as B,G,R", af::kBgr24, {}, toBgr(fullPixels_)},
        {"length 0 with an update block", af::kDecoded, side, patched},
        {"length 0 with an update block as B,G,R", af::kBgr24, side, toBgr(patched)},
        {"length 0 decoded", af::kDecoded, {}, fullPixels_},
    };
    for (const LaterFrame& later : laterFrames) {
        SCOPED_TRACE(later.name);
        ASSERT_TRUE(decoder_.DecodeJpegFrame(later.format, Road::Live, Info({}, later.side), out, &state_));
        EXPECT_EQ(out.Data, later.expected);
        EXPECT_EQ(out.Width, kWidth);
        EXPECT_EQ(out.Height, kHeight);
    }
    EXPECT_EQ(state_.Picture, fullPixels_);
    // Once the packed picture is kept, the JPEG is no longer held beside it.
    EXPECT_TRUE(state_.Jpeg.empty());
}

TEST_F(UpdateBlockDecodeTest, BlocksThatDoNotFitAreIgnored)
{
    const Bytes greyPatch = frame_test::GreyJpeg(16, 8);
    struct Case
    {
        const char* name;
        Bytes side;
    };
    // With the other width or height, ApplyUpdateBlock alone would still copy both blocks: at
    // width 40 bits 0 and 2 stay in the first row, and it does not read the height. The sizes must
    // therefore be compared before it is called. The last case has 40 bytes, more than the 22 of
    // the header, so it is the magic that fails.
    const Case cases[] = {
        {"other width", frame_test::MakeUpdateBlock({0x05}, 2, 1, kWidth + 8, kHeight, patchJpeg_)},
        {"other height", frame_test::MakeUpdateBlock({0x05}, 2, 1, kWidth, kHeight - 8, patchJpeg_)},
        {"luma patch", frame_test::MakeUpdateBlock({0x05}, 2, 1, kWidth, kHeight, greyPatch)},
        {"patch not a JPEG", frame_test::MakeUpdateBlock({0x05}, 2, 1, kWidth, kHeight, {1, 2, 3, 4})},
        {"no patch", frame_test::MakeUpdateBlock({0x05}, 2, 1, kWidth, kHeight, {})},
        {"not an update block", Bytes(40, 0x33)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQuvFrame out;
        ASSERT_TRUE(decoder_.DecodeJpegFrame(af::kDecoded, Road::Live, Info(full_, c.side), out, &state_));
        // An unusable block does not fail the frame; the full picture is delivered without it.
        EXPECT_EQ(out.Data, fullPixels_);
    }
}

TEST_F(UpdateBlockDecodeTest, ArchivePicturesArePatchedInPlace)
{
    const Bytes side = frame_test::MakeUpdateBlock({0x01}, 1, 1, kWidth, kHeight, frame_test::TiledJpeg(8, 8, 2));
    Bytes expected = fullPixels_;
    CopyBlock(Decoded(frame_test::TiledJpeg(8, 8, 2)), 8, 0, 0, expected, kWidth, 0, 0);
    TQuvFrame out = StaleSlot();
    // With no state there is no kept picture to protect, and the patched result is checked in the
    // output alone.
    ASSERT_TRUE(decoder_.DecodeJpegFrame(af::kDecodedWhenUpdated, Road::Archive, Info(full_, side), out, nullptr));
    EXPECT_EQ(out.Data, expected);
    EXPECT_EQ(out.Width, kWidth);
}

// Random update blocks against pictures of random sizes: under the address
// sanitizer no patch may read or write outside its buffers.
TEST_F(UpdateBlockDecodeTest, SeededRandomUpdateBlocksStayInsideThePictures)
{
    // A fixed seed repeats the run on one build. Another compiler or library may give other
    // pictures, since the distribution's algorithm and the order in which call arguments are
    // evaluated are not fixed by the standard.
    std::mt19937 random(771);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int subsamplings[] = {TJSAMP_420, TJSAMP_422, TJSAMP_444, TJSAMP_GRAY};
    int patched = 0;
    for (int round = 0; round < 300; ++round) {
        // Sizes start at 1, so some pictures are smaller than one block and have no place for any
        // patch block.
        const int width = pick(1, 64), height = pick(1, 48);
        const int subsampling = subsamplings[pick(0, 3)];
        const Bytes full = subsampling == TJSAMP_GRAY ? frame_test::GreyJpeg(width, height)
                                                      : frame_test::TiledJpeg(width, height, round, subsampling);
        const int patchWidth = pick(1, 72), patchHeight = pick(1, 40);
        const Bytes patch = pick(0, 1)
                                ? frame_test::GreyJpeg(patchWidth, patchHeight)
                                : frame_test::TiledJpeg(patchWidth, patchHeight, round, subsamplings[pick(0, 2)]);
        // Up to 40 bytes make 320 bits, while the largest picture, 64 x 48, has 48 blocks, so many
        // masks point beyond the picture.
        Bytes mask(static_cast<std::size_t>(pick(1, 40)));
        for (auto& byte : mask)
            byte = static_cast<std::uint8_t>(pick(0, 255));
        // pick(0, 4) is non-zero four times in five, so the stated size is usually right and the
        // block gets as far as the copying; otherwise it may even be negative.
        Bytes side = frame_test::MakeUpdateBlock(mask, pick(-1, 12), pick(-1, 8), pick(0, 4) ? width : pick(-9, 80),
                                                 pick(0, 4) ? height : pick(-9, 60), patch);
        // Inverts up to three bytes. The index starts at 2 to spare the magic, without which the
        // block would be refused at once; header fields, mask and patch JPEG can all be hit.
        for (int flips = pick(0, 3); flips > 0; --flips)
            side[static_cast<std::size_t>(pick(2, static_cast<int>(side.size()) - 1))] ^= 0xFF;

        CameraFrameDecoder decoder;
        StreamState state;
        TQuvFrame out;
        ASSERT_TRUE(decoder.DecodeJpegFrame(af::kDecoded, Road::Live, Info(full, side), out, &state));
        ASSERT_EQ(out.Data.size(), state.Picture.size());
        // The kept picture must be untouched by the patch. For a 4:4:4 picture whose width is not
        // divisible by four, both sides are empty and the check still holds.
        ASSERT_EQ(state.Picture, Decoded(full));
        // Counts the rounds in which the patch changed at least one byte; one that copies
        // identical pixels is not counted.
        patched += out.Data != state.Picture ? 1 : 0;
    }
    EXPECT_GE(patched, 20); // the rounds reach the copying, not only the checks
}

TEST(CameraFrameDecoderTest, LiveVideoFramesComeInTheAskedForm)
{
    const int width = 24, height = 16;
    const Bytes bgr = frame_test::TiledBgr(width, height);
    Bytes yuyv(width * height * 2);
    // The expected forms come straight from the B,G,R source through the same converters, so those
    // cases can be compared exactly.
    processing::ConvertBgrToYuyv(bgr.data(), yuyv.data(), width, height);
    Bytes grey(width * height);
    processing::ConvertBgrToGrey(bgr.data(), grey.data(), width, height);
    struct Case
    {
        const char* name;
        std::int32_t format;
        FrameFormat expected;
        Bytes data; // empty: a JPEG, checked by decoding
    };
    const Case cases[] = {
        {"3 stays", af::kBgr24, FrameFormat::Bgr24, bgr},
        {"0 stays", af::kReceived, FrameFormat::Bgr24, bgr},
        {"2 packed", af::kDecoded, FrameFormat::Yuyv422, yuyv},
        {"5 packed", af::kYuyv422, FrameFormat::Yuyv422, yuyv},
        {"7 packed", af::kDecodedWhenUpdated, FrameFormat::Yuyv422, yuyv},
        {"4 luma", af::kGrey8, FrameFormat::Grey8, grey},
        {"1 JPEG", af::kJpeg, FrameFormat::Jpeg, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFrameDecoder decoder;
        TQuvFrame frame;
        frame.Width = width;
        frame.Height = height;
        frame.Format = FrameFormat::Bgr24;
        // Set although Data holds three bytes a pixel; the expected results still treat the frame
        // as B,G,R.
        frame.Packed422 = true;
        frame.Data = bgr;
        decoder.ConvertLiveVideoFrame(c.format, frame);
        EXPECT_EQ(frame.Format, c.expected);
        if (!c.data.empty()) {
            EXPECT_EQ(frame.Data, c.data);
            continue;
        }
        // JPEG loses detail, so the frame is decoded again and compared on average. A picture of
        // the wrong size gives 256 and fails.
        EXPECT_LE(MeanDifference(frame_test::ReferenceDecode(frame.Data, width, height, TJPF_BGR), bgr),
                  kReencodedTolerance);
    }
}

TEST(CameraFrameDecoderTest, ArchiveVideoFramesComeAsBgr24OrJpeg)
{
    const int width = 24, height = 16;
    const Bytes bgr = frame_test::TiledBgr(width, height);
    Bytes yuyv(width * height * 2);
    processing::ConvertBgrToYuyv(bgr.data(), yuyv.data(), width, height);
    Bytes yuyvAsBgr(width * height * 3);
    // The expected B,G,R is made from the packed picture, not taken from bgr: in 4:2:2 two
    // neighbouring pixels share their colour, and that loss cannot be undone.
    processing::ConvertYuyvToBgr24(yuyv.data(), yuyvAsBgr.data(), width, height);
    struct Case
    {
        const char* name;
        std::int32_t format;
        FrameFormat expected;
        Bytes data;
    };
    // Unlike the live conversion, asking for luma here leaves the frame packed; only formats 3 and
    // 1 change the data.
    const Case cases[] = {
        {"3", af::kBgr24, FrameFormat::Bgr24, yuyvAsBgr},
        {"2 as decoded", af::kDecoded, FrameFormat::Yuyv422, yuyv},
        {"4 as decoded", af::kGrey8, FrameFormat::Yuyv422, yuyv},
        {"1", af::kJpeg, FrameFormat::Jpeg, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFrameDecoder decoder;
        TQuvFrame frame;
        frame.Width = width;
        frame.Height = height;
        // Here the flag matches the data, two bytes a pixel, and Format is left at its default.
        frame.Packed422 = true;
        frame.Data = yuyv;
        decoder.ConvertArchiveVideoFrame(c.format, frame);
        EXPECT_EQ(frame.Format, c.expected);
        if (!c.data.empty())
            EXPECT_EQ(frame.Data, c.data);
        else
            EXPECT_LE(MeanDifference(frame_test::ReferenceDecode(frame.Data, width, height, TJPF_BGR), yuyvAsBgr),
                      kReencodedTolerance);
    }
}

} // namespace
