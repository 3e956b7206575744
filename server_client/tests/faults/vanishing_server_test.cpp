// Servers that refuse connections, go away between exchanges or while 32
// cameras stream, and come back on the same port.
#include "server_client/tests/faults/fault_bench.h"

#include <atomic>
#include <future>
#include <thread>

namespace fault_test {
namespace {

constexpr int kStreamedCameras = 32;
constexpr int kRoundsBeforeTheFault = 3;
constexpr std::size_t kPicturesCut = 1000;

// A connection that is not connected takes no requests.
void ExpectIdle(FaultBench& bench)
{
    TServerData description {};
    EXPECT_EQ(bench.Client().Data(&description, kPassword, bench.Handle()), client_result::kDataNotConnected);
    EXPECT_EQ(bench.Client().WD(nullptr), 0);
    const LiveRound live = FetchLiveFrames(bench.Client(), bench.Handle(), bench.Cameras());
    EXPECT_EQ(live.Result, client_result::kFailure);
}

TEST(VanishingServerTest, RefusedUntilTheServerComesUp)
{
    FaultBench bench;
    bench.StopServer();
    bench.Open();
    ASSERT_TRUE(bench.WaitForState(socket_state::kServerNotRunning));
    ExpectIdle(bench);
    bench.Client().RepairConnection(bench.Handle());
    EXPECT_TRUE(bench.WaitForState(socket_state::kServerNotRunning));

    ASSERT_TRUE(bench.StartServer());
    ASSERT_TRUE(bench.Reconnect());
    EXPECT_TRUE(bench.InSync());
}

TEST(VanishingServerTest, GoneBetweenExchangesThenBackOnItsPort)
{
    FaultBench bench;
    ASSERT_TRUE(bench.Connect());
    ASSERT_TRUE(bench.InSync());
    bench.StopServer();

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.Client().WD(nullptr), client_result::kFailure);
    EXPECT_LT(std::chrono::steady_clock::now() - started, FaultTimeouts().Receive + kGiveUpSlack);
    EXPECT_EQ(bench.State(), socket_state::kDisconnected);
    ExpectIdle(bench);
    bench.Client().RepairConnection(bench.Handle());
    EXPECT_TRUE(bench.WaitForState(socket_state::kServerNotRunning));

    ASSERT_TRUE(bench.StartServer());
    ASSERT_TRUE(bench.Reconnect());
    EXPECT_TRUE(bench.InSync());
}

// A stream of 32 cameras, as the server manager's delivery thread fetches
// them, loses its server: the failing fetch returns within the receive
// time-out, the connection is disconnected, and a repair brings all 32 back.
TEST(VanishingServerTest, LostWhile32CamerasStream)
{
    struct Case
    {
        const char* Name;
        bool ServerStops; // else the connection is cut in the middle of an answer
    };
    const Case cases[] = {{"the server stops", true}, {"cut in the middle of an answer", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FaultBench bench(kStreamedCameras);
        ASSERT_TRUE(bench.Connect());
        std::atomic<int> rounds {0};
        std::atomic<bool> stop {false};
        auto streaming = std::async(std::launch::async, [&] {
            while (!stop) {
                const LiveRound round = FetchLiveFrames(bench.Client(), bench.Handle(), kStreamedCameras);
                if (round.Result < client_result::kSuccess || !round.AllPictures)
                    return round;
                ++rounds;
            }
            return LiveRound();
        });
        // Ends the stream before its future is waited for, should a check fail.
        struct StopOnExit
        {
            std::atomic<bool>& Stop;
            ~StopOnExit() { Stop = true; }
        } stopOnExit {stop};
        ASSERT_TRUE(WaitUntil([&] { return rounds >= kRoundsBeforeTheFault; }, kSettle));
        if (c.ServerStops) {
            bench.StopServer();
        } else {
            FakeFaults cut;
            // The header, the records and a few of the pictures.
            cut.CloseAfterBytes
                = TPacketHeader::kSize + kStreamedCameras * sizeof(TRealCamReqFromServerEX) + kPicturesCut;
            cut.Times = 1;
            bench.Server().SetFaults(protocol::kGetRealSerialAJPG, cut);
        }
        ASSERT_EQ(streaming.wait_for(FaultTimeouts().Receive + kGiveUpSlack), std::future_status::ready);
        EXPECT_EQ(streaming.get().Result, client_result::kFailure);
        EXPECT_EQ(bench.State(), socket_state::kDisconnected);
        ExpectIdle(bench);

        if (c.ServerStops) {
            ASSERT_TRUE(bench.StartServer());
        }
        ASSERT_TRUE(bench.Reconnect());
        const LiveRound round = FetchLiveFrames(bench.Client(), bench.Handle(), kStreamedCameras);
        EXPECT_TRUE(round.AllPictures);
        EXPECT_TRUE(bench.InSync());
    }
}

} // namespace
} // namespace fault_test
