/*
 * Runs posted tasks on a fixed set of threads that share one io_context. Each way of posting ends
 * in RunGuarded, so a task's exception does not leave the worker's loop. The work guard keeps idle
 * threads waiting until Stop ends the loop, and the destructor calls Stop as well. Ending the loop
 * and joining the threads are separate steps under separate mutexes.
 */
#include "foundation/thread_pool.h"

#include "foundation/platform/processor_count.h"
#include "foundation/trace.h"

#include <QDebug>
#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <exception>
#include <memory>

namespace utils {

ThreadPool::ThreadPool(unsigned threadCount) : work_(boost::asio::make_work_guard(service_)), strand_(service_)
{
    // Comes after the work guard exists: without outstanding work, run() would return at once and
    // the threads would end.
    StartThreads(ThreadCountFor(threadCount, platform::ProcessorCount()));
}

ThreadPool::~ThreadPool()
{
    Stop();
}

unsigned ThreadPool::ThreadCountFor(unsigned requested, unsigned processors)
{
    // A requested count is taken as it is. Only the automatic one is clamped: 1 processor gives 2
    // threads, 64 give 16.
    if (requested != 0)
        return requested;
    return std::clamp(processors, kMinAutoThreads, kMaxAutoThreads);
}

void ThreadPool::StartThreads(unsigned count)
{
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        threads_.emplace_back([this] { WorkerLoop(); });
        // IsPoolThread searches these copies without a lock, as the thread objects themselves
        // change while another caller joins them.
        threadIds_.push_back(threads_.back().get_id());
    }
}

void ThreadPool::WorkerLoop()
{
    service_.run();
}

void ThreadPool::RunGuarded(const Task& task)
{
    try {
        task();
    } catch (const std::exception& e) {
        qCDebug(quvmapTrace) << "ThreadPool: task failed:" << e.what();
    } catch (...) {
        qCDebug(quvmapTrace) << "ThreadPool: task failed with an unknown exception";
    }
}

void ThreadPool::Post(Task task)
{
    boost::asio::post(service_, [task = std::move(task)] { RunGuarded(task); });
}

void ThreadPool::PostDelayed(Task task, int delayMs)
{
    auto timer = std::make_shared<boost::asio::steady_timer>(service_);
    timer->expires_after(std::chrono::milliseconds(std::max(0, delayMs)));
    // The handler holds the timer, since destroying the last reference would cancel the wait.
    timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& error) {
        if (error != boost::asio::error::operation_aborted)
            RunGuarded(task);
    });
}

void ThreadPool::PostOnStrand(Task task)
{
    boost::asio::post(strand_, [task = std::move(task)] { RunGuarded(task); });
}

boost::asio::io_context::strand ThreadPool::GetStrand() const
{
    return strand_;
}

void ThreadPool::Stop()
{
    {
        boost::lock_guard<boost::mutex> lock(stopMutex_);
        // A repeated call skips only this block and still goes on to the join.
        if (!stopped_) {
            stopped_ = true;
            service_.stop();
        }
    }
    // A pool thread that stops its own pool must not join itself, nor wait
    // for a joiner that waits for it.
    if (IsPoolThread())
        return;
    boost::lock_guard<boost::mutex> lock(joinMutex_);
    JoinThreads();
}

bool ThreadPool::IsPoolThread() const
{
    return std::find(threadIds_.begin(), threadIds_.end(), boost::this_thread::get_id()) != threadIds_.end();
}

void ThreadPool::JoinThreads()
{
    for (auto& thread : threads_) {
        // Threads joined by an earlier Stop are passed over, so the destructor can follow an
        // explicit Stop.
        if (thread.joinable())
            thread.join();
    }
}

} // namespace utils
