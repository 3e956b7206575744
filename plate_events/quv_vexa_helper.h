#pragma once

#include "foundation/platform/manual_reset_event.h"
#include "plate_events/plate_event.h"
#include "server_manager/i_quv_server_manager.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexa {

// Receives the number-plate events of the connected video servers: its own
// thread drains each server's event log every 100 ms, keeps the last ten
// plate events and the latest per camera, and a taker gets the camera's
// recorded frame nearest the event attached.
//
// Locks: stateMutex_ guards the running flag and the thread's start and stop,
// and is held while the thread is joined (the thread never takes it).
// queueMutex_ guards queue_, latestMutex_ guards latest_; each is held only
// while copying and never together with another of ours. fetchMutex_
// serialises the archive fetches and is held while the manager is called, so
// it comes before every lock of the manager.
class QuvVexaHelper
{
public:
    static constexpr std::int32_t kPlateEventKind = 4097;
    static constexpr std::int32_t kChannelCount = IQuvServerManager::kCamerasMax;
    static constexpr std::size_t kQueueCapacity = 10;
    static constexpr std::chrono::milliseconds kPollPeriod {100};
    // A server that keeps sending events gets no more reads than this per
    // pass, so the other servers get their turn and a stop is not held up.
    static constexpr int kMaxEventsPerServerPass = 100;
    // Longest time text matched against the time pattern: the standard
    // library's regular expressions recurse once per character.
    static constexpr std::size_t kMaxTimeTextLength = 512;
    // An archive frame is attached only when it lies closer to the event.
    static constexpr double kFrameWindowSeconds = 10.0;
    static constexpr std::size_t kMaxNameLength = 127;

    // An id above 0 is taken as it stands; otherwise the instance count is.
    QuvVexaHelper(std::shared_ptr<IQuvServerManager> manager, int id);
    ~QuvVexaHelper();
    QuvVexaHelper(const QuvVexaHelper&) = delete;
    QuvVexaHelper& operator=(const QuvVexaHelper&) = delete;

    int Id() const { return id_; }
    const std::string& Name() const { return name_; }

    void SetRunning(bool run);
    bool IsRunning() const;

    // The oldest queued event, taken out of the queue. A frame kind above 0
    // (a TQuvFrame format) looks for the camera's archive frame at the event
    // time plus offsetMs, reading up to one frame per server and one more.
    std::optional<PlateEvent> TakeNextEvent(int frameKind, int offsetMs);
    // A copy of the channel's latest event with a readable time, when it is
    // not older than maxAgeMs by the local clock (0: any age); one archive read.
    std::optional<PlateEvent> GetLatestEvent(int channel, int frameKind, int offsetMs, int maxAgeMs);

    // A plate event of the event text, or nothing when the text is none.
    static std::optional<PlateEvent> ParseEvent(const std::string& text, int serverHandle);
    // The text between "<name>" and the first "</name>" after it; empty when
    // either is missing.
    static std::string ExtractTag(const std::string& text, const std::string& name);
    // The first "day.month.year hours:minutes:seconds[.ms]" in the text as an
    // OLE date, as written (no zone shift); 0 when there is none or it cannot be.
    static double ParseEventTime(const std::string& text);

private:
    enum class FrameReads
    {
        OnePerServerAndOne,
        Single
    };

    void StartThread();
    void StopThread();
    void WorkThread();
    void PollServers();
    void DrainServer(std::int32_t handle);
    bool KeepPolling() const;
    void Keep(const PlateEvent& event);
    void AttachFrame(PlateEvent& event, int frameKind, FrameReads reads);

    int id_;
    std::string name_;
    std::shared_ptr<IQuvServerManager> manager_;
    std::atomic<bool> running_ {false};

    mutable std::mutex stateMutex_;
    std::thread thread_;
    platform::ManualResetEvent stopRequested_;

    std::mutex queueMutex_;
    std::deque<PlateEvent> queue_; // oldest first

    std::mutex latestMutex_;
    std::vector<PlateEvent> latest_; // index: channel - 1

    std::mutex fetchMutex_;
};

} // namespace vexa
