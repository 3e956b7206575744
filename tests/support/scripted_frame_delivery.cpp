#include "tests/support/scripted_frame_delivery.h"

#include <algorithm>
#include <utility>

using Lock = std::unique_lock<std::mutex>;

ScriptedFrameDelivery::~ScriptedFrameDelivery()
{
    Stop();
}

void ScriptedFrameDelivery::Subscribe(bool archive, std::int32_t camera, FrameCallback callback, void* user)
{
    std::lock_guard<std::timed_mutex> pacing(pacingMutex_);
    Lock lock(mutex_);
    subscribers_.push_back({archive, camera, callback, user});
}

void ScriptedFrameDelivery::Unsubscribe(bool archive, std::int32_t camera, FrameCallback callback, void* user)
{
    bool timedOut = !WaitForRound();
    std::unique_lock<std::timed_mutex> pacing(pacingMutex_, kPacingWait);
    timedOut = timedOut || !pacing.owns_lock();
    Lock lock(mutex_);
    if (timedOut)
        ++pacingTimeouts_;
    subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                      [&](const Subscriber& s) {
                                          return s.Archive == archive && s.Camera == camera && s.Callback == callback
                                                 && s.User == user;
                                      }),
                       subscribers_.end());
}

bool ScriptedFrameDelivery::WaitForRound()
{
    Lock lock(mutex_);
    if (!roundBeforeUnsubscribe_ || !running_)
        return true;
    const int wanted = roundsStarted_ + 1;
    return changed_.wait_for(lock, kPacingWait, [&] { return roundsDone_ >= wanted || !running_; });
}

void ScriptedFrameDelivery::Start(Frame frame, std::chrono::microseconds interval)
{
    Stop();
    {
        Lock lock(mutex_);
        running_ = true;
    }
    thread_ = std::thread([this, frame = std::move(frame), interval] { Run(frame, interval); });
}

void ScriptedFrameDelivery::Stop()
{
    {
        Lock lock(mutex_);
        running_ = false;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ScriptedFrameDelivery::SetRoundBeforeUnsubscribe(bool on)
{
    Lock lock(mutex_);
    roundBeforeUnsubscribe_ = on;
}

void ScriptedFrameDelivery::Run(Frame frame, std::chrono::microseconds interval)
{
    for (;;) {
        RunRound(frame);
        Lock lock(mutex_);
        // The frame interval of a camera, not a stand-in for synchronisation.
        if (changed_.wait_for(lock, interval, [this] { return !running_; }))
            return;
    }
}

void ScriptedFrameDelivery::RunRound(const Frame& frame)
{
    std::lock_guard<std::timed_mutex> pacing(pacingMutex_);
    std::vector<Subscriber> subscribers;
    {
        Lock lock(mutex_);
        ++roundsStarted_;
        subscribers = subscribers_;
    }
    for (const Subscriber& s : subscribers)
        s.Callback(s.Camera, frame.Time, frame.Width, frame.Height, static_cast<std::int32_t>(frame.Data.size()),
                   frame.Format, frame.Data.data(), s.User);
    {
        Lock lock(mutex_);
        ++roundsDone_;
    }
    changed_.notify_all();
}

int ScriptedFrameDelivery::RoundsDone() const
{
    Lock lock(mutex_);
    return roundsDone_;
}

int ScriptedFrameDelivery::PacingTimeouts() const
{
    Lock lock(mutex_);
    return pacingTimeouts_;
}

int ScriptedFrameDelivery::SubscriberCount(bool archive) const
{
    Lock lock(mutex_);
    return static_cast<int>(std::count_if(subscribers_.begin(), subscribers_.end(),
                                          [&](const Subscriber& s) { return s.Archive == archive; }));
}
