/*
 * Follows the server list through its life: adding, connecting, disconnecting, removal and the
 * background worker. Servers are scripted by host, then added and connected, and the results are
 * read from the list and from the client's log of calls with their arguments. AddServer only
 * registers a server; ConnectServers opens it and polls its state for a limited number of times.
 * The worker goes on polling after that, repairs failed connections and describes servers that
 * connect late.
 */
#include "server_manager/detail/quv_linker.h"
#include "server_manager/server_manager_codes.h"

#include "server_manager/tests/linker_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace server_manager_codes;
using Server = ScriptedClientModule::Server;

// The check inside reports a failed query without stopping the test, so callers assert the size
// before they index the list.
std::vector<ServerInfo> ServerList(QUVLinker& linker)
{
    std::vector<ServerInfo> servers;
    EXPECT_EQ(linker.GetServerList(servers), kDone);
    return servers;
}

// Matches by prefix, so the text has to reach past the value in question: "State(1)" with its
// bracket can't match State(12).
int CountOf(const std::vector<std::string>& calls, const std::string& prefix)
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Four of the five cases add an entry and one is refused, which with the first server makes five.
TEST(QuvLinkerServersTest, AddServerRules)
{
    LinkerFixture f;
    QUVLinker& m = *f.linker;
    std::int32_t count = 0;
    EXPECT_EQ(m.AddServer("Video.Local", 0, 5001, 1, "pw", &count, false), kDone);
    EXPECT_EQ(count, 1);

    struct Case
    {
        const char* name;
        const char* host;
        std::int32_t port;
        bool allowDuplicate;
        std::int32_t result;
    };
    const Case cases[] = {
        {"same host in other letter case", "video.LOCAL", 5001, false, kServerAlreadyListed},
        {"a duplicate when allowed", "video.local", 5001, true, kDone},
        {"same host on another port", "video.local", 5002, false, kDone},
        // The test uses the port as passed, so port 0 is never a duplicate.
        {"port 0", "video.local", 0, false, kDone},
        {"port 0 again", "video.local", 0, false, kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.AddServer(c.host, 0, c.port, 1, "pw", &count, c.allowDuplicate), c.result);
    }
    const auto servers = ServerList(m);
    ASSERT_EQ(servers.size(), 5u);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(m.GetServerCount(), 5);
    // Index 3 is the first entry added with port 0: before it come the original, its duplicate and
    // the one on port 5002. The list shows the default port in place of the 0.
    EXPECT_EQ(servers[3].Port, ServerRecord::kDefaultPort);
    // Letter case is ignored when hosts are compared, but the host is stored as it was passed.
    EXPECT_EQ(servers[0].Host, "Video.Local");
    EXPECT_EQ(servers[0].Password, "pw");
}

// Ports outside the TCP range are registered as port 0 is: the default port
// is opened, and the passed port never makes a duplicate.
TEST(QuvLinkerServersTest, PortsOutsideTheTcpRangeAreRegisteredAsTheDefault)
{
    constexpr std::int32_t kDefault = ServerRecord::kDefaultPort;
    struct Case
    {
        const char* name;
        std::int32_t port;
        std::int32_t registered;
        std::int32_t again; // the same port added a second time
    };
    const Case cases[] = {
        {"port 0", 0, kDefault, kDone},
        {"the last TCP port", 65535, 65535, kServerAlreadyListed},
        {"one past the last", 65536, kDefault, kDone},
        {"70000, which wraps to 4464", 70000, kDefault, kDone},
        {"negative", -1, kDefault, kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkerFixture f;
        f.client->ScriptServer("cams", LinkerFixture::Server(1, 0, 4));
        std::int32_t count = 0;
        ASSERT_EQ(f.linker->AddServer("cams", 0, c.port, 1, "pw", &count, false), kDone);
        ASSERT_EQ(f.linker->ConnectServers(), kDone);
        const auto servers = ServerList(*f.linker);
        ASSERT_EQ(servers.size(), 1u);
        EXPECT_EQ(servers[0].Port, c.registered);
        // The comma after the port closes the number, so a longer port with the same first digits
        // doesn't match. The empty field is the address text, unused for a named host.
        EXPECT_EQ(CountOf(f.client->Calls(), "OpenServerEx(cams,," + std::to_string(c.registered) + ","), 1);
        // 65535 is stored as passed and is found again. The others are stored under the default
        // port, and the passed value, such as 65536, doesn't equal it, so the second add is
        // accepted.
        EXPECT_EQ(f.linker->AddServer("cams", 0, c.port, 1, "pw", &count, false), c.again);
    }
}

TEST(QuvLinkerServersTest, ThirtyOneServersAtMost)
{
    LinkerFixture f;
    std::int32_t count = 0;
    for (int i = 0; i < QUVLinker::kServersMax; ++i)
        ASSERT_EQ(f.linker->AddServer("10.0.0." + std::to_string(i), 0, 5001, 1, "", &count, false), kDone);
    // The 32nd server is refused with the general failure code, and the count stays at 31.
    EXPECT_EQ(f.linker->AddServer("10.0.1.1", 0, 5001, 1, "", &count, false), kFailed);
    EXPECT_EQ(count, 31);
    EXPECT_EQ(f.linker->GetServerCount(), 31);
}

TEST(QuvLinkerServersTest, OpensDottedAndNamedHostsWithTheProtocolVersion)
{
    LinkerFixture f;
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 4));
    // The login uses the password's login form.
    EXPECT_EQ(CountOf(f.client->Calls(), "Data(secret  ,1)"), 1);
    f.Connect("video.local", LinkerFixture::Server(2, 4, 4));
    const auto calls = f.client->Calls();
    // host name, address text, port, traffic limit, stream parameter, version
    EXPECT_EQ(CountOf(calls, "OpenServerEx(,10.0.0.5,5001,524288,1,715)"), 1);
    EXPECT_EQ(CountOf(calls, "OpenServerEx(video.local,,5001,524288,1,715)"), 1);
    const auto servers = ServerList(*f.linker);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].Handle, 1);
    EXPECT_EQ(servers[0].State, 3);
    // Scripted as first camera 4 with a count of 4, counted from zero; the list numbers from one,
    // hence 5 to 8.
    EXPECT_EQ(servers[1].FirstCamera, 5);
    EXPECT_EQ(servers[1].LastCamera, 8);
    EXPECT_EQ(servers[1].CameraCount, 4);
}

// Two ways lead to the plain open: the client has no extended entries, or it has them and the
// options refuse them. The loop variable sets both flags, so the second round keeps the entries
// available and shows that the refusal alone is enough.
TEST(QuvLinkerServersTest, WithoutExtendedEntriesThePlainOpenIsUsed)
{
    for (const bool noExApi : {false, true}) {
        SCOPED_TRACE(noExApi ? "extended entries refused" : "client without extended entries");
        LinkerFixture::Options options;
        options.HasExApi = noExApi;
        options.NoExApi = noExApi;
        LinkerFixture f(options);
        f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 4));
        EXPECT_EQ(f.client->CallCount("OpenServerEx"), 0);
        EXPECT_EQ(f.client->CallCount("OpenServer"), 1);
    }
}

// The fifteen polls are one budget for all servers and not fifteen for each. The first server uses
// it up, and the next two still get one poll each, so ConnectServers ends after 17 polls instead
// of 45.
TEST(QuvLinkerServersTest, ConnectingSpendsFifteenPollsInAllOnSlowServers)
{
    LinkerFixture f;
    for (int handle = 1; handle <= 3; ++handle) {
        Server server = LinkerFixture::Server(handle, 0, 4);
        // The last state of the script is repeated, so a single entry means that the server stays
        // in this state for good.
        server.States = {socket_state::kConnecting};
        const std::string host = "10.0.0." + std::to_string(handle);
        f.client->ScriptServer(host, server);
        std::int32_t count = 0;
        f.linker->AddServer(host, 0, 0, 1, "", &count, false);
    }
    EXPECT_EQ(f.linker->ConnectServers(), kDone);
    const auto calls = f.client->Calls();
    EXPECT_EQ(CountOf(calls, "State(1)"), 15);
    EXPECT_EQ(CountOf(calls, "State(2)"), 1);
    EXPECT_EQ(CountOf(calls, "State(3)"), 1);
    for (const ServerInfo& server : ServerList(*f.linker)) {
        // A server still connecting remains in the list with state 1, and without a description it
        // has no cameras.
        EXPECT_EQ(server.State, 1);
        EXPECT_EQ(server.CameraCount, 0);
    }
}

TEST(QuvLinkerServersTest, DisconnectKeepsTheListAndRemoveEmptiesIt)
{
    LinkerFixture f;
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 4));
    f.Connect("10.0.0.6", LinkerFixture::Server(2, 4, 4));
    EXPECT_EQ(f.linker->DisconnectServers(), kDone);
    // One call closes both connections; they are not closed one by one.
    EXPECT_EQ(f.client->CallCount("CloseAll"), 1);
    const auto servers = ServerList(*f.linker);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[1].Host, "10.0.0.6");
    for (const ServerInfo& server : servers) {
        // Everything that came from the connection is cleared, while host and order remain, so the
        // list still tells which servers there were.
        EXPECT_EQ(server.Handle, 0);
        EXPECT_EQ(server.State, 0);
        EXPECT_EQ(server.FirstCamera, 0);
    }
    EXPECT_EQ(f.linker->RemoveAllServers(), kDone);
    EXPECT_TRUE(ServerList(*f.linker).empty());
    EXPECT_EQ(f.linker->GetServerCount(), 0);
}

TEST(QuvLinkerServersTest, TheWorkerRepairsOnTheFifteenthFailedPollThenEveryThirtieth)
{
    LinkerFixture::Options options;
    // A short period, because the second repair needs 45 failed polls from the worker.
    options.WorkerPeriod = std::chrono::milliseconds(1);
    LinkerFixture f(options);
    Server server = LinkerFixture::Server(1, 0, 4);
    server.States = {socket_state::kServerNotRunning};
    f.Connect("10.0.0.5", server);

    ASSERT_TRUE(f.client->WaitForCalls("RepairConnection", 2, std::chrono::seconds(20)));
    // Destroying the linker first stops further calls, so the log read next is complete and no
    // longer changes.
    f.linker.reset();
    const auto names = f.operations->Names();
    std::vector<int> statePollsBeforeRepair;
    // ConnectServers' poll raises it to 0. The worker's fifteen then make 15 at the first repair,
    // where counting starts again at 0 and reaches 30 at the second.
    int polls = -1; // ConnectServers' own poll is not the worker's
    for (const std::string& name : names) {
        if (name == "State")
            ++polls;
        if (name == "RepairConnection") {
            statePollsBeforeRepair.push_back(polls);
            polls = 0;
        }
    }
    ASSERT_GE(statePollsBeforeRepair.size(), 2u);
    EXPECT_EQ(statePollsBeforeRepair[0], 15);
    EXPECT_EQ(statePollsBeforeRepair[1], 30);
}

TEST(QuvLinkerServersTest, TheWorkerDescribesAServerThatConnectsLater)
{
    LinkerFixture::Options options;
    options.WorkerPeriod = std::chrono::milliseconds(1);
    LinkerFixture f(options);
    Server server = LinkerFixture::Server(1, 0, 4);
    // Still connecting through all of ConnectServers' polls, then connected.
    server.States = std::vector<TSocketState>(15, socket_state::kConnecting);
    server.States.push_back(socket_state::kConnected);
    f.Connect("10.0.0.5", server);
    EXPECT_EQ(f.client->CallCount("Data"), 0);

    // The login and the archive query come from the worker's thread, so the test waits for both
    // before it asks for a name; 20 seconds is a limit for failure, not the expected time.
    ASSERT_TRUE(f.client->WaitForCalls("Data", 1, std::chrono::seconds(20)));
    ASSERT_TRUE(f.client->WaitForCalls("Arch_GetInfo", 1, std::chrono::seconds(20)));
    std::string name;
    EXPECT_EQ(f.linker->GetCamName(2, name), kDone);
    EXPECT_EQ(name, "Camera 2");
}

} // namespace
