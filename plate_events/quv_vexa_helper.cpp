/*
 * Polls the connected servers on a background thread and hands their plate events to callers on
 * other threads. Each parsed event is stored twice: in a short queue, from which TakeNextEvent
 * removes it, and in the slot of its camera, which GetLatestEvent copies. Both takers release the
 * storage lock before they search the archive for a frame, so a slow search does not hold up the
 * polling thread. SetRunning starts and stops that thread, and the destructor stops it as well.
 */
#include "plate_events/quv_vexa_helper.h"

#include "foundation/platform/debugger_output.h"
#include "foundation/time_conversions.h"
#include "server_manager/asked_frame_format.h"
#include "server_manager/server_manager_codes.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace vexa {

namespace {

// The server list's state of a connected server.
constexpr std::int32_t kServerConnected = 3;
// The manager's archive kind for these fetches, searched backward from the event.
constexpr std::uint32_t kArchiveKind = 3;
constexpr std::int32_t kSearchBackward = 0;
constexpr bool kReadForward = false;
constexpr std::int32_t kReadParam = 0;

std::mutex instanceMutex; // guards instanceCount; a leaf
int instanceCount = 0;

int NextInstanceCount()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    return ++instanceCount;
}

std::string NameOf(int id)
{
    char name[QuvVexaHelper::kMaxNameLength + 1];
    // The precision pads to at least four digits: id 7 gives "vexahelper_0007", while 12345 keeps
    // its five.
    std::snprintf(name, sizeof(name), "vexahelper_%.4i", id);
    return name;
}

// A kind other than the three listed still leads to a read, one that asks for kReceived.
std::int32_t ConversionModeOf(int frameKind)
{
    switch (static_cast<FrameFormat>(frameKind)) {
    case FrameFormat::Bgr24:
        return asked_format::kBgr24;
    case FrameFormat::Grey8:
        return asked_format::kDecoded;
    case FrameFormat::Jpeg:
        return asked_format::kJpeg;
    default:
        return asked_format::kReceived;
    }
}

bool IsFrameOfEvent(std::int32_t result, std::int32_t count, const TQuvFrame& frame, const PlateEvent& event)
{
    // OLE dates count days, so the window is converted from seconds to days. The comparison is
    // strict: a frame exactly ten seconds away is refused.
    constexpr double kWindowDays = QuvVexaHelper::kFrameWindowSeconds / time_conversions::kSecondsPerDay;
    return result == server_manager_codes::kDone && count > 0 && !frame.Data.empty() && frame.Camera == event.Channel
           && std::fabs(frame.Time - event.FrameTime) < kWindowDays;
}

} // namespace

// The count goes up even when an explicit id replaces it: if the first helper is given id 7, a
// second one created with id 0 gets 2. The slots of latest_ start with Time 0, which
// GetLatestEvent takes as no event.
QuvVexaHelper::QuvVexaHelper(std::shared_ptr<IQuvServerManager> manager, int id)
    : id_(NextInstanceCount()), manager_(std::move(manager)), latest_(kChannelCount)
{
    if (id > 0)
        id_ = id;
    name_ = NameOf(id_);
}

QuvVexaHelper::~QuvVexaHelper()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    // The thread uses the members, so it is joined before they are destroyed; destroying a
    // joinable std::thread would also end the process.
    StopThread();
    running_ = false;
}

void QuvVexaHelper::SetRunning(bool run)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (run && !running_)
        StartThread();
    else if (!run && running_)
        StopThread();
    // Set last, so that the flag stays false if the thread cannot be created and StartThread
    // throws.
    running_ = run;
}

bool QuvVexaHelper::IsRunning() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return running_;
}

void QuvVexaHelper::StartThread()
{
    // A thread told to stop on itself has not been joined yet.
    if (thread_.joinable())
        thread_.join();
    // Reset only after the join above: clearing the request earlier could hide it from the old
    // thread, and the join would then never return.
    stopRequested_.Reset();
    thread_ = std::thread(&QuvVexaHelper::WorkThread, this);
}

void QuvVexaHelper::StopThread()
{
    stopRequested_.Set();
    // A thread cannot join itself. When the stop comes from the worker, the thread stays joinable
    // and the next StartThread joins it.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// Nothing may end this thread but a stop: whatever a pass throws is traced
// and the next pass goes on.
void QuvVexaHelper::WorkThread()
{
    // The wait is both the pause between passes and the stop check, so a new thread pauses for one
    // period before its first pass.
    while (!stopRequested_.Wait(kPollPeriod)) {
        try {
            PollServers();
        } catch (const std::exception& error) {
            platform::DebuggerOutput(name_ + ": event poll failed: " + error.what());
        } catch (...) {
            platform::DebuggerOutput(name_ + ": event poll failed");
        }
    }
}

void QuvVexaHelper::PollServers()
{
    if (!manager_)
        return;
    std::vector<ServerInfo> servers;
    if (manager_->GetServerList(servers) != server_manager_codes::kDone)
        return;
    for (const ServerInfo& server : servers) {
        if (!KeepPolling())
            return;
        if (server.State == kServerConnected)
            DrainServer(server.Handle);
    }
}

// Texts that are no plate events are read and dropped.
void QuvVexaHelper::DrainServer(std::int32_t handle)
{
    for (int read = 0; read < kMaxEventsPerServerPass && KeepPolling(); ++read) {
        std::string text;
        // An empty text ends the drain just as a failed call does; the server is asked again in
        // the next pass.
        if (manager_->GetProtocolEvent(static_cast<std::uint32_t>(handle), text) != server_manager_codes::kDone
            || text.empty())
            return;
        if (const std::optional<PlateEvent> event = ParseEvent(text, handle))
            Keep(*event);
    }
}

// The running flag stays set while a stop joins the thread, so the stop
// request is checked too.
bool QuvVexaHelper::KeepPolling() const
{
    return running_ && !stopRequested_.IsSet();
}

void QuvVexaHelper::Keep(const PlateEvent& event)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // With ten events waiting, an eleventh pushes out the oldest, so a slow taker loses old
        // events and not new ones.
        if (queue_.size() >= kQueueCapacity)
            queue_.pop_front();
        queue_.push_back(event);
    }
    std::lock_guard<std::mutex> lock(latestMutex_);
    // ParseEvent admits only channels 1 to kChannelCount, which keeps this index inside latest_.
    latest_[static_cast<std::size_t>(event.Channel - 1)] = event;
}

std::optional<PlateEvent> QuvVexaHelper::TakeNextEvent(int frameKind, int offsetMs)
{
    std::optional<PlateEvent> event;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (queue_.empty())
            return std::nullopt;
        event = std::move(queue_.front());
        queue_.pop_front();
    }
    event->FrameTime = event->Time + offsetMs / time_conversions::kMsPerDay;
    if (frameKind > 0)
        AttachFrame(*event, frameKind, FrameReads::OnePerServerAndOne);
    return event;
}

std::optional<PlateEvent> QuvVexaHelper::GetLatestEvent(int channel, int frameKind, int offsetMs, int maxAgeMs)
{
    if (channel < 1 || channel > kChannelCount)
        return std::nullopt;
    PlateEvent event;
    {
        std::lock_guard<std::mutex> lock(latestMutex_);
        event = latest_[static_cast<std::size_t>(channel - 1)];
    }
    // Catches both a slot that no event has reached and an event whose time could not be read,
    // since both hold 0.
    constexpr double kNoTime = 1.0;
    if (event.Time < kNoTime)
        return std::nullopt;
    if (maxAgeMs != 0) {
        // Event times are local wall-clock time, so the current time is shifted by the local
        // offset before comparing: 10800 seconds ahead of UTC adds 0.125 day.
        const double localNow
            = time_conversions::NowOleDate()
              + static_cast<double>(time_conversions::LocalUtcOffsetSeconds()) / time_conversions::kSecondsPerDay;
        if (event.Time < localNow - maxAgeMs / time_conversions::kMsPerDay)
            return std::nullopt;
    }
    event.FrameTime = event.Time + offsetMs / time_conversions::kMsPerDay;
    if (frameKind > 0)
        AttachFrame(event, frameKind, FrameReads::Single);
    return event;
}

void QuvVexaHelper::AttachFrame(PlateEvent& event, int frameKind, FrameReads reads)
{
    if (!manager_)
        return;
    // Held from the open to the last read, so that another taker's search cannot come between this
    // search and its reads.
    std::lock_guard<std::mutex> lock(fetchMutex_);
    manager_->ArchOpen(kArchiveKind, true);
    manager_->ArchFindData(kArchiveKind, event.FrameTime, kSearchBackward);
    // With three servers this allows four reads. Widening to 64 bits comes before the addition, so
    // adding one cannot overflow.
    const std::int64_t readCount
        = reads == FrameReads::Single ? 1 : static_cast<std::int64_t>(manager_->GetServerCount()) + 1;
    const std::vector<std::int32_t> cameras {event.Channel};
    for (std::int64_t read = 0; read < readCount; ++read) {
        // A new frame for each read, so that nothing left over from a rejected one can be taken
        // for the result of the next.
        TQuvFrame frame;
        std::int32_t count = 0;
        const std::int32_t result = manager_->ReadArchiveFrame(kArchiveKind, &count, cameras, kReadForward, kReadParam,
                                                               &frame, ConversionModeOf(frameKind), event.FrameTime);
        if (IsFrameOfEvent(result, count, frame, event)) {
            // The first match ends the search. Without one Frame stays empty, and the taker still
            // returns the event.
            event.Frame = std::move(frame);
            return;
        }
    }
}

} // namespace vexa
