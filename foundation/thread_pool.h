#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <functional>
#include <vector>

namespace utils {

// Worker threads serving one I/O service: tasks posted now, after a delay, or
// on a strand. A task that throws is traced and the worker goes on.
class ThreadPool
{
public:
    using Task = std::function<void()>;

    static constexpr unsigned kMinAutoThreads = 2;
    static constexpr unsigned kMaxAutoThreads = 16;

    // threadCount 0 takes the processor count, kept within 2..16.
    explicit ThreadPool(unsigned threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Post(Task task);
    // A negative delay counts as 0; the task cannot be cancelled.
    void PostDelayed(Task task, int delayMs);
    void PostOnStrand(Task task);
    boost::asio::io_context::strand GetStrand() const;
    boost::asio::io_context& Service() { return service_; }

    // Runs no further task and joins the threads; called on a pool thread it
    // joins all but that one, which ends when its current task returns and is
    // joined by the destructor (which must run outside the pool).
    void Stop();

    std::size_t ThreadCount() const { return threads_.size(); }
    static unsigned ThreadCountFor(unsigned requested, unsigned processors);

private:
    void StartThreads(unsigned count);
    void WorkerLoop();
    void JoinThreads();
    bool IsPoolThread() const;
    static void RunGuarded(const Task& task);

    boost::asio::io_context service_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::io_context::strand strand_;
    std::vector<boost::thread> threads_;
    // Written before any task can run, read-only afterwards.
    std::vector<boost::thread::id> threadIds_;
    bool stopped_ = false;
    boost::mutex stopMutex_; // guards stopped_; a leaf lock
    // Serialises the joins, so a second caller of Stop waits for the first;
    // pool threads never take it (a joiner may be waiting for them).
    boost::mutex joinMutex_;
};

} // namespace utils
