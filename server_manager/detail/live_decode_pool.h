#pragma once

#include "server_manager/detail/camera_frame_decoder.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Decodes the pictures of one live answer side by side. Every worker thread,
// and the calling thread, owns a CameraFrameDecoder (its decoder and its
// conversion buffer), so no decoder is ever shared. The threads start on the
// first round and wait between rounds.
//
// The jobs must not take the server manager's main lock: Run is called with
// it held and waits for them.
class LiveDecodePool
{
public:
    using Job = std::function<void(CameraFrameDecoder& decoder, std::size_t index)>;

    // workers: threads besides the caller; 0 decodes on the caller alone.
    explicit LiveDecodePool(int workers);
    ~LiveDecodePool();
    LiveDecodePool(const LiveDecodePool&) = delete;
    LiveDecodePool& operator=(const LiveDecodePool&) = delete;

    int Workers() const { return workers_; }
    // Runs job(decoder, i) for every i below jobs, each once, on whichever
    // thread comes first; returns when all are done.
    void Run(std::size_t jobs, const Job& job);

private:
    void Start();
    void WorkerLoop(std::size_t index);
    void Drain(CameraFrameDecoder& decoder);

    const int workers_;
    std::vector<std::unique_ptr<CameraFrameDecoder>> decoders_; // the caller's first
    std::vector<std::thread> threads_;
    // Guards round_, stopping_, seats_, busy_, job_ and jobs_; taken after the
    // manager's main lock, never with any other lock.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    int seats_ = 0; // threads still to join this round
    int busy_ = 0;  // threads of this round not yet done
    const Job* job_ = nullptr;
    std::size_t jobs_ = 0;
    std::atomic<std::size_t> next_ {0};
};
