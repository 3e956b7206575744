/*
 * Drives the frame sync from the outside: a scripted manager hands it live and archive pictures,
 * and recorders subscribed as callbacks note what arrives, in what order and at what clock
 * reading. Live tests mostly run on real time, archive tests mostly on a counter that the frame
 * sync's own pauses move on. A test scripts the manager's answers, starts the frame sync,
 * subscribes, and waits on a condition rather than sleeping. Deliveries come from other threads,
 * so a test that needs a final count unsubscribes or destroys the frame sync before it looks.
 * Recorders, buffers and hooks have to outlive the frame sync that calls them.
 */
#include "server_manager/detail/quv_dll_frame_sync.h"

#include "server_manager/server_manager_codes.h"
#include "tests/support/scripted_server_manager.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Frames = std::vector<TQuvFrame>;
using Operation = ScriptedServerManager::Operation;

// Upper bound for a wait that should succeed. A passing run returns as soon as its condition
// holds, so a long value costs time only on failure.
constexpr auto kTimeout = 10s;
// Counted in days, so the fraction .25 is six in the morning. Offsets in milliseconds are added to
// it as fractions of a day.
constexpr double kRecordingStart = 45000.25; // an OLE date
constexpr std::int32_t kCamera = 7;
constexpr std::int32_t kVgaWidth = 640;
constexpr std::int32_t kVgaHeight = 480;
constexpr std::int32_t kSmallSide = 4;
constexpr std::int32_t kBytesPerPixel = 3;
constexpr int kPatternModulus = 251;

TQuvFrame MakeFrame(std::int32_t camera, double time, std::int32_t width = kSmallSide, std::int32_t height = kSmallSide)
{
    TQuvFrame frame;
    frame.Camera = camera;
    frame.Time = time;
    frame.Width = width;
    frame.Height = height;
    frame.Format = FrameFormat::Bgr24;
    // The cast comes first so the whole product is worked out in size_t. The small default frame
    // takes 4 * 4 * 3 = 48 bytes, a VGA one 921600.
    frame.Data.resize(static_cast<std::size_t>(width) * height * kBytesPerPixel);
    // Values run from 1 to 251 and start over: byte 250 holds 251 and byte 251 holds 1. No byte is
    // 0, so a copied frame can't be mistaken for a zero-filled buffer. A VGA row of 1920 bytes is
    // no multiple of 251, so neighbouring rows differ too.
    for (std::size_t i = 0; i < frame.Data.size(); ++i)
        frame.Data[i] = static_cast<std::uint8_t>(i % kPatternModulus + 1);
    return frame;
}

// The same offset gives the same double each time, which is why the tests may compare delivered
// times with EXPECT_EQ instead of a tolerance.
double RecordingTime(double offsetMs)
{
    return kRecordingStart + offsetMs * kOneMsInDays;
}

// Time that passes only while the frame sync pauses: each pause moves it on by
// its length. Pacing then shows in the clock readings at each delivery, and
// the threads never wait for real.
class PausedTime
{
public:
    // Both functions hold their own share of the counter, not a pointer to this object, so a frame
    // sync that keeps them may outlive the PausedTime they came from.
    QuvDllFrameSync::Timing Timing() const
    {
        QuvDllFrameSync::Timing timing;
        // Reads as a date: after pauses of 40 ms in total the clock stands 40 ms past the start of
        // the recording.
        timing.Clock = [elapsed = elapsedMs_] { return kRecordingStart + elapsed->load() * kOneMsInDays; };
        timing.Pause = [elapsed = elapsedMs_](std::chrono::milliseconds duration) {
            // Pauses of different threads add up: two threads that pause 10 ms each move the time
            // on by 20 ms.
            elapsed->fetch_add(duration.count());
            // Lets the test thread run; the time itself moves by the count.
            std::this_thread::yield();
        };
        return timing;
    }
    std::int64_t ElapsedMs() const { return elapsedMs_->load(); }
    // Time a callback takes.
    void Spend(std::int64_t ms) const { elapsedMs_->fetch_add(ms); }
    // True once the paused time has moved on by ms from now.
    bool WaitPassing(std::int64_t ms) const
    {
        // The target is taken on entry, so time that passed earlier doesn't count. If nobody
        // pauses, the time stands still and the result is false after the real timeout. A true
        // result therefore also shows that a thread of the frame sync is still going round.
        const std::int64_t until = ElapsedMs() + ms;
        return WaitUntil([&] { return ElapsedMs() >= until; }, kTimeout);
    }

private:
    // Shared with the functions that Timing() gives out. As it is reached through a pointer, const
    // methods can move it on, and a Recorder can hold a const PausedTime.
    std::shared_ptr<std::atomic<std::int64_t>> elapsedMs_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

// What one callback received, with the clock reading at its start. Picture bytes that tests
// compare are copied during the call; the pointer is kept for comparing addresses and isn't read
// through later.
struct Delivery
{
    std::int32_t Camera = 0;
    double Time = 0.0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Size = 0;
    FrameFormat Format = FrameFormat::Unchanged;
    const std::uint8_t* Data = nullptr;
    std::uint8_t FirstByte = 0;
    std::uint8_t LastByte = 0;
    // Stays 0 for a recorder that was given no time.
    std::int64_t ClockMs = 0;
};

// A subscriber's user value: keeps every delivery.
class Recorder
{
public:
    // Without a time the cost has no effect. With one, costMs is added to the paused time in each
    // callback, as if the subscriber worked that long.
    explicit Recorder(const PausedTime* time = nullptr, std::int64_t costMs = 0) : time_(time), costMs_(costMs) { }

    // Runs on whichever thread delivers the picture, while the test thread reads the same
    // recorder; the user value leads back to the object.
    static std::int32_t Callback(std::int32_t camera, double time, std::int32_t width, std::int32_t height,
                                 std::int32_t size, FrameFormat format, const std::uint8_t* data, void* user)
    {
        Recorder& self = *static_cast<Recorder*>(user);
        Delivery delivery {camera, time, width, height, size, format, data, 0, 0, 0};
        // An empty picture has no last byte: data[size - 1] would read before its start.
        if (size > 0) {
            delivery.FirstByte = data[0];
            delivery.LastByte = data[size - 1];
        }
        // The clock is read before the cost is spent, so a stamp marks the start of its callback.
        // At a cost of 5 ms, two pictures delivered back to back are stamped 5 ms apart.
        if (self.time_ != nullptr) {
            delivery.ClockMs = self.time_->ElapsedMs();
            self.time_->Spend(self.costMs_);
        }
        {
            // The lock ends with this block, before the notification, so a woken waiter doesn't
            // run straight into a held mutex.
            std::lock_guard<std::mutex> lock(self.mutex_);
            self.deliveries_.push_back(delivery);
        }
        self.delivered_.notify_all();
        return 0;
    }

    // Waits for a total, not for further deliveries: a caller that wants three more passes Count()
    // + 3. Deliveries made before the call count, and the result is false if the total isn't
    // reached in time.
    bool WaitFor(std::size_t count) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return delivered_.wait_for(lock, kTimeout, [&] { return deliveries_.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can walk it while callbacks go on adding.
    std::vector<Delivery> Deliveries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }
    // A snapshot: with a subscription still running it may be out of date at once. It is final
    // only after the unsubscription or after the frame sync is gone.
    std::size_t Count() const { return Deliveries().size(); }
    // Totals for WaitFor start again from zero. Clear between subscriptions, or a late delivery of
    // the earlier one would count for the next.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.clear();
    }

private:
    const PausedTime* time_;
    // How long each callback takes, on the paused time.
    const std::int64_t costMs_;
    mutable std::mutex mutex_; // guards deliveries_; a leaf
    // Mutable, like the mutex, because waiting changes it and WaitFor is const.
    mutable std::condition_variable delivered_;
    std::vector<Delivery> deliveries_;
};

// Archive frames of one camera at these offsets, read in this order.
void QueueRecording(ScriptedServerManager& manager, const std::vector<double>& offsetsMs)
{
    // One successful answer with one frame per offset, so {0, 40} takes two reads to play.
    for (double offset : offsetsMs)
        manager.QueueArchiveRead({server_manager_codes::kDone, 1, MakeFrame(kCamera, RecordingTime(offset))});
}

std::int32_t PlayMode(const QuvDllFrameSync& frameSync)
{
    std::int32_t mode = 0;
    frameSync.GetPlayMode(&mode);
    return mode;
}

// The frame sync is created by the test, not by the fixture, so that answers can be scripted
// before its threads start. Resetting it joins those threads, after which the recorders no longer
// change.
class FrameSyncTest : public testing::Test
{
protected:
    // Runs on the paused time, so waits of any length pass at once and can be read off the
    // counter.
    void Start(bool clientLoaded = true) { frameSync_.emplace(manager_, clientLoaded, time_.Timing()); }
    // Leaves the timing at its default. Nothing moves time_ by pausing then, so WaitPassing is of
    // no use in tests started this way.
    void StartWithRealTime() { frameSync_.emplace(manager_, true); }

    // Used by the frame sync's threads, so it has to be declared before frameSync_ and go after
    // it.
    ScriptedServerManager manager_;
    PausedTime time_;
    Recorder recorder_ {&time_};
    Recorder other_ {&time_};
    // Lent to a subscription as its picture buffer; it must not be resized while that subscription
    // exists.
    std::vector<std::uint8_t> buffer_;
    // Declared last, so it stops before the subscribers above go.
    std::optional<QuvDllFrameSync> frameSync_;
};

// Live delivery.

TEST_F(FrameSyncTest, TwoSubscribersOfOneCameraKeepTheCameraUntilBothLeave)
{
    // A repeated answer keeps pictures coming, so a test can wait for further deliveries instead
    // of for a set time.
    manager_.RepeatLiveFetch({server_manager_codes::kDone, {MakeFrame(kCamera, RecordingTime(0))}});
    StartWithRealTime();
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &other_);
    ASSERT_TRUE(recorder_.WaitFor(1));
    ASSERT_TRUE(other_.WaitFor(1));

    // Both subscriptions share the camera and the callback; the user value alone tells which one
    // leaves.
    frameSync_->UnsubscribeLive(kCamera, &Recorder::Callback, &recorder_);
    // Read after the unsubscription has returned, from where the count must stand still.
    const std::size_t unsubscribedCount = recorder_.Count();
    // Three more deliveries to the other subscriber prove that pictures still flowed while the
    // first one's count stood still.
    ASSERT_TRUE(other_.WaitFor(other_.Count() + 3));
    EXPECT_EQ(recorder_.Count(), unsubscribedCount);
    // The camera is listed once and is still asked for, because one subscriber remains.
    EXPECT_EQ(manager_.LastLiveCameras(), std::vector<std::int32_t> {kCamera});
    const Delivery delivery = other_.Deliveries().back();
    EXPECT_EQ(delivery.Camera, kCamera);
    EXPECT_EQ(delivery.Width, kSmallSide);
    EXPECT_EQ(delivery.Height, kSmallSide);
    EXPECT_EQ(delivery.Size, kSmallSide * kSmallSide * kBytesPerPixel);
    EXPECT_EQ(delivery.Format, FrameFormat::Bgr24);
}

// No subscription uses it; it serves as a callback address that matches none.
std::int32_t OtherCallback(std::int32_t, double, std::int32_t, std::int32_t, std::int32_t, FrameFormat,
                           const std::uint8_t*, void*)
{
    return 0;
}

// A subscription is found by camera, callback and user value together. Each case gets one of the
// three wrong and expects the subscription to live on.
TEST_F(FrameSyncTest, MismatchedUnsubscribeChangesNothing)
{
    struct Case
    {
        const char* name;
        std::int32_t camera;
        FrameCallback callback;
        bool otherUser;
    };
    const Case cases[] = {
        {"another camera", kCamera + 1, &Recorder::Callback, false},
        {"another callback", kCamera, &OtherCallback, false},
        {"another user value", kCamera, &Recorder::Callback, true},
    };
    manager_.RepeatLiveFetch({server_manager_codes::kDone, {MakeFrame(kCamera, RecordingTime(0))}});
    StartWithRealTime();
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frameSync_->UnsubscribeLive(c.camera, c.callback, c.otherUser ? &other_ : &recorder_);
        // Counted after the mismatched call has returned, so the two further deliveries come after
        // it and show that it removed nothing.
        const std::size_t before = recorder_.Count();
        EXPECT_TRUE(recorder_.WaitFor(before + 2));
        EXPECT_EQ(manager_.LastLiveCameras(), std::vector<std::int32_t> {kCamera});
    }
    // This recorder appears only as a wrong user value; passing it to an unsubscription must not
    // subscribe it.
    EXPECT_EQ(other_.Count(), 0u);
}

// Blocks in its first call until released.
struct SlowSubscriber
{
    static std::int32_t Callback(std::int32_t, double, std::int32_t, std::int32_t, std::int32_t, FrameFormat,
                                 const std::uint8_t*, void* user)
    {
        SlowSubscriber& self = *static_cast<SlowSubscriber*>(user);
        // Set before the entry is signalled, so a test woken by the signal finds the callback
        // marked as running.
        self.inside = true;
        // A promise can be set once and throws on the second try. The exchange lets the first call
        // through and keeps later calls away from it.
        if (!self.enteredOnce.exchange(true))
            self.entered.set_value();
        // A shared future stays ready once released, so later calls pass without blocking.
        self.released.wait();
        // Counted before the inside mark is dropped: whoever sees the callback as ended also sees
        // it counted.
        ++self.calls;
        self.inside = false;
        return 0;
    }

    std::atomic<bool> inside {false};
    std::atomic<bool> enteredOnce {false};
    std::atomic<int> calls {0};
    std::promise<void> entered;
    std::promise<void> release;
    // Made from release, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    std::shared_future<void> released = release.get_future().share();
};

TEST_F(FrameSyncTest, UnsubscribeWaitsForARunningCallbackAndEndsItsDeliveries)
{
    // How long the unsubscription is watched for returning too early. A slow machine can't make
    // this check fail, as a late return is what it expects.
    constexpr auto kStillBlocked = 50ms;
    constexpr std::size_t kFurtherFrames = 5;
    manager_.RepeatLiveFetch({server_manager_codes::kDone, {MakeFrame(kCamera, RecordingTime(0))}});
    SlowSubscriber slow;
    // Local and declared after the slow subscriber, so its threads are joined before that object
    // is destroyed.
    QuvDllFrameSync frameSync(manager_, true);
    // Keeps the camera fetched after the slow one has left; subscribed first,
    // as a subscription waits for a running callback too.
    frameSync.SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    frameSync.SubscribeLive(kCamera, nullptr, 0, &SlowSubscriber::Callback, &slow);
    // The unsubscription must meet a callback that is already running, or it would have nothing to
    // wait for.
    ASSERT_EQ(slow.entered.get_future().wait_for(kTimeout), std::future_status::ready);

    // Runs on a thread of its own: the call blocks until the callback returns, and this thread is
    // the one that releases the callback.
    auto unsubscribed = std::async(std::launch::async, [&] {
        frameSync.UnsubscribeLive(kCamera, &SlowSubscriber::Callback, &slow);
        // Taken right after the return, before anything else can change them. They show whether
        // the callback was over by then and how many calls there had been.
        return std::make_pair(slow.inside.load(), slow.calls.load());
    });
    EXPECT_EQ(unsubscribed.wait_for(kStillBlocked), std::future_status::timeout);
    slow.release.set_value();
    const auto [insideAtReturn, callsAtReturn] = unsubscribed.get();

    EXPECT_FALSE(insideAtReturn);
    // The recorder is subscribed to the same camera, so five more pictures for it are five chances
    // for a wrong delivery to the slow one.
    ASSERT_TRUE(recorder_.WaitFor(recorder_.Count() + kFurtherFrames));
    EXPECT_EQ(slow.calls.load(), callsAtReturn);
    EXPECT_FALSE(slow.inside);
}

// A manager that decodes on threads of its own hands pictures over itself:
// the live thread fetches through its fetch, and a picture handed over from
// another thread is delivered under the same lock, so an unsubscription waits
// for it as for the live thread's.
TEST_F(FrameSyncTest, PicturesHandedOverFromOtherThreadsKeepTheUnsubscribeContract)
{
    constexpr auto kStillBlocked = 50ms;
    // Declared before the frame sync, whose live thread counts in it through a reference.
    std::atomic<int> fetches {0};
    QuvDllFrameSync frameSync(manager_, true, QuvDllFrameSync::Timing {},
                              [&fetches](std::int32_t* count, const std::vector<std::int32_t>&, Frames& frames) {
                                  ++fetches;
                                  // Replaces whatever the list held, so one fetch hands over
                                  // exactly one picture and the count below agrees with it.
                                  frames.assign(1, MakeFrame(kCamera, RecordingTime(0)));
                                  *count = 1;
                                  return server_manager_codes::kDone;
                              });
    frameSync.SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    ASSERT_TRUE(recorder_.WaitFor(2));
    // With one picture per fetch, two deliveries need at least two fetches.
    EXPECT_GE(fetches.load(), 2);
    EXPECT_TRUE(manager_.LastLiveCameras().empty()) << "the manager's own fetch is not used";

    SlowSubscriber slow;
    // The fetch above gives out pictures of kCamera alone, so this subscriber gets its pictures
    // from DeliverLive and from nowhere else.
    frameSync.SubscribeLive(kCamera + 1, nullptr, 0, &SlowSubscriber::Callback, &slow);
    // The call runs the callback on the calling thread and so blocks along with it. Its result is
    // 1 while the camera has its one subscriber, and 0 further down once that one has left.
    std::thread decoder([&] { EXPECT_EQ(frameSync.DeliverLive(MakeFrame(kCamera + 1, RecordingTime(40))), 1); });
    ASSERT_EQ(slow.entered.get_future().wait_for(kTimeout), std::future_status::ready);
    auto unsubscribed = std::async(std::launch::async, [&] {
        frameSync.UnsubscribeLive(kCamera + 1, &SlowSubscriber::Callback, &slow);
        return slow.inside.load();
    });
    EXPECT_EQ(unsubscribed.wait_for(kStillBlocked), std::future_status::timeout);
    slow.release.set_value();
    EXPECT_FALSE(unsubscribed.get());
    // The thread must be joined before its object goes, as destroying a joinable std::thread ends
    // the program. It also has to finish while slow still exists.
    decoder.join();
    EXPECT_EQ(frameSync.DeliverLive(MakeFrame(kCamera + 1, RecordingTime(80))), 0);
    EXPECT_EQ(slow.calls.load(), 1);
}

// A picture that fits is copied to the subscriber's buffer and the callback gets that address.
// Otherwise the callback gets the picture elsewhere, at its full size, not cut to the buffer.
TEST_F(FrameSyncTest, SubscriberBufferIsUsedOnlyWhenTheFrameFits)
{
    // 640 * 480 * 3 = 921600 bytes, the smallest buffer that is used.
    constexpr std::int32_t kFrameSize = kVgaWidth * kVgaHeight * kBytesPerPixel;
    constexpr std::int32_t kSmallBuffer = 1000;
    struct Case
    {
        const char* name;
        std::int32_t bufferSize;
        // When false, a null pointer is passed together with a size that would be enough, so the
        // pointer alone decides the case.
        bool withBuffer;
        bool bufferUsed;
    };
    const Case cases[] = {
        {"no buffer", kFrameSize, false, false},
        {"buffer of 1000 bytes", kSmallBuffer, true, false},
        {"buffer of the frame's size", kFrameSize, true, true},
        {"larger buffer", kFrameSize + 1, true, true},
    };
    StartWithRealTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TQuvFrame frame = MakeFrame(kCamera, RecordingTime(0), kVgaWidth, kVgaHeight);
        // One answer per case, queued before the subscription that will fetch it.
        manager_.QueueLiveFetch({server_manager_codes::kDone, {frame}});
        // Nobody is subscribed at this point, so the vector may move its storage. Zeros are no
        // part of the test pattern, so earlier contents can't pass for a fresh copy.
        buffer_.assign(static_cast<std::size_t>(c.bufferSize), 0);
        std::uint8_t* buffer = c.withBuffer ? buffer_.data() : nullptr;
        recorder_.Clear();
        frameSync_->SubscribeLive(kCamera, buffer, c.bufferSize, &Recorder::Callback, &recorder_);
        ASSERT_TRUE(recorder_.WaitFor(1));
        // Ends the use of the buffer before the checks read it and before the next round reassigns
        // it.
        frameSync_->UnsubscribeLive(kCamera, &Recorder::Callback, &recorder_);

        const Delivery delivery = recorder_.Deliveries().front();
        EXPECT_EQ(delivery.Size, kFrameSize);
        EXPECT_EQ(delivery.FirstByte, frame.Data.front());
        EXPECT_EQ(delivery.LastByte, frame.Data.back());
        // Compares addresses, not contents. In the case without a buffer buffer_ still exists, but
        // the frame sync was never told of it.
        EXPECT_EQ(delivery.Data == buffer_.data(), c.bufferUsed);
        if (c.bufferUsed) {
            // Compares as many bytes as the frame has; the extra byte of the larger buffer is left
            // out.
            EXPECT_TRUE(std::equal(frame.Data.begin(), frame.Data.end(), buffer_.begin()));
        }
    }
}

// Numbers outside the range are accepted with the same result code but don't show up in what the
// manager is asked for.
TEST_F(FrameSyncTest, CamerasOneTo2048AreFetchedAndOthersKeptAside)
{
    constexpr std::int32_t kLastCamera = QuvDllFrameSync::kCamerasMax;
    manager_.RepeatLiveFetch({server_manager_codes::kDone, {MakeFrame(kLastCamera, RecordingTime(0))}});
    StartWithRealTime();
    // The order is mixed on purpose of the check below, which expects the asked cameras in rising
    // order.
    for (std::int32_t camera : {kLastCamera + 1, 0, kLastCamera, 1, -1})
        EXPECT_EQ(frameSync_->SubscribeLive(camera, nullptr, 0, &Recorder::Callback, &recorder_),
                  server_manager_codes::kDone);
    ASSERT_TRUE(recorder_.WaitFor(1));
    EXPECT_EQ(recorder_.Deliveries().front().Camera, kLastCamera);
    // The picture may come from a fetch asked before camera 1 was: the one
    // after the next is asked with every subscription made.
    int fetches = manager_.CallCount(Operation::GetLiveFrames);
    ASSERT_TRUE(manager_.WaitForCalls(Operation::GetLiveFrames, fetches + 2, kTimeout));
    EXPECT_EQ(manager_.LastLiveCameras(), (std::vector<std::int32_t> {1, kLastCamera}));

    frameSync_->UnsubscribeLive(kLastCamera, &Recorder::Callback, &recorder_);
    // A fetch already under way may still carry the old list, so once more the second fetch from
    // here is the one that counts.
    fetches = manager_.CallCount(Operation::GetLiveFrames);
    ASSERT_TRUE(manager_.WaitForCalls(Operation::GetLiveFrames, fetches + 2, kTimeout));
    EXPECT_EQ(manager_.LastLiveCameras(), std::vector<std::int32_t> {1});
}

TEST_F(FrameSyncTest, LiveFramesThatFailedToDecodeAreSkipped)
{
    // A picture without data but with camera, time and size filled in is how a failed decode
    // arrives here.
    TQuvFrame undecoded = MakeFrame(kCamera, RecordingTime(0));
    undecoded.Data.clear();
    manager_.QueueLiveFetch({server_manager_codes::kDone, {undecoded, MakeFrame(kCamera, RecordingTime(40))}});
    StartWithRealTime();
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    // The second fetch starts when the first answer has been worked through, including the
    // undecoded picture.
    ASSERT_TRUE(manager_.WaitForCalls(Operation::GetLiveFrames, 2, kTimeout));
    ASSERT_TRUE(recorder_.WaitFor(1));
    // Joins the threads, so the single delivery checked below is final.
    frameSync_.reset();
    const std::vector<Delivery> deliveries = recorder_.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries.front().Time, RecordingTime(40));
}

TEST_F(FrameSyncTest, FailedLiveFetchesDeliverNothing)
{
    // The answer carries a good picture along with the failure code, so the code alone must keep
    // it from being delivered.
    manager_.RepeatLiveFetch({server_manager_codes::kCameraNotPresent, {MakeFrame(kCamera, RecordingTime(0))}});
    StartWithRealTime();
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    // By the third call at least two failed answers have been handled, and fetching has gone on
    // after a failure.
    ASSERT_TRUE(manager_.WaitForCalls(Operation::GetLiveFrames, 3, kTimeout));
    frameSync_.reset();
    EXPECT_EQ(recorder_.Count(), 0u);
}

// Soon is counted in tries of the busy lock, not in wall-clock time: one
// reset that gives up after its tries, and no second attempt.
TEST_F(FrameSyncTest, SubscribeLiveResetsTheStreamAndReturnsSoonWhenTheMainLockIsBusy)
{
    StartWithRealTime();
    // Set before the subscription, so its stream reset finds the lock taken from the first try on.
    manager_.SetMainLockBusy(true);
    // The subscription itself succeeds even though the reset below never got the lock.
    EXPECT_EQ(frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_),
              server_manager_codes::kDone);

    const std::vector<ScriptedServerManager::ResetCamStreamCall> resets = manager_.ResetCamStreamCalls();
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets.front().Camera, kCamera);
    EXPECT_TRUE(resets.front().Light);
    EXPECT_FALSE(resets.front().LockObtained);
    // The number of tries equals the limit, so the reset ended by giving up and not by getting
    // through.
    EXPECT_EQ(resets.front().BusyLockTries, ScriptedServerManager::kStreamResetTries);
}

TEST_F(FrameSyncTest, PausedLiveDeliveryFetchesNothingUntilResumed)
{
    // Milliseconds of paused time, not a number of loop rounds.
    constexpr std::int64_t kPasses = 50;
    Start();
    // Paused before anyone subscribes, so no fetch can slip in between the two calls.
    frameSync_->SetLivePaused(true);
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    // Time passes only when a thread pauses, so this shows that the frame sync was running and
    // still fetched nothing.
    ASSERT_TRUE(time_.WaitPassing(kPasses));
    EXPECT_EQ(manager_.CallCount(Operation::GetLiveFrames), 0);

    frameSync_->SetLivePaused(false);
    EXPECT_TRUE(manager_.WaitForCalls(Operation::GetLiveFrames, 1, kTimeout));
}

TEST_F(FrameSyncTest, WithoutAClientNothingIsFetched)
{
    constexpr std::int64_t kPasses = 100;
    // Gives a wrongly made archive read something to deliver, so it would show in the recorder as
    // well as in the call count.
    QueueRecording(manager_, {0});
    Start(false);
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    frameSync_->SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    ASSERT_TRUE(time_.WaitPassing(kPasses));
    // Joined first, so no fetch or read can follow the counts taken below.
    frameSync_.reset();
    EXPECT_EQ(manager_.CallCount(Operation::GetLiveFrames), 0);
    EXPECT_EQ(manager_.CallCount(Operation::ReadArchiveFrame), 0);
    EXPECT_EQ(recorder_.Count(), 0u);
}

// Archive playback.

TEST_F(FrameSyncTest, ArchiveFramesArePacedByTheirTimes)
{
    // Pauses are whole milliseconds, while the times are fractions of a day in doubles; a tiny
    // rounding error can tip a wait by one millisecond.
    constexpr std::int64_t kToleranceMs = 1;
    struct Case
    {
        const char* name;
        bool forward;
        std::vector<double> offsetsMs;
        // One entry fewer than the offsets: gap i lies between deliveries i and i + 1.
        std::vector<std::int64_t> gapsMs; // between consecutive deliveries
    };
    // In the second case the deliveries fall 0, 333, 333 and 373 ms after the first: the long wait
    // is cut to 333, the frame at 1540 restarts the clock, and the one at 1580 is again paced by
    // its 40 ms.
    const Case cases[] = {
        {"40 ms apart", true, {0, 40, 80, 120}, {40, 40, 40}},
        // The gap is slept as 333 ms; the clock restarts at the next frame.
        {"a gap of 1.5 s", true, {0, 1500, 1540, 1580}, {333, 0, 40}},
        {"a gap of 3 s is not slept", true, {0, 3000, 3040}, {1, 0}},
        {"backward, 40 ms apart", false, {0, -40, -80, -120}, {40, 40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Manager, time and recorder are new for each case and live outside the inner block, so
        // they outlast the frame sync that uses them.
        ScriptedServerManager manager;
        QueueRecording(manager, c.offsetsMs);
        PausedTime time;
        Recorder recorder(&time);
        {
            QuvDllFrameSync frameSync(manager, true, time.Timing());
            // Set before the subscription, so the very first read already goes the right way.
            frameSync.SetPlayDirection(c.forward ? 1 : 0);
            frameSync.SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder);
            ASSERT_TRUE(recorder.WaitFor(c.offsetsMs.size()));
        }
        const std::vector<Delivery> deliveries = recorder.Deliveries();
        ASSERT_EQ(deliveries.size(), c.offsetsMs.size());
        for (std::size_t i = 0; i < c.gapsMs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(deliveries[i + 1].Time, RecordingTime(c.offsetsMs[i + 1]));
            EXPECT_NEAR(deliveries[i + 1].ClockMs - deliveries[i].ClockMs, c.gapsMs[i], kToleranceMs);
        }
        // Includes reads made after the recording had run out.
        for (const ScriptedServerManager::ReadArchiveFrameCall& read : manager.ReadArchiveFrameCalls())
            EXPECT_EQ(read.Forward, c.forward);
    }
}

TEST_F(FrameSyncTest, ArchiveFramesOfSeveralCamerasArePacedByOneClock)
{
    // Each delivery takes this long, so the second frame of a moment comes
    // after the clock has passed it.
    constexpr std::int64_t kCallbackMs = 5;
    // At 200 ms the first camera's frame is stamped about 200 and the other's about 205, after the
    // first callback's 5 ms; 6 ms covers that delay and one of rounding.
    constexpr std::int64_t kToleranceMs = kCallbackMs + 1;
    constexpr std::int32_t kOtherCamera = kCamera + 1;
    Recorder recorder(&time_, kCallbackMs);
    // Interleaved as a server hands them out, in time order; equal stamps of
    // two cameras come together.
    const struct
    {
        std::int32_t Camera;
        double OffsetMs;
    } recording[] = {{kCamera, 0},        {kOtherCamera, 0}, {kCamera, 200},     {kOtherCamera, 200},
                     {kOtherCamera, 240}, {kCamera, 400},    {kOtherCamera, 400}};
    for (const auto& frame : recording)
        manager_.QueueArchiveRead(
            {server_manager_codes::kDone, 1, MakeFrame(frame.Camera, RecordingTime(frame.OffsetMs))});
    Start();
    // Both cameras are in before the first read.
    frameSync_->SetPlayPaused(true);
    frameSync_->SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder);
    frameSync_->SubscribeArchive(kOtherCamera, nullptr, 0, &Recorder::Callback, &recorder);
    frameSync_->SetPlayPaused(false);
    ASSERT_TRUE(recorder.WaitFor(std::size(recording)));
    frameSync_.reset();
    const std::vector<Delivery> deliveries = recorder.Deliveries();
    // Measured from the first delivery, not from the one before, so a delay carried from frame to
    // frame would add up and break the tolerance by the end.
    for (std::size_t i = 1; i < std::size(recording); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(deliveries[i].Camera, recording[i].Camera);
        EXPECT_NEAR(deliveries[i].ClockMs - deliveries[0].ClockMs, recording[i].OffsetMs, kToleranceMs);
    }
    // A single read asks for both cameras, which is what keeps them on one clock.
    EXPECT_EQ(manager_.ReadArchiveFrameCalls().back().Cameras, (std::vector<std::int32_t> {kCamera, kOtherCamera}));
}

TEST_F(FrameSyncTest, SingleStepDeliversExactlyOneFrameThenStops)
{
    constexpr std::int64_t kIdlePasses = 50;
    // Three frames are ready, so stopping after one is due to the mode and not to an empty
    // recording.
    QueueRecording(manager_, {0, 40, 80});
    Start();
    // Stopped before the subscription, or playing could begin before the step is asked for.
    frameSync_->SetPlayPaused(true);
    frameSync_->SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    ASSERT_TRUE(time_.WaitPassing(kIdlePasses));
    EXPECT_EQ(manager_.CallCount(Operation::ReadArchiveFrame), 0);

    EXPECT_EQ(frameSync_->SetPlayMode(QuvDllFrameSync::kModeSingleStep), server_manager_codes::kDone);
    ASSERT_TRUE(recorder_.WaitFor(1));
    ASSERT_TRUE(time_.WaitPassing(kIdlePasses));
    EXPECT_EQ(recorder_.Count(), 1u);
    // The frames at 40 and 80 ms are not even read, so they remain for later steps.
    EXPECT_EQ(manager_.CallCount(Operation::ReadArchiveFrame), 1);
    // The step ends in the stopped mode by itself, without a call from the test.
    EXPECT_EQ(PlayMode(*frameSync_), QuvDllFrameSync::kModeStopped);
}

TEST_F(FrameSyncTest, AFrameWaitingForItsTimeIsDroppedWhenPlayIsPausedMeanwhile)
{
    constexpr std::int64_t kIdlePasses = 50;
    constexpr auto kLongestWait = 333ms;
    // The second frame is 1.5 s on: the thread waits the longest wait for it.
    QueueRecording(manager_, {0, 1500});
    std::promise<void> waiting;
    std::promise<void> paused;
    std::shared_future<void> pausedDone = paused.get_future().share();
    QuvDllFrameSync::Timing timing = time_.Timing();
    // The capture copies the old pause before the assignment replaces it, so pace moves the paused
    // time as before. The lambda is mutable because held changes inside it.
    timing.Pause = [&, pace = timing.Pause, held = false](std::chrono::milliseconds duration) mutable {
        // A wait of exactly 333 ms is the one for the second frame. The flag lets it be held once;
        // setting the promise again would throw.
        if (!held && duration == kLongestWait) {
            held = true;
            waiting.set_value();
            pausedDone.wait();
        }
        pace(duration);
    };
    frameSync_.emplace(manager_, true, timing);
    frameSync_->SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    // From here on the second frame has been read and the thread is stuck in its wait.
    waiting.get_future().wait();
    const std::int64_t heldAt = time_.ElapsedMs();
    // A seek pauses the play-back before it moves it.
    frameSync_->SetPlayPaused(true);
    // Let go only after the play-back has been paused, so the pause falls inside the wait for
    // certain.
    paused.set_value();
    // The held wait adds 333 ms when it ends and 50 more must follow, 383 in all. By then the
    // thread has had its chance to deliver the frame wrongly.
    ASSERT_TRUE(WaitUntil([&] { return time_.ElapsedMs() >= heldAt + kLongestWait.count() + kIdlePasses; }, kTimeout));
    frameSync_.reset();
    const std::vector<Delivery> deliveries = recorder_.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].Time, RecordingTime(0));
}

TEST_F(FrameSyncTest, AFrameReadAsPlayIsPausedIsNeverDelivered)
{
    constexpr std::int64_t kIdlePasses = 50;
    QueueRecording(manager_, {0, 40, 80});
    // Set on the thread that reads and polled by the test thread, hence atomic.
    std::atomic<bool> paused {false};
    QuvDllFrameSync::Timing timing = time_.Timing();
    // A seek's pause lands as the thread goes to read the frame after the first.
    timing.BeforeArchiveRead = [&] {
        // One delivery so far means that the second read is about to start. The exchange keeps
        // later rounds from pausing again.
        if (recorder_.Count() == 1 && !paused.exchange(true))
            frameSync_->SetPlayPaused(true);
    };
    // The hook uses frameSync_ only after a first delivery, and that needs the subscription made
    // below, so the object is complete by then.
    frameSync_.emplace(manager_, true, timing);
    frameSync_->SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    ASSERT_TRUE(WaitUntil([&] { return paused.load(); }, kTimeout));
    ASSERT_TRUE(time_.WaitPassing(kIdlePasses));
    frameSync_.reset();
    const std::vector<Delivery> deliveries = recorder_.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].Time, RecordingTime(0));
    // The pause is noticed between the hook and the read: the manager is asked for the first frame
    // and not again.
    EXPECT_EQ(manager_.CallCount(Operation::ReadArchiveFrame), 1);
}

// The steps build on each other. Direction and mode are kept apart: a direction set while stopped
// or stepping leaves the mode alone, and resuming picks forward or backward from the direction
// last set.
TEST_F(FrameSyncTest, PlayModeFollowsPauseDirectionAndMode)
{
    struct Step
    {
        const char* name;
        std::function<std::int32_t(QuvDllFrameSync&)> action;
        std::int32_t result;
        std::int32_t mode;
        std::int32_t direction;
    };
    using Sync = QuvDllFrameSync;
    // The order matters, as each row starts from the state the row above left. A refused mode
    // returns -5 and leaves the single step and the direction 0 as they were.
    const Step steps[] = {
        {"pause", [](Sync& s) { return s.SetPlayPaused(true); }, 0, Sync::kModeStopped, 1},
        {"backward while stopped", [](Sync& s) { return s.SetPlayDirection(0); }, 0, Sync::kModeStopped, 0},
        {"resume", [](Sync& s) { return s.SetPlayPaused(false); }, 0, Sync::kModeBackward, 0},
        {"forward while playing", [](Sync& s) { return s.SetPlayDirection(1); }, 0, Sync::kModeForward, 1},
        {"any non-zero is forward", [](Sync& s) { return s.SetPlayDirection(-3); }, 0, Sync::kModeForward, 1},
        {"single step", [](Sync& s) { return s.SetPlayMode(3); }, 0, Sync::kModeSingleStep, 1},
        {"direction while stepping", [](Sync& s) { return s.SetPlayDirection(0); }, 0, Sync::kModeSingleStep, 0},
        {"mode 5 refused", [](Sync& s) { return s.SetPlayMode(5); }, -5, Sync::kModeSingleStep, 0},
        {"mode 0 refused", [](Sync& s) { return s.SetPlayMode(0); }, -5, Sync::kModeSingleStep, 0},
        {"mode 2 set", [](Sync& s) { return s.SetPlayMode(2); }, 0, Sync::kModeBackward, 0},
    };
    // No camera is subscribed, so no delivered frame ends the single step while the rows after it
    // are checked.
    Start();
    EXPECT_EQ(PlayMode(*frameSync_), Sync::kModeForward);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.action(*frameSync_), step.result);
        EXPECT_EQ(PlayMode(*frameSync_), step.mode);
        // Neither 0 nor 1, so a getter that writes nothing fails the comparison.
        std::int32_t direction = -1;
        EXPECT_EQ(frameSync_->GetPlayDirection(&direction), server_manager_codes::kDone);
        EXPECT_EQ(direction, step.direction);
    }
}

TEST_F(FrameSyncTest, ArchiveReadThatIsBusyIsRetriedAndOtherFailuresStopPlay)
{
    constexpr std::int64_t kIdlePasses = 50;
    const std::int32_t stopping[] = {
        server_manager_codes::kFailed,           server_manager_codes::kBadArgument,
        server_manager_codes::kCameraNotPresent, server_manager_codes::kArchiveFrameNotDecodable,
        server_manager_codes::kModuleNotLoaded,
    };
    {
        SCOPED_TRACE("busy");
        // Two busy answers stand before the good frame, so it arrives only if the read is tried a
        // third time.
        manager_.QueueArchiveRead({server_manager_codes::kTryAgain, 0, {}});
        manager_.QueueArchiveRead({server_manager_codes::kTryAgain, 0, {}});
        QueueRecording(manager_, {0});
        Start();
        frameSync_->SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
        ASSERT_TRUE(recorder_.WaitFor(1));
        // Being busy doesn't change the mode, unlike the failures below.
        EXPECT_EQ(PlayMode(*frameSync_), QuvDllFrameSync::kModeForward);
        // The first of the reads, one that was answered as busy; it already carries the full set
        // of arguments.
        const ScriptedServerManager::ReadArchiveFrameCall read = manager_.ReadArchiveFrameCalls().front();
        EXPECT_EQ(read.Kind, 0);
        EXPECT_EQ(read.Cameras, std::vector<std::int32_t> {kCamera});
        EXPECT_TRUE(read.Forward);
        EXPECT_EQ(read.ReadParam, 0);
        EXPECT_EQ(read.Format, static_cast<std::int32_t>(FrameFormat::Bgr24));
        EXPECT_EQ(read.NearTime, 0.0);
        // Stops its pauses from moving time_, which the frame syncs below are watched by.
        frameSync_.reset();
    }
    for (std::int32_t failure : stopping) {
        SCOPED_TRACE(failure);
        ScriptedServerManager manager;
        // The failing answer brings a count of 1 and a good picture, so a delivery would show that
        // the code was ignored.
        manager.QueueArchiveRead({failure, 1, MakeFrame(kCamera, RecordingTime(0))});
        // A good frame waits behind the failure; reading it would show that play went on.
        QueueRecording(manager, {40});
        Recorder recorder;
        QuvDllFrameSync frameSync(manager, true, time_.Timing());
        frameSync.SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder);
        ASSERT_TRUE(WaitUntil([&] { return PlayMode(frameSync) == QuvDllFrameSync::kModeStopped; }, kTimeout));
        // Gives the thread time for another read after the stop, which the count below must not
        // show.
        ASSERT_TRUE(time_.WaitPassing(kIdlePasses));
        EXPECT_EQ(manager.CallCount(Operation::ReadArchiveFrame), 1);
        EXPECT_EQ(recorder.Count(), 0u);
    }
}

TEST_F(FrameSyncTest, DestructorJoinsPromptlyDuringALongWait)
{
    // A destructor that sat out the pause would take nearly all of it; the
    // bound is the whole pause, not a guess at how fast a loaded machine joins.
    constexpr auto kPromptly = 333ms;
    manager_.RepeatLiveFetch({server_manager_codes::kDone, {MakeFrame(kCamera, RecordingTime(0))}});
    QueueRecording(manager_, {0, 1500});
    // A clock that stands still makes the wait before the second frame
    // exactly 333 ms; the pauses themselves are real.
    QuvDllFrameSync::Timing timing;
    // Only the clock is replaced. No one pauses through time_, so its counter stays where it is
    // while the default pauses take real time.
    timing.Clock = time_.Timing().Clock;
    frameSync_.emplace(manager_, true, timing);
    // Keeps the live side busy as well, so the destructor has both kinds of delivery to end.
    frameSync_->SubscribeLive(kCamera, nullptr, 0, &Recorder::Callback, &other_);
    frameSync_->SubscribeArchive(kCamera, nullptr, 0, &Recorder::Callback, &recorder_);
    ASSERT_TRUE(other_.WaitFor(1));
    ASSERT_TRUE(recorder_.WaitFor(1));
    // The frame 1.5 s later has been read: the thread now waits 333 ms.
    ASSERT_TRUE(manager_.WaitForCalls(Operation::ReadArchiveFrame, 2, kTimeout));

    const auto started = std::chrono::steady_clock::now();
    frameSync_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptly);
    // The frame being waited for is dropped on destruction, not delivered early.
    EXPECT_EQ(recorder_.Count(), 1u);
}

// A rate outside the range is stored as the nearest limit: 50 is kept, 51 becomes the maximum and
// 0 the minimum. For a camera outside 1 to 2048 nothing is stored and 0 comes back.
TEST_F(FrameSyncTest, FrameRatesAreKeptPerCameraWithinTheirRange)
{
    struct Case
    {
        const char* name;
        std::int32_t camera;
        std::int32_t fps;
        std::int32_t stored;
    };
    const Case cases[] = {
        {"in range", 1, 12, 12},
        {"last camera", QuvDllFrameSync::kCamerasMax, 50, 50},
        {"too fast", 3, 51, QuvDllFrameSync::kMaxFps},
        {"zero", 4, 0, QuvDllFrameSync::kMinFps},
        {"camera 0 ignored", 0, 10, 0},
        {"camera 2049 ignored", QuvDllFrameSync::kCamerasMax + 1, 10, 0},
    };
    Start();
    // Camera 2 is set by none of the cases, so it shows the rate a camera has before anyone sets
    // one.
    EXPECT_EQ(frameSync_->GetCamFps(2), QuvDllFrameSync::kDefaultFps);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frameSync_->SetCamFps(c.camera, c.fps);
        EXPECT_EQ(frameSync_->GetCamFps(c.camera), c.stored);
    }
}

} // namespace
