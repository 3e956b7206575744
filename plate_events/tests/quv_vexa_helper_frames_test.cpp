/*
 * Checks how archive frames get attached to plate events, through TakeNextEvent, which empties the
 * queue, and GetLatestEvent, which looks into the table kept per channel. Receive first sends
 * event texts through a short run of the helper. Then an event is asked for with a frame kind and
 * an offset in milliseconds, and the returned event is compared along with the calls the scripted
 * manager recorded. The helper's thread is stopped by then, so the archive is read inside the
 * test's own call.
 */
#include "plate_events/tests/vexa_helper_fixture.h"

namespace {

using vexa::QuvVexaHelper;

constexpr double kSecondInDays = 1.0 / 86400.0;
constexpr double kTimeTolerance = kSecondInDays / 1e4;
constexpr int kIndex = 2; // the camera index of the events below
// Channels count from 1. The value is 3, the same number as a frame kind used below, but the two
// are unrelated.
constexpr int kChannel = kIndex + 1;
const char kEventTime[] = "31.01.2019 10:00:00";

// One Bgr24 pixel, hence three bytes; mark fills them so that a test can tell which scripted frame
// came back.
TQuvFrame FrameOf(std::int32_t camera, double time, std::uint8_t mark = 1)
{
    TQuvFrame frame;
    frame.Camera = camera;
    frame.Time = time;
    frame.Width = 1;
    frame.Height = 1;
    frame.Format = FrameFormat::Bgr24;
    frame.Data = {mark, mark, mark};
    return frame;
}

// Result and Count keep their defaults, which the tests below count on as a successful read.
ScriptedServerManager::ArchiveRead ReadOf(TQuvFrame frame)
{
    ScriptedServerManager::ArchiveRead read;
    read.Frame = std::move(frame);
    return read;
}

class VexaHelperFramesTest : public VexaHelperTest
{
protected:
    const double eventTime_ = QuvVexaHelper::ParseEventTime(kEventTime);

    // GetServerCount is included, so a request that merely works out how many reads to make shows
    // up too.
    int ArchiveCalls() const
    {
        return manager_->CallCount(Operation::ArchOpen) + manager_->CallCount(Operation::ArchFindData)
               + manager_->CallCount(Operation::GetServerCount) + manager_->CallCount(Operation::ReadArchiveFrame);
    }
};

// FrameTime is worked out even when no frame is wanted: an offset of 1500 ms moves it 1.5 s past
// the event time.
TEST_F(VexaHelperFramesTest, FrameKindZeroMakesNoArchiveCalls)
{
    Receive({PlateText(kIndex, "A1", kEventTime)});
    const std::optional<PlateEvent> event = helper_.TakeNextEvent(0, 1500);
    ASSERT_TRUE(event);
    EXPECT_NEAR(event->FrameTime, eventTime_ + 1.5 * kSecondInDays, kTimeTolerance);
    EXPECT_FALSE(event->Frame);
    EXPECT_EQ(ArchiveCalls(), 0);

    EXPECT_FALSE(helper_.TakeNextEvent(3, 0)); // an empty queue fetches nothing either
    EXPECT_EQ(ArchiveCalls(), 0);
}

TEST_F(VexaHelperFramesTest, KindThreeReadsAtMostOnePerServerAndOne)
{
    // Two servers allow 2 + 1 = 3 reads. Five frames of another channel are queued, so it is the
    // limit and not a lack of answers that ends the reading.
    manager_->SetServerCount(2);
    for (int read = 0; read < 5; ++read)
        manager_->QueueArchiveRead(ReadOf(FrameOf(kChannel + 1, eventTime_)));
    Receive({PlateText(kIndex, "A1", kEventTime)});

    const std::optional<PlateEvent> event = helper_.TakeNextEvent(3, -2000);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->Frame);
    const double frameTime = eventTime_ - 2 * kSecondInDays;
    EXPECT_NEAR(event->FrameTime, frameTime, kTimeTolerance);

    const auto opens = manager_->ArchOpenCalls();
    // The archive is opened and positioned once, however many reads follow, and the search starts
    // at the shifted frame time instead of the event time.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Kind, 3u);
    EXPECT_TRUE(opens[0].Open);
    const auto finds = manager_->ArchFindDataCalls();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].Kind, 3u);
    EXPECT_NEAR(finds[0].Time, frameTime, kTimeTolerance);
    EXPECT_EQ(finds[0].Forward, 0);
    const auto reads = manager_->ReadArchiveFrameCalls();
    ASSERT_EQ(reads.size(), 3u);
    for (const ScriptedServerManager::ReadArchiveFrameCall& read : reads) {
        EXPECT_EQ(read.Kind, 3);
        EXPECT_EQ(read.Cameras, std::vector<std::int32_t> {kChannel});
        EXPECT_FALSE(read.Forward);
        EXPECT_EQ(read.ReadParam, 0);
        EXPECT_EQ(read.Format, 3);
        EXPECT_NEAR(read.NearTime, frameTime, kTimeTolerance);
    }
}

// Three servers would allow four reads. The first frame belongs to another channel, the second
// fits and is returned, and the third stays unread.
TEST_F(VexaHelperFramesTest, TheFirstAcceptedFrameEndsTheReads)
{
    manager_->SetServerCount(3);
    manager_->QueueArchiveRead(ReadOf(FrameOf(kChannel + 1, eventTime_, 1)));
    manager_->QueueArchiveRead(ReadOf(FrameOf(kChannel, eventTime_, 2)));
    manager_->QueueArchiveRead(ReadOf(FrameOf(kChannel, eventTime_, 3)));
    Receive({PlateText(kIndex, "A1", kEventTime)});

    const std::optional<PlateEvent> event = helper_.TakeNextEvent(3, 0);
    ASSERT_TRUE(event && event->Frame);
    EXPECT_EQ(event->Frame->Data, std::vector<std::uint8_t>(3, 2));
    EXPECT_EQ(manager_->CallCount(Operation::ReadArchiveFrame), 2);
}

// A frame is taken when the read returns 0 with a count of 1, the frame has data and the right
// camera, and it lies within about 10 s of the wanted time. A refused frame does not cost the
// caller the event.
TEST_F(VexaHelperFramesTest, AcceptanceOfAFrame)
{
    struct Case
    {
        const char* name;
        std::int32_t result;
        std::int32_t count;
        bool withData;
        std::int32_t camera;
        double secondsApart;
        bool accepted;
    };
    const Case cases[] = {
        {"at the event time", 0, 1, true, kChannel, 0, true},
        {"9.99 s before", 0, 1, true, kChannel, -9.99, true},
        {"9.99 s after", 0, 1, true, kChannel, 9.99, true},
        {"10.01 s before", 0, 1, true, kChannel, -10.01, false},
        {"10.01 s after", 0, 1, true, kChannel, 10.01, false},
        {"another camera", 0, 1, true, kChannel + 1, 0, false},
        {"a failed read", server_manager_codes::kTryAgain, 1, true, kChannel, 0, false},
        {"a count of 0", 0, 0, true, kChannel, 0, false},
        {"no data", 0, 1, false, kChannel, 0, false},
    };
    std::vector<std::string> texts;
    for (std::size_t event = 0; event < std::size(cases); ++event)
        texts.push_back(PlateText(kIndex, "A1", kEventTime));
    // The nine rows take one event each. The helper's queue holds ten, so with more than ten rows
    // the first events would be dropped and the last rows would find none.
    Receive(texts);
    // No servers leaves 0 + 1 reads per event, so a refused row cannot use up the answer scripted
    // for the next.
    manager_->SetServerCount(0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerManager::ArchiveRead read
            = ReadOf(FrameOf(c.camera, eventTime_ + c.secondsApart * kSecondInDays));
        read.Result = c.result;
        read.Count = c.count;
        if (!c.withData)
            read.Frame.Data.clear();
        manager_->QueueArchiveRead(read);
        const std::optional<PlateEvent> event = helper_.TakeNextEvent(3, 0);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->Frame.has_value(), c.accepted);
    }
}

// Kinds 3, 4 and 1 ask for modes 3, 2 and 1, the other positive kinds tried here for mode 0; zero
// and -1 make no read. One event serves the whole table because GetLatestEvent leaves it in place.
TEST_F(VexaHelperFramesTest, FrameKindsAskForConversionModes)
{
    struct Case
    {
        int frameKind;
        int reads;
        std::int32_t mode;
    };
    const Case cases[] = {{3, 1, 3}, {4, 1, 2}, {1, 1, 1}, {5, 1, 0}, {6, 1, 0}, {2, 1, 0}, {0, 0, 0}, {-1, 0, 0}};
    Receive({PlateText(kIndex, "A1", kEventTime)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameKind);
        const std::size_t before = manager_->ReadArchiveFrameCalls().size();
        // An age limit of 0 means no limit, or the event of 2019 would be too old.
        ASSERT_TRUE(helper_.GetLatestEvent(kChannel, c.frameKind, 0, 0));
        const auto reads = manager_->ReadArchiveFrameCalls();
        ASSERT_EQ(reads.size(), before + static_cast<std::size_t>(c.reads));
        if (c.reads != 0) {
            EXPECT_EQ(reads.back().Format, c.mode);
        }
    }
}

TEST_F(VexaHelperFramesTest, LatestEventRules)
{
    constexpr int kOldIndex = 7;
    constexpr int kUntimedIndex = 9;
    constexpr int kMinuteMs = 60000;
    // Age is measured against the clock, so these times are taken from it: OLD is 120 s old,
    // beyond the limit of 60 s used below but within that of 600 s.
    Receive({PlateText(kIndex, "NOW", LocalTimeText(0)), PlateText(kOldIndex, "OLD", LocalTimeText(120)),
             PlateText(kUntimedIndex, "UNTIMED")});
    manager_->SetServerCount(5);
    const int callsBefore = ArchiveCalls();

    EXPECT_FALSE(helper_.GetLatestEvent(0, 3, 0, 0));
    EXPECT_FALSE(helper_.GetLatestEvent(QuvVexaHelper::kChannelCount + 1, 3, 0, 0));
    EXPECT_FALSE(helper_.GetLatestEvent(kChannel + 1, 3, 0, 0));      // no event there
    EXPECT_FALSE(helper_.GetLatestEvent(kUntimedIndex + 1, 3, 0, 0)); // no readable time
    EXPECT_FALSE(helper_.GetLatestEvent(kOldIndex + 1, 3, 0, kMinuteMs));
    EXPECT_EQ(ArchiveCalls(), callsBefore);

    EXPECT_TRUE(helper_.GetLatestEvent(kOldIndex + 1, 0, 0, 0));
    EXPECT_TRUE(helper_.GetLatestEvent(kOldIndex + 1, 0, 0, 10 * kMinuteMs));
    const std::optional<PlateEvent> recent = helper_.GetLatestEvent(kChannel, 0, -2000, kMinuteMs);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->Plate, "NOW");
    EXPECT_NEAR(recent->FrameTime, recent->Time - 2 * kSecondInDays, kTimeTolerance);
    EXPECT_EQ(ArchiveCalls(), callsBefore);

    // One read only, whatever the server count; the table keeps its entry.
    const std::optional<PlateEvent> refused = helper_.GetLatestEvent(kChannel, 3, 0, kMinuteMs);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->Frame);
    EXPECT_EQ(manager_->CallCount(Operation::ReadArchiveFrame), 1);
    manager_->QueueArchiveRead(ReadOf(FrameOf(kChannel, recent->Time)));
    const std::optional<PlateEvent> framed = helper_.GetLatestEvent(kChannel, 3, 0, kMinuteMs);
    ASSERT_TRUE(framed && framed->Frame);
    EXPECT_EQ(manager_->CallCount(Operation::ReadArchiveFrame), 2);
    // The frame handed out before was not stored in the table, so asking again without a frame
    // kind gives none.
    const std::optional<PlateEvent> again = helper_.GetLatestEvent(kChannel, 0, 0, 0);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->Frame);
}

} // namespace
