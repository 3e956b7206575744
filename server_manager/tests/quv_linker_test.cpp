/*
 * Covers what is left of the manager's general behaviour: its answers when the client library did
 * not load, operations it does not support, playback settings and the closing of connections at
 * the end. The tests call the linker directly and use the client's call records to show what did,
 * or did not, reach the client.
 */
#include "server_manager/detail/quv_linker.h"
#include "server_manager/server_manager_codes.h"

#include "server_manager/tests/linker_fixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace server_manager_codes;

TEST(QuvLinkerTest, WithoutTheClientEveryClientOperationAnswersNotLoaded)
{
    LinkerFixture::Options options;
    options.Loads = false;
    LinkerFixture f(options);
    QUVLinker& m = *f.linker;
    EXPECT_FALSE(m.IsModuleLoaded());

    std::int32_t count = 0;
    double from = 0.0;
    double to = 0.0;
    TQuvFrame frame;
    std::vector<TQuvFrame> frames;
    std::string text;
    std::uint16_t index[4] = {};
    std::uint8_t parameters[16] = {};
    const std::vector<std::int32_t> cameras {1};
    // The lambdas share the output variables above and pass plausible arguments, so that an
    // argument check isn't what refuses the call. SCOPED_TRACE names the entry that failed. A new
    // operation that needs the client belongs in this table.
    const std::vector<std::pair<const char*, std::function<std::int32_t()>>> operations = {
        {"ArchOpen", [&] { return m.ArchOpen(0, true); }},
        {"ArchFindData", [&] { return m.ArchFindData(0, 40000.0, 1); }},
        {"ArchGetInfo", [&] { return m.ArchGetInfo(0, &from, &to); }},
        {"ArchGetCurrent", [&] { return m.ArchGetCurrent(0, &from); }},
        {"GetLiveFrames", [&] { return m.GetLiveFrames(&count, cameras, frames, 3); }},
        {"ReadArchiveFrame", [&] { return m.ReadArchiveFrame(0, &count, cameras, true, 0, &frame, 3, 0.0); }},
        {"GetProtocolEvent", [&] { return m.GetProtocolEvent(1, text); }},
        {"SwitchExternalEvent", [&] { return m.SwitchExternalEvent(1, true); }},
        {"SetDMCamStatus", [&] { return m.SetDMCamStatus(1, true); }},
        {"SetExternalEvent", [&] { return m.SetExternalEvent(1, true, false, 1, 2); }},
        {"SetExternalEvent_X", [&] { return m.SetExternalEvent_X(1, 1); }},
        {"ExtPultSwitchCam", [&] { return m.ExtPultSwitchCam(1, 1); }},
        {"ReadIndexDia", [&] { return m.ReadIndexDia(1, 0, 0, 0.0, 0.0, index, 4); }},
        {"CamTeleWithSpeeds", [&] { return m.CamTeleWithSpeeds(1, 1, 20, 20, 0); }},
        {"CamTeleWithParams", [&] { return m.CamTeleWithParams(1, 1, parameters); }},
        {"CamTele", [&] { return m.CamTele(1, 1); }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.first);
        EXPECT_EQ(operation.second(), kModuleNotLoaded);
    }
    // The archive kind is checked first.
    EXPECT_EQ(m.ArchOpen(7, true), kBadArgument);

    // The list operations still run, but nothing ever connects.
    std::vector<ServerInfo> servers;
    EXPECT_EQ(m.GetServerList(servers), kDone);
    EXPECT_TRUE(servers.empty());
    // The add succeeds because the list is kept by the manager itself and needs no client.
    EXPECT_EQ(m.AddServer("10.0.0.5", 0, 0, 1, "pw", &count, false), kDone);
    EXPECT_EQ(m.ConnectServers(), kDone);
    EXPECT_EQ(m.GetServerList(servers), kDone);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].Handle, 0);
    // State 1 with handle 0: the server counts as still connecting although it was never opened.
    EXPECT_EQ(servers[0].State, 1);
    std::vector<CameraStatus> statuses;
    EXPECT_EQ(m.GetCamsStatus(statuses), kDone);
    // Cameras become known when a server is connected, so there is no status to report, and that
    // is not an error.
    EXPECT_TRUE(statuses.empty());
    // The sum covers the extended and the plain open, so neither form was tried.
    EXPECT_EQ(f.client->CallCount("OpenServerEx") + f.client->CallCount("OpenServer"), 0);
}

// The fixture has a loaded client here, so the refusal comes from the operation and not from a
// missing module.
TEST(QuvLinkerTest, UnsupportedOperations)
{
    LinkerFixture f;
    EXPECT_EQ(f.linker->NotSupportedA(1), kNotSupported);
    EXPECT_EQ(f.linker->NotSupportedB(1, 2), kNotSupported);
}

TEST(QuvLinkerTest, PlaybackSettingsGoToTheFrameSync)
{
    LinkerFixture f;
    std::int32_t mode = 0;
    EXPECT_EQ(f.linker->SetPlayMode(3), kDone);
    // A refused mode must leave the earlier one in force: the 3 set above is what GetPlayMode
    // returns.
    EXPECT_EQ(f.linker->SetPlayMode(5), kBadArgument);
    EXPECT_EQ(f.linker->GetPlayMode(&mode), kDone);
    EXPECT_EQ(mode, 3);
    // Starts at the opposite value, so the 0 read back proves that the getter wrote it.
    std::int32_t forward = 1;
    EXPECT_EQ(f.linker->SetPlayDirection(0), kDone);
    EXPECT_EQ(f.linker->GetPlayDirection(&forward), kDone);
    EXPECT_EQ(forward, 0);
}

TEST(QuvLinkerTest, DestroyingTheManagerClosesEveryConnection)
{
    LinkerFixture f;
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 4));
    // Keeps its own hold on the log, so the calls made during destruction can be read after the
    // linker is gone.
    const auto log = f.operations;
    f.linker.reset();
    const auto names = log->Names();
    // back() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE(names.empty());
    // CloseAll has to be the last call of all: a client call after it, for instance from the
    // worker, would work on closed connections.
    EXPECT_EQ(names.back(), "CloseAll");
}

} // namespace
