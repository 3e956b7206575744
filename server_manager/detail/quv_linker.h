#pragma once

#include "server_manager/detail/camera_frame_decoder.h"
#include "server_manager/detail/jpeg_frame_info.h"
#include "server_manager/detail/live_answer_walker.h"
#include "server_manager/detail/live_decode_pool.h"
#include "server_manager/detail/live_request_tables.h"
#include "server_manager/detail/quv_dll_frame_sync.h"
#include "server_manager/detail/raw_byte_buffer.h"
#include "server_manager/detail/server_record.h"
#include "server_manager/detail/stream_state.h"
#include "server_manager/i_quv_server_manager.h"

#include "foundation/platform/critical_section.h"
#include "foundation/platform/critical_section_lock.h"
#include "foundation/platform/manual_reset_event.h"
#include "server_client/i_quv_module.h"
#include "video/mpeg4_frame_storage.h"
#include "video/sequence.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The server manager: the list of video servers and their connections, the
// global camera numbering, camera status and names, frame fetch, pan/tilt and
// frame pacing, over one video-server client.
//
// Locks, in order: mainLock_ (recursive; the server records, the per-camera
// tables and every client call made on their behalf) before teleLock_ (the
// pan/tilt speeds), before the frame storage's mutex and before
// handOffMutex_. The pool's workers take the frame sync's lock, then
// handOffMutex_, never the main lock.
class QUVLinker : public IQuvServerManager
{
public:
    static constexpr int kServersMax = 31;
    static constexpr int kCamerasMax = ServerRecord::kCamerasMax;
    // Tries of the main lock, 1 ms apart, before an operation gives its busy answer.
    static constexpr unsigned kQueryTries = 175;
    static constexpr unsigned kLiveFetchTries = 20;
    static constexpr unsigned kArchiveReadTries = 600;
    static constexpr unsigned kStreamResetTries = 50;
    static constexpr unsigned short kProtocolVersion = 715;
    static constexpr int kConnectPollsMax = 15;
    static constexpr int kFailedPollsBeforeRepair = 15;
    static constexpr std::uint32_t kArchiveKindsMax = 3;

    // What a manager is built on; tests pass a scripted client and short periods.
    struct Setup
    {
        std::unique_ptr<IQuvModule> Module;
        processing::FrameStorageSetup Storage;
        std::chrono::milliseconds WorkerPeriod {1000};
        std::chrono::milliseconds ConnectPollInterval {10};
        // Threads that decode a live answer's pictures beside the fetching
        // one; below 0: one fewer than the processors, at most kLiveDecodeThreadsMax.
        int LiveDecodeThreads = -1;
    };
    static constexpr int kLiveDecodeThreadsMax = 7;

    QUVLinker(int moduleType, bool noExApi);
    QUVLinker(Setup setup, bool noExApi);
    ~QUVLinker() override;
    QUVLinker(const QUVLinker&) = delete;
    QUVLinker& operator=(const QUVLinker&) = delete;

    // The client of a link type (client_link): the maker's library, the
    // built-in entries or the class-form client; null for any other type.
    static std::unique_ptr<IQuvModule> CreateModule(int moduleType);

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
    std::int32_t NotSupportedA(std::int32_t unused) override;
    std::int32_t NotSupportedB(std::int32_t unused1, std::int32_t unused2) override;
    void ResetCamStream(std::int32_t camera, bool light) override;
    void ResetAllCamStreams(bool light) override;
    std::int32_t GetCamServerHandle(std::int32_t camera, std::int32_t* handle) override;
    void BeginShutdown() override;

    // Frame pacing belongs to the frame sync; the manager forwards to it.
    std::int32_t SubscribeLive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                               std::int32_t /*fps: SetCamFps paces*/, FrameCallback callback, void* user) override
    {
        return frameSync_->SubscribeLive(camera, buffer, bufferSize, callback, user);
    }
    std::int32_t UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user) override
    {
        return frameSync_->UnsubscribeLive(camera, callback, user);
    }
    std::int32_t SubscribeArchive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                  FrameCallback callback, void* user) override
    {
        return frameSync_->SubscribeArchive(camera, buffer, bufferSize, callback, user);
    }
    std::int32_t UnsubscribeArchive(std::int32_t camera, FrameCallback callback, void* user) override
    {
        return frameSync_->UnsubscribeArchive(camera, callback, user);
    }
    std::int32_t SetLivePaused(bool paused) override { return frameSync_->SetLivePaused(paused); }
    std::int32_t SetPlayPaused(bool paused) override { return frameSync_->SetPlayPaused(paused); }
    std::int32_t SetPlayDirection(std::int32_t forward) override { return frameSync_->SetPlayDirection(forward); }
    std::int32_t GetPlayDirection(std::int32_t* forward) override { return frameSync_->GetPlayDirection(forward); }
    std::int32_t SetPlayMode(std::int32_t mode) override { return frameSync_->SetPlayMode(mode); }
    std::int32_t GetPlayMode(std::int32_t* mode) override { return frameSync_->GetPlayMode(mode); }
    void SetCamFps(std::int32_t camera, std::int32_t fps) override { frameSync_->SetCamFps(camera, fps); }

    // The frame storage the live and archive fetches feed; tests wait on its
    // decoding through it.
    processing::MPEG4FrameStorage& FrameStorage() { return *frameStorage_; }

private:
    // Runs `locked` with the main lock held, tried `tries` times 1 ms apart;
    // false, without running it, when another thread keeps the lock that long.
    template <typename Locked>
    bool UnderMainLock(unsigned tries, Locked&& locked)
    {
        CriticalSectionLock lock(mainLock_, tries); // main lock: outermost
        if (!lock.IsLocked())
            return false;
        locked();
        return true;
    }
    // The same for an operation that answers: `busy` when the lock stays taken.
    template <typename Locked>
    std::int32_t UnderMainLock(unsigned tries, std::int32_t busy, Locked&& locked)
    {
        std::int32_t answer = busy;
        UnderMainLock(tries, [&] { answer = locked(); });
        return answer;
    }

    // Server list and connections.
    bool IsDuplicateServer(const std::string& host, std::int32_t port) const;
    void RemoveServers(bool all);
    void OpenServer(ServerRecord& record);
    void PollConnectingStates();
    bool ReadServerInfo(ServerRecord& record);
    void DescribeConnectedServer(ServerRecord& record);
    void RefreshCamStatus();

    // The worker: every period; its network pass every second tick.
    void WorkerThread();
    void WorkerTick(unsigned& tick, std::array<int, kServersMax>& failedPolls);
    void TrimIdleDecoders();
    void PollServerStates(std::array<int, kServersMax>& failedPolls);

    // Which results of a client call make an archive command, an event or a
    // pan/tilt call answer kDone.
    enum class CommandSuccess
    {
        Positive,    // 1 and above: these entries answer 0 or below when they fail
        NotNegative, // 0 and above: the event and index entries answer 0 when done
        Always,      // the call answers a value, not a verdict
    };
    static bool Succeeded(CommandSuccess rule, int result);
    // Runs a client call under the main lock.
    std::int32_t RunClientCommand(CommandSuccess rule, const std::function<int()>& call);
    // Main lock held.
    std::int32_t SendTele(std::int32_t camera, std::int32_t function, const std::uint8_t* parameters);
    std::int32_t& StoredTeleSpeed(std::map<std::int32_t, std::int32_t>& speeds, std::int32_t camera);
    std::int32_t ReadTeleSpeed(std::map<std::int32_t, std::int32_t>& speeds, std::int32_t camera);

    // Camera numbering (main lock held).
    const ServerRecord* FindHoldingServer(int cam0, int* position) const;
    std::int32_t FindCameraServer(int cam0, bool* present) const;

    // Live fetch (main lock held).
    struct LiveRequest
    {
        std::int32_t Cam0 = 0;
        std::int32_t Variant = 0; // the high half of camera - 1
    };
    bool TakePacedVideoFrame(std::int32_t handle, std::int32_t cam0, std::int32_t format, TQuvFrame& frame);
    void FetchLiveFrames(std::int32_t handle, std::int32_t format, std::vector<TQuvFrame>& frames, std::size_t& filled);
    void TakeLiveFrame(std::int32_t handle, const JpegFrameInfo& answer, std::int32_t format,
                       std::vector<TQuvFrame>& frames, std::size_t& filled);
    // The answer's pictures decoded on the pool, then taken in the order of
    // the walk as TakeLiveFrame would take them; false, having done nothing,
    // when the answer does not qualify.
    bool TakeLiveJpegsTogether(std::int32_t format, std::vector<TQuvFrame>& frames, std::size_t& filled);
    bool TakeLiveJpeg(const JpegFrameInfo& answer, std::int32_t format, TQuvFrame& slot);
    // slot: where the block goes as received (formats 6 and 10); null pushes
    // it to the frame storage.
    bool TakeLiveVideoBlock(std::int32_t handle, const JpegFrameInfo& answer, TQuvFrame* slot);
    std::int32_t VariantOf(std::int32_t cam0) const;

    // The frame sync's live fetch: as GetLiveFrames asked for B,G,R, except
    // that JPEG pictures go to the pool without waiting, and each worker
    // hands its picture to the frame sync itself. A camera whose picture is
    // on the pool is not asked again until the worker is done with it, so
    // its pictures stay in order and its stream state names the latest.
    std::int32_t FetchLiveForDelivery(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                      std::vector<TQuvFrame>& frames);
    std::int32_t FetchLive(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                           std::vector<TQuvFrame>& frames, std::int32_t format, bool handOff);
    // A JPEG picture on its way through the pool, with its own copy of the bytes.
    struct HandedOffJpeg
    {
        JpegFrameInfo Info;
        std::vector<std::uint8_t> Picture;
        std::vector<std::uint8_t> Side;
        std::unique_ptr<StreamState> State;
    };
    // Main lock held: puts back the stream states of the pictures the
    // workers are done with, so their cameras are asked again.
    void CollectHandedOff();
    void HandOffLiveJpeg(const JpegFrameInfo& answer);
    void DecodeHandedOff(std::unique_ptr<HandedOffJpeg> jpeg, CameraFrameDecoder& decoder, TQuvFrame& picture);

    // Archive read (main lock held).
    bool FillArchiveFilter(const std::vector<std::int32_t>& cameras);
    std::int32_t TakeArchiveVideoFrame(std::int32_t kind, std::int32_t camera, std::int32_t flags, std::uint32_t length,
                                       TQuvFrame& frame, std::int32_t format, double nearTime);
    bool TakeNearestDecodedFrame(processing::StreamKey key, double nearTime, TQuvFrame& frame);

    // Stream states and JPEG frames; they enter the main lock themselves.
    std::unique_ptr<StreamState> TakeStreamState(std::int32_t cam0);
    void PutStreamState(std::unique_ptr<StreamState> state, bool insertIfMissing);
    bool DecodeJpegFrame(std::int32_t format, CameraFrameDecoder::Road road, const JpegFrameInfo& info, TQuvFrame& out,
                         bool useStreamState);

    std::unique_ptr<processing::MPEG4FrameStorage> frameStorage_;
    std::unique_ptr<IQuvModule> module_;
    bool moduleLoaded_ = false;
    bool extendedEntries_ = false;
    std::chrono::milliseconds workerPeriod_;
    std::chrono::milliseconds connectPollInterval_;

    mutable platform::CriticalSection mainLock_;
    platform::CriticalSection teleLock_;
    std::vector<ServerRecord> servers_;
    std::atomic<std::int32_t> serverCount_ {0};
    std::atomic<std::int32_t> started_ {0};
    std::atomic<bool> shuttingDown_ {false};
    // 1 once a camera has sent a video block live; its next live fetches ask
    // the frame storage for decoded pictures.
    std::array<std::uint8_t, kCamerasMax> streamFlags_ {};
    // UTC OLE date of the last live fetch that got the main lock.
    std::atomic<double> lastLiveFetch_ {0.0};

    // Where the next archive read starts, one per archive kind, so a plate
    // lookup in one kind does not move the playback of another.
    struct ArchivePosition
    {
        double Time = 0.0;
        bool Changed = false; // a seek: the next video block restarts decoding
    };
    std::array<ArchivePosition, kArchiveKindsMax + 1> archivePositions_ {};

    // Frame fetch: the JPEG coders and conversion buffers, the live streams'
    // states by 0-based camera (an entry is empty while its state is taken
    // out), the request tables and the buffers, allocated on first use.
    CameraFrameDecoder frameDecoder_;
    std::map<std::int32_t, std::unique_ptr<StreamState>> streamStates_;
    std::vector<LiveRequest> liveRequests_;
    // One answer's pictures as walked, and for the pool the stream state each
    // took out and whether it decoded.
    struct LiveJob
    {
        JpegFrameInfo Info;
        std::unique_ptr<StreamState> State;
        bool Decoded = false;
    };
    std::vector<JpegFrameInfo> answerFrames_;
    std::vector<LiveJob> liveJobs_;
    std::vector<std::int32_t> answerCameras_;
    std::unique_ptr<LiveDecodePool> livePool_;
    // Main lock held: cameras whose picture is on the pool, and whether the
    // fetch under way hands its JPEG pictures off.
    std::array<bool, kCamerasMax> handedOff_ {};
    bool handingOff_ = false;
    std::mutex handOffMutex_; // guards finishedHandOffs_ and spareHandOffs_; a leaf
    std::vector<std::unique_ptr<HandedOffJpeg>> finishedHandOffs_;
    std::vector<std::unique_ptr<HandedOffJpeg>> spareHandOffs_;
    LiveRequestTables liveTables_;
    RawByteBuffer liveData_;      // the plain-form client's data area
    RawByteBuffer archiveBuffer_; // the frame, then the side data
    processing::Sequence parsedBlock_;
    TQuvFrame nearestScratch_;
    // The cameras an archive read asks for, and by archive kind and camera
    // the stream bit of the last archive video block.
    std::array<bool, kCamerasMax> archiveFilter_ {};
    std::array<std::array<std::int32_t, kCamerasMax>, kArchiveKindsMax + 1> streamBits_ {};

    // Pan/tilt speeds by 0-based camera; 0 or absent reads as the default.
    std::map<std::int32_t, std::int32_t> teleSpeedsH_;
    std::map<std::int32_t, std::int32_t> teleSpeedsV_;

    // Reset first by the destructor, so no frame callback runs once destruction has begun.
    std::unique_ptr<QuvDllFrameSync> frameSync_;

    platform::ManualResetEvent stopEvent_;
    std::thread worker_;
};
