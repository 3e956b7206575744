/*
 * Exercises a queue that orders blocks by time and walks a current index over them as they are
 * used up. Blocks come from a shared pool, and the queue hands back those it refuses or trims, so
 * the tests count the pool's free objects to see where blocks went.
 */
#include "video/sequence_queue.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

class SequenceQueueTest : public testing::Test
{
protected:
    std::shared_ptr<Sequence> Block(double firstTime)
    {
        auto sequence = pool_.AcquireOrCreate(4);
        // A block from the pool may carry marks from an earlier use, so it is cleared before its
        // times are set.
        sequence->Clear();
        sequence->Times = {firstTime, firstTime + 0.5};
        return sequence;
    }

    // The queue is built on the pool, so the pool must be declared first and destroyed last.
    helpers::SequenceReusableStorage pool_ {200};
    SequenceQueue queue_ {pool_};
};

TEST_F(SequenceQueueTest, KeepsTimeOrder)
{
    for (double t : {30.0, 10.0, 20.0})
        ASSERT_TRUE(queue_.Insert(Block(t)));
    EXPECT_EQ(queue_.FirstTimes(), (std::vector<double> {10.0, 20.0, 30.0}));
}

TEST_F(SequenceQueueTest, DuplicateGoesBackToThePool)
{
    ASSERT_TRUE(queue_.Insert(Block(10.0)));
    EXPECT_FALSE(queue_.Insert(Block(10.0)));
    EXPECT_EQ(queue_.Size(), 1u);
    EXPECT_EQ(pool_.FreeCount(), 1u);
}

TEST_F(SequenceQueueTest, TrimsBlocksBeforeTheCurrentOne)
{
    struct Case
    {
        const char* name;
        double newTime;
        std::uint32_t current;
    };
    // With Current at 40, a block added at the end leaves it there, and dropping 27 gives 13.
    // Block 35.5 goes in before it, which makes it 41 and then 14.
    const Case cases[] = {{"new block at the end", 1000.0, 13}, {"new block before the current", 35.5, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        queue_.Clear();
        for (int i = 0; i < 82; ++i)
            ASSERT_TRUE(queue_.Insert(Block(i)));
        // Exhaust blocks one by one as decoding would.
        for (int i = 0; i < 40; ++i)
            SequenceQueue::MarkExhausted(*queue_.ChooseCurrent());
        // MarkExhausted touches just the block, so this call is what moves Current from 39 to 40.
        ASSERT_NE(queue_.ChooseCurrent(), nullptr);
        ASSERT_EQ(queue_.Current(), 40u);
        auto block = Block(c.newTime);
        // Counted after the new block has left the pool, so the later difference comes from Insert
        // and Trim alone.
        const std::size_t freeBefore = pool_.FreeCount();
        ASSERT_TRUE(queue_.Insert(std::move(block)));
        queue_.Trim();
        EXPECT_EQ(queue_.Current(), c.current);
        EXPECT_EQ(queue_.Size(), 83u - 27u);
        EXPECT_EQ(pool_.FreeCount(), freeBefore + 27);
        EXPECT_EQ(queue_.FirstTimes().front(), 27.0);
    }
}

TEST_F(SequenceQueueTest, NoTrimWithoutBlocksBehind)
{
    // The queue is longer than in the trimming test, but Current is 0, so a trim would lose blocks
    // still to be decoded.
    for (int i = 0; i < 90; ++i)
        queue_.Insert(Block(i));
    queue_.Trim();
    EXPECT_EQ(queue_.Size(), 90u);
}

TEST_F(SequenceQueueTest, CurrentStaysInsideTheQueue)
{
    EXPECT_EQ(queue_.ChooseCurrent(), nullptr);
    EXPECT_EQ(queue_.Current(), 0u); // an empty queue must not wrap to 2^32 - 1
    queue_.Insert(Block(1.0));
    queue_.Insert(Block(2.0));
    SequenceQueue::MarkExhausted(*queue_.ChooseCurrent());
    SequenceQueue::MarkExhausted(*queue_.ChooseCurrent());
    EXPECT_EQ(queue_.ChooseCurrent(), nullptr);
    // With both blocks used up, Current rests on the last index, so 1.5 lands on it ahead of 2.0.
    EXPECT_EQ(queue_.Current(), 1u);
    // A block inserted exactly at Current becomes the current block.
    queue_.Insert(Block(1.5));
    EXPECT_EQ(queue_.ChooseCurrent()->Times.front(), 1.5);
}

} // namespace
} // namespace processing
