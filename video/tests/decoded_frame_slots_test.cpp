/*
 * Checks that DecodedFrameSlots holds a fixed number of decoded pictures, hands them out in time
 * order and swaps buffers rather than copying them. Store puts a picture in and leaves the slot's
 * former content with the caller; Take gives the earliest picture later than the last hand-out.
 * The clock is not advanced in these tests, so the hand-out time can be compared exactly.
 */
#include "video/decoded_frame_slots.h"

#include "video/tests/fake_clock.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

// Two pixels at 3 bytes each make 6 bytes, each holding the time as a whole number, so Data alone
// tells which picture came out.
TQuvFrame Picture(double time)
{
    TQuvFrame frame;
    frame.Width = 2;
    frame.Height = 1;
    frame.Time = time;
    frame.Data.assign(6, static_cast<std::uint8_t>(time));
    return frame;
}

TEST(DecodedFrameSlotsTest, TakesTheEarliestAfterTheLastHandedOut)
{
    FakeClock clock;
    DecodedFrameSlots slots(10, clock.Function());
    for (double t : {5.0, 3.0, 9.0, 1.0, 7.0, 2.0, 10.0, 4.0, 8.0, 6.0}) {
        TQuvFrame picture = Picture(t);
        slots.Store(picture);
    }
    TQuvFrame out;
    for (double expected : {1.0, 2.0, 3.0})
        ASSERT_TRUE(slots.Take(true, out) && out.Time == expected);
    ASSERT_TRUE(slots.Take(true, out));
    EXPECT_EQ(out.Time, 4.0);
    EXPECT_EQ(out.Data, Picture(4.0).Data);
    double last = 0, handOut = 0;
    EXPECT_TRUE(slots.HandOutTimes(last, handOut));
    EXPECT_EQ(last, 4.0);
    EXPECT_EQ(handOut, clock.Now());
    // Times 5 to 10 are still later than the last hand-out at 4.
    EXPECT_EQ(slots.CountAhead(), 6);
    EXPECT_FALSE(slots.Take(false, out)); // only forward play hands out
}

TEST(DecodedFrameSlotsTest, FullSlotsReplaceTheEarliestAndHandBackItsBuffer)
{
    FakeClock clock;
    DecodedFrameSlots slots(2, clock.Function());
    TQuvFrame a = Picture(5.0), b = Picture(3.0), c = Picture(8.0);
    slots.Store(a);
    slots.Store(b);
    // The slots hold 5 and 3, so 8 pushes out 3, the earliest, although it was not yet taken.
    slots.Store(c);
    EXPECT_EQ(c.Time, 3.0); // the replaced picture comes back for reuse
    double next = 0;
    ASSERT_TRUE(slots.PeekNextTime(true, next));
    EXPECT_EQ(next, 5.0);
}

// A hand-out moves the picture's bytes, and the caller's old buffer (of
// another size) goes back to the strand with the slot that is replaced next.
TEST(DecodedFrameSlotsTest, TakeExchangesBuffersInsteadOfCopying)
{
    FakeClock clock;
    DecodedFrameSlots slots(2, clock.Function());
    TQuvFrame early = Picture(3.0), late = Picture(5.0);
    // Read before Store, which swaps this buffer out of early.
    const std::uint8_t* earlyBytes = early.Data.data();
    slots.Store(early);
    slots.Store(late);

    TQuvFrame out;
    out.Data.assign(100, 0xEE);
    const std::uint8_t* callersBuffer = out.Data.data();
    ASSERT_TRUE(slots.Take(true, out));
    EXPECT_EQ(out.Time, 3.0);
    EXPECT_EQ(out.Width, 2);
    EXPECT_EQ(out.Data, Picture(3.0).Data);
    EXPECT_EQ(out.Data.data(), earlyBytes);
    EXPECT_EQ(slots.CountAhead(), 1); // the taken slot counts as behind

    // The slots now stand for 3 (taken) and 5, so 8 lands in the slot of 3, which kept its time
    // but carries the caller's 100 bytes.
    TQuvFrame next = Picture(8.0);
    slots.Store(next);
    EXPECT_EQ(next.Time, 3.0); // the taken picture's slot was the one replaced
    EXPECT_EQ(next.Data.data(), callersBuffer);
    EXPECT_EQ(next.Data.size(), 100u);

    for (double expected : {5.0, 8.0}) {
        ASSERT_TRUE(slots.Take(true, out));
        EXPECT_EQ(out.Time, expected);
        EXPECT_EQ(out.Data, Picture(expected).Data);
    }
    EXPECT_FALSE(slots.Take(true, out));
}

TEST(DecodedFrameSlotsTest, InvalidatedPicturesAreNeverHandedOut)
{
    FakeClock clock;
    DecodedFrameSlots slots(3, clock.Function());
    TQuvFrame a = Picture(5.0);
    slots.Store(a);
    // Nothing was taken before this, so HandOutTimes has no hand-out to report either.
    slots.Invalidate();
    TQuvFrame out;
    EXPECT_FALSE(slots.Take(true, out));
    double last = 0, handOut = 0;
    EXPECT_FALSE(slots.HandOutTimes(last, handOut));
}

} // namespace
} // namespace processing
