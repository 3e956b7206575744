#include "server_manager/detail/live_decode_pool.h"

#include "foundation/platform/thread_name.h"

#include <algorithm>

LiveDecodePool::LiveDecodePool(int workers) : workers_(workers > 0 ? workers : 0)
{
    decoders_.push_back(std::make_unique<CameraFrameDecoder>());
    pictures_.resize(static_cast<std::size_t>(workers_) + 1);
}

LiveDecodePool::~LiveDecodePool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    postedDone_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void LiveDecodePool::Start()
{
    for (int i = 1; i <= workers_; ++i)
        decoders_.push_back(std::make_unique<CameraFrameDecoder>());
    for (int i = 1; i <= workers_; ++i)
        threads_.emplace_back([this, i] { WorkerLoop(static_cast<std::size_t>(i)); });
}

void LiveDecodePool::Run(std::size_t jobs, const Job& job)
{
    if (jobs == 0)
        return;
    if (workers_ == 0 || jobs == 1) {
        for (std::size_t i = 0; i < jobs; ++i)
            job(*decoders_.front(), i);
        return;
    }
    StartOnce();
    // Only as many threads as there are jobs besides the caller's first take a seat.
    const int seats = static_cast<int>(std::min<std::size_t>(jobs - 1, static_cast<std::size_t>(workers_)));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        jobs_ = jobs;
        next_.store(0);
        seats_ = seats;
        busy_ = seats;
        ++round_;
    }
    // All are woken: a worker that already drained its seat may be waiting
    // again and would swallow a single wake meant for a seat still free.
    wake_.notify_all();
    Drain(*decoders_.front());
    std::unique_lock<std::mutex> lock(mutex_);
    // Every job is taken: a seat nobody took (its thread busy with a posted
    // job) is not waited for.
    busy_ -= seats_;
    seats_ = 0;
    finished_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void LiveDecodePool::Post(PostedJob job)
{
    if (workers_ == 0) {
        job(*decoders_.front(), pictures_.front());
        return;
    }
    StartOnce();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(job));
    }
    // All are woken, as for a round: a single wake could go to a thread
    // that is already leaving.
    wake_.notify_all();
}

void LiveDecodePool::WaitPosted()
{
    std::unique_lock<std::mutex> lock(mutex_);
    postedDone_.wait(lock, [this] { return stopping_ || (posted_.empty() && postedRunning_ == 0); });
}

void LiveDecodePool::StartOnce()
{
    if (threads_.empty())
        Start();
}

void LiveDecodePool::WorkerLoop(std::size_t index)
{
    platform::NameThisThread("quv-live-decode");
    std::uint64_t seen = 0;
    for (;;) {
        PostedJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this, seen] { return stopping_ || (round_ != seen && seats_ > 0) || !posted_.empty(); });
            if (stopping_)
                return;
            if (round_ != seen && seats_ > 0) {
                seen = round_;
                --seats_;
            } else {
                job = std::move(posted_.front());
                posted_.pop_front();
                ++postedRunning_;
            }
        }
        if (job) {
            job(*decoders_[index], pictures_[index]);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--postedRunning_ == 0 && posted_.empty())
                postedDone_.notify_all();
            continue;
        }
        Drain(*decoders_[index]);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0)
            finished_.notify_one();
    }
}

// job_ and jobs_ stay fixed until every worker has left its round.
void LiveDecodePool::Drain(CameraFrameDecoder& decoder)
{
    for (std::size_t i = next_.fetch_add(1); i < jobs_; i = next_.fetch_add(1))
        (*job_)(decoder, i);
}
