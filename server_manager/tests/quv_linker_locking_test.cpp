/*
 * Checks how the manager's main lock behaves towards callers. While the lock is held elsewhere, a
 * query retries for a limited time and then fails instead of blocking; the thread that owns the
 * lock may call back into the manager freely.
 */
#include "server_manager/detail/quv_linker.h"
#include "server_manager/server_manager_codes.h"

#include "server_manager/tests/held_main_lock.h"
#include "server_manager/tests/linker_fixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace server_manager_codes;
using Clock = std::chrono::steady_clock;

TEST(QuvLinkerLockingTest, QueriesGiveUpAfterTheirTries)
{
    LinkerFixture f;
    // Declared after the fixture, so it is destroyed first and the linker outlives it. It also
    // accounts for the one server counted at the end, as the test adds none itself.
    HeldMainLock held(f);
    QUVLinker& m = *f.linker;
    std::vector<ServerInfo> servers;
    std::vector<ServerCameraRange> ranges;
    std::vector<CameraStatus> statuses;
    std::vector<CameraListEntry> cameras;
    CameraStatus status;
    std::string text, host, password;
    bool available = false;
    std::int32_t value = 0, port = 0;
    const std::vector<std::pair<const char*, std::function<std::int32_t()>>> queries = {
        {"GetServerList", [&] { return m.GetServerList(servers); }},
        {"GetServerRanges", [&] { return m.GetServerRanges(ranges); }},
        {"IsCameraAvailable", [&] { return m.IsCameraAvailable(1, &available); }},
        {"GetCamStatus", [&] { return m.GetCamStatus(1, &status); }},
        {"GetCamsStatus", [&] { return m.GetCamsStatus(statuses); }},
        {"GetCamName", [&] { return m.GetCamName(1, text); }},
        {"GetCamList", [&] { return m.GetCamList(cameras); }},
        {"GetCamServer", [&] { return m.GetCamServer(1, host, password, &port, &value); }},
        {"GetCamServerHandle", [&] { return m.GetCamServerHandle(1, &value); }},
    };
    // The lower bound asks for at least a millisecond per try, which shows that the query really
    // kept trying; the upper bound is wide and only catches a query that hangs.
    for (const auto& query : queries) {
        SCOPED_TRACE(query.first);
        const auto start = Clock::now();
        EXPECT_EQ(query.second(), kFailed);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_GE(waited.count(), static_cast<long>(QUVLinker::kQueryTries));
        EXPECT_LT(waited.count(), 5000);
    }
    // What does not take the main lock still answers at once.
    EXPECT_EQ(m.GetServerCount(), 1);
    EXPECT_TRUE(m.IsModuleLoaded());
}

TEST(QuvLinkerLockingTest, TheOwnerMayReenterTheMainLock)
{
    LinkerFixture f;
    // The queries run on the thread that holds the lock: a client call that
    // asks the manager back must not deadlock.
    std::int32_t handle = 0;
    // Must be set before Connect, because the call to Arch_Open happens while the server is being
    // connected.
    f.client->SetHook([&](const std::string& operation) {
        if (operation == "Arch_Open") {
            EXPECT_EQ(f.linker->GetCamServerHandle(1, &handle), kDone);
        }
    });
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 4));
    // The value was 0 before, so 1 also proves that the hook ran and that the server already had
    // its handle at that point.
    EXPECT_EQ(handle, 1);
}

} // namespace
