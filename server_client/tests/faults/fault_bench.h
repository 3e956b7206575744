#pragma once

#include "server_client/client_core.h"
#include "server_client/client_result_codes.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/held_port.h"
#include "tests/support/test_jpeg.h"
#include "tests/support/test_time_scale.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A client core and one fake video server with known contents, for the tests
// of failing and lying servers. The server can vanish and come back on the
// same port; the checks say whether the client's exchanges are still in step.
namespace fault_test {

using namespace std::chrono_literals;

constexpr auto kSettle = 5s;
// An operation that has to give up may take one receive time-out and this much
// more. The checks look for hangs, not for speed: on a machine loaded four times
// over its cores, giving up took 1.55 s past the time-out.
constexpr auto kGiveUpSlack = 5000ms * kTestTimeScale;
constexpr char kPassword[] = "secret  ";
constexpr int kCameras = 4;
constexpr int kAlarmCamera = 2; // its motion detector is on
constexpr int kNamedCamera = 1;
constexpr char kCameraName[] = "Camera 2";
constexpr std::int32_t kTeleResult = 7;
constexpr int kArchiveKind = 0;
constexpr int kArchiveCamera = 1;
constexpr double kArchiveTimes[] = {45000.25, 45000.5, 45000.75};
constexpr int kJpegWidth = 32;
constexpr int kJpegHeight = 24;
constexpr std::uint8_t kJpegStart[] = {0xFF, 0xD8};

inline ConnectionTimeouts FaultTimeouts()
{
    ConnectionTimeouts timeouts;
    timeouts.Connect = 500ms;
    timeouts.Receive = 1000ms * kTestTimeScale;
    timeouts.Send = 1000ms * kTestTimeScale;
    timeouts.ConnectThreadWait = 2000ms * kTestTimeScale;
    return timeouts;
}

inline std::vector<std::uint8_t> ArchivePicture(int index)
{
    return MakeTestJpeg(kJpegWidth, kJpegHeight, index);
}

// One round of extended live frames for the first `cameras` cameras.
struct LiveRound
{
    int Result = 0;
    int Count = 0;
    bool AllPictures = false; // every camera has a JPEG picture
};

inline LiveRound FetchLiveFrames(ClientCore& client, int handle, int cameras)
{
    std::vector<TRealCamReqFromServerEX> records(static_cast<std::size_t>(cameras));
    for (int i = 0; i < cameras; ++i) {
        records[static_cast<std::size_t>(i)].Base.Camera = i;
        records[static_cast<std::size_t>(i)].Extended = 1;
    }
    LiveRound round;
    round.Count = cameras;
    unsigned char* data = nullptr;
    round.Result = client.GetRealSerialAJPG_Ex(handle, &round.Count, records.data(), &data);
    round.AllPictures = round.Result >= client_result::kSuccess && round.Count == cameras && data;
    std::size_t offset = 0;
    for (int i = 0; i < round.Count && round.AllPictures; ++i) {
        const std::int32_t length = records[static_cast<std::size_t>(i)].Base.FrameLength;
        round.AllPictures = length > 0 && std::memcmp(data + offset, kJpegStart, sizeof(kJpegStart)) == 0;
        offset += static_cast<std::size_t>(std::max(length, 0));
    }
    return round;
}

class FaultBench
{
public:
    explicit FaultBench(int cameras = kCameras) : cameras_(cameras)
    {
        client_.SetConnectionTimeouts(FaultTimeouts());
        EXPECT_TRUE(StartServer());
    }
    ~FaultBench() { client_.CloseAll(); }
    FaultBench(const FaultBench&) = delete;
    FaultBench& operator=(const FaultBench&) = delete;

    ClientCore& Client() { return client_; }
    FakeVideoServer& Server() { return *server_; }
    int Handle() const { return handle_; }
    unsigned short Port() const { return port_; }
    int Cameras() const { return cameras_; }

    // The server goes away: its sessions close and nothing listens any more.
    // The port stays ours until the next server takes it, so that connects
    // meanwhile are refused and do not reach another socket, nor, as a
    // connect to itself, the connecting one.
    void StopServer()
    {
        heldPort_ = std::make_unique<HeldPort>(port_);
        EXPECT_TRUE(heldPort_->IsHeld());
        server_.reset();
    }

    // A server with the known contents; on the port of the previous one, if any.
    bool StartServer()
    {
        server_ = std::make_unique<FakeVideoServer>();
        server_->SetPassword(kPassword);
        server_->SetCameras(0, cameras_);
        server_->SetMotion(kAlarmCamera, true);
        server_->SetJpegSize(kJpegWidth, kJpegHeight);
        server_->SetTeleResult(kTeleResult);
        std::vector<FakeArchiveFrame> frames;
        for (double time : kArchiveTimes) {
            FakeArchiveFrame frame;
            frame.Time = time;
            frame.Camera = kArchiveCamera;
            frame.Picture = ArchivePicture(static_cast<int>(frames.size()));
            frames.push_back(frame);
        }
        server_->SetArchive(kArchiveKind, frames);
        if (!server_->Start(port_))
            return false;
        port_ = server_->Port();
        heldPort_.reset();
        return true;
    }

    // Opens a connection (the next handle) as the server manager does.
    int Open()
    {
        handle_ = client_.OpenServerEx(nullptr, "127.0.0.1", port_, 0, 1, protocol::kServerManagerVersion);
        return handle_;
    }

    // Opens and logs in.
    testing::AssertionResult Connect()
    {
        Open();
        if (!WaitForState(socket_state::kConnected))
            return testing::AssertionFailure() << "not connected; state " << State();
        return Login();
    }

    testing::AssertionResult Login()
    {
        TServerData description {};
        const int result = client_.Data(&description, kPassword, handle_);
        if (result != FakeVideoServer::kLoginAccepted || description.CameraCount != cameras_)
            return testing::AssertionFailure() << "login gave " << result;
        return testing::AssertionSuccess();
    }

    TSocketState State()
    {
        TSocketState state = socket_state::kClosed;
        client_.State(&state, handle_);
        return state;
    }

    bool WaitForState(TSocketState wanted)
    {
        return WaitUntil([&] { return State() == wanted; }, kSettle);
    }

    // Repairs the failed connection once the server is back, and logs in.
    testing::AssertionResult Reconnect()
    {
        client_.RepairConnection(handle_);
        if (!WaitForState(socket_state::kConnected))
            return testing::AssertionFailure() << "not reconnected; state " << State();
        return Login();
    }

    // Alarms, a camera name and live frames come back as the server serves
    // them: requests and answers are in step.
    testing::AssertionResult InSync()
    {
        if (const int result = client_.WD(nullptr); result != 0)
            return testing::AssertionFailure() << "watchdog gave " << result;
        if (client_.GetDMCamStatus(kAlarmCamera) != 1 || client_.GetDMCamStatus(kAlarmCamera + 1) != 0)
            return testing::AssertionFailure() << "alarm entries out of step";
        char name[ClientCore::kCameraNameCapacity] = {};
        int length = 0;
        if (client_.ReadCamName(handle_, kNamedCamera, name, &length) != client_result::kSuccess
            || std::string(name, static_cast<std::size_t>(std::max(length, 0))) != kCameraName)
            return testing::AssertionFailure() << "camera name out of step";
        const LiveRound live = FetchLiveFrames(client_, handle_, cameras_);
        if (!live.AllPictures)
            return testing::AssertionFailure()
                   << "live frames out of step: result " << live.Result << ", " << live.Count << " records";
        return testing::AssertionSuccess();
    }

private:
    const int cameras_;
    unsigned short port_ = 0;
    std::unique_ptr<HeldPort> heldPort_;
    std::unique_ptr<FakeVideoServer> server_;
    // Declared after the server, so its connections close first.
    ClientCore client_ {ClientCore::kBuiltInFlagBufferSize};
    int handle_ = 0;
};

} // namespace fault_test
