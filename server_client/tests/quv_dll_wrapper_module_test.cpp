/*
 * Exercises the client object from outside against a fake video server on the loopback address,
 * from a fresh object through opening and use to closing and destruction. Tests that connect build
 * their client with short time-outs, so that a failing connection ends quickly. Where a connection
 * must be usable, the test waits for its connected state first, because opening returns a handle
 * while the connect may still be running. Each test gets its own server from the fixture.
 */
#include "server_client/quv_dll_wrapper_module.h"
#include "server_client/tests/client_test_fixture.h"

namespace client_test {
namespace {

std::unique_ptr<quv_stuff::QuvDllWrapperModule> NewClient()
{
    auto client = std::make_unique<quv_stuff::QuvDllWrapperModule>();
    client->Core().SetConnectionTimeouts(ShortTimeouts());
    return client;
}

int OpenConnected(quv_stuff::QuvDllWrapperModule& client, const FakeVideoServer& server)
{
    // Version and extended opening go together here; PlainOpeningKeepsVersionZero covers the
    // opening without a version.
    const int handle = client.OpenServerEx(nullptr, "127.0.0.1", server.Port(), 0, 1, protocol::kServerManagerVersion);
    EXPECT_TRUE(WaitForState(client.Core(), handle, socket_state::kConnected));
    return handle;
}

class QuvDllWrapperModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        server_.SetPassword(kPassword);
        ASSERT_TRUE(server_.Start());
    }

    FakeVideoServer server_;
};

TEST_F(QuvDllWrapperModuleTest, FreshObjectIsReadyAndEmpty)
{
    quv_stuff::QuvDllWrapperModule client;
    EXPECT_TRUE(client.IsLoaded());
    EXPECT_TRUE(client.HasExApi());
    EXPECT_EQ(client.Load(), 0);
    EXPECT_EQ(client.Unload(), 0);
    TCamAlarmData alarm {};
    // A non-zero start value shows that the zero below was written by the call and not merely left
    // in place.
    alarm.MotionDetector = 9;
    EXPECT_EQ(client.GetAlarmInfo(17, &alarm), client_result::kSuccess);
    EXPECT_EQ(alarm.MotionDetector, 0);
    for (int kind = 0; kind < protocol::kArchiveKinds; ++kind)
        EXPECT_EQ(client.Arch_GetCurrent(kind), 0.0);
    EXPECT_EQ(client.GetProtocolEvent(1, nullptr), client_result::kFailure);
}

TEST_F(QuvDllWrapperModuleTest, TwoObjectsAreIndependent)
{
    auto one = NewClient();
    auto other = NewClient();
    // Both clients hand out handle 1, so handles are counted per object and mean nothing to
    // another client.
    EXPECT_EQ(OpenConnected(*one, server_), 1);
    EXPECT_EQ(OpenConnected(*other, server_), 1);
    TServerData description {};
    EXPECT_EQ(one->Data(&description, kPassword, 1), FakeVideoServer::kLoginAccepted);
    EXPECT_EQ(other->Data(&description, kPassword, 1), FakeVideoServer::kLoginAccepted);

    EXPECT_EQ(one->CloseAll(), 0);
    // Preset to the opposite of the expected value, so that only a real write by the call can
    // pass.
    TSocketState state = socket_state::kClosed;
    other->State(&state, 1);
    EXPECT_EQ(state, socket_state::kConnected);
    EXPECT_EQ(other->WD(nullptr), 0);
    one->State(&state, 1);
    EXPECT_EQ(state, socket_state::kClosed);
}

TEST_F(QuvDllWrapperModuleTest, PlainOpeningKeepsVersionZero)
{
    auto client = NewClient();
    const int handle = client->OpenServer(nullptr, "127.0.0.1", server_.Port(), 0, 1);
    ASSERT_TRUE(WaitForState(client->Core(), handle, socket_state::kConnected));
    TServerData description {};
    EXPECT_EQ(client->Data(&description, kPassword, handle), FakeVideoServer::kLoginAccepted);
    EXPECT_EQ(client->WD(nullptr), 0);
    // The last request is the watchdog sent just above.
    EXPECT_EQ(server_.Requests().back().Header.Version, 0);
}

TEST_F(QuvDllWrapperModuleTest, SixtyFourthOpeningIsRefused)
{
    server_.SetSilentAfterAccept(true);
    auto client = NewClient();
    // Handles run from 1 to the maximum without gaps. The assertion stops at the first wrong one.
    for (int expected = 1; expected <= ClientCore::kMaxConnections; ++expected)
        ASSERT_EQ(client->OpenServer(nullptr, "127.0.0.1", server_.Port(), 0, 1), expected);
    EXPECT_EQ(client->OpenServer(nullptr, "127.0.0.1", server_.Port(), 0, 1), client_result::kFailure);
}

TEST_F(QuvDllWrapperModuleTest, DestroyingWithOpenConnectionsStopsThemAll)
{
    {
        auto client = NewClient();
        for (int i = 0; i < 3; ++i)
            OpenConnected(*client, server_);
        // One more that may still be connecting when the object goes.
        client->OpenServer("no-such-host.invalid", nullptr, server_.Port(), 0, 1);
    }
    // Three and not four: the last opening names a host that cannot resolve, so it never reaches
    // this server.
    EXPECT_TRUE(server_.WaitForClosedSessions(3, kSettle));
}

} // namespace
} // namespace client_test
