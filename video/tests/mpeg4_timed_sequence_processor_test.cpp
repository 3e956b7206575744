/*
 * Tests the pacing that decides when a decoded picture may leave the processor. The first picture
 * starts a clock, and later ones are compared with the time the local clock has advanced since:
 * too early waits, too late is dropped, and far ahead or too many late ones restart the timing.
 * Stamps are given in milliseconds and the fake clock moves by hand, so each limit can be met
 * exactly.
 */
#include "video/tests/processor_test_fixture.h"

namespace processing {
namespace {

using TimedProcessorTest = ProcessorTest;

TEST_F(TimedProcessorTest, FirstPictureGoesOutAtOnceAndStartsTheClock)
{
    auto processor = MakeProcessor();
    ASSERT_TRUE(Push(*processor, Block({0, 40, 80})));
    // Decoding alone does not start the clock; only handing out the first picture does.
    EXPECT_TRUE(processor->Paused());
    TQuvFrame out;
    ASSERT_TRUE(Fetch(*processor, out));
    EXPECT_NEAR(MsOf(out), 0.0, 0.01);
    EXPECT_EQ(out.Data, std::vector<std::uint8_t>(4 * 2 * 3, 1)); // B,G,R of luma 1
    EXPECT_FALSE(processor->Paused());
}

TEST_F(TimedProcessorTest, PacingWindow)
{
    struct Case
    {
        const char* name;
        double pictureMs; // the second picture, after one at 0 ms started the clock
        double clockMs;   // how far the clock has moved since
        bool handedOut;
    };
    // The limit lies at about 36 ms ahead, bracketed by 35.9 and 36.1. Moving the clock narrows
    // the lead: 40 - 5 = 35 ms goes out, while 10 - 15 = -5 ms is late and lost.
    const Case cases[] = {
        {"30 ms ahead goes out", 30, 0, true},
        {"35.9 ms ahead goes out", 35.9, 0, true},
        {"36.1 ms ahead waits", 36.1, 0, false},
        {"40 ms ahead waits", 40, 0, false},
        {"40 ms ahead after 5 ms goes out", 40, 5, true},
        {"5 ms behind is dropped", 10, 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto processor = MakeProcessor();
        ASSERT_TRUE(Push(*processor, Block({0, c.pictureMs})));
        TQuvFrame out;
        ASSERT_TRUE(Fetch(*processor, out));
        localClock_.AdvanceMs(c.clockMs);
        EXPECT_EQ(Fetch(*processor, out), c.handedOut);
        if (c.handedOut) {
            EXPECT_NEAR(MsOf(out), c.pictureMs, 0.01);
        }
    }
}

TEST_F(TimedProcessorTest, LatePictureIsTakenAndDropped)
{
    auto processor = MakeProcessor();
    ASSERT_TRUE(Push(*processor, Block({0, 10, 20})));
    TQuvFrame out;
    ASSERT_TRUE(Fetch(*processor, out));
    localClock_.AdvanceMs(15);
    EXPECT_FALSE(Fetch(*processor, out)); // 10 ms is 5 ms late
    localClock_.AdvanceMs(5);
    // The late picture was used up by the failed fetch, so the one at 20 ms is next and exactly on
    // time.
    ASSERT_TRUE(Fetch(*processor, out));
    EXPECT_NEAR(MsOf(out), 20.0, 0.01);
}

TEST_F(TimedProcessorTest, FarAheadRestartsTheClockWithItsLead)
{
    struct Case
    {
        const char* name;
        std::vector<double> secondBlock;
        double leadMs;
    };
    // A jump of 1500 ms is too far to wait out. The clock is set anew so that the picture lies 900
    // ms ahead, or 200 ms if its block has a single stamp.
    const Case cases[] = {{"many stamps: 900 ms lead", {1500, 1540}, 900}, {"single stamp: 200 ms lead", {1500}, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto processor = MakeProcessor();
        ASSERT_TRUE(Push(*processor, Block({0})));
        TQuvFrame out;
        ASSERT_TRUE(Fetch(*processor, out));
        ASSERT_TRUE(Push(*processor, Block(c.secondBlock, 9)));
        EXPECT_FALSE(Fetch(*processor, out)); // restarts, does not hand out
        // Leaves 37 ms to go, just outside the window; one more millisecond makes it 36 and the
        // picture goes out. For a lead of 900 ms that is 863 and then 864 ms.
        localClock_.AdvanceMs(c.leadMs - 37);
        EXPECT_FALSE(Fetch(*processor, out));
        localClock_.AdvanceMs(1);
        ASSERT_TRUE(Fetch(*processor, out));
        EXPECT_NEAR(MsOf(out), 1500.0, 0.01);
    }
}

TEST_F(TimedProcessorTest, HundredLatePicturesResetTheClock)
{
    auto processor = MakeProcessor();
    std::vector<double> times;
    // 102 pictures: one to start the clock, 100 to be dropped as late and one to show the effect
    // of the reset.
    for (int i = 0; i <= 101; ++i)
        times.push_back(i);
    ASSERT_TRUE(Push(*processor, Block(times)));
    TQuvFrame out;
    ASSERT_TRUE(Fetch(*processor, out));
    // Even picture 100 is now 9900 ms behind, so each of the hundred fetches drops one.
    localClock_.AdvanceMs(10000);
    for (int i = 1; i <= 100; ++i)
        ASSERT_FALSE(Fetch(*processor, out)) << i;
    // The hundredth drop pauses the clock, and the next picture starts it again as a first picture
    // would.
    EXPECT_TRUE(processor->Paused());
    ASSERT_TRUE(Fetch(*processor, out)); // at once, although 10 s late
    EXPECT_NEAR(MsOf(out), 101.0, 0.01);
    EXPECT_FALSE(processor->Paused());
}

TEST_F(TimedProcessorTest, PushWithResetHandsOutTheNewStreamAtOnce)
{
    auto processor = MakeProcessor();
    ASSERT_TRUE(Push(*processor, Block({0, 40})));
    TQuvFrame out;
    ASSERT_TRUE(Fetch(*processor, out));
    // The reset discards the waiting 40 ms picture and the running clock. Without it, a picture 5
    // s ahead would restart the clock with a lead and not go out at once.
    ASSERT_TRUE(Push(*processor, Block({5000}, 50), true));
    ASSERT_TRUE(Fetch(*processor, out));
    EXPECT_NEAR(MsOf(out), 5000.0, 0.01);
    EXPECT_EQ(out.Data[0], 50);
}

} // namespace
} // namespace processing
