#include "fuzz/answering_peer.h"

#include <sys/socket.h>

AnsweringPeer::AnsweringPeer() : thread_([this] { Run(); })
{
}

AnsweringPeer::~AnsweringPeer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AnsweringPeer::Serve(int serverEnd, const std::uint8_t* answer, std::size_t size)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = serverEnd;
        answer_ = answer;
        size_ = size;
        sent_ = 0;
        serving_ = true;
    }
    changed_.notify_all();
}

// A client that sent a request waits for its answer, so by now the peer has
// either answered or is still waiting for a request that will not come; a
// shut-down receiving side ends that wait.
std::size_t AnsweringPeer::Finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ::shutdown(socket_, SHUT_RD);
    changed_.wait(lock, [this] { return !serving_; });
    return sent_;
}

void AnsweringPeer::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || serving_; });
        if (quit_)
            return;
        const int socket = socket_;
        const std::uint8_t* answer = answer_;
        const std::size_t size = size_;
        lock.unlock();
        std::uint8_t first = 0;
        std::size_t sent = 0;
        if (::recv(socket, &first, sizeof(first), MSG_PEEK) > 0) {
            // The caller's send buffer holds a whole answer, so this never waits.
            const ssize_t written = size > 0 ? ::send(socket, answer, size, MSG_DONTWAIT | MSG_NOSIGNAL) : 0;
            sent = written > 0 ? static_cast<std::size_t>(written) : 0;
            ::shutdown(socket, SHUT_WR);
        }
        lock.lock();
        sent_ = sent;
        serving_ = false;
        changed_.notify_all();
    }
}
