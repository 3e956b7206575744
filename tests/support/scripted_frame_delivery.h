#pragma once

#include "server_manager/frame_callback.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The frame subscriptions of a scripted server manager and a delivery thread
// that calls the subscribers as the real manager does: with the frame-pacing
// lock held for a whole round. Subscribing and unsubscribing take that lock
// too, so a subscriber that unsubscribes while holding a lock its callback
// takes shows up here: such calls give up after kPacingWait and are counted.
// The pacing lock is a flag under the state mutex (waits on it can time out);
// the state mutex is a leaf and is never held while a callback runs.
class ScriptedFrameDelivery
{
public:
    static constexpr std::chrono::milliseconds kPacingWait {2000};

    struct Frame
    {
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        FrameFormat Format = FrameFormat::Unchanged;
        std::vector<std::uint8_t> Data;
        double Time = 0.0;
        // The time archive subscribers get, when not 0 (live ones get Time).
        double ArchiveTime = 0.0;
    };

    ScriptedFrameDelivery() = default;
    ~ScriptedFrameDelivery();
    ScriptedFrameDelivery(const ScriptedFrameDelivery&) = delete;
    ScriptedFrameDelivery& operator=(const ScriptedFrameDelivery&) = delete;

    void Subscribe(bool archive, std::int32_t camera, FrameCallback callback, void* user);
    void Unsubscribe(bool archive, std::int32_t camera, FrameCallback callback, void* user);

    // Rounds of the frame to every subscriber (each gets its own camera), one
    // every interval, until Stop.
    void Start(Frame frame, std::chrono::microseconds interval);
    void Stop();
    // While set, an unsubscribe first waits for a whole round to run, so a
    // callback meets the unsubscriber's locks every time.
    void SetRoundBeforeUnsubscribe(bool on);
    // While set, a subscribe returns only after a whole round has run with
    // the new subscriber: its first frame comes while the subscriber's
    // caller is still inside the subscribe.
    void SetRoundAfterSubscribe(bool on);

    int RoundsDone() const;
    // Unsubscribes that gave up waiting for a round or for the pacing lock.
    int PacingTimeouts() const;
    int SubscriberCount(bool archive) const;

private:
    struct Subscriber
    {
        bool Archive = false;
        std::int32_t Camera = 0;
        FrameCallback Callback = nullptr;
        void* User = nullptr;
    };

    void Run(Frame frame, std::chrono::microseconds interval);
    void RunRound(const Frame& frame);
    // With mutex_ held: false when no round ran within kPacingWait (or, when
    // `needed` is false).
    bool WaitForRound(std::unique_lock<std::mutex>& lock, bool needed);
    // With mutex_ held: takes the pacing lock; false after kPacingWait.
    bool EnterPacing(std::unique_lock<std::mutex>& lock);
    void LeavePacing();

    mutable std::mutex mutex_; // guards everything below; a leaf
    // The frame-pacing lock: held for a round and for every (un)subscribe.
    bool pacingHeld_ = false;
    std::condition_variable changed_;
    std::vector<Subscriber> subscribers_;
    bool running_ = false;
    bool roundBeforeUnsubscribe_ = false;
    bool roundAfterSubscribe_ = false;
    int roundsStarted_ = 0;
    int roundsDone_ = 0;
    int pacingTimeouts_ = 0;
    std::thread thread_;
};
