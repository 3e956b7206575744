/*
 * Checks how the linker reads archive frames from a scripted client and turns them into pictures,
 * blocks or result codes. Each test queues client answers for a kind, calls Read, and looks at the
 * returned frame, the count and the calls the client saw. The position and the decoder are kept
 * per kind between reads, so the order of seeks, queued answers and reads decides the outcome.
 * Video comes as one block of three pictures; small blocks after it make the linker hand out the
 * pictures still waiting.
 */
#include "server_manager/tests/frame_test_pictures.h"
#include "server_manager/tests/linker_fixture.h"

#include "server_manager/asked_frame_format.h"
#include "server_manager/server_manager_codes.h"

#include "server_client/client_limits.h"
#include "tests/support/test_stream_generator.h"

#include <gtest/gtest.h>

namespace {

using namespace server_manager_codes;
using frame_test::Bytes;
using Answer = ScriptedClientModule::ArchiveAnswer;
namespace af = asked_format;

constexpr int kHandle = 3;
constexpr int kReadFlags = 0x15FF;
constexpr int kStreamBit = 0x100;
// One millisecond as a fraction of a day, which has 86400000 of them.
constexpr double kMs = 1.0 / 86400000.0;

// The camera is the client's number, counted from 0, and comes out of a read one higher: 3 is
// delivered as camera 4.
Answer Frame(int camera, double time, Bytes frame, int flags = 0)
{
    Answer answer;
    answer.Camera = camera;
    answer.Time = time;
    answer.Flags = flags;
    answer.Frame = std::move(frame);
    return answer;
}

// Connects one server with cameras 1 to 8, of which camera 3 is absent, and prepares a small video
// stream.
class ArchiveFramesTest : public testing::Test
{
protected:
    ArchiveFramesTest()
    {
        auto server = LinkerFixture::Server(kHandle, 0, 8);
        // The table counts from 0, so entry 2 is camera 3.
        server.Description.Present[2] = 0;
        fixture_.Connect("cams", server);
        test_streams::StreamParams params;
        params.frames = 3;
        pictures_ = test_streams::GenerateStream(params);
        // Packed three to a block, so the first block holds the whole stream.
        block_ = test_streams::ToSingleTableBlocks(pictures_, 3).at(0);
    }

    std::int32_t Read(int kind, const std::vector<std::int32_t>& cameras, std::int32_t format = af::kDecoded,
                      double nearTime = 0.0, bool forward = true, std::int32_t readParam = 0)
    {
        // Cleared for each read, so a count seen afterwards was written by that read. The frame is
        // left as it was, and a test that compares two reads has to copy the first.
        count_ = 0;
        return fixture_.linker->ReadArchiveFrame(kind, &count_, cameras, forward, readParam, &frame_, format, nearTime);
    }

    void Queue(int kind, Answer answer) { fixture_.client->QueueArchiveAnswer(kind, std::move(answer)); }

    // The block's pictures as the frame storage decodes them on its own.
    std::vector<TQuvFrame> Reference()
    {
        // A storage of its own, so decoding the reference takes no pictures from the linker's
        // decoders.
        processing::MPEG4FrameStorage storage(1);
        EXPECT_TRUE(storage.DecodeSync(1, block_.data(), static_cast<std::uint32_t>(block_.size())));
        std::vector<TQuvFrame> pictures(pictures_.size());
        for (TQuvFrame& picture : pictures)
            EXPECT_TRUE(storage.GetDecodedFrame(1, picture));
        return pictures;
    }

    LinkerFixture fixture_;
    std::vector<test_streams::EncodedPicture> pictures_;
    Bytes block_;
    std::int32_t count_ = 0;
    TQuvFrame frame_;
};

TEST_F(ArchiveFramesTest, AReadAsksWithTheFlagsTheFilterAndTheKindsPosition)
{
    // Sets the position of kind 2; the read of kind 0 below must not see it.
    ASSERT_EQ(fixture_.linker->ArchFindData(2, 45000.5, 1), kDone);
    // The answer's time lies past the sought one, so the next read shows whether the position
    // followed it.
    Queue(2, Frame(3, 45000.6, frame_test::TiledJpeg(32, 16)));
    Queue(2, Frame(3, 45000.4, frame_test::TiledJpeg(32, 16)));
    Queue(0, Frame(1, 44000.0, frame_test::TiledJpeg(32, 16)));

    // Camera 3 is absent and 9 belongs to no server: neither is asked for.
    ASSERT_EQ(Read(2, {1, 3, 4, 9}, af::kBgr24, 0.0, true, 2000000), kDone);
    EXPECT_EQ(count_, 1);
    EXPECT_EQ(frame_.Camera, 4);
    EXPECT_EQ(frame_.Time, 45000.6);
    EXPECT_EQ(frame_.Format, FrameFormat::Bgr24);
    ASSERT_EQ(Read(2, {4}, af::kBgr24, 0.0, false, -3), kDone);
    ASSERT_EQ(Read(0, {4}, af::kBgr24), kDone);

    const auto reads = fixture_.client->ArchiveReads();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].Kind, 2);
    EXPECT_TRUE(reads[0].Forward);
    // The parameter is kept within 0 and 0xFFFFF: 2000000 is cut to 1048575, and the -3 of the
    // second read arrives as 0.
    EXPECT_EQ(reads[0].ReadParam, 0xFFFFF);
    EXPECT_EQ(reads[0].Camera, 0);
    EXPECT_EQ(reads[0].Flags, kReadFlags);
    EXPECT_EQ(reads[0].Time, 45000.5);
    EXPECT_EQ(reads[0].Length, 0);
    EXPECT_EQ(reads[0].SideLength, 0);
    // Cameras 1 and 4 in the client's counting from 0.
    EXPECT_EQ(reads[0].FilterCameras, (std::vector<int> {0, 3}));
    EXPECT_FALSE(reads[1].Forward);
    EXPECT_EQ(reads[1].ReadParam, 0);
    EXPECT_EQ(reads[1].Time, 45000.6); // the position moved to the frame read
    EXPECT_EQ(reads[2].Time, 0.0);     // kind 0 keeps its own position
    // One of the three reads goes backward, and that one uses the call for the previous frame.
    EXPECT_EQ(fixture_.client->CallCount("Arch_ReadPrevAJPG"), 1);
}

TEST_F(ArchiveFramesTest, ResultCodes)
{
    Answer tooLong = Frame(0, 45000.0, Bytes(16, 0));
    // The stated length is one over the room although only 16 bytes are there, so the length is
    // refused before the bytes matter.
    tooLong.Length = static_cast<int>(client_limits::kArchiveFrameCapacity) + 1;
    Answer sideTooLong = Frame(0, 45000.0, Bytes(16, 0));
    sideTooLong.SideLength = static_cast<int>(client_limits::kArchiveSideCapacity) + 1;
    Answer failed = Frame(0, 45000.0, frame_test::TiledJpeg(16, 8));
    // The picture is a good one; the client's result alone makes the read fail.
    failed.Result = 0;
    Bytes brokenJpeg = frame_test::TiledJpeg(16, 8);
    // Still starts like a JPEG but ends long before its picture does.
    brokenJpeg.resize(20);
    struct Case
    {
        const char* name;
        int kind;
        std::vector<std::int32_t> cameras;
        std::vector<Answer> answers;
        std::int32_t expected;
    };
    // Kinds run from 0 to 3. In the row with no camera present, 3 is absent, 9 belongs to no
    // server, and 0 and 2049 are outside the camera range. The refused block has 300 bytes, well
    // above the 50 and 100 that other tests use for small blocks.
    const Case cases[] = {
        {"no cameras", 0, {}, {}, kBadArgument},
        {"kind beyond 3", 4, {1}, {}, kBadArgument},
        {"negative kind", -1, {1}, {}, kBadArgument},
        {"no camera present", 0, {3, 9, 0, 2049}, {}, kCameraNotPresent},
        {"the client found nothing", 0, {1}, {}, kFailed},
        {"the client failed", 0, {1}, {failed}, kFailed},
        {"a frame longer than its room", 0, {1}, {tooLong}, kFailed},
        {"side data longer than its room", 0, {1}, {sideTooLong}, kFailed},
        {"a JPEG that does not decode", 0, {1}, {Frame(0, 45000.0, brokenJpeg)}, kArchiveFrameNotDecodable},
        {"a block the storage refuses", 0, {1}, {Frame(0, 45000.0, Bytes(300, 0x47))}, kArchiveFrameNotDecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Answer& answer : c.answers)
            Queue(c.kind, answer);
        EXPECT_EQ(Read(c.kind, c.cameras), c.expected);
        // A failed read reports no frame, whatever the reason.
        EXPECT_EQ(count_, 0);
    }

    LinkerFixture::Options options;
    options.Loads = false;
    // A second linker whose client module doesn't load; the arguments are valid, so the code comes
    // from the module.
    LinkerFixture unloaded(options);
    EXPECT_EQ(unloaded.linker->ReadArchiveFrame(0, &count_, {1}, true, 0, &frame_, af::kBgr24, 0.0), kModuleNotLoaded);
}

TEST_F(ArchiveFramesTest, ShortAndReceivedFrames)
{
    const Bytes jpeg = frame_test::TiledJpeg(64, 48);
    // Keeps the JPEG clear of the 100-byte limit that the blocks in the table are tested against.
    ASSERT_GE(jpeg.size(), 100u);
    struct Case
    {
        const char* name;
        Bytes frame;
        std::int32_t format;
        std::int32_t expected;
        FrameFormat expectedFormat;
    };
    const Case cases[] = {
        {"3 bytes: an empty frame", {1, 2, 3}, af::kBgr24, kDone, FrameFormat::Unchanged},
        {"99-byte block as received", Bytes(99, 7), af::kReceivedBlock, kTryAgain, FrameFormat::Unchanged},
        {"100-byte block as received", Bytes(100, 7), af::kReceivedBlock, kDone, FrameFormat::StreamBlock},
        {"JPEG as received", jpeg, af::kReceivedBlock, kDone, FrameFormat::Jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left-over bytes are put in first, so the 3-byte case passes only if the read empties the
        // data.
        frame_ = TQuvFrame {};
        frame_.Data = {9, 9};
        Queue(0, Frame(6, 45000.0, c.frame));
        ASSERT_EQ(Read(0, {7}, c.format), c.expected);
        if (c.expected != kDone)
            continue;
        EXPECT_EQ(count_, 1);
        EXPECT_EQ(frame_.Camera, 7);
        EXPECT_EQ(frame_.Format, c.expectedFormat);
        EXPECT_EQ(frame_.Width, 0);
        // Three bytes or fewer give an empty picture; longer frames come through byte for byte.
        EXPECT_EQ(frame_.Data, c.frame.size() < 4 ? Bytes() : c.frame);
    }
}

TEST_F(ArchiveFramesTest, JpegFramesTakeTheirUpdateBlocks)
{
    Answer answer = Frame(0, 45000.0, frame_test::TiledJpeg(32, 16));
    answer.Side = frame_test::MakeUpdateBlock({0x01}, 1, 1, 32, 16, frame_test::TiledJpeg(8, 8, 4));
    // The same picture is queued twice, first with its update block and then without, so a
    // difference can come from the update alone.
    Queue(0, answer);
    Answer plain = Frame(0, 45000.0, frame_test::TiledJpeg(32, 16));
    Queue(0, plain);
    ASSERT_EQ(Read(0, {1}, af::kDecoded), kDone);
    // Copied, because the next read overwrites the frame.
    const Bytes patched = frame_.Data;
    ASSERT_EQ(Read(0, {1}, af::kDecoded), kDone);
    EXPECT_EQ(patched.size(), frame_.Data.size());
    // A decoded row takes 64 bytes, two for each of the 32 pixels. The update covers 8 by 8 pixels
    // at the top, so rows 8 to 15 must be the same in both.
    EXPECT_NE(patched, frame_.Data);
    // Only block 0 differs.
    for (int y = 8; y < 16; ++y)
        EXPECT_TRUE(std::equal(patched.begin() + y * 64, patched.begin() + y * 64 + 64, frame_.Data.begin() + y * 64));
}

// Each read of a small block takes the next picture of the last block, and
// the archive buffer it came in may already hold other bytes.
TEST_F(ArchiveFramesTest, SmallBlocksTakeTheNextPicturesOfTheLastBlock)
{
    ASSERT_EQ(pictures_.size(), 3u);
    const std::vector<TQuvFrame> reference = Reference();
    // The block yields the first picture, the first two small blocks the second and third, and the
    // last small block finds nothing left.
    Queue(0, Frame(0, 45000.0, block_));
    for (int i = 0; i < 3; ++i)
        Queue(0, Frame(0, 45000.0, Bytes(100, static_cast<std::uint8_t>(0x10 + i))));
    for (std::size_t i = 0; i < reference.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Read(0, {1}, af::kDecoded), kDone);
        EXPECT_EQ(frame_.Camera, 1);
        EXPECT_EQ(frame_.Format, FrameFormat::Yuyv422);
        // Matches the reference, which never saw the answer's 45000.0: the time comes from the
        // stream.
        EXPECT_EQ(frame_.Time, reference[i].Time);
        EXPECT_EQ(frame_.Data, reference[i].Data);
    }
    EXPECT_EQ(Read(0, {1}, af::kDecoded), kTryAgain); // no picture left
}

TEST_F(ArchiveFramesTest, NearTimeTakesTheClosestReadyPicture)
{
    const std::vector<TQuvFrame> reference = Reference();
    // 45 ms, 5 ms and 35 ms from the asked time: the second wins, the third
    // ends the search and is gone.
    Queue(0, Frame(0, 45000.0, block_));
    Queue(0, Frame(0, 45000.0, Bytes(50, 0)));
    // The pictures stand 0, 40 and 80 ms after the first, so asking for 45 picks the one at 40.
    ASSERT_EQ(Read(0, {1}, af::kDecoded, reference[0].Time + 45 * kMs), kDone);
    EXPECT_EQ(frame_.Time, reference[1].Time);
    EXPECT_EQ(frame_.Data, reference[1].Data);
    // Asking for the first picture's own time doesn't bring it back: the search has used up all
    // three.
    EXPECT_EQ(Read(0, {1}, af::kDecoded, reference[0].Time), kTryAgain);
}

// A plate lookup seeks and reads in kind 3 while a kind-0 window plays: the
// playback's decoder must survive the lookup's restart.
TEST_F(ArchiveFramesTest, ASeekRestartsDecodingOfItsKindOnly)
{
    struct Case
    {
        const char* name;
        int seekKind;      // -1: no seek
        bool readSeekKind; // a video block read in the sought kind, another camera
        std::int32_t expected;
    };
    const Case cases[] = {
        {"no seek", -1, false, kDone},
        {"a seek in the plate kind", 3, false, kDone},
        {"a seek and a read in the plate kind", 3, true, kDone},
        {"a seek in the same kind", 0, false, kTryAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue(0, Frame(0, 45000.0, block_));
        // A small block brings no picture of its own, so the second read succeeds only while the
        // decoder still holds the rest of the block.
        Queue(0, Frame(0, 45000.0, Bytes(50, 0)));
        ASSERT_EQ(Read(0, {1}), kDone);
        if (c.seekKind >= 0) {
            ASSERT_EQ(fixture_.linker->ArchFindData(static_cast<std::uint32_t>(c.seekKind), 46000.0, 1), kDone);
        }
        if (c.readSeekKind) {
            // The same video goes through the other kind for another camera, so a decoder shared
            // between kinds would be disturbed here.
            Queue(c.seekKind, Frame(1, 46000.0, block_));
            ASSERT_EQ(Read(c.seekKind, {2}), kDone);
            EXPECT_EQ(frame_.Camera, 2);
        }
        EXPECT_EQ(Read(0, {1}), c.expected);
    }
}

TEST_F(ArchiveFramesTest, AChangedStreamBitDropsTheOldStream)
{
    // The stream bit is off, on and off again over the three answers; each change starts a decoder
    // without pictures.
    Queue(0, Frame(0, 45000.0, block_));
    Queue(0, Frame(0, 45000.0, Bytes(50, 0), kStreamBit));
    Queue(0, Frame(0, 45000.0, Bytes(50, 0)));
    ASSERT_EQ(Read(0, {1}), kDone);
    EXPECT_EQ(Read(0, {1}), kTryAgain); // the other stream has no pictures
    EXPECT_EQ(Read(0, {1}), kTryAgain); // and the first was dropped
}

TEST_F(ArchiveFramesTest, VideoPicturesComeAsBgrOrJpeg)
{
    for (const std::int32_t format : {af::kBgr24, af::kJpeg}) {
        SCOPED_TRACE(format);
        Queue(0, Frame(0, 45000.0, block_));
        ASSERT_EQ(Read(0, {1}, format), kDone);
        EXPECT_EQ(frame_.Width, 176);
        if (format == af::kBgr24) {
            EXPECT_EQ(frame_.Format, FrameFormat::Bgr24);
            // The test stream is 176 by 144 pixels, so three bytes each make 76032.
            EXPECT_EQ(frame_.Data.size(), 176u * 144u * 3u);
        } else {
            EXPECT_EQ(frame_.Format, FrameFormat::Jpeg);
            // 0xFF 0xD8 is the marker that opens a JPEG.
            EXPECT_EQ(frame_.Data[0], 0xFF);
            EXPECT_EQ(frame_.Data[1], 0xD8);
        }
    }
}

} // namespace
