#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

// The server side of the answer-stream target, on a thread of its own: it
// waits for the client's request on its end of a socket pair, then sends all
// the bytes it was given and closes its sending side, so an answer that runs
// short ends in the end of the stream instead of a time-out. Answering only
// after the request matters: the client drops whatever arrives before it.
class AnsweringPeer
{
public:
    AnsweringPeer();
    ~AnsweringPeer();
    AnsweringPeer(const AnsweringPeer&) = delete;
    AnsweringPeer& operator=(const AnsweringPeer&) = delete;

    // Starts serving one exchange on serverEnd, which stays the caller's.
    void Serve(int serverEnd, const std::uint8_t* answer, std::size_t size);
    // Once the client's operation has returned: the bytes sent, 0 when no
    // request came.
    std::size_t Finish();

private:
    void Run();

    std::mutex mutex_; // guards everything below but the thread; a leaf lock
    std::condition_variable changed_;
    bool quit_ = false;
    bool serving_ = false;
    int socket_ = -1;
    const std::uint8_t* answer_ = nullptr;
    std::size_t size_ = 0;
    std::size_t sent_ = 0;
    // Last: the thread starts in the constructor and uses everything above.
    std::thread thread_;
};
