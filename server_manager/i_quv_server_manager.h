#pragma once

#include "server_client/client_limits.h"
#include "server_manager/camera_list_entry.h"
#include "server_manager/camera_status.h"
#include "server_manager/frame_callback.h"
#include "server_manager/server_camera_range.h"
#include "server_manager/server_info.h"
#include "video/tquv_frame.h"

#include <cstdint>
#include <string>
#include <vector>

// The one object through which the rest of the system reaches the video
// servers. Camera numbers are 1-based, 1..2048, over all servers. Results: 0
// done, negative a failure (see server_manager_codes.h). Operations that try
// the manager's main lock a bounded number of times answer their busy code
// instead of blocking. Frame callbacks run on the delivery threads with the
// frame-pacing lock held: a callback must not subscribe, unsubscribe, call
// SetPlayPaused or block on the GUI thread, and code that holds a lock a
// callback also takes must never call those operations.
class IQuvServerManager
{
public:
    static constexpr std::int32_t kCamerasMax = client_limits::kCamerasMax;

    virtual ~IQuvServerManager() = default;

    virtual bool IsModuleLoaded() = 0;
    virtual std::int32_t AddServer(const std::string& host, std::int32_t bufferSize, std::int32_t port,
                                   std::int32_t extra, const std::string& password, std::int32_t* serverCount,
                                   bool allowDuplicate)
        = 0;
    virtual std::int32_t RemoveAllServers() = 0;
    virtual std::int32_t ConnectServers() = 0;
    virtual std::int32_t DisconnectServers() = 0;
    virtual std::int32_t GetServerCount() = 0;
    virtual std::int32_t GetServerList(std::vector<ServerInfo>& servers) = 0;
    virtual std::int32_t GetServerRanges(std::vector<ServerCameraRange>& ranges) = 0;
    virtual std::int32_t IsCameraAvailable(std::int32_t camera, bool* available) = 0;
    virtual std::int32_t GetCamStatus(std::int32_t camera, CameraStatus* status) = 0;
    virtual std::int32_t GetCamsStatus(std::vector<CameraStatus>& statuses) = 0;
    virtual std::int32_t GetCamName(std::int32_t camera, std::string& name) = 0;
    virtual std::int32_t GetCamList(std::vector<CameraListEntry>& cameras) = 0;
    virtual std::int32_t GetCamServer(std::int32_t camera, std::string& host, std::string& password, std::int32_t* port,
                                      std::int32_t* bufferSize)
        = 0;
    virtual std::int32_t ArchOpen(std::uint32_t kind, bool open) = 0;
    virtual std::int32_t ArchFindData(std::uint32_t kind, double time, std::int32_t forward) = 0;
    virtual std::int32_t ArchGetInfo(std::uint32_t kind, double* from, double* to) = 0;
    virtual std::int32_t ArchGetCurrent(std::uint32_t kind, double* position) = 0;
    virtual std::int32_t GetLiveFrames(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                       std::vector<TQuvFrame>& frames, std::int32_t format)
        = 0;
    virtual std::int32_t
    ReadArchiveFrame(std::int32_t kind, std::int32_t* count, const std::vector<std::int32_t>& cameras, bool forward,
                     std::int32_t readParam, TQuvFrame* frame, std::int32_t format, double nearTime)
        = 0;
    virtual std::int32_t GetProtocolEvent(std::uint32_t serverHandle, std::string& text) = 0;
    virtual std::int32_t SwitchExternalEvent(std::int32_t camera, bool on) = 0;
    virtual std::int32_t SetDMCamStatus(std::int32_t camera, bool value) = 0;
    virtual std::int32_t SetExternalEvent(std::int32_t camera, bool flag1, bool flag2, std::int32_t value1,
                                          std::int32_t value2)
        = 0;
    virtual std::int32_t SetExternalEvent_X(std::uint32_t serverHandle, std::int32_t value) = 0;
    virtual std::int32_t ExtPultSwitchCam(std::uint32_t serverHandle, std::int32_t camera) = 0;
    virtual std::int32_t ReadIndexDia(std::int32_t serverHandle, std::int32_t number1, std::int32_t number2,
                                      double time1, double time2, std::uint16_t* buffer, std::int32_t size)
        = 0;
    virtual std::int32_t CamTeleWithSpeeds(std::int32_t camera, std::int32_t function, std::int32_t speedH,
                                           std::int32_t speedV, std::int32_t extra)
        = 0;
    // parameters: a 16-byte block.
    virtual std::int32_t CamTeleWithParams(std::int32_t camera, std::int32_t function, const std::uint8_t* parameters)
        = 0;
    virtual std::int32_t CamTele(std::int32_t camera, std::int32_t function) = 0;
    virtual std::int32_t SetTeleSpeedH(std::int32_t camera, std::int32_t speed) = 0;
    virtual std::int32_t SetTeleSpeedV(std::int32_t camera, std::int32_t speed) = 0;
    virtual std::int32_t GetTeleSpeedH(std::int32_t camera, std::int32_t* speed) = 0;
    virtual std::int32_t GetTeleSpeedV(std::int32_t camera, std::int32_t* speed) = 0;
    virtual void SetCamFps(std::int32_t camera, std::int32_t fps) = 0;
    virtual std::int32_t SubscribeLive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                       std::int32_t fps, FrameCallback callback, void* user)
        = 0;
    virtual std::int32_t UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user) = 0;
    virtual std::int32_t SetLivePaused(bool paused) = 0;
    virtual std::int32_t NotSupportedA(std::int32_t unused) = 0;
    virtual std::int32_t NotSupportedB(std::int32_t unused1, std::int32_t unused2) = 0;
    virtual std::int32_t SetPlayDirection(std::int32_t forward) = 0;
    virtual std::int32_t GetPlayDirection(std::int32_t* forward) = 0;
    virtual std::int32_t SubscribeArchive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                          FrameCallback callback, void* user)
        = 0;
    virtual std::int32_t UnsubscribeArchive(std::int32_t camera, FrameCallback callback, void* user) = 0;
    virtual std::int32_t SetPlayPaused(bool paused) = 0;
    virtual std::int32_t SetPlayMode(std::int32_t mode) = 0;
    virtual std::int32_t GetPlayMode(std::int32_t* mode) = 0;
    virtual void ResetCamStream(std::int32_t camera, bool light) = 0;
    virtual void ResetAllCamStreams(bool light) = 0;
    virtual std::int32_t GetCamServerHandle(std::int32_t camera, std::int32_t* handle) = 0;

    // At shut-down, before the last disconnect: nothing waits on a server any
    // longer. The worker stops, every exchange and connect under way gives up
    // at once, and ConnectServers opens nothing from now on. Any thread,
    // without the main lock; it does not wait.
    virtual void BeginShutdown() = 0;
};
