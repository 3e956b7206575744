#pragma once

#include "foundation/platform/manual_reset_event.h"
#include "server_client/client_limits.h"
#include "server_manager/detail/frame_subscriber.h"
#include "server_manager/frame_callback.h"
#include "video/quv_time_line.h"
#include "video/tquv_frame.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class IQuvServerManager;

// Hands camera frames to live and archive subscribers. The first live
// subscription starts the live thread, which fetches the frames of all live
// cameras from the manager every millisecond; the first archive subscription
// starts the archive thread, which reads recorded frames one at a time and
// paces them along a playback clock, forward or backward, following the play
// mode (play, pause, single step). Both threads live until the destructor.
//
// Callbacks run on those threads with the lock held, so once an unsubscription
// has returned its callback is not running and is never called again. A
// callback must therefore not subscribe, unsubscribe or call SetPlayPaused
// (the lock is not recursive), nor block on a thread that may be doing so.
//
// Lock: lock_ guards the subscriber maps, the camera sets, the count of
// pauses and resumes (the archive thread reads the play mode with it), and
// each delivery.
// It is never held together with the manager's main lock: the threads call
// the manager without it, and SubscribeLive resets the stream after leaving it.
class QuvDllFrameSync
{
public:
    static constexpr std::int32_t kCamerasMax = client_limits::kCamerasMax;

    // Play modes; they concern archive play only.
    static constexpr std::int32_t kModeForward = 1;
    static constexpr std::int32_t kModeBackward = 2;
    static constexpr std::int32_t kModeSingleStep = 3;
    static constexpr std::int32_t kModeStopped = 4;

    static constexpr std::int32_t kDirectionForward = 1;
    static constexpr std::int32_t kDirectionBackward = 0;

    // The live thread's name, as profilers and the benchmarks find it.
    static constexpr const char* kLiveThreadName = "quv-live-fetch";

    static constexpr std::int32_t kDefaultFps = 25;
    static constexpr std::int32_t kMinFps = 1;
    static constexpr std::int32_t kMaxFps = 50;

    // How the threads read the local wall clock (the archive time line) and
    // pause between passes; tests drive both. A null Pause waits on the stop
    // signal, so the destructor does not sit out a pause.
    struct Timing
    {
        QuvTimeLine::Clock Clock = &QuvTimeLine::NowLocal;
        std::function<void(std::chrono::milliseconds)> Pause;
        // Called on the archive thread as a pass goes to read, before it takes
        // the play state; tests land a pause there. May be null.
        std::function<void()> BeforeArchiveRead;
    };

    // How the live thread fetches; by default the manager's GetLiveFrames
    // asked for B,G,R. A manager that hands some pictures to DeliverLive from
    // threads of its own, instead of answering them, gives its fetch here.
    using LiveFetch = std::function<std::int32_t(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                                 std::vector<TQuvFrame>& frames)>;

    // manager: the target of the fetches and stream resets; it outlives this
    // object. Without a loaded client module the threads idle and deliver
    // nothing.
    QuvDllFrameSync(IQuvServerManager& manager, bool clientLoaded);
    QuvDllFrameSync(IQuvServerManager& manager, bool clientLoaded, Timing timing, LiveFetch liveFetch = nullptr);
    ~QuvDllFrameSync();
    QuvDllFrameSync(const QuvDllFrameSync&) = delete;
    QuvDllFrameSync& operator=(const QuvDllFrameSync&) = delete;

    // Cameras outside 1..kCamerasMax are kept but never fetched. The live
    // subscription then asks the manager to reset the camera's stream, so its
    // server sends the current frame at once. Both answer 0.
    std::int32_t SubscribeLive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                               FrameCallback callback, void* user);
    std::int32_t SubscribeArchive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                  FrameCallback callback, void* user);
    // Remove the camera's entries whose callback and user value both match;
    // when they return, those callbacks are not running. Both answer 0.
    std::int32_t UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user);
    std::int32_t UnsubscribeArchive(std::int32_t camera, FrameCallback callback, void* user);

    // Any thread: calls the live subscribers of frame.Camera (1-based) with
    // it, under the lock as the live thread does; answers the calls made.
    int DeliverLive(const TQuvFrame& frame);
    // Stops and joins both threads; nothing is fetched from then on. The
    // destructor does it too.
    void StopThreads();

    std::int32_t SetLivePaused(bool paused);
    // forward != 0 plays forward; while playing, the mode follows.
    std::int32_t SetPlayDirection(std::int32_t forward);
    std::int32_t GetPlayDirection(std::int32_t* forward) const;
    // Paused stops archive play; unpaused plays in the current direction.
    std::int32_t SetPlayPaused(bool paused);
    // 0 for a mode 1..4; -5 for any other, which is not stored.
    std::int32_t SetPlayMode(std::int32_t mode);
    std::int32_t GetPlayMode(std::int32_t* mode) const;

    // The per-camera frame rate, kept for cameras 1..kCamerasMax, clamped to
    // kMinFps..kMaxFps; the threads do not read it.
    void SetCamFps(std::int32_t camera, std::int32_t fps);
    // kDefaultFps until set; 0 for a camera outside 1..kCamerasMax.
    std::int32_t GetCamFps(std::int32_t camera) const;

private:
    using SubscriberMap = std::multimap<std::int32_t, FrameSubscriber>;

    static bool IsFetchable(std::int32_t camera) { return camera >= 1 && camera <= kCamerasMax; }

    void Subscribe(SubscriberMap& subscribers, std::set<std::int32_t>& cameras, std::thread& thread,
                   void (QuvDllFrameSync::*threadMain)(), std::int32_t camera, std::uint8_t* buffer,
                   std::int32_t bufferSize, FrameCallback callback, void* user);
    void Unsubscribe(SubscriberMap& subscribers, std::set<std::int32_t>& cameras, std::int32_t camera,
                     FrameCallback callback, void* user);
    // Called with lock_ held: starts the thread unless it runs or we stop.
    void StartThread(std::thread& thread, void (QuvDllFrameSync::*threadMain)());
    static void RemoveSubscriber(SubscriberMap& subscribers, std::int32_t camera, FrameCallback callback, void* user);
    static void RebuildCameraSet(const SubscriberMap& subscribers, std::set<std::int32_t>& cameras);
    // Called with lock_ held; answers the number of callbacks made.
    static int Deliver(const SubscriberMap& subscribers, const TQuvFrame& frame);

    void LiveThread();
    void ArchiveThread();
    // The archive thread's wait after a frame was read, from its distance to
    // the clock; sets resync when the clock must restart at the next frame.
    std::chrono::milliseconds PaceFrame(QuvTimeLine& timeLine, const TQuvFrame& frame, bool forward,
                                        bool severalCameras, bool& resync) const;
    void Pause(std::chrono::milliseconds duration);

    IQuvServerManager& manager_;
    const bool clientLoaded_;
    const Timing timing_;
    const LiveFetch liveFetch_;

    std::atomic<std::int32_t> playMode_ {kModeForward};
    std::atomic<std::int32_t> direction_ {kDirectionForward};
    std::atomic<bool> livePaused_ {false};
    std::array<std::atomic<std::int32_t>, kCamerasMax> frameRates_;

    std::mutex lock_; // guards the maps, the sets, the thread objects, playCommands_ and each delivery; see above
    SubscriberMap liveSubscribers_;
    SubscriberMap archiveSubscribers_;
    std::set<std::int32_t> liveCameras_;
    std::set<std::int32_t> archiveCameras_;
    std::thread liveThread_;
    std::thread archiveThread_;
    // Counts SetPlayPaused calls; the archive thread delivers a frame only
    // when none came since it was read.
    std::uint64_t playCommands_ = 0;

    std::atomic<bool> stop_ {false};
    platform::ManualResetEvent stopSignal_;
};
