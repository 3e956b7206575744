#pragma once

#include "server_manager/i_quv_server_manager.h"
#include "server_manager/server_manager_codes.h"
#include "tests/support/scripted_frame_delivery.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A server manager whose answers a test scripts: the server list, the event
// texts of each server, the live fetches, the archive reads and the server
// count, the archive range and play mode, the pan/tilt answers; a busy main
// lock can be simulated for the frame operations. Frame subscriptions go to a
// ScriptedFrameDelivery, whose thread calls them as the real manager does. Every
// call is counted by operation; the archive, event and stream-reset
// calls are recorded with their arguments, the live fetch by its last camera
// list. Operations left unscripted answer 0 and fill nothing. Callable from
// any thread; its lock is a leaf.
class ScriptedServerManager : public IQuvServerManager
{
public:
    // The tries of a busy main lock, 1 ms apart, as the real manager makes them.
    static constexpr int kLiveFetchTries = 20;
    static constexpr int kArchiveReadTries = 600;
    static constexpr int kStreamResetTries = 50;

    // The operations whose calls are counted: every one of the interface.
    enum class Operation
    {
        IsModuleLoaded,
        AddServer,
        RemoveAllServers,
        ConnectServers,
        DisconnectServers,
        GetServerCount,
        GetServerList,
        GetServerRanges,
        IsCameraAvailable,
        GetCamStatus,
        GetCamsStatus,
        GetCamName,
        GetCamList,
        GetCamServer,
        ArchOpen,
        ArchFindData,
        ArchGetInfo,
        ArchGetCurrent,
        GetLiveFrames,
        ReadArchiveFrame,
        GetProtocolEvent,
        SwitchExternalEvent,
        SetDMCamStatus,
        SetExternalEvent,
        SetExternalEvent_X,
        ExtPultSwitchCam,
        ReadIndexDia,
        CamTeleWithSpeeds,
        CamTeleWithParams,
        CamTele,
        SetTeleSpeedH,
        SetTeleSpeedV,
        GetTeleSpeedH,
        GetTeleSpeedV,
        SetCamFps,
        SubscribeLive,
        UnsubscribeLive,
        SetLivePaused,
        NotSupportedA,
        NotSupportedB,
        SetPlayDirection,
        GetPlayDirection,
        SubscribeArchive,
        UnsubscribeArchive,
        SetPlayPaused,
        SetPlayMode,
        GetPlayMode,
        ResetCamStream,
        ResetAllCamStreams,
        GetCamServerHandle,
        BeginShutdown,
        Count
    };

    struct LiveFetch
    {
        std::int32_t Result = server_manager_codes::kDone;
        std::vector<TQuvFrame> Frames; // all of them count as filled
    };
    struct ArchiveRead
    {
        std::int32_t Result = server_manager_codes::kDone;
        std::int32_t Count = 1;
        TQuvFrame Frame;
    };
    struct ArchOpenCall
    {
        std::uint32_t Kind = 0;
        bool Open = false;
    };
    struct ArchFindDataCall
    {
        std::uint32_t Kind = 0;
        double Time = 0.0;
        std::int32_t Forward = 0;
    };
    struct ResetCamStreamCall
    {
        std::int32_t Camera = 0;
        bool Light = false;
        bool LockObtained = true;
        // Tries of a busy main lock, 1 ms apart, before it was given up.
        int BusyLockTries = 0;
    };
    struct ReadArchiveFrameCall
    {
        std::int32_t Kind = 0;
        std::vector<std::int32_t> Cameras;
        bool Forward = false;
        std::int32_t ReadParam = 0;
        std::int32_t Format = 0;
        double NearTime = 0.0;
    };

    // The list GetServerList hands out, and its result.
    void SetServers(std::vector<ServerInfo> servers, std::int32_t result = server_manager_codes::kDone);
    // What GetServerCount answers; without it, the number of listed servers.
    void SetServerCount(std::int32_t count);
    // Event texts of a server, handed out in order; then an empty text.
    void QueueProtocolEvent(std::uint32_t handle, std::string text, std::int32_t result = server_manager_codes::kDone);
    // A text handed out again and again once the server's queue is empty;
    // an empty text stops the repetition.
    void RepeatProtocolEvent(std::uint32_t handle, std::string text);
    // Live fetches, answered in order; then the repeated one (at first: 0
    // with no frames).
    void QueueLiveFetch(LiveFetch fetch);
    void RepeatLiveFetch(LiveFetch fetch);
    // Archive reads, answered in order; then -8 (no picture yet).
    void QueueArchiveRead(ArchiveRead read);
    // While set, GetLiveFrames, ReadArchiveFrame and ResetCamStream try the
    // main lock as the real manager does, 1 ms apart, and give up: the two
    // fetches answer -8 and the reset does nothing.
    void SetMainLockBusy(bool busy);

    // What ArchGetInfo and GetPlayMode answer and fill.
    void SetArchiveInfo(std::int32_t result, double from, double to);
    void SetPlayModeAnswer(std::int32_t result, std::int32_t mode);
    // What CamTele answers, for every camera and function.
    void SetCamTeleResult(std::int32_t result);
    // What IsCameraAvailable fills in, for every camera (at first: false).
    void SetCameraAvailable(bool available);
    // While held, ArchOpen, ArchGetInfo and ArchFindData wait as for a server
    // that does not answer: until released, or kHoldLimit (counted).
    static constexpr std::chrono::milliseconds kHoldLimit {5000};
    void HoldArchiveCalls(bool held);
    // The same for CamTele.
    void HoldTeleCalls(bool held);
    // Archive and pan/tilt calls waiting in a hold now, and those that sat out kHoldLimit.
    int HeldCalls() const;
    int HoldTimeouts() const;
    ScriptedFrameDelivery& Delivery() { return delivery_; }

    // The archive, play-back (but GetPlayMode), subscription and pan/tilt
    // calls in order, as
    // "Name arg arg": "SetPlayPaused 1", "ArchFindData 45001 0", "SubscribeLive 5".
    std::vector<std::string> CallLog() const;
    void ClearCallLog();

    int CallCount(Operation operation) const;
    // True once the operation has been called `count` times within the timeout.
    bool WaitForCalls(Operation operation, int count, std::chrono::milliseconds timeout) const;
    std::vector<std::uint32_t> ProtocolEventHandles() const;
    std::vector<ArchOpenCall> ArchOpenCalls() const;
    std::vector<ArchFindDataCall> ArchFindDataCalls() const;
    std::vector<ReadArchiveFrameCall> ReadArchiveFrameCalls() const;
    std::vector<ResetCamStreamCall> ResetCamStreamCalls() const;
    // The cameras of the latest GetLiveFrames call.
    std::vector<std::int32_t> LastLiveCameras() const;

    bool IsModuleLoaded() override;
    std::int32_t AddServer(const std::string& host, std::int32_t bufferSize, std::int32_t port, std::int32_t extra,
                           const std::string& password, std::int32_t* serverCount, bool allowDuplicate) override;
    std::int32_t RemoveAllServers() override;
    std::int32_t ConnectServers() override;
    std::int32_t DisconnectServers() override;
    std::int32_t GetServerCount() override;
    std::int32_t GetServerList(std::vector<ServerInfo>& servers) override;
    std::int32_t GetServerRanges(std::vector<ServerCameraRange>& ranges) override;
    std::int32_t IsCameraAvailable(std::int32_t camera, bool* available) override;
    std::int32_t GetCamStatus(std::int32_t camera, CameraStatus* status) override;
    std::int32_t GetCamsStatus(std::vector<CameraStatus>& statuses) override;
    std::int32_t GetCamName(std::int32_t camera, std::string& name) override;
    std::int32_t GetCamList(std::vector<CameraListEntry>& cameras) override;
    std::int32_t GetCamServer(std::int32_t camera, std::string& host, std::string& password, std::int32_t* port,
                              std::int32_t* bufferSize) override;
    std::int32_t ArchOpen(std::uint32_t kind, bool open) override;
    std::int32_t ArchFindData(std::uint32_t kind, double time, std::int32_t forward) override;
    std::int32_t ArchGetInfo(std::uint32_t kind, double* from, double* to) override;
    std::int32_t ArchGetCurrent(std::uint32_t kind, double* position) override;
    std::int32_t GetLiveFrames(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                               std::vector<TQuvFrame>& frames, std::int32_t format) override;
    std::int32_t ReadArchiveFrame(std::int32_t kind, std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                  bool forward, std::int32_t readParam, TQuvFrame* frame, std::int32_t format,
                                  double nearTime) override;
    std::int32_t GetProtocolEvent(std::uint32_t serverHandle, std::string& text) override;
    std::int32_t SwitchExternalEvent(std::int32_t camera, bool on) override;
    std::int32_t SetDMCamStatus(std::int32_t camera, bool value) override;
    std::int32_t SetExternalEvent(std::int32_t camera, bool flag1, bool flag2, std::int32_t value1,
                                  std::int32_t value2) override;
    std::int32_t SetExternalEvent_X(std::uint32_t serverHandle, std::int32_t value) override;
    std::int32_t ExtPultSwitchCam(std::uint32_t serverHandle, std::int32_t camera) override;
    std::int32_t ReadIndexDia(std::int32_t serverHandle, std::int32_t number1, std::int32_t number2, double time1,
                              double time2, std::uint16_t* buffer, std::int32_t size) override;
    std::int32_t CamTeleWithSpeeds(std::int32_t camera, std::int32_t function, std::int32_t speedH, std::int32_t speedV,
                                   std::int32_t extra) override;
    std::int32_t CamTeleWithParams(std::int32_t camera, std::int32_t function, const std::uint8_t* parameters) override;
    std::int32_t CamTele(std::int32_t camera, std::int32_t function) override;
    std::int32_t SetTeleSpeedH(std::int32_t camera, std::int32_t speed) override;
    std::int32_t SetTeleSpeedV(std::int32_t camera, std::int32_t speed) override;
    std::int32_t GetTeleSpeedH(std::int32_t camera, std::int32_t* speed) override;
    std::int32_t GetTeleSpeedV(std::int32_t camera, std::int32_t* speed) override;
    void SetCamFps(std::int32_t camera, std::int32_t fps) override;
    std::int32_t SubscribeLive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize, std::int32_t fps,
                               FrameCallback callback, void* user) override;
    std::int32_t UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user) override;
    std::int32_t SetLivePaused(bool paused) override;
    std::int32_t NotSupportedA(std::int32_t unused) override;
    std::int32_t NotSupportedB(std::int32_t unused1, std::int32_t unused2) override;
    std::int32_t SetPlayDirection(std::int32_t forward) override;
    std::int32_t GetPlayDirection(std::int32_t* forward) override;
    std::int32_t SubscribeArchive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                  FrameCallback callback, void* user) override;
    std::int32_t UnsubscribeArchive(std::int32_t camera, FrameCallback callback, void* user) override;
    std::int32_t SetPlayPaused(bool paused) override;
    std::int32_t SetPlayMode(std::int32_t mode) override;
    std::int32_t GetPlayMode(std::int32_t* mode) override;
    void ResetCamStream(std::int32_t camera, bool light) override;
    void ResetAllCamStreams(bool light) override;
    std::int32_t GetCamServerHandle(std::int32_t camera, std::int32_t* handle) override;
    void BeginShutdown() override;

private:
    struct EventAnswer
    {
        std::string Text;
        std::int32_t Result = server_manager_codes::kDone;
    };
    struct EventScript
    {
        std::deque<EventAnswer> Queue;
        std::string Repeated;
    };

    // Counts the call under the held lock and wakes the waiters.
    void CountLocked(Operation operation);
    // Counts and logs the call.
    template <typename... Args>
    void Logged(Operation operation, const char* name, Args... args);
    // Counts an unscripted call; it answers 0.
    std::int32_t Unscripted(Operation operation);
    // Sets archiveHeld_ or teleHeld_ and wakes the calls sitting it out.
    void SetHold(bool& flag, bool held);
    // Waits while held is set: archiveHeld_ or teleHeld_.
    void SitOutHold(const bool& held);
    // False after sitting out the tries of a busy main lock; counts them in *made.
    bool TryMainLock(int tries, int* made = nullptr) const;

    std::atomic<bool> mainLockBusy_ {false};
    mutable std::mutex mutex_; // guards everything below; a leaf
    mutable std::condition_variable called_;
    std::array<int, static_cast<std::size_t>(Operation::Count)> callCounts_ {};
    std::vector<ServerInfo> servers_;
    std::int32_t serverListResult_ = server_manager_codes::kDone;
    std::optional<std::int32_t> serverCount_;
    std::map<std::uint32_t, EventScript> events_;
    std::deque<LiveFetch> liveFetches_;
    LiveFetch repeatedLiveFetch_;
    std::vector<std::int32_t> lastLiveCameras_;
    std::deque<ArchiveRead> archiveReads_;
    std::vector<ResetCamStreamCall> resetCamStreamCalls_;
    std::vector<std::uint32_t> eventHandles_;
    std::vector<ArchOpenCall> archOpenCalls_;
    std::vector<ArchFindDataCall> archFindDataCalls_;
    std::vector<ReadArchiveFrameCall> readArchiveFrameCalls_;
    std::vector<std::string> callLog_;
    std::int32_t archiveInfoResult_ = server_manager_codes::kDone;
    double archiveFrom_ = 0.0;
    double archiveTo_ = 0.0;
    std::int32_t playModeResult_ = server_manager_codes::kDone;
    std::int32_t playMode_ = 0;
    std::int32_t camTeleResult_ = server_manager_codes::kDone;
    bool cameraAvailable_ = false;
    bool archiveHeld_ = false;
    bool teleHeld_ = false;
    int heldCalls_ = 0;
    int holdTimeouts_ = 0;
    std::map<std::int32_t, std::int32_t> teleSpeedsH_;
    std::map<std::int32_t, std::int32_t> teleSpeedsV_;

    ScriptedFrameDelivery delivery_; // has its own locks, taken without mutex_ held
};
