/*
 * Checks what QUVLinker's command methods pass on to the client module and which arguments they
 * refuse or adjust first. The scripted client records its calls as text, and the tests compare
 * that text, the returned code and the last pan/tilt block. Most commands run without a connected
 * server; the pan/tilt ones need one to find the handle and the camera.
 */
#include "server_manager/detail/quv_linker.h"
#include "server_manager/server_manager_codes.h"

#include "server_manager/tests/held_main_lock.h"
#include "server_manager/tests/linker_fixture.h"
#include "tests/support/test_time_scale.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace server_manager_codes;

bool Called(const ScriptedClientModule& client, const std::string& call)
{
    // One copy is kept so that both iterators belong to the same container. The match is on the
    // whole text, arguments included.
    const auto calls = client.Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(QuvLinkerCommandsTest, ArgumentsReachTheClientTranslated)
{
    LinkerFixture f;
    QUVLinker& m = *f.linker;
    std::uint16_t index[8] = {};
    struct Case
    {
        const char* call;
        std::function<std::int32_t()> operation;
    };
    // Camera numbers drop by one on the way, so 12 arrives as 11 and 41 as 40, but
    // SetExternalEvent_X passes its 3 unchanged. Doubles are recorded with six decimals, and the
    // expected text has to match that.
    const Case cases[] = {
        {"SetExternalEvent(11,0,1,86400,10)", [&] { return m.SwitchExternalEvent(12, true); }},
        {"SetExternalEvent(11,0,1,0,0)", [&] { return m.SwitchExternalEvent(12, false); }},
        {"SetDMCamStatus(4,1)", [&] { return m.SetDMCamStatus(5, true); }},
        {"SetExternalEvent(6,1,0,7,8)", [&] { return m.SetExternalEvent(7, true, false, 7, 8); }},
        {"SetExternalEvent_X(3,9)", [&] { return m.SetExternalEvent_X(3, 9); }},
        {"ExtPultSwitchCam(2,40)", [&] { return m.ExtPultSwitchCam(2, 41); }},
        {"ReadIndexDia(1,0,4,1.000000,2.000000,16)", [&] { return m.ReadIndexDia(1, 1, 5, 1.0, 2.0, index, 16); }},
        {"Arch_Close(2)", [&] { return m.ArchOpen(2, false); }},
        {"Arch_FindData(3,45000.500000,0)", [&] { return m.ArchFindData(3, 45000.5, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.operation(), kDone);
        EXPECT_TRUE(Called(*f.client, c.call));
    }
}

TEST(QuvLinkerCommandsTest, ArchiveKindsAreCheckedFirst)
{
    LinkerFixture::Options options;
    // With no module loaded, kind 4 must still give kBadArgument; the valid kind 0 gets as far as
    // kModuleNotLoaded.
    options.Loads = false;
    LinkerFixture f(options);
    double from = 0.0, to = 0.0;
    EXPECT_EQ(f.linker->ArchOpen(4, true), kBadArgument);
    EXPECT_EQ(f.linker->ArchFindData(4, 0.0, 1), kBadArgument);
    EXPECT_EQ(f.linker->ArchGetInfo(4, &from, &to), kBadArgument);
    EXPECT_EQ(f.linker->ArchGetCurrent(4, &from), kBadArgument);
    EXPECT_EQ(f.linker->ArchGetCurrent(0, &from), kModuleNotLoaded);
}

TEST(QuvLinkerCommandsTest, OpeningAnArchiveNeedsARange)
{
    LinkerFixture f;
    // No range is set for kind 0, so the open fails even though the client was asked to open it. A
    // range whose ends are equal fails too; 45000 to 45001 is accepted.
    EXPECT_EQ(f.linker->ArchOpen(0, true), kFailed);
    EXPECT_TRUE(Called(*f.client, "Arch_Open(0)"));
    EXPECT_TRUE(Called(*f.client, "Arch_GetInfo(0)"));
    f.client->SetArchiveRange(1, 45000.0, 45000.0);
    EXPECT_EQ(f.linker->ArchOpen(1, true), kFailed);
    f.client->SetArchiveRange(1, 45000.0, 45001.0);
    EXPECT_EQ(f.linker->ArchOpen(1, true), kDone);
    double from = 0.0, to = 0.0;
    EXPECT_EQ(f.linker->ArchGetInfo(1, &from, &to), kDone);
    EXPECT_EQ(from, 45000.0);
    EXPECT_EQ(to, 45001.0);
    double position = -1.0;
    EXPECT_EQ(f.linker->ArchGetCurrent(0, &position), kDone);
    EXPECT_EQ(position, 0.0);
}

TEST(QuvLinkerCommandsTest, PanTiltSpeedsAndTheirBlock)
{
    LinkerFixture f;
    ScriptedClientModule::Server server = LinkerFixture::Server(4, 0, 4);
    server.Description.Present[2] = 0;
    f.Connect("10.0.0.5", server);
    QUVLinker& m = *f.linker;

    std::int32_t speed = 0;
    EXPECT_EQ(m.GetTeleSpeedH(1, &speed), kDone);
    EXPECT_EQ(speed, 20);
    // A speed of 0 is accepted but changes nothing, so 20 stays; 150 below is stored as 99.
    EXPECT_EQ(m.SetTeleSpeedH(1, 0), kDone);
    EXPECT_EQ(m.GetTeleSpeedH(1, &speed), kDone);
    EXPECT_EQ(speed, 20);
    EXPECT_EQ(m.SetTeleSpeedV(2, 150), kDone);
    EXPECT_EQ(m.GetTeleSpeedV(2, &speed), kDone);
    EXPECT_EQ(speed, 99);

    // Speeds given with the command are clamped to 0 and 99 in bytes 4 and 5, and only the low
    // byte of 0x1234 reaches byte 8. The recorded call holds handle 4, camera 0 and command 17.
    EXPECT_EQ(m.CamTeleWithSpeeds(1, 17, -5, 150, 0x1234), kDone);
    EXPECT_EQ(f.client->LastTeleBlock()[4], 0);
    EXPECT_EQ(f.client->LastTeleBlock()[5], 99);
    EXPECT_EQ(f.client->LastTeleBlock()[8], 0x34);
    EXPECT_TRUE(Called(*f.client, "QuvCamTele(4,0,17)"));

    EXPECT_EQ(m.CamTele(2, 19), kDone);
    // Camera 2 still has the initial horizontal speed of 20, and the vertical 99 stored above.
    EXPECT_EQ(f.client->LastTeleBlock()[4], 20);
    EXPECT_EQ(f.client->LastTeleBlock()[5], 99);

    const std::uint8_t block[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(m.CamTeleWithParams(2, 1, block), kDone);
    EXPECT_EQ(f.client->LastTeleBlock()[0], 9);
    EXPECT_EQ(m.CamTeleWithParams(2, 1, nullptr), kBadArgument);

    // Camera 3 is in the range but marked absent; 9 is past the server's last camera, 4, and gives
    // a different code.
    EXPECT_EQ(m.CamTele(3, 0), kCameraNotPresent);
    EXPECT_EQ(m.CamTele(9, 0), kBadArgument);
}

// The event reader polls while a connect may hold the main lock for seconds.
// An operation that took the lock would give up (kFailed) or stay blocked
// until the lock is released, which the bounded wait turns into a failure.
TEST(QuvLinkerCommandsTest, ProtocolEventsNeedNoMainLock)
{
    constexpr auto kPatience = std::chrono::seconds(10) * kTestTimeScale;
    LinkerFixture f;
    std::string text = "old";
    std::future<std::int32_t> read; // after the text it writes
    {
        HeldMainLock held(f);
        read = std::async(std::launch::async, [&] { return f.linker->GetProtocolEvent(1, text); });
        // Checked while the lock is held. If it fails, leaving this block releases the lock before
        // the future's destructor waits for the task, so the test can end.
        ASSERT_EQ(read.wait_for(kPatience), std::future_status::ready);
    }
    EXPECT_EQ(read.get(), kDone);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(Called(*f.client, "GetProtocolEvent(1)"));
}

} // namespace
