/*
 * Tests the pools that recycle sequences so that their byte buffers need not be allocated again.
 * The plain pool hands out the object returned last, while the sized one picks by buffer capacity.
 * Both are built with a limit on how many objects they create.
 */
#include "video/sequence_reusable_storage.h"

#include <gtest/gtest.h>

namespace helpers {
namespace {

std::shared_ptr<processing::Sequence> WithCapacity(std::size_t capacity)
{
    auto sequence = std::make_shared<processing::Sequence>();
    sequence->Bytes.reserve(capacity);
    return sequence;
}

TEST(SequenceReusableStorageTest, BestFitChoice)
{
    struct Case
    {
        const char* name;
        std::uint32_t size;
        std::ptrdiff_t chosenIndex; // in the free list 100, 300, 200
    };
    // For 150, both 200 and 300 have room and the smaller wins. For 400 none has, so the 300
    // object is taken and grown. For 250 the 300 object is the only one with room, though 200 is
    // just as near.
    const Case cases[] = {
        {"smallest with room to spare", 150, 2},
        {"largest when none is big enough", 400, 1},
        {"exact fit", 300, 1},
        {"tie goes to the earlier", 250, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceReusableStorage pool(10);
        std::vector<std::shared_ptr<processing::Sequence>> objects
            = {WithCapacity(100), WithCapacity(300), WithCapacity(200)};
        // The release order sets the order of the free list, which chosenIndex relies on.
        for (auto& object : objects)
            pool.Release(object);
        auto chosen = pool.AcquireOrCreate(c.size);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->Bytes.size(), c.size);
        auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o == chosen; });
        ASSERT_NE(it, objects.end());
        EXPECT_EQ(std::distance(objects.begin(), it), c.chosenIndex);
        EXPECT_EQ(pool.FreeCount(), 2u);
    }
}

TEST(SequenceReusableStorageTest, FullPoolGivesNothingUntilOneComesBack)
{
    SequenceReusableStorage pool(2);
    auto first = pool.AcquireOrCreate(10);
    auto second = pool.AcquireOrCreate(20);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(pool.Created(), 2);
    // Both objects are out and the limit is 2, so either call returns null and the caller has to
    // cope with that.
    EXPECT_FALSE(pool.AcquireOrCreate(5));
    EXPECT_FALSE(pool.Acquire());
    pool.Release(first);
    EXPECT_EQ(pool.Acquire(), first);
}

TEST(ReusableStorageTest, AcquireTakesTheLastReturned)
{
    ReusableStorage<processing::Sequence> pool(3);
    auto a = pool.Acquire();
    auto b = pool.Acquire();
    pool.Release(a);
    pool.Release(b);
    // A null must not enter the free list, or the next Acquire would return it instead of b.
    pool.Release(nullptr);
    EXPECT_EQ(pool.Acquire(), b);
    EXPECT_EQ(pool.Created(), 2);
}

TEST(SequenceTest, ClearKeepsCapacity)
{
    processing::Sequence sequence;
    sequence.Bytes.assign(100, 1);
    sequence.Times.assign(10, 1.0);
    sequence.SingleTable = 0;
    sequence.Submitted = 1;
    // Clear empties the bytes but keeps their buffer for the next block. SingleTable goes back to
    // 1, not 0.
    sequence.Clear();
    EXPECT_TRUE(sequence.Bytes.empty());
    EXPECT_GE(sequence.Bytes.capacity(), 100u);
    EXPECT_EQ(sequence.SingleTable, 1);
    EXPECT_EQ(sequence.Submitted, 0);
}

} // namespace
} // namespace helpers
