#include "video/decoded_frame_slots.h"

#include "video/tests/fake_clock.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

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
    slots.Store(c);
    EXPECT_EQ(c.Time, 3.0); // the replaced picture comes back for reuse
    double next = 0;
    ASSERT_TRUE(slots.PeekNextTime(true, next));
    EXPECT_EQ(next, 5.0);
}

TEST(DecodedFrameSlotsTest, InvalidatedPicturesAreNeverHandedOut)
{
    FakeClock clock;
    DecodedFrameSlots slots(3, clock.Function());
    TQuvFrame a = Picture(5.0);
    slots.Store(a);
    slots.Invalidate();
    TQuvFrame out;
    EXPECT_FALSE(slots.Take(true, out));
    double last = 0, handOut = 0;
    EXPECT_FALSE(slots.HandOutTimes(last, handOut));
}

} // namespace
} // namespace processing
