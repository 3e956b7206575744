#pragma once

#include "server_client/client_core.h"
#include "server_client/client_result_codes.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/test_time_scale.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace client_test {

using namespace std::chrono_literals;

constexpr auto kSettle = 5s;
constexpr char kPassword[] = "secret  ";

inline ConnectionTimeouts ShortTimeouts()
{
    ConnectionTimeouts timeouts;
    timeouts.Connect = 300ms;
    // Long enough for answers of several megabytes under a sanitizer; tests
    // of failing servers make them close rather than fall silent.
    timeouts.Receive = 3000ms * kTestTimeScale;
    timeouts.Send = 3000ms * kTestTimeScale;
    timeouts.ConnectThreadWait = 2000ms * kTestTimeScale;
    return timeouts;
}

inline bool WaitForState(ClientCore& client, int handle, TSocketState wanted)
{
    return WaitUntil(
        [&] {
            TSocketState state = socket_state::kClosed;
            client.State(&state, handle);
            return state == wanted;
        },
        kSettle);
}

// A client core with fake video servers on 127.0.0.1 and short time-outs.
class ClientCoreTest : public testing::Test
{
protected:
    void SetUp() override { client_.SetConnectionTimeouts(ShortTimeouts()); }

    FakeVideoServer& AddServer(int firstCamera = 0, int cameraCount = FakeVideoServer::kDefaultCameraCount)
    {
        servers_.push_back(std::make_unique<FakeVideoServer>());
        FakeVideoServer& server = *servers_.back();
        server.SetPassword(kPassword);
        server.SetCameras(firstCamera, cameraCount);
        EXPECT_TRUE(server.Start());
        return server;
    }

    // Opens a connection to the server and waits until it is connected.
    int Open(const FakeVideoServer& server, unsigned short version = protocol::kServerManagerVersion)
    {
        const int handle = client_.OpenServerEx(nullptr, "127.0.0.1", server.Port(), 0, 1, version);
        EXPECT_TRUE(WaitForState(client_, handle, socket_state::kConnected));
        return handle;
    }

    // Opens, waits and logs in, so the server's description is known.
    int OpenAndLogin(const FakeVideoServer& server, unsigned short version = protocol::kServerManagerVersion)
    {
        const int handle = Open(server, version);
        TServerData description {};
        EXPECT_EQ(client_.Data(&description, kPassword, handle), FakeVideoServer::kLoginAccepted);
        return handle;
    }

    ClientCore client_ {ClientCore::kBuiltInFlagBufferSize};
    std::vector<std::unique_ptr<FakeVideoServer>> servers_;
};

} // namespace client_test
