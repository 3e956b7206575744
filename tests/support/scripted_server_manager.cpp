/*
 * Plays a server manager for tests: calls are counted, some are also logged or recorded with their
 * arguments, and answers come from values the test has set or queued. Counting signals called_,
 * which WaitForCalls waits on, so a test can follow callers on other threads. Archive and tele
 * calls can be held until the test releases them, and calls that need the main lock poll a busy
 * flag in its place. Frame subscriptions are passed on to delivery_. The state is guarded by
 * mutex_, which is not recursive and is let go before waiting out a hold, polling the busy flag or
 * entering delivery_.
 */
#include "tests/support/scripted_server_manager.h"

#include <sstream>
#include <thread>
#include <utility>

using Lock = std::lock_guard<std::mutex>;

// Joins the name and arguments with spaces: ArchOpen of kind 2 with open true becomes "ArchOpen 2
// 1". Doubles get the stream's default six digits, so a time of 45000.123 is logged as 45000.1.
// Takes mutex_ itself, so the caller must not hold it.
template <typename... Args>
void ScriptedServerManager::Logged(Operation operation, const char* name, Args... args)
{
    std::ostringstream entry;
    entry << name;
    ((entry << ' ' << args), ...);
    // Entry and count change in one hold, so a waiter for the count finds the entry in the log.
    Lock lock(mutex_);
    callLog_.push_back(entry.str());
    CountLocked(operation);
}

// The range reaches callers only while the result is kDone; with another result ArchGetInfo leaves
// their outputs alone.
void ScriptedServerManager::SetArchiveInfo(std::int32_t result, double from, double to)
{
    Lock lock(mutex_);
    archiveInfoResult_ = result;
    archiveFrom_ = from;
    archiveTo_ = to;
}

void ScriptedServerManager::SetPlayModeAnswer(std::int32_t result, std::int32_t mode)
{
    Lock lock(mutex_);
    playModeResult_ = result;
    playMode_ = mode;
}

void ScriptedServerManager::SetCamTeleResult(std::int32_t result)
{
    Lock lock(mutex_);
    camTeleResult_ = result;
}

void ScriptedServerManager::SetCameraAvailable(bool available)
{
    Lock lock(mutex_);
    cameraAvailable_ = available;
}

void ScriptedServerManager::HoldArchiveCalls(bool held)
{
    SetHold(archiveHeld_, held);
}

int ScriptedServerManager::HeldCalls() const
{
    Lock lock(mutex_);
    return heldCalls_;
}

int ScriptedServerManager::HoldTimeouts() const
{
    Lock lock(mutex_);
    return holdTimeouts_;
}

void ScriptedServerManager::HoldTeleCalls(bool held)
{
    SetHold(teleHeld_, held);
}

// The flag must be one that SitOutHold waits on, since it is changed under the same mutex_. The
// signal makes held calls look at it again.
void ScriptedServerManager::SetHold(bool& flag, bool held)
{
    {
        Lock lock(mutex_);
        flag = held;
    }
    called_.notify_all();
}

// Takes the flag by reference, because the wait has to see the value SetHold writes later. Call it
// without mutex_ held. A call held longer than kHoldLimit is counted as a timeout and then goes on
// as if released, so a forgotten release cannot hang a test.
void ScriptedServerManager::SitOutHold(const bool& held)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!held)
        return;
    ++heldCalls_;
    called_.notify_all();
    if (!called_.wait_for(lock, kHoldLimit, [&held] { return !held; }))
        ++holdTimeouts_;
    --heldCalls_;
}

std::vector<std::string> ScriptedServerManager::CallLog() const
{
    Lock lock(mutex_);
    return callLog_;
}

// Clears the text log only; the call counts and the recorded argument lists stay.
void ScriptedServerManager::ClearCallLog()
{
    Lock lock(mutex_);
    callLog_.clear();
}

void ScriptedServerManager::SetServers(std::vector<ServerInfo> servers, std::int32_t result)
{
    Lock lock(mutex_);
    servers_ = std::move(servers);
    serverListResult_ = result;
}

// Overrides the count taken from the list: with 3 servers set and a count of 5, GetServerCount
// answers 5 while GetServerList still gives 3.
void ScriptedServerManager::SetServerCount(std::int32_t count)
{
    Lock lock(mutex_);
    serverCount_ = count;
}

// Events queue up per handle and are given out in order, once each. When the queue is empty
// GetProtocolEvent falls back to the repeated text.
void ScriptedServerManager::QueueProtocolEvent(std::uint32_t handle, std::string text, std::int32_t result)
{
    Lock lock(mutex_);
    events_[handle].Queue.push_back({std::move(text), result});
}

void ScriptedServerManager::RepeatProtocolEvent(std::uint32_t handle, std::string text)
{
    Lock lock(mutex_);
    events_[handle].Repeated = std::move(text);
}

void ScriptedServerManager::QueueLiveFetch(LiveFetch fetch)
{
    Lock lock(mutex_);
    liveFetches_.push_back(std::move(fetch));
}

// Answers the fetches that find no queued one, and is not used up by them.
void ScriptedServerManager::RepeatLiveFetch(LiveFetch fetch)
{
    Lock lock(mutex_);
    repeatedLiveFetch_ = std::move(fetch);
}

void ScriptedServerManager::QueueArchiveRead(ArchiveRead read)
{
    Lock lock(mutex_);
    archiveReads_.push_back(std::move(read));
}

// Seen at the next try by a call already polling in TryMainLock, which reads the flag without
// mutex_.
void ScriptedServerManager::SetMainLockBusy(bool busy)
{
    mainLockBusy_ = busy;
}

int ScriptedServerManager::CallCount(Operation operation) const
{
    Lock lock(mutex_);
    return callCounts_[static_cast<std::size_t>(operation)];
}

// The count is a running total that ClearCallLog does not reset. After 3 calls, waiting for one
// more means passing 4; passing 1 returns at once.
bool ScriptedServerManager::WaitForCalls(Operation operation, int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return called_.wait_for(lock, timeout, [&] { return callCounts_[static_cast<std::size_t>(operation)] >= count; });
}

std::vector<std::uint32_t> ScriptedServerManager::ProtocolEventHandles() const
{
    Lock lock(mutex_);
    return eventHandles_;
}

std::vector<ScriptedServerManager::ArchOpenCall> ScriptedServerManager::ArchOpenCalls() const
{
    Lock lock(mutex_);
    return archOpenCalls_;
}

std::vector<ScriptedServerManager::ArchFindDataCall> ScriptedServerManager::ArchFindDataCalls() const
{
    Lock lock(mutex_);
    return archFindDataCalls_;
}

std::vector<ScriptedServerManager::ReadArchiveFrameCall> ScriptedServerManager::ReadArchiveFrameCalls() const
{
    Lock lock(mutex_);
    return readArchiveFrameCalls_;
}

std::vector<ScriptedServerManager::ResetCamStreamCall> ScriptedServerManager::ResetCamStreamCalls() const
{
    Lock lock(mutex_);
    return resetCamStreamCalls_;
}

// The cameras of the latest GetLiveFrames, including one that was turned away because the main
// lock was busy.
std::vector<std::int32_t> ScriptedServerManager::LastLiveCameras() const
{
    Lock lock(mutex_);
    return lastLiveCameras_;
}

// Only tells whether the flag was clear; nothing is taken, so nothing has to be released. Sleeps
// after each failed try and looks once more at the end: with 3 tries and a flag that stays busy it
// sleeps 3 times, adds 3 to made and returns false. The caller sets made to its starting value.
// Call it without mutex_ held, or the test could not script or query during the polling.
bool ScriptedServerManager::TryMainLock(int tries, int* made) const
{
    constexpr std::chrono::milliseconds kTryInterval {1};
    for (int i = 0; i < tries; ++i) {
        if (!mainLockBusy_)
            return true;
        if (made != nullptr)
            ++*made;
        std::this_thread::sleep_for(kTryInterval);
    }
    return !mainLockBusy_;
}

// The caller holds mutex_. A woken waiter gets the mutex only after the caller lets go, so what
// the caller records later in the same hold is visible to it too.
void ScriptedServerManager::CountLocked(Operation operation)
{
    ++callCounts_[static_cast<std::size_t>(operation)];
    called_.notify_all();
}

// Leaves the outputs of the calling operation untouched although the answer is kDone, so code
// under test sees whatever it put there before the call.
std::int32_t ScriptedServerManager::Unscripted(Operation operation)
{
    Lock lock(mutex_);
    CountLocked(operation);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::GetServerCount()
{
    Lock lock(mutex_);
    CountLocked(Operation::GetServerCount);
    return serverCount_.value_or(static_cast<std::int32_t>(servers_.size()));
}

std::int32_t ScriptedServerManager::GetServerList(std::vector<ServerInfo>& servers)
{
    Lock lock(mutex_);
    CountLocked(Operation::GetServerList);
    // Copied, not moved, so the same list answers the next call. It is filled in whatever the
    // scripted result is.
    servers = servers_;
    return serverListResult_;
}

std::int32_t ScriptedServerManager::ArchOpen(std::uint32_t kind, bool open)
{
    // The hold comes before the recording: a held archive call shows in HeldCalls but not yet in
    // the counts, the log or the recorded calls.
    SitOutHold(archiveHeld_);
    {
        Lock lock(mutex_);
        archOpenCalls_.push_back({kind, open});
    }
    // Counted last, so a waiter for the count finds the call recorded.
    Logged(Operation::ArchOpen, "ArchOpen", kind, open);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::ArchFindData(std::uint32_t kind, double time, std::int32_t forward)
{
    SitOutHold(archiveHeld_);
    {
        Lock lock(mutex_);
        archFindDataCalls_.push_back({kind, time, forward});
    }
    // Counted last, so a waiter for the count finds the call recorded.
    Logged(Operation::ArchFindData, "ArchFindData", kind, time, forward);
    return server_manager_codes::kDone;
}

// Polls first and takes mutex_ afterwards. A busy main lock gives kTryAgain with a count of 0,
// leaves frames as they were and uses up no queued fetch, so the next call still gets it.
std::int32_t ScriptedServerManager::GetLiveFrames(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                                  std::vector<TQuvFrame>& frames, std::int32_t)
{
    *count = 0;
    const bool locked = TryMainLock(kLiveFetchTries);
    Lock lock(mutex_);
    CountLocked(Operation::GetLiveFrames);
    lastLiveCameras_ = cameras;
    if (!locked)
        return server_manager_codes::kTryAgain;
    LiveFetch fetch = repeatedLiveFetch_;
    if (!liveFetches_.empty()) {
        fetch = std::move(liveFetches_.front());
        liveFetches_.pop_front();
    }
    // The count is taken from the frames now in the caller's vector, and is set even when the
    // scripted result is a failure.
    frames = std::move(fetch.Frames);
    *count = static_cast<std::int32_t>(frames.size());
    return fetch.Result;
}

std::int32_t ScriptedServerManager::ReadArchiveFrame(std::int32_t kind, std::int32_t* count,
                                                     const std::vector<std::int32_t>& cameras, bool forward,
                                                     std::int32_t readParam, TQuvFrame* frame, std::int32_t format,
                                                     double nearTime)
{
    const bool locked = TryMainLock(kArchiveReadTries);
    Lock lock(mutex_);
    CountLocked(Operation::ReadArchiveFrame);
    // Recorded before the answer is chosen, so reads that end in kTryAgain are listed too.
    readArchiveFrameCalls_.push_back({kind, cameras, forward, readParam, format, nearTime});
    // There is no repeated read to fall back on. In both cases count and frame stay unwritten, and
    // a busy main lock leaves the queue as it is.
    if (!locked || archiveReads_.empty())
        return server_manager_codes::kTryAgain;
    // The count handed back is the scripted one and is not derived from the frame.
    ArchiveRead read = std::move(archiveReads_.front());
    archiveReads_.pop_front();
    *count = read.Count;
    *frame = std::move(read.Frame);
    return read.Result;
}

// Returns nothing, so the outcome goes into the record: a free main lock gives locked true with 0
// tries, one busy throughout gives false with kStreamResetTries.
void ScriptedServerManager::ResetCamStream(std::int32_t camera, bool light)
{
    int tries = 0;
    const bool locked = TryMainLock(kStreamResetTries, &tries);
    Lock lock(mutex_);
    CountLocked(Operation::ResetCamStream);
    resetCamStreamCalls_.push_back({camera, light, locked, tries});
}

std::int32_t ScriptedServerManager::GetProtocolEvent(std::uint32_t serverHandle, std::string& text)
{
    Lock lock(mutex_);
    CountLocked(Operation::GetProtocolEvent);
    eventHandles_.push_back(serverHandle);
    // Creates an empty script for a handle the test has not scripted.
    EventScript& script = events_[serverHandle];
    if (script.Queue.empty()) {
        text = script.Repeated;
        return server_manager_codes::kDone;
    }
    text = std::move(script.Queue.front().Text);
    // Read before pop_front, which destroys the element.
    const std::int32_t result = script.Queue.front().Result;
    script.Queue.pop_front();
    return result;
}

// Unscripted operations.

bool ScriptedServerManager::IsModuleLoaded()
{
    // The returned code is dropped, as it is no answer to this question.
    Unscripted(Operation::IsModuleLoaded);
    return true;
}

std::int32_t ScriptedServerManager::AddServer(const std::string&, std::int32_t, std::int32_t, std::int32_t,
                                              const std::string&, std::int32_t*, bool)
{
    // Does not touch the scripted list; GetServerList keeps answering what SetServers gave.
    return Unscripted(Operation::AddServer);
}

std::int32_t ScriptedServerManager::RemoveAllServers()
{
    return Unscripted(Operation::RemoveAllServers);
}

std::int32_t ScriptedServerManager::ConnectServers()
{
    return Unscripted(Operation::ConnectServers);
}

std::int32_t ScriptedServerManager::DisconnectServers()
{
    return Unscripted(Operation::DisconnectServers);
}

std::int32_t ScriptedServerManager::GetServerRanges(std::vector<ServerCameraRange>&)
{
    return Unscripted(Operation::GetServerRanges);
}

// One scripted answer serves all cameras; the number is ignored.
std::int32_t ScriptedServerManager::IsCameraAvailable(std::int32_t, bool* available)
{
    Lock lock(mutex_);
    CountLocked(Operation::IsCameraAvailable);
    *available = cameraAvailable_;
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::GetCamStatus(std::int32_t, CameraStatus*)
{
    return Unscripted(Operation::GetCamStatus);
}

std::int32_t ScriptedServerManager::GetCamsStatus(std::vector<CameraStatus>&)
{
    return Unscripted(Operation::GetCamsStatus);
}

std::int32_t ScriptedServerManager::GetCamName(std::int32_t, std::string&)
{
    return Unscripted(Operation::GetCamName);
}

std::int32_t ScriptedServerManager::GetCamList(std::vector<CameraListEntry>&)
{
    return Unscripted(Operation::GetCamList);
}

std::int32_t ScriptedServerManager::GetCamServer(std::int32_t, std::string&, std::string&, std::int32_t*, std::int32_t*)
{
    return Unscripted(Operation::GetCamServer);
}

std::int32_t ScriptedServerManager::ArchGetInfo(std::uint32_t kind, double* from, double* to)
{
    SitOutHold(archiveHeld_);
    Logged(Operation::ArchGetInfo, "ArchGetInfo", kind);
    // The answer is read after the hold and after the call was counted, so a SetArchiveInfo made
    // while the call is held decides what it returns.
    Lock lock(mutex_);
    if (archiveInfoResult_ == server_manager_codes::kDone) {
        *from = archiveFrom_;
        *to = archiveTo_;
    }
    return archiveInfoResult_;
}

std::int32_t ScriptedServerManager::ArchGetCurrent(std::uint32_t, double*)
{
    return Unscripted(Operation::ArchGetCurrent);
}

std::int32_t ScriptedServerManager::SwitchExternalEvent(std::int32_t, bool)
{
    return Unscripted(Operation::SwitchExternalEvent);
}

std::int32_t ScriptedServerManager::SetDMCamStatus(std::int32_t, bool)
{
    return Unscripted(Operation::SetDMCamStatus);
}

std::int32_t ScriptedServerManager::SetExternalEvent(std::int32_t, bool, bool, std::int32_t, std::int32_t)
{
    return Unscripted(Operation::SetExternalEvent);
}

std::int32_t ScriptedServerManager::SetExternalEvent_X(std::uint32_t, std::int32_t)
{
    return Unscripted(Operation::SetExternalEvent_X);
}

std::int32_t ScriptedServerManager::ExtPultSwitchCam(std::uint32_t, std::int32_t)
{
    return Unscripted(Operation::ExtPultSwitchCam);
}

std::int32_t ScriptedServerManager::ReadIndexDia(std::int32_t, std::int32_t, std::int32_t, double, double,
                                                 std::uint16_t*, std::int32_t)
{
    return Unscripted(Operation::ReadIndexDia);
}

std::int32_t ScriptedServerManager::CamTeleWithSpeeds(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                                      std::int32_t)
{
    return Unscripted(Operation::CamTeleWithSpeeds);
}

std::int32_t ScriptedServerManager::CamTeleWithParams(std::int32_t, std::int32_t, const std::uint8_t*)
{
    return Unscripted(Operation::CamTeleWithParams);
}

std::int32_t ScriptedServerManager::CamTele(std::int32_t camera, std::int32_t function)
{
    // Logged before the hold, the reverse of the archive calls: WaitForCalls sees the command
    // while it is still held, and a result set in the meantime is the one returned.
    Logged(Operation::CamTele, "CamTele", camera, function);
    SitOutHold(teleHeld_);
    Lock lock(mutex_);
    return camTeleResult_;
}

std::int32_t ScriptedServerManager::SetTeleSpeedH(std::int32_t camera, std::int32_t speed)
{
    Logged(Operation::SetTeleSpeedH, "SetTeleSpeedH", camera, speed);
    Lock lock(mutex_);
    // Kept per camera without a range check, apart from the V speeds: setting 30 for camera 4
    // makes GetTeleSpeedH answer 30 for that camera.
    teleSpeedsH_[camera] = speed;
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::SetTeleSpeedV(std::int32_t camera, std::int32_t speed)
{
    Logged(Operation::SetTeleSpeedV, "SetTeleSpeedV", camera, speed);
    Lock lock(mutex_);
    teleSpeedsV_[camera] = speed;
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::GetTeleSpeedH(std::int32_t camera, std::int32_t* speed)
{
    Logged(Operation::GetTeleSpeedH, "GetTeleSpeedH", camera);
    Lock lock(mutex_);
    *speed = teleSpeedsH_[camera];
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::GetTeleSpeedV(std::int32_t camera, std::int32_t* speed)
{
    Logged(Operation::GetTeleSpeedV, "GetTeleSpeedV", camera);
    Lock lock(mutex_);
    *speed = teleSpeedsV_[camera];
    return server_manager_codes::kDone;
}

void ScriptedServerManager::SetCamFps(std::int32_t, std::int32_t)
{
    Unscripted(Operation::SetCamFps);
}

std::int32_t ScriptedServerManager::SubscribeLive(std::int32_t camera, std::uint8_t*, std::int32_t, std::int32_t fps,
                                                  FrameCallback callback, void* user)
{
    // Logged before subscribing, which may block for a whole round, so the entry is there while
    // the caller still waits. The buffer and its size are ignored; the callback gets the
    // delivery's own frame data.
    Logged(Operation::SubscribeLive, "SubscribeLive", camera, fps);
    delivery_.Subscribe(false, camera, callback, user);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user)
{
    Logged(Operation::UnsubscribeLive, "UnsubscribeLive", camera);
    // Needs the same camera, callback and user as the subscription. The answer is kDone even when
    // nothing matched or the delivery timed out.
    delivery_.Unsubscribe(false, camera, callback, user);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::SetLivePaused(bool)
{
    return Unscripted(Operation::SetLivePaused);
}

std::int32_t ScriptedServerManager::NotSupportedA(std::int32_t)
{
    // Answers kDone like the other unscripted calls, not an error.
    return Unscripted(Operation::NotSupportedA);
}

std::int32_t ScriptedServerManager::NotSupportedB(std::int32_t, std::int32_t)
{
    return Unscripted(Operation::NotSupportedB);
}

std::int32_t ScriptedServerManager::SetPlayDirection(std::int32_t forward)
{
    // Only logged: the direction is not stored, and GetPlayDirection leaves its output unwritten.
    Logged(Operation::SetPlayDirection, "SetPlayDirection", forward);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::GetPlayDirection(std::int32_t*)
{
    return Unscripted(Operation::GetPlayDirection);
}

std::int32_t ScriptedServerManager::SubscribeArchive(std::int32_t camera, std::uint8_t*, std::int32_t,
                                                     FrameCallback callback, void* user)
{
    Logged(Operation::SubscribeArchive, "SubscribeArchive", camera);
    // The true flag marks an archive subscriber, which gets the frame's ArchiveTime when that is
    // not 0.
    delivery_.Subscribe(true, camera, callback, user);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::UnsubscribeArchive(std::int32_t camera, FrameCallback callback, void* user)
{
    Logged(Operation::UnsubscribeArchive, "UnsubscribeArchive", camera);
    delivery_.Unsubscribe(true, camera, callback, user);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::SetPlayPaused(bool paused)
{
    // Only logged, as "SetPlayPaused 1" or "SetPlayPaused 0"; the delivery rounds go on.
    Logged(Operation::SetPlayPaused, "SetPlayPaused", paused);
    return server_manager_codes::kDone;
}

std::int32_t ScriptedServerManager::SetPlayMode(std::int32_t)
{
    // Has no effect on GetPlayMode, which answers what SetPlayModeAnswer set.
    return Unscripted(Operation::SetPlayMode);
}

std::int32_t ScriptedServerManager::GetPlayMode(std::int32_t* mode)
{
    // Polled all the time: counted, not logged.
    Lock lock(mutex_);
    CountLocked(Operation::GetPlayMode);
    if (playModeResult_ == server_manager_codes::kDone)
        *mode = playMode_;
    return playModeResult_;
}

void ScriptedServerManager::ResetAllCamStreams(bool)
{
    // Unlike ResetCamStream this neither polls the main lock nor records its argument.
    Unscripted(Operation::ResetAllCamStreams);
}

std::int32_t ScriptedServerManager::GetCamServerHandle(std::int32_t, std::int32_t*)
{
    return Unscripted(Operation::GetCamServerHandle);
}

void ScriptedServerManager::BeginShutdown()
{
    // Only counted: held calls stay held and the frame delivery keeps running.
    Unscripted(Operation::BeginShutdown);
}
