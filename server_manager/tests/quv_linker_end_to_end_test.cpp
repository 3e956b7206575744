#include "server_manager/detail/quv_linker.h"
#include "server_manager/normalise_password.h"
#include "server_manager/server_manager_codes.h"

#include "server_client/client_link_type.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace server_manager_codes;

// The whole road over the built-in client to our fake server on loopback.
class QuvLinkerEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        server_.SetPassword(NormalisePassword("Secret"));
        server_.SetCameras(200, 4);
        server_.SetCameraName(201, "\xC2\xEE\xF0\xEE\xF2\xE0"); // "Ворота" in Windows-1251
        ASSERT_TRUE(server_.Start());
        QUVLinker::Setup setup;
        setup.Module = QUVLinker::CreateModule(client_link::kBuiltIn);
        setup.WorkerPeriod = std::chrono::milliseconds(5);
        linker_ = std::make_unique<QUVLinker>(std::move(setup), false);
    }

    FakeVideoServer server_;
    std::unique_ptr<QUVLinker> linker_;
};

TEST_F(QuvLinkerEndToEndTest, ConnectsDescribesAndFollowsTheCameras)
{
    std::int32_t count = 0;
    ASSERT_EQ(linker_->AddServer("127.0.0.1", 0, server_.Port(), 1, "Secret", &count, false), kDone);
    ASSERT_EQ(linker_->ConnectServers(), kDone);

    std::vector<ServerInfo> servers;
    ASSERT_TRUE(WaitUntil(
        [&] { return linker_->GetServerList(servers) == kDone && servers.size() == 1 && servers[0].CameraCount == 4; },
        std::chrono::seconds(20)));
    EXPECT_EQ(servers[0].State, 3);
    EXPECT_GT(servers[0].Handle, 0);
    EXPECT_EQ(servers[0].FirstCamera, 201);
    EXPECT_EQ(servers[0].LastCamera, 204);

    std::string name;
    EXPECT_EQ(linker_->GetCamName(202, name), kDone);
    EXPECT_EQ(name, "\xC2\xEE\xF0\xEE\xF2\xE0"); // the bytes as the server sent them

    server_.SetMotion(202, true);
    CameraStatus status;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return linker_->GetCamStatus(203, &status) == kDone && status.Status.MotionDetector != 0
                   && status.AlarmByte != 0;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(status.ServerHandle, servers[0].Handle);
    EXPECT_TRUE(status.Present);
    CameraStatus quiet;
    ASSERT_EQ(linker_->GetCamStatus(201, &quiet), kDone);
    EXPECT_EQ(quiet.Status.MotionDetector, 0);
}

TEST_F(QuvLinkerEndToEndTest, AWrongPasswordLeavesTheServerUndescribed)
{
    std::int32_t count = 0;
    ASSERT_EQ(linker_->AddServer("127.0.0.1", 0, server_.Port(), 1, "wrong", &count, false), kDone);
    ASSERT_EQ(linker_->ConnectServers(), kDone);
    std::vector<CameraStatus> statuses;
    EXPECT_EQ(linker_->GetCamsStatus(statuses), kDone);
    EXPECT_TRUE(statuses.empty());
}

// Servers that accept and then never answer, or send their login answer a
// byte at a time, would each hold a registration for at least a receive
// time-out (10 s): at shut-down the registration under way gives up at once,
// a later one opens nothing, and the manager goes without waiting on any
// server.
TEST(QuvLinkerShutdownTest, NothingWaitsOnSilentOrDribblingServers)
{
    constexpr int kServers = 3;
    // A bound for a failing run; the shut-down itself takes milliseconds.
    constexpr auto kPatience = std::chrono::seconds(5);
    FakeFaults dribble;
    dribble.DribbleAfterBytes = 1;
    dribble.DribbleInterval = std::chrono::milliseconds(100);
    struct Case
    {
        const char* Name;
        bool Silent; // else the login answer dribbles
    };
    for (const Case& c : {Case {"silent", true}, Case {"dribbling", false}}) {
        SCOPED_TRACE(c.Name);
        std::vector<std::unique_ptr<FakeVideoServer>> servers;
        QUVLinker::Setup setup;
        setup.Module = QUVLinker::CreateModule(client_link::kClassForm);
        auto linker = std::make_unique<QUVLinker>(std::move(setup), false);
        std::int32_t count = 0;
        for (int i = 0; i < kServers; ++i) {
            servers.push_back(std::make_unique<FakeVideoServer>());
            servers.back()->SetSilentAfterAccept(c.Silent);
            servers.back()->SetFaults(protocol::kData, dribble);
            ASSERT_TRUE(servers.back()->Start());
            ASSERT_EQ(linker->AddServer("127.0.0.1", 0, servers.back()->Port(), 1, "", &count, false), kDone);
        }
        auto registration = std::async(std::launch::async, [&] { return linker->ConnectServers(); });
        ASSERT_TRUE(c.Silent ? servers.front()->WaitForSessions(1, kPatience)
                             : servers.front()->WaitForRequests(1, kPatience));

        const auto started = std::chrono::steady_clock::now();
        linker->BeginShutdown();
        ASSERT_EQ(registration.wait_for(kPatience), std::future_status::ready);
        FakeVideoServer late;
        ASSERT_TRUE(late.Start());
        ASSERT_EQ(linker->AddServer("127.0.0.1", 0, late.Port(), 1, "", &count, false), kDone);
        EXPECT_EQ(linker->ConnectServers(), kDone);
        EXPECT_EQ(linker->DisconnectServers(), kDone);
        linker.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);
        EXPECT_EQ(late.SessionCount(), 0);
    }
}

} // namespace
