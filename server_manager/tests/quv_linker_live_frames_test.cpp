/*
 * Drives GetLiveFrames against a scripted client and checks both ends: the request records the
 * client receives and the frames the caller gets back. A test queues an answer for a server
 * handle, fetches, then reads the count, the frames and the client's log. The linker remembers the
 * last frame of a camera between calls, so the order of fetches matters and an answer must be
 * queued before the fetch that takes it. Callers number cameras from one, records and answers from
 * zero. Video blocks go a longer way: one fetch pushes the block, a decoder works on it, and a
 * later fetch hands out the picture.
 */
#include "server_manager/tests/frame_test_pictures.h"
#include "server_manager/tests/linker_fixture.h"

#include "server_manager/asked_frame_format.h"
#include "server_manager/detail/linker_stream_keys.h"
#include "server_manager/server_manager_codes.h"

#include "tests/support/test_stream_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <numeric>

namespace {

using namespace server_manager_codes;
using frame_test::Bytes;
using Answer = ScriptedClientModule::LiveAnswer;
namespace af = asked_format;

// Answers are queued under this handle and WaitForDecoding builds its stream key from it, so it
// must be the handle the fixture's server is connected with.
constexpr int kHandle = 3;
// Counted in days, as kSecond further down shows. The quarter is exact in binary, so this value
// and kTime + 1.0 survive EXPECT_EQ without a tolerance.
constexpr double kTime = 45000.25;

// Consecutive camera numbers as the caller passes them: Cameras(1, 150) gives 1 to 150.
std::vector<std::int32_t> Cameras(int first, int count)
{
    std::vector<std::int32_t> cameras(static_cast<std::size_t>(count));
    std::iota(cameras.begin(), cameras.end(), first);
    return cameras;
}

// The record a request should carry, every other byte zero.
TRealCamReqFromServerEX ExpectedRequest(int cam0, double lastTime, int lastId, bool extended)
{
    TRealCamReqFromServerEX record {};
    record.Base.Camera = cam0;
    record.Base.MaxWidth = 3840;
    record.Base.MaxHeight = 2400;
    // Time and number of the last frame delivered for this camera; both are 0 as long as there is
    // none or after a stream reset.
    record.Base.FrameTime = lastTime;
    record.Base.FrameNumber = lastId;
    record.Extended = extended ? 1 : 0;
    return record;
}

// Compares whole records, so a stray value in a field that ExpectedRequest leaves at zero fails
// the test too.
bool SameBytes(const TRealCamReqFromServerEX& a, const TRealCamReqFromServerEX& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Keeps one linker with one connected server of eight cameras, 1 to 8 for the caller. The linker
// lives as long as the test, so a second Fetch sees what the first one left behind.
class LiveFramesTest : public testing::Test
{
protected:
    explicit LiveFramesTest(LinkerFixture::Options options = {}) : fixture_(std::move(options))
    {
        fixture_.Connect("cams", LinkerFixture::Server(kHandle, 0, 8));
    }

    std::int32_t Fetch(const std::vector<std::int32_t>& cameras, std::int32_t format = af::kBgr24)
    {
        // Starts at -1, a value no successful or refused call should leave, so a test that expects
        // 0 proves that the linker wrote the count.
        count_ = -1;
        // The linker sizes frames_ by the number of cameras asked; just the first count_ entries
        // belong to the answer.
        return fixture_.linker->GetLiveFrames(&count_, cameras, frames_, format);
    }

    LinkerFixture fixture_;
    std::int32_t count_ = 0;
    std::vector<TQuvFrame> frames_;
};

// The first fetch brings frame 17 of camera 0 and nothing for camera 1. The second request must
// therefore carry kTime and 17 in its first record, while its second record still starts from
// zero.
TEST_F(LiveFramesTest, RequestsNameTheLastFrameOfEachCamera)
{
    Answer answer;
    answer.AddFrame(0, kTime, 17, frame_test::TiledJpeg(32, 16));
    fixture_.client->QueueLiveAnswer(kHandle, answer);
    ASSERT_EQ(Fetch({1, 2}), kDone);
    // No answer is queued for this fetch. It still ends with kDone, and its purpose is the request
    // it leaves in the log.
    ASSERT_EQ(Fetch({1, 2}), kDone);

    const auto requests = fixture_.client->LiveRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Extended);
    ASSERT_EQ(requests[0].Records.size(), 2u);
    EXPECT_TRUE(SameBytes(requests[0].Records[0], ExpectedRequest(0, 0.0, 0, true)));
    EXPECT_TRUE(SameBytes(requests[0].Records[1], ExpectedRequest(1, 0.0, 0, true)));
    ASSERT_EQ(requests[1].Records.size(), 2u);
    EXPECT_TRUE(SameBytes(requests[1].Records[0], ExpectedRequest(0, kTime, 17, true)));
    EXPECT_TRUE(SameBytes(requests[1].Records[1], ExpectedRequest(1, 0.0, 0, true)));
}

class PlainLiveFramesTest : public LiveFramesTest
{
protected:
    // Static because it runs in the constructor's initializer list, before the base class and its
    // fixture exist.
    static LinkerFixture::Options Plain()
    {
        LinkerFixture::Options options;
        options.NoExApi = true;
        return options;
    }
    PlainLiveFramesTest() : LiveFramesTest(Plain()) { }
};

TEST_F(PlainLiveFramesTest, WithoutTheExtendedEntriesRequestsTakeThe48ByteForm)
{
    Answer answer;
    answer.AddFrame(2, kTime, 5, frame_test::TiledJpeg(32, 16));
    answer.AddFrame(3, kTime, 6, frame_test::TiledJpeg(32, 16, 1));
    fixture_.client->QueueLiveAnswer(kHandle, answer);
    ASSERT_EQ(Fetch({3, 4}), kDone);
    EXPECT_EQ(count_, 2);
    EXPECT_EQ(frames_[1].Camera, 4);
    // Camera 3 is record camera 2, whose last frame was number 5; frame 6 belongs to camera 4 and
    // must not turn up in this request.
    ASSERT_EQ(Fetch({3}), kDone);

    const auto requests = fixture_.client->LiveRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].Extended);
    EXPECT_EQ(fixture_.client->CallCount("GetRealSerialAJPG"), 2);
    EXPECT_TRUE(SameBytes(requests[1].Records[0], ExpectedRequest(2, kTime, 5, false)));
}

// Requests are cut into calls of at most 32 records, and one server gets at most 128 records in a
// fetch. With 150 cameras the first server takes 128 of them in four calls and the second takes
// the remaining 22. With 256 requests for one server the second half is dropped, which again
// leaves four calls. Asking for {130, 1} still calls handle 1 first, so the calls follow the
// servers and not the caller's order.
TEST(LiveFramesChunkTest, ThirtyTwoCamerasACallAndAt128AServer)
{
    LinkerFixture fixture;
    fixture.Connect("first", LinkerFixture::Server(1, 0, 128));
    fixture.Connect("second", LinkerFixture::Server(2, 128, 128));
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> cameras;
        std::vector<std::pair<int, std::size_t>> calls; // handle, records
    };
    std::vector<std::int32_t> twiceTheFirst = Cameras(1, 128);
    twiceTheFirst.insert(twiceTheFirst.end(), twiceTheFirst.begin(), twiceTheFirst.end());
    const Case cases[] = {
        {"150 cameras over two servers", Cameras(1, 150), {{1, 32}, {1, 32}, {1, 32}, {1, 32}, {2, 22}}},
        {"256 requests of one server", twiceTheFirst, {{1, 32}, {1, 32}, {1, 32}, {1, 32}}},
        {"handles in order", {130, 1}, {{1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client's log grows over all cases, so each case looks only at the requests made
        // after this point.
        const std::size_t before = fixture.client->LiveRequests().size();
        std::int32_t count = 0;
        std::vector<TQuvFrame> frames;
        ASSERT_EQ(fixture.linker->GetLiveFrames(&count, c.cameras, frames, af::kBgr24), kDone);
        // No answer is queued here, yet the vector has a place for each camera asked, including
        // requests dropped by the limit.
        EXPECT_EQ(frames.size(), c.cameras.size());
        const auto requests = fixture.client->LiveRequests();
        ASSERT_EQ(requests.size() - before, c.calls.size());
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(requests[before + i].Handle, c.calls[i].first);
            EXPECT_EQ(requests[before + i].Records.size(), c.calls[i].second);
        }
    }
}

// Covers the refusals that must come before any client call: an empty camera list, a list with no
// usable camera, and a client that did not load.
TEST_F(LiveFramesTest, ResultCodes)
{
    // Starts at 7 so that the 0 expected below shows that a refused call clears the count.
    std::int32_t count = 7;
    std::vector<TQuvFrame> frames;
    EXPECT_EQ(fixture_.linker->GetLiveFrames(&count, {}, frames, af::kBgr24), kBadArgument);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Fetch({9, 2049, 0}), kCameraNotPresent); // not on the server, beyond, before
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(fixture_.client->CallCount("GetRealSerialAJPG_Ex"), 0);

    LinkerFixture::Options options;
    options.Loads = false;
    LinkerFixture unloaded(options);
    EXPECT_EQ(unloaded.linker->GetLiveFrames(&count, {1}, frames, af::kBgr24), kModuleNotLoaded);
}

TEST(LiveFramesPresenceTest, ACameraMarkedAbsentIsNotAsked)
{
    LinkerFixture fixture;
    auto server = LinkerFixture::Server(kHandle, 0, 4);
    // Present is indexed from zero, so entry 1 is the caller's camera 2.
    server.Description.Present[1] = 0;
    fixture.Connect("cams", server);
    std::int32_t count = 0;
    std::vector<TQuvFrame> frames;
    EXPECT_EQ(fixture.linker->GetLiveFrames(&count, {2}, frames, af::kBgr24), kCameraNotPresent);
    // One usable camera is enough for kDone; the absent one is left out of the request, which then
    // has a single record.
    EXPECT_EQ(fixture.linker->GetLiveFrames(&count, {2, 3}, frames, af::kBgr24), kDone);
    ASSERT_EQ(fixture.client->LiveRequests().size(), 1u);
    EXPECT_EQ(fixture.client->LiveRequests()[0].Records.size(), 1u);
}

TEST_F(LiveFramesTest, ABusyManagerAnswersTryAgain)
{
    std::promise<void> entered;
    std::promise<void> release;
    // Shared because the hook is stored as a copyable function, and a lambda that holds a plain
    // future by value can't be copied.
    std::shared_future<void> released = release.get_future().share();
    fixture_.client->SetHook([&entered, released](const std::string& operation) {
        if (operation == "Arch_Open") {
            // A promise can be set once, so this hook relies on Arch_Open being called a single
            // time in the test.
            entered.set_value();
            released.wait();
        }
    });
    // ArchOpen holds the main lock while it waits inside the client.
    auto holder = std::async(std::launch::async, [this] { return fixture_.linker->ArchOpen(0, true); });
    // Without this wait Fetch could run before the other thread owns the lock and succeed.
    entered.get_future().wait();
    // These checks must not be ASSERTs: leaving the test before release is set would make the
    // destructor of holder wait forever for a thread that is itself waiting.
    EXPECT_EQ(Fetch({1}), kTryAgain);
    EXPECT_EQ(count_, 0);
    release.set_value();
    // The hook refers to entered on this stack frame, so the other thread has to finish before the
    // test returns.
    holder.get();
    EXPECT_EQ(fixture_.client->CallCount("GetRealSerialAJPG_Ex"), 0);
}

// Three records come in and two frames go out. The skipped middle record takes no slot, so camera
// 3 lands at index 1 directly behind camera 1, each with its own time and size.
TEST_F(LiveFramesTest, JpegFramesComeAsBgrWithOneBasedCameras)
{
    const Bytes first = frame_test::TiledJpeg(32, 16, 1, TJSAMP_420);
    const Bytes second = frame_test::TiledJpeg(48, 32, 2, TJSAMP_422);
    Answer answer;
    answer.AddFrame(0, kTime, 1, first);
    answer.AddFrame(1, kTime, 2, {0xFF, 0xD8, 0xFF}); // too short: skipped
    answer.AddFrame(2, kTime + 1.0, 3, second);
    fixture_.client->QueueLiveAnswer(kHandle, answer);

    ASSERT_EQ(Fetch({1, 2, 3}), kDone);
    ASSERT_EQ(count_, 2);
    EXPECT_EQ(frames_[0].Camera, 1);
    EXPECT_EQ(frames_[0].Time, kTime);
    EXPECT_EQ(frames_[0].Format, FrameFormat::Bgr24);
    EXPECT_EQ(frames_[0].Width, 32);
    EXPECT_EQ(frames_[1].Camera, 3);
    EXPECT_EQ(frames_[1].Time, kTime + 1.0);
    const Bytes reference = frame_test::ReferenceDecode(second, 48, 32, TJPF_BGR);
    ASSERT_EQ(frames_[1].Data.size(), reference.size());
    // A difference of 3 per colour byte is allowed, since decoding paths may round differently.
    // ASSERT stops at the first byte that is further off instead of reporting thousands.
    for (std::size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(frames_[1].Data[i], reference[i], 3) << i;
}

TEST_F(LiveFramesTest, APictureThatDoesNotDecodeGivesItsSlotToTheNext)
{
    Bytes broken = frame_test::TiledJpeg(32, 16);
    // The cut leaves the start of the picture in place but not enough to decode, so the failure
    // shows up later than for the three-byte record in the test above.
    broken.resize(10);
    Answer answer;
    answer.AddFrame(0, kTime, 1, broken);
    answer.AddFrame(1, kTime, 2, frame_test::TiledJpeg(16, 16));
    fixture_.client->QueueLiveAnswer(kHandle, answer);
    ASSERT_EQ(Fetch({1, 2}), kDone);
    ASSERT_EQ(count_, 1);
    // The second picture is at index 0: a failed decode must leave neither a gap nor a counted
    // empty frame.
    EXPECT_EQ(frames_[0].Camera, 2);
    EXPECT_EQ(frames_[0].Width, 16);
}

// Servers are not trusted: a lying count, cameras outside the numbering and
// a sixth block must not move the walk off the next picture.
TEST_F(LiveFramesTest, LyingAnswersKeepTheWalkInStep)
{
    Answer answer;
    // The 40 and 9 bytes must still be skipped by their lengths; otherwise the next picture would
    // be read from the wrong offset.
    answer.AddFrame(5000, kTime, 1, Bytes(40, 0xAB), Bytes(9, 1)); // beyond 2047: stepped over
    answer.AddFrame(0, kTime, 2, frame_test::TiledJpeg(16, 8));
    answer.Records.back().BlockLength64 = 5; // a sixth block follows the record's blocks
    // These 5 bytes match the BlockLength64 just set and must go in before the next AddFrame, so
    // that they lie between the two pictures.
    answer.Data.insert(answer.Data.end(), 5, 0xEE);
    answer.AddFrame(1, kTime, 3, frame_test::TiledJpeg(24, 8));
    answer.AddFrame(2, kTime, 4, frame_test::TiledJpeg(8, 8)); // beyond what was asked
    // Four records are present while the answer claims 40.
    answer.Count = 40;
    fixture_.client->QueueLiveAnswer(kHandle, answer);
    // Three cameras give three slots, yet two frames come out: the record for camera 2, which is 3
    // for the caller, is not used to fill the free slot.
    ASSERT_EQ(Fetch({1, 2, 8}), kDone);
    ASSERT_EQ(count_, 2);
    EXPECT_EQ(frames_[0].Width, 16);
    EXPECT_EQ(frames_[1].Width, 24);
    EXPECT_EQ(frames_[1].Camera, 2);
}

// What a reset forgets is visible in the next request. Frame 41 is delivered first; after a reset
// that covers camera 1 the request carries 0 again, and after a reset of camera 2 it still carries
// 41. Light and full resets behave alike here.
TEST_F(LiveFramesTest, StreamResetsForgetTheLastFrame)
{
    struct Case
    {
        const char* name;
        void (*reset)(QUVLinker&);
        int expectedId;
    };
    const Case cases[] = {
        {"light reset of the camera", [](QUVLinker& l) { l.ResetCamStream(1, true); }, 0},
        {"full reset of the camera", [](QUVLinker& l) { l.ResetCamStream(1, false); }, 0},
        {"light reset of all", [](QUVLinker& l) { l.ResetAllCamStreams(true); }, 0},
        {"full reset of all", [](QUVLinker& l) { l.ResetAllCamStreams(false); }, 0},
        {"reset of another camera", [](QUVLinker& l) { l.ResetCamStream(2, false); }, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer;
        answer.AddFrame(0, kTime, 41, frame_test::TiledJpeg(16, 8));
        fixture_.client->QueueLiveAnswer(kHandle, answer);
        ASSERT_EQ(Fetch({1}), kDone);
        c.reset(*fixture_.linker);
        ASSERT_EQ(Fetch({1}), kDone);
        // The newest request is the one made after the reset; the one before it fetched frame 41.
        EXPECT_EQ(fixture_.client->LiveRequests().back().Records[0].Base.FrameNumber, c.expectedId);
    }
}

// In both formats the block's wrapping is taken off and the payload comes out unchanged, marked as
// StreamBlock. Twenty bytes that form no block are dropped and take no slot.
TEST_F(LiveFramesTest, VideoBlocksAskedAsReceivedComeAsTheirPayload)
{
    const Bytes payload = {0, 0, 1, 0xB6, 1, 2, 3, 4, 5};
    const Bytes block = test_streams::MakeSingleTableBlock({kTime}, payload);
    for (const std::int32_t format : {af::kStreamBlock, af::kReceivedBlock}) {
        SCOPED_TRACE(format);
        Answer answer;
        answer.AddFrame(4, kTime, 9, block);
        answer.AddFrame(5, kTime, 10, Bytes(20, 0x11)); // not a block: dropped
        fixture_.client->QueueLiveAnswer(kHandle, answer);
        ASSERT_EQ(Fetch({5, 6}, format), kDone);
        ASSERT_EQ(count_, 1);
        EXPECT_EQ(frames_[0].Camera, 5);
        EXPECT_EQ(frames_[0].Format, FrameFormat::StreamBlock);
        EXPECT_EQ(frames_[0].Data, payload);
    }
    // Handing blocks through must not set up a decoder, so no stream processor may exist
    // afterwards.
    EXPECT_EQ(fixture_.linker->FrameStorage().ProcessorCount(), 0u);
}

// The playback clock stands still, so whether a picture comes out shows
// whether its block restarted the stream.
class LiveVideoTest : public LiveFramesTest
{
protected:
    static LinkerFixture::Options FrozenClock()
    {
        LinkerFixture::Options options;
        // With a fixed time, no picture becomes due through mere waiting, however slow the test
        // machine is.
        options.Storage.LocalClock = [] { return 50000.0; };
        return options;
    }
    LiveVideoTest() : LiveFramesTest(FrozenClock())
    {
        test_streams::StreamParams params;
        params.frames = 3;
        pictures_ = test_streams::GenerateStream(params);
    }

    // Picture i of the stream as a block stamped at the given time.
    Bytes Block(std::size_t picture, double time) const
    {
        return test_streams::MakeSingleTableBlock({time}, pictures_[picture].Payload);
    }

    std::int32_t FetchWith(const Bytes& block, int id)
    {
        Answer answer;
        // The record always says kTime, whatever the block is stamped. When a test expects kTime +
        // 20 * kSecond, that time can only come from the block.
        answer.AddFrame(0, kTime, id, block);
        fixture_.client->QueueLiveAnswer(kHandle, answer);
        return Fetch({1});
    }

    // Decoding goes on apart from the fetch, so a test has to wait here before it expects a pushed
    // block to come out as a picture. The key names record camera 0, the one FetchWith fills.
    void WaitForDecoding()
    {
        fixture_.linker->FrameStorage().WhenProcessorIdle(linker_stream_keys::LiveKey(kHandle, 0, 0)).wait();
    }

    std::vector<test_streams::EncodedPicture> pictures_;
};

// One second as a fraction of a day, the unit of the frame times.
constexpr double kSecond = 1.0 / 86400.0;

// Follows three blocks stamped 0, 10 and 20 seconds after kTime. The first starts the stream and
// comes out on the next fetch. The second doesn't restart it and is held back. The third arrives
// after a reset, restarts the stream and comes out although the clock has not moved.
TEST_F(LiveVideoTest, OnlyTheFirstBlockAfterAResetRestartsTheStream)
{
    ASSERT_EQ(pictures_.size(), 3u);
    ASSERT_EQ(FetchWith(Block(0, kTime), 1), kDone); // a new stream
    EXPECT_EQ(count_, 0);                            // pushed after the storage was asked
    WaitForDecoding();

    // Out at once after a restart; the block of this call goes on the stream.
    ASSERT_EQ(FetchWith(Block(1, kTime + 10 * kSecond), 2), kDone);
    ASSERT_EQ(count_, 1);
    EXPECT_EQ(frames_[0].Camera, 1);
    EXPECT_EQ(frames_[0].Time, kTime);
    EXPECT_EQ(frames_[0].Format, FrameFormat::Bgr24);
    EXPECT_EQ(frames_[0].Width, 176);
    WaitForDecoding();

    // Ten seconds ahead of a clock that stands still: it waits.
    ASSERT_EQ(Fetch({1}), kDone);
    EXPECT_EQ(count_, 0);

    // Without this reset the third block would be one more picture ahead of the clock and would
    // wait like the second.
    fixture_.linker->ResetCamStream(1, true);
    ASSERT_EQ(FetchWith(Block(2, kTime + 20 * kSecond), 3), kDone);
    WaitForDecoding();
    ASSERT_EQ(Fetch({1}), kDone);
    ASSERT_EQ(count_, 1);
    // The picture stamped ten seconds after kTime is not handed out in between: the restart goes
    // straight to the new block.
    EXPECT_EQ(frames_[0].Time, kTime + 20 * kSecond);
}

// The call's only slot goes to the paced picture; the block that came in the
// same call must still reach the stream.
TEST_F(LiveVideoTest, ABlockIsPushedWhenThePacedPictureTookTheLastSlot)
{
    ASSERT_EQ(FetchWith(Block(0, kTime), 1), kDone);
    WaitForDecoding();
    // This fetch hands out the first picture and pushes the second. A stamp 0.02 seconds later is
    // near enough to come out with the clock standing still, unlike the ten seconds used in the
    // test above.
    ASSERT_EQ(FetchWith(Block(1, kTime + 0.02 * kSecond), 2), kDone);
    ASSERT_EQ(count_, 1);
    WaitForDecoding();
    // Brings no new block, so the picture can only come from the one pushed while the slot was
    // taken.
    ASSERT_EQ(Fetch({1}), kDone);
    ASSERT_EQ(count_, 1);
    EXPECT_EQ(frames_[0].Time, kTime + 0.02 * kSecond);
}

TEST_F(LiveVideoTest, DecodedFramesComeInTheAskedFormat)
{
    ASSERT_EQ(FetchWith(Block(0, kTime), 1), kDone);
    WaitForDecoding();
    // The block was pushed by a fetch that asked for BGR. The format is therefore settled when the
    // picture is handed out, not when it is pushed.
    ASSERT_EQ(Fetch({1}, af::kGrey8), kDone);
    ASSERT_EQ(count_, 1);
    EXPECT_EQ(frames_[0].Format, FrameFormat::Grey8);
    // One byte for each pixel without row padding: 176 x 144 = 25344.
    EXPECT_EQ(frames_[0].Data.size(), 176u * 144u);
}

} // namespace

// The pool must hand out exactly what one thread gives, in the walk's order:
// pictures of odd widths, every subsampling and grey, a picture that does not
// decode between good ones, and update blocks against the kept pictures.
TEST(LiveFramesPoolTest, AParallelAnswerGivesTheOneThreadFramesInOrder)
{
    constexpr int kCameras = 8;
    const Bytes full = frame_test::TiledJpeg(32, 16, 0);
    Bytes broken = frame_test::TiledJpeg(24, 8);
    broken.resize(12);
    const std::vector<Bytes> pictures = {
        frame_test::TiledJpeg(33, 17, 1, TJSAMP_420),
        frame_test::TiledJpeg(35, 9, 2, TJSAMP_422),
        broken,
        frame_test::TiledJpeg(16, 16, 3, TJSAMP_444),
        frame_test::GreyJpeg(13, 7),
        full,
        frame_test::TiledJpeg(31, 15, 4, TJSAMP_420),
        frame_test::TiledJpeg(8, 8, 5, TJSAMP_440),
    };
    // Its 32 and 16 agree with the size of full, the picture it is sent along with below.
    const Bytes update = frame_test::MakeUpdateBlock({0x05}, 2, 1, 32, 16, frame_test::TiledJpeg(16, 8, 3));
    Answer first;
    Answer second;
    for (int camera = 0; camera < kCameras; ++camera) {
        // Walked in an order other than the cameras'.
        const int cam0 = (camera * 3) % kCameras;
        // cam0 runs through 0, 3, 6, 1, 4, 7, 2, 5. The step 3 and the count 8 have no common
        // factor, so no camera comes twice; a change of kCameras has to keep that true.
        first.AddFrame(cam0, kTime + camera, camera + 1, pictures[static_cast<std::size_t>(camera)]);
        // The second round deals the pictures in reverse, so each camera gets a different one from
        // before. The full picture has index 5, is reached at camera = 2 and goes to cam0 6, the
        // one record that carries the update block.
        second.AddFrame(cam0, kTime + kCameras + camera, kCameras + camera + 1,
                        pictures[static_cast<std::size_t>(kCameras - 1 - camera)],
                        pictures[static_cast<std::size_t>(kCameras - 1 - camera)] == full ? update : Bytes());
    }
    for (const std::int32_t format : {af::kBgr24, af::kDecoded, af::kGrey8, af::kDecodedWhenUpdated, af::kJpeg}) {
        SCOPED_TRACE(format);
        std::vector<std::vector<TQuvFrame>> results;
        // 0 gives the one-thread results that the run with 3 threads is measured against.
        for (const int threads : {0, 3}) {
            LinkerFixture::Options options;
            options.LiveDecodeThreads = threads;
            // A new fixture for each thread count, so that neither run starts with pictures kept
            // by the other.
            LinkerFixture fixture(std::move(options));
            fixture.Connect("cams", LinkerFixture::Server(kHandle, 0, kCameras));
            std::vector<TQuvFrame> frames;
            for (const Answer& answer : {first, second}) {
                fixture.client->QueueLiveAnswer(kHandle, answer);
                std::int32_t count = 0;
                ASSERT_EQ(fixture.linker->GetLiveFrames(&count, Cameras(1, kCameras), frames, format), kDone);
                // Cuts off the unused slots; without this the size comparison below would always
                // see eight entries.
                frames.resize(static_cast<std::size_t>(count));
                results.push_back(frames);
            }
        }
        // The results lie as one-thread first, one-thread second, pool first, pool second. So
        // rounds is 2, and entry 0 is compared with 2, entry 1 with 3.
        const std::size_t rounds = results.size() / 2;
        for (std::size_t round = 0; round < rounds; ++round) {
            const auto& one = results[round];
            const auto& pool = results[rounds + round];
            ASSERT_EQ(pool.size(), one.size());
            // Two empty or single-frame answers would agree without showing anything about order.
            EXPECT_GT(one.size(), 1u);
            for (std::size_t i = 0; i < one.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(pool[i].Camera, one[i].Camera);
                EXPECT_EQ(pool[i].Time, one[i].Time);
                EXPECT_EQ(pool[i].Width, one[i].Width);
                EXPECT_EQ(pool[i].Height, one[i].Height);
                EXPECT_EQ(pool[i].Format, one[i].Format);
                EXPECT_EQ(pool[i].Data, one[i].Data);
            }
        }
    }
}
