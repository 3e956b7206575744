/*
 * Feeds a FrameBridge from the producer side with Deliver and DeliverBgr24, collects pictures with
 * Take, and checks pixels, tags and the number of wakes. The fixture cases run on one thread: a
 * delivery posts a wake to the Qt event queue, and the callback runs only when the test pumps
 * events, so checks on wakes_ come after RunGuiEvents. The last case adds a real delivery thread
 * and removes the receiver while frames are still arriving. Wakes travel as Qt events, so a
 * QCoreApplication has to exist before the tests run.
 */
#include "foundation/frame_bridge.h"
#include "tests/support/test_time_scale.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kBgrBytes = 3;
// Only an upper bound: RunGuiEventsUntil returns as soon as its condition holds, so the full time
// is spent only when a test is about to fail.
constexpr int kWaitMs = 5000 * kTestTimeScale;

struct Bgr
{
    std::uint8_t Blue;
    std::uint8_t Green;
    std::uint8_t Red;
};

// The fields run Blue, Green, Red, so the 255 in third place makes this red.
constexpr Bgr kPureRed {0, 0, 255};
constexpr Bgr kPureBlue {255, 0, 0};

// qRgb yields an opaque value, the same form QImage::pixel returns for an image without alpha, so
// the two can be compared directly.
QRgb ToRgb(Bgr colour)
{
    return qRgb(colour.Red, colour.Green, colour.Blue);
}

// Packed B,G,R rows, as the frame callback hands them over: columns left of
// split take left, the others right.
std::vector<std::uint8_t> MakeBgrFrame(int width, int height, Bgr left, Bgr right, int split)
{
    std::vector<std::uint8_t> frame;
    // The cast on the first factor makes the whole product run in std::size_t rather than int.
    frame.reserve(static_cast<std::size_t>(width) * height * kBgrBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bgr colour = x < split ? left : right;
            frame.insert(frame.end(), {colour.Blue, colour.Green, colour.Red});
        }
    }
    return frame;
}

// Passing the width as split makes x < split true for every column, so only the left colour is
// used.
std::vector<std::uint8_t> MakeBgrFrame(int width, int height, Bgr colour)
{
    return MakeBgrFrame(width, height, colour, colour, width);
}

// Passes the vector's real byte count, so the bridge can check it against width and height: a 2 x
// 2 frame must come as 12 bytes.
bool Deliver(FrameBridge& bridge, const std::vector<std::uint8_t>& frame, int width, int height, double time)
{
    return bridge.DeliverBgr24(frame.data(), static_cast<std::int64_t>(frame.size()), width, height, time);
}

// A receiver on the test's (GUI) thread that counts its wakes.
class FrameBridgeTest : public testing::Test
{
protected:
    // Declaration order matters: bridge_ is constructed from receiver_.get(), so receiver_ has to
    // be initialised first. On teardown the order is reversed and the bridge goes before its
    // receiver.
    std::unique_ptr<QObject> receiver_ = std::make_unique<QObject>();
    int wakes_ = 0;
    std::shared_ptr<FrameBridge> bridge_ = std::make_shared<FrameBridge>(receiver_.get(), [this] { ++wakes_; });

    // Handles what is already queued and does not wait for more, which is enough when the wake was
    // posted from this same thread.
    static void RunGuiEvents() { QCoreApplication::processEvents(); }
};

// Runs the GUI thread's events until the condition holds; false on time-out.
template <typename Condition>
bool RunGuiEventsUntil(Condition condition)
{
    QDeadlineTimer deadline(kWaitMs);
    // The condition is tested before the deadline, so a condition met by the last batch of events
    // still counts as success. Since processEvents returns when nothing is queued, the loop polls
    // rather than sleeps.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

TEST_F(FrameBridgeTest, SwapsRedAndBlueAndKeepsRowsOfAnOddWidthApart)
{
    // An odd width makes the packed row 701 x 3 = 2103 bytes, while QImage aligns its rows to four
    // bytes and needs 2104. Copying the frame as one block would shift each further row by one
    // byte.
    constexpr int kWidth = 701;
    constexpr int kHeight = 3;
    constexpr int kSplit = kWidth / 2;
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(kWidth, kHeight, kPureRed, kPureBlue, kSplit), kWidth, kHeight, 7.5));

    FrameBridge::Picture picture;
    ASSERT_TRUE(bridge_->Take(picture));
    EXPECT_EQ(picture.Time, 7.5);
    ASSERT_EQ(picture.Image.size(), QSize(kWidth, kHeight));
    // Guards the test itself: with equal strides a block copy would pass and the pixel loop would
    // prove nothing about rows.
    EXPECT_NE(picture.Image.bytesPerLine(), kWidth * kBgrBytes) << "rows must be padded for this test to bite";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            ASSERT_EQ(picture.Image.pixel(x, y), ToRgb(x < kSplit ? kPureRed : kPureBlue));
        }
    }
}

TEST_F(FrameBridgeTest, EveryPixelKeepsItsPlaceAndColour)
{
    constexpr int kWidth = 701;
    constexpr int kHeight = 5;
    // Gives each pixel its own colour, so a moved pixel shows up. Blue and red repeat every 256
    // columns, and green tells those repeats and the rows apart: x = 300, y = 2 gives blue 44,
    // green 1 + 32 = 33 and red 211. Green peaks at 2 + 64 = 66, so it does not wrap.
    const auto colourAt = [](int x, int y) {
        return Bgr {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x / 256 + 16 * y),
                    static_cast<std::uint8_t>(255 - x)};
    };
    std::vector<std::uint8_t> frame;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Bgr colour = colourAt(x, y);
            frame.insert(frame.end(), {colour.Blue, colour.Green, colour.Red});
        }
    }
    ASSERT_TRUE(Deliver(*bridge_, frame, kWidth, kHeight, 1.0));

    FrameBridge::Picture picture;
    ASSERT_TRUE(bridge_->Take(picture));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(picture.Image.pixel(x, y), ToRgb(colourAt(x, y))) << x << "," << y;
}

TEST_F(FrameBridgeTest, CopiesAnImageWhoseRowsArePackedTighterThanItsOwn)
{
    constexpr int kWidth = 5;
    constexpr int kHeight = 4;
    // Stored R,G,B: a pure blue image in the caller's memory, rows unpadded.
    std::vector<std::uint8_t> pixels(kWidth * kHeight * kBgrBytes, 0);
    // Index 2 and each third byte after it is the last byte of a pixel, which is blue in this
    // order.
    for (std::size_t i = 2; i < pixels.size(); i += kBgrBytes)
        pixels[i] = 255;
    {
        // The image only refers to the vector's memory and has an explicit stride of 15 bytes,
        // where a QImage that allocates its own rows would use 16. The bridge must therefore copy
        // row by row, and must copy the pixels themselves: a shared QImage would still point at
        // the vector and turn black once it is zeroed below.
        const QImage wrapped(pixels.data(), kWidth, kHeight, kWidth * kBgrBytes, QImage::Format_RGB888);
        ASSERT_TRUE(bridge_->Deliver(wrapped, 1.0));
    }
    pixels.assign(pixels.size(), 0); // the caller's memory is gone after the call

    FrameBridge::Picture picture;
    ASSERT_TRUE(bridge_->Take(picture));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(picture.Image.pixel(x, y), ToRgb(kPureBlue)) << x << "," << y;
}

TEST_F(FrameBridgeTest, DropsFramesWhoseSizesDoNotAddUp)
{
    // 65536 x 21846 x 3 is 2^32 + 131072: in 32 bits it would look like 128 KiB.
    constexpr int kWideWidth = 65536;
    constexpr int kWrappingHeight = 21846;
    constexpr std::int64_t kWrappedSize = 131072;
    // Holds as many bytes as the largest size claimed below, so a check done in 32 bits would find
    // the wrapping case consistent and accept it.
    const std::vector<std::uint8_t> buffer(kWrappedSize);
    struct Case
    {
        const char* Name;
        bool NullData;
        std::int64_t Size;
        int Width;
        int Height;
    };
    // Each entry breaks one condition. The short one claims 2 x 2 x 3 - 1 = 11 bytes where 12 are
    // needed.
    const Case cases[] = {
        {"zero width", false, 12, 0, 4},
        {"zero height", false, 12, 4, 0},
        {"negative width", false, 12, -4, 4},
        {"negative height", false, 12, 4, -1},
        {"one byte short", false, 2 * 2 * kBgrBytes - 1, 2, 2},
        {"size negative", false, -1, 2, 2},
        {"no data", true, 12, 2, 2},
        {"width x height x 3 wraps in 32 bits", false, kWrappedSize, kWideWidth, kWrappingHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(bridge_->DeliverBgr24(c.NullData ? nullptr : buffer.data(), c.Size, c.Width, c.Height, 1.0));
        FrameBridge::Picture picture;
        // A refused frame must leave nothing behind to take, and the check after the loop shows
        // that it posts no wake either.
        EXPECT_FALSE(bridge_->Take(picture));
    }
    RunGuiEvents();
    EXPECT_EQ(wakes_, 0);
}

TEST_F(FrameBridgeTest, WakesOnceForManyPicturesAndTheNewestWins)
{
    constexpr int kPictures = 10;
    for (int i = 0; i < kPictures; ++i) {
        // Blue and the time both carry the index, so the picture that comes out tells which
        // delivery it was: the last has time 9 and blue 9.
        const Bgr colour {static_cast<std::uint8_t>(i), 0, 0};
        ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(2, 2, colour), 2, 2, i));
    }
    // All ten deliveries happen before any event is handled, so they have to share the one wake
    // that is still queued.
    RunGuiEvents();
    EXPECT_EQ(wakes_, 1);

    FrameBridge::Picture picture;
    ASSERT_TRUE(bridge_->Take(picture));
    EXPECT_EQ(picture.Time, kPictures - 1);
    EXPECT_EQ(picture.Image.pixel(1, 1), qRgb(0, 0, kPictures - 1));

    // Once the wake has run, the next picture wakes again.
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(2, 2, kPureRed), 2, 2, 20.0));
    RunGuiEvents();
    EXPECT_EQ(wakes_, 2);
}

TEST_F(FrameBridgeTest, TakeWithoutANewPictureKeepsTheCallersPicture)
{
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(3, 2, kPureBlue), 3, 2, 3.0));
    FrameBridge::Picture picture;
    ASSERT_TRUE(bridge_->Take(picture));

    // Take reports false and leaves its argument untouched, so a caller can pass the same Picture
    // on each wake and go on showing what it holds.
    EXPECT_FALSE(bridge_->Take(picture));
    EXPECT_EQ(picture.Time, 3.0);
    ASSERT_EQ(picture.Image.size(), QSize(3, 2));
    EXPECT_EQ(picture.Image.pixel(2, 1), ToRgb(kPureBlue));
}

TEST_F(FrameBridgeTest, CameraAndKindTravelWithTheirPicture)
{
    constexpr int kLiveKind = 4;
    constexpr int kArchiveKind = 1;
    FrameBridge::Picture picture;
    // The temporary vector lives only until the end of this statement, which is enough because the
    // pixels are copied during the call. The size 12 is 2 x 2 x 3.
    ASSERT_TRUE(bridge_->DeliverBgr24(MakeBgrFrame(2, 2, kPureRed).data(), 12, 2, 2, 6.0, 7, kLiveKind));
    // Replaces the untaken picture above, so its camera and kind have to be replaced as well: Take
    // must give 9 and kArchiveKind, with nothing left over from 7 and kLiveKind. The pixels are
    // never set, since only the tags are compared.
    ASSERT_TRUE(bridge_->Deliver(QImage(2, 2, QImage::Format_RGB888), 8.0, 9, kArchiveKind));
    ASSERT_TRUE(bridge_->Take(picture));
    EXPECT_EQ(picture.Time, 8.0);
    EXPECT_EQ(picture.Camera, 9);
    EXPECT_EQ(picture.Kind, kArchiveKind);
    ASSERT_TRUE(bridge_->DeliverBgr24(MakeBgrFrame(2, 2, kPureRed).data(), 12, 2, 2, 10.0, 7, kLiveKind));
    ASSERT_TRUE(bridge_->Take(picture));
    EXPECT_EQ(picture.Camera, 7);
    EXPECT_EQ(picture.Kind, kLiveKind);
}

TEST_F(FrameBridgeTest, ReusesTheReturnedImageButNeverOneTheScreenStillShares)
{
    constexpr int kSide = 4;
    FrameBridge::Picture picture;
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(kSide, kSide, kPureRed), kSide, kSide, 1.0));
    ASSERT_TRUE(bridge_->Take(picture));
    // Copying a QImage shares its pixel memory. The next Take hands the caller's red image back to
    // the bridge, and the delivery at 3.0 could then write blue into it; kept must stay red all
    // the same.
    const QImage kept = picture.Image; // the screen still shows it
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(kSide, kSide, kPureBlue), kSide, kSide, 2.0));
    ASSERT_TRUE(bridge_->Take(picture));
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(kSide, kSide, kPureBlue), kSide, kSide, 3.0));
    ASSERT_TRUE(bridge_->Take(picture));
    EXPECT_EQ(kept.pixel(0, 0), ToRgb(kPureRed));

    // Nothing shares the image handed back now: it is filled in place.
    const uchar* const returnedBits = picture.Image.constBits();
    // Two rounds are needed to see the reuse: the Take at 4.0 hands the remembered image back, the
    // delivery at 5.0 fills it, and the Take after that returns it at the same address.
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(kSide, kSide, kPureRed), kSide, kSide, 4.0));
    ASSERT_TRUE(bridge_->Take(picture));
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(kSide, kSide, kPureRed), kSide, kSide, 5.0));
    ASSERT_TRUE(bridge_->Take(picture));
    EXPECT_EQ(picture.Image.constBits(), returnedBits);
    EXPECT_EQ(picture.Image.pixel(0, 0), ToRgb(kPureRed));
}

TEST_F(FrameBridgeTest, AnEmptyImageReplacesThePendingPicture)
{
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(2, 2, kPureRed), 2, 2, 1.0));
    // A null image is a valid delivery, unlike a BGR frame of zero size: it is accepted and takes
    // the place of the red picture nobody has taken yet.
    ASSERT_TRUE(bridge_->Deliver(QImage(), 2.0));
    FrameBridge::Picture picture;
    ASSERT_TRUE(bridge_->Take(picture));
    EXPECT_TRUE(picture.Image.isNull());
    EXPECT_EQ(picture.Time, 2.0);
}

TEST_F(FrameBridgeTest, AfterDetachNoWakeAndNoPicture)
{
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(2, 2, kPureRed), 2, 2, 1.0)); // its wake is posted
    // Detach has to cancel the wake already in the queue and also drop the picture already stored,
    // which is why both wakes_ and Take are checked below.
    bridge_->Detach();

    EXPECT_FALSE(Deliver(*bridge_, MakeBgrFrame(2, 2, kPureRed), 2, 2, 2.0));
    EXPECT_FALSE(bridge_->Deliver(QImage(2, 2, QImage::Format_RGB888), 3.0));
    RunGuiEvents();
    EXPECT_EQ(wakes_, 0);
    FrameBridge::Picture picture;
    EXPECT_FALSE(bridge_->Take(picture));
}

TEST_F(FrameBridgeTest, DestroyingTheReceiverDetaches)
{
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(2, 2, kPureRed), 2, 2, 1.0));
    // No Detach here: the end of the receiver alone has to make the bridge refuse deliveries and
    // forget its pending picture.
    receiver_.reset();
    RunGuiEvents();
    EXPECT_EQ(wakes_, 0);
    EXPECT_FALSE(Deliver(*bridge_, MakeBgrFrame(2, 2, kPureRed), 2, 2, 2.0));
    FrameBridge::Picture picture;
    EXPECT_FALSE(bridge_->Take(picture));
}

TEST_F(FrameBridgeTest, AWakeThatOutlivesTheBridgeDoesNothing)
{
    ASSERT_TRUE(Deliver(*bridge_, MakeBgrFrame(2, 2, kPureRed), 2, 2, 1.0));
    // Drops the fixture's reference while the wake is still queued. The receiver lives on, so
    // handling the queue afterwards must not reach into the destroyed bridge.
    bridge_.reset();
    RunGuiEvents();
    EXPECT_EQ(wakes_, 0);
}

// A delivery thread keeps handing over pictures of two sizes while the GUI
// thread takes them, then detaches (or not) and destroys the receiver and drops
// its bridge, so the delivery thread releases it last; round after round.
TEST(FrameBridgeThreadsTest, DetachAndDestroyWhileFramesKeepComing)
{
    constexpr int kRounds = 20;
    constexpr int kWakesPerRound = 5;
    constexpr int kDeliveriesAfterDetach = 50;
    constexpr int kSmallWidth = 31;
    constexpr int kSmallHeight = 7;
    constexpr int kLargeWidth = 97;
    constexpr int kLargeHeight = 13;
    // The two sizes alternate, so an image handed back often has the wrong size for the next
    // frame; the two colours let the callback recognise a valid corner pixel.
    const std::vector<std::uint8_t> small = MakeBgrFrame(kSmallWidth, kSmallHeight, kPureRed);
    const std::vector<std::uint8_t> large = MakeBgrFrame(kLargeWidth, kLargeHeight, kPureBlue);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Even rounds detach explicitly, odd rounds rely on the receiver's destruction alone.
        const bool detachFirst = round % 2 == 0;
        auto receiver = std::make_unique<QObject>();
        // Declared before it is built because the callback captures this variable by reference and
        // calls Take through it.
        std::shared_ptr<FrameBridge> bridge;
        int wakes = 0;
        bool gone = false;
        bool wokeWhenGone = false;
        FrameBridge::Picture picture;
        bridge = std::make_shared<FrameBridge>(receiver.get(), [&] {
            // Wakes run on the GUI thread, the same one that sets gone, so plain variables suffice
            // here. Once true, wokeWhenGone stays true.
            wokeWhenGone = wokeWhenGone || gone;
            ++wakes;
            // A wake that finds no new picture is tolerated, but it still counts towards wakes.
            if (!bridge->Take(picture))
                return;
            const QRgb corner = picture.Image.pixel(0, 0);
            EXPECT_TRUE(corner == ToRgb(kPureRed) || corner == ToRgb(kPureBlue));
        });

        std::atomic<bool> stop {false};
        std::atomic<int> deliveries {0};
        std::atomic<int> lastAccepted {-1};
        // The bridge is captured by value, giving the thread its own reference that outlasts the
        // reset below. The rest is captured by reference, so the thread must be joined before the
        // round ends.
        std::thread delivery([&, bridge] {
            for (int i = 0; !stop; ++i) {
                const bool accepted = i % 2 == 0 ? Deliver(*bridge, small, kSmallWidth, kSmallHeight, i)
                                                 : Deliver(*bridge, large, kLargeWidth, kLargeHeight, i);
                if (accepted)
                    lastAccepted = i;
                // Raised after the call has returned and lastAccepted is stored, which the final
                // comparison relies on.
                ++deliveries;
            }
        });

        EXPECT_TRUE(RunGuiEventsUntil([&] { return wakes >= kWakesPerRound; }));
        if (detachFirst)
            bridge->Detach();
        receiver.reset();
        gone = true;
        // The callback uses this same variable, so no wake may run from here on.
        bridge.reset();
        // Calls counted from here on started after the receiver went.
        const int deliveriesWhenGone = deliveries;
        // Waits until 50 more deliveries have met the detached bridge, pumping events meanwhile so
        // that a stray wake would be noticed.
        EXPECT_TRUE(RunGuiEventsUntil([&] { return deliveries >= deliveriesWhenGone + kDeliveriesAfterDetach; }));
        stop = true;
        delivery.join();
        QCoreApplication::processEvents();

        EXPECT_FALSE(wokeWhenGone);
        // If 40 calls were counted, calls 0 to 39 had finished and call 40 may already have been
        // under way and been accepted. Call 41 can only have started after the receiver went, so
        // an accepted index above 40 would be an error.
        EXPECT_LE(lastAccepted, deliveriesWhenGone);
    }
}

} // namespace
