/*
 * Runs a thread that hands one frame to the subscribers in rounds until it is stopped. A round
 * keeps the pacing flag set from its copy of the subscriber list to its last callback, and
 * subscribing or unsubscribing waits for that flag before changing the list. The flag, the round
 * counters and the stop request share mutex_ and are signalled through changed_.
 */
#include "tests/support/scripted_frame_delivery.h"

#include <algorithm>
#include <utility>

using Lock = std::unique_lock<std::mutex>;

ScriptedFrameDelivery::~ScriptedFrameDelivery()
{
    Stop();
}

// A timeout is only counted; the subscriber is added either way.
void ScriptedFrameDelivery::Subscribe(bool archive, std::int32_t camera, FrameCallback callback, void* user)
{
    Lock lock(mutex_);
    const bool entered = EnterPacing(lock);
    if (!entered)
        ++pacingTimeouts_;
    subscribers_.push_back({archive, camera, callback, user});
    if (entered)
        LeavePacing();
    if (!WaitForRound(lock, roundAfterSubscribe_))
        ++pacingTimeouts_;
}

// A failed round wait skips EnterPacing, so one call counts at most one timeout. Once the flag is
// taken no round is under way, and later rounds copy a list without this subscriber.
void ScriptedFrameDelivery::Unsubscribe(bool archive, std::int32_t camera, FrameCallback callback, void* user)
{
    Lock lock(mutex_);
    const bool entered = WaitForRound(lock, roundBeforeUnsubscribe_) && EnterPacing(lock);
    if (!entered)
        ++pacingTimeouts_;
    subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                      [&](const Subscriber& s) {
                                          return s.Archive == archive && s.Camera == camera && s.Callback == callback
                                                 && s.User == user;
                                      }),
                       subscribers_.end());
    if (entered)
        LeavePacing();
}

bool ScriptedFrameDelivery::WaitForRound(Lock& lock, bool needed)
{
    if (!needed || !running_)
        return true;
    // A round under way has already copied the list, so the next one is awaited: with 5 started
    // and 4 done, roundsDone_ must reach 6. Stop ends the wait early, as a success.
    const int wanted = roundsStarted_ + 1;
    return changed_.wait_for(lock, kPacingWait, [&] { return roundsDone_ >= wanted || !running_; });
}

bool ScriptedFrameDelivery::EnterPacing(Lock& lock)
{
    if (!changed_.wait_for(lock, kPacingWait, [this] { return !pacingHeld_; }))
        return false;
    pacingHeld_ = true;
    return true;
}

void ScriptedFrameDelivery::LeavePacing()
{
    pacingHeld_ = false;
    changed_.notify_all();
}

void ScriptedFrameDelivery::Start(Frame frame, std::chrono::microseconds interval)
{
    // Assigning to a std::thread that is still joinable terminates the program, so the old one is
    // joined first.
    Stop();
    {
        Lock lock(mutex_);
        // Set before the thread exists; otherwise Run could leave after its first round.
        running_ = true;
    }
    thread_ = std::thread([this, frame = std::move(frame), interval] { Run(frame, interval); });
}

// Not to be called from a frame callback: the delivery thread would join itself.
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

void ScriptedFrameDelivery::SetRoundAfterSubscribe(bool on)
{
    Lock lock(mutex_);
    roundAfterSubscribe_ = on;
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
    std::vector<Subscriber> subscribers;
    {
        Lock lock(mutex_);
        changed_.wait(lock, [this] { return !pacingHeld_; });
        pacingHeld_ = true;
        ++roundsStarted_;
        subscribers = subscribers_;
    }
    // Runs without mutex_, so callbacks can use the getters. With Time 10 and ArchiveTime 55, live
    // subscribers get 10 and archive ones 55; with ArchiveTime 0 both get 10.
    for (const Subscriber& s : subscribers)
        s.Callback(s.Camera, s.Archive && frame.ArchiveTime != 0.0 ? frame.ArchiveTime : frame.Time, frame.Width,
                   frame.Height, static_cast<std::int32_t>(frame.Data.size()), frame.Format, frame.Data.data(), s.User);
    Lock lock(mutex_);
    ++roundsDone_;
    LeavePacing();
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
