/*
 * Checks the thread pool's sizing, order, concurrency, delays, exceptions and shutdown. Tasks
 * report back through promises or a Latch, and the test thread waits for them with a time limit.
 * The shutdown tests watch for the opposite, that a task does not run, and look at the result
 * after the pool has stopped or been destroyed.
 */
#include "foundation/thread_pool.h"
#include "tests/support/test_time_scale.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using utils::ThreadPool;
using namespace std::chrono_literals;

// Only a bound for a failing run: a pool that loses a task fails the test
// instead of hanging it.
constexpr auto kPatience = 10s * kTestTimeScale;

// Takes plain and shared futures alike and does not fetch the value, so get() can still be called
// afterwards. False means that the wait ran out.
template <typename Future>
bool Ready(const Future& future)
{
    return future.wait_for(kPatience) == std::future_status::ready;
}

// Lets a test wait until n events happened.
class Latch
{
public:
    explicit Latch(int count) : count_(count) { }
    void CountDown()
    {
        // Changing the count under the mutex keeps a waiter from missing the last step between its
        // check and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        if (--count_ <= 0)
            done_.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before sleeping, so events that all happened before this call
        // also count. False means that the time ran out.
        return done_.wait_for(lock, kPatience, [this] { return count_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int count_;
};

TEST(ThreadPoolTest, ThreadCountRule)
{
    struct Case
    {
        unsigned requested, processors, expected;
    };
    // A request other than 0 is taken as it is, even 3 threads on 1 processor. With 0 the
    // processor count decides, held between 2 and 16: 1 gives 2, 4 stays 4 and 32 gives 16.
    const Case cases[] = {{0, 1, 2}, {0, 4, 4}, {0, 32, 16}, {1, 32, 1}, {3, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " requested on " + std::to_string(c.processors));
        EXPECT_EQ(ThreadPool::ThreadCountFor(c.requested, c.processors), c.expected);
    }
    EXPECT_EQ(ThreadPool(1).ThreadCount(), 1u);
    EXPECT_GE(ThreadPool(0).ThreadCount(), 2u);
}

TEST(ThreadPoolTest, OneThreadRunsTasksInPostingOrder)
{
    std::vector<int> order;
    Latch done(100);
    ThreadPool pool(1); // after what its tasks use: a failed wait ends it first
    for (int i = 0; i < 100; ++i)
        pool.Post([&, i] {
            // Needs no lock of its own: a single worker does all the writing, and the latch's
            // mutex makes the writes visible to the test thread before it reads.
            order.push_back(i);
            done.CountDown();
        });
    ASSERT_TRUE(done.Wait());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(ThreadPoolTest, SeveralThreadsRunTasksAtTheSameTime)
{
    // Each task waits for the other: only true concurrency lets both finish.
    std::promise<void> firstStarted, secondStarted;
    auto first = firstStarted.get_future().share();
    auto second = secondStarted.get_future().share();
    Latch done(2);
    ThreadPool pool(2);
    pool.Post([&] {
        firstStarted.set_value();
        // With one worker this wait would run out, because the second task could not start, and
        // the latch would never reach zero.
        if (Ready(second))
            done.CountDown();
    });
    pool.Post([&] {
        secondStarted.set_value();
        if (Ready(first))
            done.CountDown();
    });
    EXPECT_TRUE(done.Wait());
}

TEST(ThreadPoolTest, DelayedTasksRunAfterTheirDelayAndNegativeMeansNow)
{
    ThreadPool pool(1);
    std::promise<std::int64_t> ran;
    // Taken before posting, so the measured time cannot come out shorter than the real delay.
    const auto start = std::chrono::steady_clock::now();
    pool.PostDelayed(
        [&] {
            ran.set_value(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
        },
        30);
    std::future<std::int64_t> ranAfter = ran.get_future();
    ASSERT_TRUE(Ready(ranAfter));
    EXPECT_GE(ranAfter.get(), 30);

    std::promise<void> immediate;
    pool.PostDelayed([&] { immediate.set_value(); }, -5);
    EXPECT_TRUE(Ready(immediate.get_future()));
}

TEST(ThreadPoolTest, StrandTasksRunInOrder)
{
    std::vector<int> order;
    Latch done(50);
    ThreadPool pool(4); // after what its tasks use: a failed wait ends it first
    for (int i = 0; i < 50; ++i)
        pool.PostOnStrand([&, i] {
            // Four workers share this vector without a lock, which holds only because strand tasks
            // do not overlap.
            order.push_back(i);
            done.CountDown();
        });
    ASSERT_TRUE(done.Wait());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

// The second task throws an int, so catching std::exception alone would not be enough. With one
// thread in the pool, the last task can run only if that worker outlived both throws.
TEST(ThreadPoolTest, AThrowingTaskDoesNotEndItsWorker)
{
    ThreadPool pool(1);
    pool.Post([] { throw std::runtime_error("task failure"); });
    pool.Post([] { throw 42; });
    std::promise<void> after;
    pool.Post([&] { after.set_value(); });
    EXPECT_TRUE(Ready(after.get_future()));
}

TEST(ThreadPoolTest, StopTwiceAndTasksPostedAfterStopNeverRun)
{
    std::atomic<bool> ran {false};
    {
        ThreadPool pool(2);
        pool.Stop();
        pool.Stop();
        pool.Post([&] { ran = true; });
        pool.PostDelayed([&] { ran = true; }, 0);
    }
    // Checked after the pool is destroyed, so a task started late, during destruction, would be
    // noticed too.
    EXPECT_FALSE(ran);
}

TEST(ThreadPoolTest, StopOnAPoolThreadDoesNotJoinItself)
{
    ThreadPool pool(2);
    std::promise<void> stopped;
    pool.Post([&] {
        // A thread that joins itself deadlocks or throws, so Stop has to leave out the thread it
        // runs on. The promise is set after Stop has returned, which proves that it did.
        pool.Stop();
        stopped.set_value();
    });
    ASSERT_TRUE(Ready(stopped.get_future()));
    std::atomic<bool> ran {false};
    pool.Post([&] { ran = true; });
    // Stopping again from outside the pool must also return, and the task posted after the first
    // Stop must not run.
    pool.Stop();
    EXPECT_FALSE(ran);
}

TEST(ThreadPoolTest, DestructionReleasesQueuedTasksWithoutRunningThem)
{
    auto capture = std::make_shared<int>(7);
    std::weak_ptr<int> watch = capture;
    std::atomic<int> ran {0};
    {
        ThreadPool pool(1);
        std::promise<void> release;
        auto gate = release.get_future().share();
        // The running task stops the pool itself, so nothing queued behind it can start.
        pool.Post([&pool, gate] {
            gate.wait();
            pool.Stop();
        });
        pool.Post([&ran, capture] { ++ran; });
        pool.PostDelayed([&ran, capture] { ++ran; }, 10000);
        // Drops the test's own reference, so the queued tasks are the last owners and watch
        // expires once they are destroyed. It comes before the release, while those tasks are
        // still held back.
        capture.reset();
        release.set_value();
    }
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(watch.expired());
}

} // namespace
