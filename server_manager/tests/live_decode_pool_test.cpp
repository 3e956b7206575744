#include "server_manager/detail/live_decode_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Rounds of every size from none to more jobs than threads: each job runs
// once per round, and Run returns only after the last one.
TEST(LiveDecodePoolTest, EveryJobRunsOnceBeforeRunReturns)
{
    constexpr int kWorkers = 3;
    constexpr int kRounds = 200;
    constexpr std::size_t kJobsMax = 9;
    LiveDecodePool pool(kWorkers);
    std::vector<int> runs(kJobsMax, 0);
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t jobs = static_cast<std::size_t>(round) % (kJobsMax + 1);
        std::fill(runs.begin(), runs.end(), 0);
        pool.Run(jobs, [&runs](CameraFrameDecoder&, std::size_t index) { ++runs[index]; });
        for (std::size_t i = 0; i < kJobsMax; ++i)
            ASSERT_EQ(runs[i], i < jobs ? 1 : 0) << "round " << round << " job " << i;
    }
}

// One decoder per thread: jobs running at the same time never share one.
TEST(LiveDecodePoolTest, JobsRunningTogetherHaveDecodersOfTheirOwn)
{
    constexpr int kWorkers = 3;
    constexpr std::size_t kJobs = 256;
    LiveDecodePool pool(kWorkers);
    std::mutex mutex; // guards inUse, seen and shared
    std::set<CameraFrameDecoder*> inUse;
    std::set<CameraFrameDecoder*> seen;
    int shared = 0;
    pool.Run(kJobs, [&](CameraFrameDecoder& decoder, std::size_t) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            shared += inUse.insert(&decoder).second ? 0 : 1;
            seen.insert(&decoder);
        }
        std::this_thread::yield();
        std::lock_guard<std::mutex> lock(mutex);
        inUse.erase(&decoder);
    });
    EXPECT_EQ(shared, 0);
    EXPECT_LE(seen.size(), static_cast<std::size_t>(kWorkers + 1));
}

// The fetching thread does not wait for a posted picture: Post returns while
// the job still runs, a round runs beside it, and WaitPosted sees it end.
TEST(LiveDecodePoolTest, PostReturnsAtOnceAndARoundRunsBesideAPostedJob)
{
    LiveDecodePool pool(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<bool> finished {false};
    pool.Post([&](CameraFrameDecoder&, TQuvFrame& picture) {
        picture.Width = 1;
        started.set_value();
        released.wait();
        finished = true;
    });
    started.get_future().wait();
    EXPECT_FALSE(finished);

    // The free worker takes a seat beside the caller.
    std::atomic<int> runs {0};
    pool.Run(4, [&runs](CameraFrameDecoder&, std::size_t) { ++runs; });
    EXPECT_EQ(runs, 4);
    EXPECT_FALSE(finished);

    release.set_value();
    pool.WaitPosted();
    EXPECT_TRUE(finished);
}

// Posted jobs that run together each fill a picture and use a decoder of their own.
TEST(LiveDecodePoolTest, PostedJobsRunningTogetherHavePicturesOfTheirOwn)
{
    constexpr int kWorkers = 3;
    constexpr int kJobs = 300;
    LiveDecodePool pool(kWorkers);
    std::mutex mutex; // guards inUse, seen and shared
    std::set<void*> inUse;
    std::set<void*> seen;
    int shared = 0;
    int runs = 0;
    for (int i = 0; i < kJobs; ++i) {
        pool.Post([&](CameraFrameDecoder& decoder, TQuvFrame& picture) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                shared += inUse.insert(&decoder).second ? 0 : 1;
                shared += inUse.insert(&picture).second ? 0 : 1;
                seen.insert(&picture);
                ++runs;
            }
            std::this_thread::yield();
            std::lock_guard<std::mutex> lock(mutex);
            inUse.erase(&decoder);
            inUse.erase(&picture);
        });
    }
    pool.WaitPosted();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(runs, kJobs);
    EXPECT_EQ(shared, 0);
    EXPECT_LE(seen.size(), static_cast<std::size_t>(kWorkers));
}

} // namespace
