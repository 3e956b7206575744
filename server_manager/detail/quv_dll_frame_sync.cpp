/*
 * Runs a live and an archive thread that fetch frames from the manager and pass them to subscribed
 * callbacks. Subscribing records the callback and its camera and starts the thread if it is not
 * running; each pass then works on a copy of the camera set. The live thread delivers what it
 * fetched at once, while the archive thread reads one frame ahead, waits until it is due and
 * delivers it in the next pass. The lock guards subscribers, camera sets and the play command
 * count; callbacks run with it held, calls to the manager without it.
 */
#include "server_manager/detail/quv_dll_frame_sync.h"

#include "server_manager/asked_frame_format.h"
#include "server_manager/i_quv_server_manager.h"
#include "server_manager/server_manager_codes.h"

#include "foundation/platform/thread_name.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Lock = std::lock_guard<std::mutex>;

constexpr milliseconds kLivePass {1};
constexpr milliseconds kArchiveFirstWait {20};
constexpr milliseconds kArchiveIdle {1};
// Waits are capped so that a stop, pause or new subscription is seen soon;
// a frame further away than kRestartBeyondMs restarts the clock unslept.
constexpr milliseconds kLongestWait {333};
constexpr double kRestartBeyondMs = 2000.0;

constexpr std::int32_t kArchiveKind = 0;
constexpr std::int32_t kArchiveReadParam = 0;
constexpr double kNoNearTime = 0.0;
constexpr std::int32_t kNoPendingCamera = -1;
// Clears only the stream's last time and id, so its server sends the current frame.
constexpr bool kLightReset = true;
// The first value is what callbacks are told, the second what the manager is asked for; they must
// change together.
constexpr auto kDeliveredFormat = FrameFormat::Bgr24;
constexpr std::int32_t kAskedFormat = asked_format::kBgr24;

} // namespace

QuvDllFrameSync::QuvDllFrameSync(IQuvServerManager& manager, bool clientLoaded)
    : QuvDllFrameSync(manager, clientLoaded, Timing {})
{
}

QuvDllFrameSync::QuvDllFrameSync(IQuvServerManager& manager, bool clientLoaded, Timing timing, LiveFetch liveFetch)
    : manager_(manager), clientLoaded_(clientLoaded), timing_(std::move(timing)), liveFetch_(std::move(liveFetch))
{
    for (std::atomic<std::int32_t>& fps : frameRates_)
        fps.store(kDefaultFps, std::memory_order_relaxed);
}

QuvDllFrameSync::~QuvDllFrameSync()
{
    StopThreads();
}

void QuvDllFrameSync::StopThreads()
{
    // Set before the signal, so that a thread woken from its pause sees it and leaves its loop.
    stop_ = true;
    stopSignal_.Set();
    std::thread live;
    std::thread archive;
    {
        // Both threads take this lock to deliver, so joining with it held could wait forever; the
        // handles are moved out and joined after it is released. StartThread tests the stop flag
        // under the same lock, so a late subscription cannot start a thread again.
        Lock lock(lock_);
        live = std::move(liveThread_);
        archive = std::move(archiveThread_);
    }
    if (live.joinable())
        live.join();
    if (archive.joinable())
        archive.join();
}

std::int32_t QuvDllFrameSync::SubscribeLive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                            FrameCallback callback, void* user)
{
    // Subscribed before the reset, so that the current frame it brings finds its subscriber in
    // place.
    Subscribe(liveSubscribers_, liveCameras_, liveThread_, &QuvDllFrameSync::LiveThread, camera, buffer, bufferSize,
              callback, user);
    // Outside our lock: the reset tries the manager's main lock.
    manager_.ResetCamStream(camera, kLightReset);
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::SubscribeArchive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                               FrameCallback callback, void* user)
{
    Subscribe(archiveSubscribers_, archiveCameras_, archiveThread_, &QuvDllFrameSync::ArchiveThread, camera, buffer,
              bufferSize, callback, user);
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user)
{
    Unsubscribe(liveSubscribers_, liveCameras_, camera, callback, user);
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::UnsubscribeArchive(std::int32_t camera, FrameCallback callback, void* user)
{
    Unsubscribe(archiveSubscribers_, archiveCameras_, camera, callback, user);
    return server_manager_codes::kDone;
}

int QuvDllFrameSync::DeliverLive(const TQuvFrame& frame)
{
    // The live thread delivers under the same lock, so a live callback is not entered from both
    // sides at once.
    Lock lock(lock_);
    return Deliver(liveSubscribers_, frame);
}

std::int32_t QuvDllFrameSync::SetLivePaused(bool paused)
{
    // Looked at once a pass, before the fetch: frames of a fetch already under way are still
    // delivered.
    livePaused_ = paused;
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::SetPlayDirection(std::int32_t forward)
{
    direction_ = forward != 0 ? kDirectionForward : kDirectionBackward;
    const std::int32_t playing = forward != 0 ? kModeForward : kModeBackward;
    std::int32_t mode = playMode_.load();
    // Only a running play is turned round; a stopped or single-step mode stays, and the new
    // direction counts from the next resume. A failed exchange reloads the mode, so a stop set
    // meanwhile by another thread ends the loop instead of being overwritten.
    while ((mode == kModeForward || mode == kModeBackward) && !playMode_.compare_exchange_weak(mode, playing)) {
    }
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::GetPlayDirection(std::int32_t* forward) const
{
    *forward = direction_;
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::SetPlayPaused(bool paused)
{
    Lock lock(lock_);
    // Counted for a pause and a resume alike: the archive thread drops a pending frame read under
    // an older count. Count and mode change under one lock, so that thread sees them together.
    ++playCommands_;
    if (paused)
        playMode_ = kModeStopped;
    else
        playMode_ = direction_ != kDirectionBackward ? kModeForward : kModeBackward;
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::SetPlayMode(std::int32_t mode)
{
    // The test relies on the modes being consecutive numbers, with forward the lowest and stopped
    // the highest.
    if (mode < kModeForward || mode > kModeStopped)
        return server_manager_codes::kBadArgument;
    playMode_ = mode;
    return server_manager_codes::kDone;
}

std::int32_t QuvDllFrameSync::GetPlayMode(std::int32_t* mode) const
{
    *mode = playMode_;
    return server_manager_codes::kDone;
}

void QuvDllFrameSync::SetCamFps(std::int32_t camera, std::int32_t fps)
{
    // Cameras count from 1 and the array from 0, so camera 1 has slot 0; a camera outside the
    // range is ignored.
    if (IsFetchable(camera))
        frameRates_[camera - 1].store(std::clamp(fps, kMinFps, kMaxFps), std::memory_order_relaxed);
}

std::int32_t QuvDllFrameSync::GetCamFps(std::int32_t camera) const
{
    return IsFetchable(camera) ? frameRates_[camera - 1].load(std::memory_order_relaxed) : 0;
}

void QuvDllFrameSync::Subscribe(SubscriberMap& subscribers, std::set<std::int32_t>& cameras, std::thread& thread,
                                void (QuvDllFrameSync::*threadMain)(), std::int32_t camera, std::uint8_t* buffer,
                                std::int32_t bufferSize, FrameCallback callback, void* user)
{
    Lock lock(lock_);
    StartThread(thread, threadMain);
    subscribers.emplace(camera, FrameSubscriber {callback, bufferSize, buffer, user});
    // Other camera numbers keep their subscriber, which DeliverLive can still reach, but no thread
    // asks the manager for them.
    if (IsFetchable(camera))
        cameras.insert(camera);
}

void QuvDllFrameSync::Unsubscribe(SubscriberMap& subscribers, std::set<std::int32_t>& cameras, std::int32_t camera,
                                  FrameCallback callback, void* user)
{
    // Deliveries hold this lock too, so once it is released here the removed callback is neither
    // running nor called again for this camera and user.
    Lock lock(lock_);
    RemoveSubscriber(subscribers, camera, callback, user);
    // Rebuilt from what is left, because another subscriber may still want the same camera.
    RebuildCameraSet(subscribers, cameras);
}

void QuvDllFrameSync::StartThread(std::thread& thread, void (QuvDllFrameSync::*threadMain)())
{
    if (!thread.joinable() && !stop_)
        thread = std::thread(threadMain, this);
}

void QuvDllFrameSync::RemoveSubscriber(SubscriberMap& subscribers, std::int32_t camera, FrameCallback callback,
                                       void* user)
{
    auto [entry, end] = subscribers.equal_range(camera);
    while (entry != end) {
        // Callback and user must both match, so one function can serve several users and lose just
        // one of them.
        if (entry->second.Callback == callback && entry->second.User == user)
            entry = subscribers.erase(entry);
        else
            ++entry;
    }
}

void QuvDllFrameSync::RebuildCameraSet(const SubscriberMap& subscribers, std::set<std::int32_t>& cameras)
{
    cameras.clear();
    for (const auto& [camera, subscriber] : subscribers) {
        if (IsFetchable(camera))
            cameras.insert(camera);
    }
}

int QuvDllFrameSync::Deliver(const SubscriberMap& subscribers, const TQuvFrame& frame)
{
    const auto size = static_cast<std::int32_t>(frame.Data.size());
    int calls = 0;
    const auto [first, end] = subscribers.equal_range(frame.Camera);
    for (auto entry = first; entry != end; ++entry) {
        const FrameSubscriber& subscriber = entry->second;
        if (subscriber.Callback == nullptr)
            continue;
        const std::uint8_t* data = frame.Data.data();
        // A frame of 1000 bytes is copied into a buffer of 1000, but with a buffer of 999 the
        // callback gets the frame's own data, which it may use only during the call.
        if (subscriber.Buffer != nullptr && subscriber.BufferSize >= size) {
            std::memcpy(subscriber.Buffer, data, frame.Data.size());
            data = subscriber.Buffer;
        }
        subscriber.Callback(frame.Camera, frame.Time, frame.Width, frame.Height, size, kDeliveredFormat, data,
                            subscriber.User);
        ++calls;
    }
    return calls;
}

void QuvDllFrameSync::LiveThread()
{
    platform::NameThisThread(kLiveThreadName);
    std::vector<std::int32_t> cameras;
    std::vector<TQuvFrame> frames;
    while (!stop_) {
        // Pausing at the top makes every continue below wait as well, so an idle or failing pass
        // does not spin.
        Pause(kLivePass);
        if (stop_ || !clientLoaded_ || livePaused_)
            continue;
        {
            // Copied so that the fetch runs without the lock and does not hold up a subscription
            // or a delivery.
            Lock lock(lock_);
            cameras.assign(liveCameras_.begin(), liveCameras_.end());
        }
        if (cameras.empty())
            continue;
        std::int32_t count = 0;
        const std::int32_t result = liveFetch_ ? liveFetch_(&count, cameras, frames)
                                               : manager_.GetLiveFrames(&count, cameras, frames, kAskedFormat);
        if (result != server_manager_codes::kDone)
            continue;
        // The count is bounded by the frames really there: 5 with 3 frames gives 3, and -1 gives
        // 0.
        const std::size_t delivered = std::min(static_cast<std::size_t>(std::max(count, 0)), frames.size());
        for (std::size_t i = 0; i < delivered; ++i) {
            // A picture that failed to decode comes back empty; it is not a frame.
            if (frames[i].Data.empty())
                continue;
            // Taken anew for each frame, so a subscription can get in between two, and a camera
            // dropped since the fetch finds no subscriber.
            Lock lock(lock_);
            Deliver(liveSubscribers_, frames[i]);
        }
    }
}

// Each pass sleeps out the wait worked out for the pending frame, delivers that frame, then reads
// the next one and works out its wait.
void QuvDllFrameSync::ArchiveThread()
{
    platform::NameThisThread("quv-archive");
    milliseconds wait = kArchiveFirstWait;
    QuvTimeLine timeLine(timing_.Clock);
    TQuvFrame pending;
    pending.Camera = kNoPendingCamera;
    TQuvFrame scratch;
    // The pause or resume the pending frame was read under.
    std::uint64_t pendingUnder = 0;
    std::uint64_t readUnder = 0;
    std::vector<std::int32_t> cameras;
    bool resync = true;
    while (!stop_) {
        if (wait.count() > 0)
            Pause(wait);
        if (stop_ || !clientLoaded_)
            continue;
        // The frame read in the previous pass is due now.
        if (pending.Camera > 0) {
            Lock lock(lock_);
            // Every archive command of the windows pauses first; a frame read
            // before it is of the old place, and would undo a seek.
            if (!pending.Data.empty() && pendingUnder == playCommands_)
                Deliver(archiveSubscribers_, pending);
            // Delivered or dropped, the frame is used up; without this mark a pass that reads
            // nothing new would deliver it again.
            pending.Camera = kNoPendingCamera;
        }
        if (timing_.BeforeArchiveRead)
            timing_.BeforeArchiveRead();
        bool stopped = false;
        {
            Lock lock(lock_);
            // Read with the count a pause moves: a pause between the two would
            // let a frame of the old place through.
            stopped = playMode_ == kModeStopped;
            cameras.assign(archiveCameras_.begin(), archiveCameras_.end());
            readUnder = playCommands_;
        }
        // Time passes while nothing plays, so the clock must start afresh at the next frame read.
        if (stopped || cameras.empty()) {
            wait = kArchiveIdle;
            resync = true;
            continue;
        }
        const bool forward = direction_ != kDirectionBackward;
        std::int32_t count = 0;
        const std::int32_t result = manager_.ReadArchiveFrame(kArchiveKind, &count, cameras, forward, kArchiveReadParam,
                                                              &scratch, kAskedFormat, kNoNearTime);
        if (result == server_manager_codes::kTryAgain)
            continue;
        // A failed read stops the play instead of being repeated each pass; it takes a new play
        // command to go on.
        if (result != server_manager_codes::kDone) {
            playMode_ = kModeStopped;
            continue;
        }
        // No frame for now: the clock is kept, and the read is tried again shortly.
        if (count == 0) {
            wait = kArchiveIdle;
            continue;
        }
        // The count from before the read, not the present one: a pause that came during the read
        // makes this frame stale.
        pendingUnder = readUnder;
        pending.Camera = scratch.Camera;
        pending.Width = scratch.Width;
        pending.Height = scratch.Height;
        pending.Time = scratch.Time;
        // The buffers change places, which saves copying the picture and leaves the old one for
        // the next read to fill.
        std::swap(pending.Data, scratch.Data);
        // The frame becomes the clock's starting point, so it is due almost at once and later ones
        // are measured from it.
        if (resync) {
            timeLine.Start(pending.Time);
            resync = false;
        }
        // Several cameras' frames come in time order: one clock paces them all.
        wait = PaceFrame(timeLine, pending, forward, cameras.size() > 1, resync);
        std::int32_t singleStep = kModeSingleStep;
        // A single step ends after one frame, and the exchange leaves alone any mode set during
        // the read. The next pass delivers the pending frame before it looks at the mode, so the
        // step is still shown, after the short wait.
        if (playMode_.compare_exchange_strong(singleStep, kModeStopped)) {
            wait = kArchiveIdle;
            resync = true;
        }
    }
}

milliseconds QuvDllFrameSync::PaceFrame(QuvTimeLine& timeLine, const TQuvFrame& frame, bool forward,
                                        bool severalCameras, bool& resync) const
{
    // Times are in days, so the difference is turned into whole milliseconds: a frame 40.7 ms
    // after the clock gives 40. Playing backward, frames still to come lie before the clock, so
    // there -40 is a wait of 40 ms and a positive distance is behind.
    const double distanceMs = std::trunc((frame.Time - timeLine.Position(forward)) / kOneMsInDays);
    const bool behind = forward ? distanceMs < 0 : distanceMs > 0;
    // Behind the clock in the playing direction: restart it at the next frame.
    // Of several cameras, the frames of one moment come one after another, so
    // the later ones are a little behind: they go at once, the clock kept.
    if (behind && severalCameras && std::fabs(distanceMs) <= kRestartBeyondMs)
        return milliseconds(0);
    if (behind)
        resync = true;
    const double absoluteMs = std::fabs(distanceMs);
    // Written so that a time that is not a number (the server's stamp) is not slept either.
    if (!(absoluteMs <= kRestartBeyondMs)) {
        resync = true;
        return kArchiveIdle;
    }
    // A frame 500 ms away goes out after 333 ms, ahead of its time, so the clock has to restart at
    // the next frame.
    if (absoluteMs > static_cast<double>(kLongestWait.count())) {
        resync = true;
        return kLongestWait;
    }
    return milliseconds(static_cast<milliseconds::rep>(absoluteMs));
}

void QuvDllFrameSync::Pause(milliseconds duration)
{
    // A pause function given with the timing replaces the wait; otherwise the thread waits on the
    // stop signal, so that StopThreads can cut the pause short.
    if (timing_.Pause)
        timing_.Pause(duration);
    else
        stopSignal_.Wait(duration);
}
