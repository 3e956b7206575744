#pragma once

#include "server_manager/detail/camera_frame_decoder.h"
#include "video/tquv_frame.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Decodes the pictures of one live answer side by side. Every worker thread,
// and the calling thread, owns a CameraFrameDecoder (its decoder and its
// conversion buffer), so no decoder is ever shared. The threads start on the
// first round or post and wait between them.
//
// Two ways in: Run hands out a round and waits for it; Post queues one job
// and returns at once, the job then running on a worker with the worker's
// decoder and a picture of its own that it may fill. A round's seats go
// before posted jobs.
//
// The jobs must not take the server manager's main lock: Run and Post are
// called with it held, and Run waits for its jobs.
class LiveDecodePool
{
public:
    using Job = std::function<void(CameraFrameDecoder& decoder, std::size_t index)>;
    using PostedJob = std::function<void(CameraFrameDecoder& decoder, TQuvFrame& picture)>;

    // workers: threads besides the caller; 0 decodes on the caller alone.
    explicit LiveDecodePool(int workers);
    ~LiveDecodePool();
    LiveDecodePool(const LiveDecodePool&) = delete;
    LiveDecodePool& operator=(const LiveDecodePool&) = delete;

    int Workers() const { return workers_; }
    // Runs job(decoder, i) for every i below jobs, each once, on whichever
    // thread comes first; returns when all are done.
    void Run(std::size_t jobs, const Job& job);
    // Queues job for a worker and returns; without workers it runs on the
    // caller before returning.
    void Post(PostedJob job);
    // Returns once no posted job waits or runs.
    void WaitPosted();

private:
    void Start();
    void WorkerLoop(std::size_t index);
    void Drain(CameraFrameDecoder& decoder);
    void StartOnce();

    const int workers_;
    std::vector<std::unique_ptr<CameraFrameDecoder>> decoders_; // the caller's first
    std::vector<TQuvFrame> pictures_;                           // the posted jobs' own, by thread as decoders_
    std::vector<std::thread> threads_;
    // Guards round_, stopping_, seats_, busy_, job_, jobs_, posted_ and
    // postedRunning_; taken after the manager's main lock, never with any
    // other lock.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::condition_variable postedDone_;
    std::deque<PostedJob> posted_;
    int postedRunning_ = 0;
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    int seats_ = 0; // threads still to join this round
    int busy_ = 0;  // threads of this round not yet done
    const Job* job_ = nullptr;
    std::size_t jobs_ = 0;
    std::atomic<std::size_t> next_ {0};
};
