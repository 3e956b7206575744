// Servers that send their answers a byte at a time, and a shut-down that will
// not wait for servers at all.
#include "server_client/tests/faults/fault_bench.h"

#include "tests/support/blackhole_listener.h"

#include <functional>
#include <future>

namespace fault_test {
namespace {

constexpr auto kDribbleInterval = 20ms;
// Sitting the whole dribble out takes twice what giving up may take.
const std::size_t kDribbledBytes
    = static_cast<std::size_t>(2 * (FaultTimeouts().Receive + kGiveUpSlack) / kDribbleInterval);
// Answers that announce far more than they hold, as a server that announces
// 400 MB and then sends a byte now and then.
constexpr std::int32_t kAnnouncedBytes = 400 * 1000 * 1000;
constexpr std::size_t kNameRoom = ClientCore::kCameraNameCapacity;

FakeFaults Dribble(std::size_t atOnce)
{
    FakeFaults faults;
    faults.DribbleAfterBytes = atOnce;
    faults.DribbleInterval = kDribbleInterval;
    faults.CloseAfterBytes = atOnce + kDribbledBytes;
    faults.Times = 1;
    return faults;
}

FakeAnswer LongAnswer(const FakeRequest& request, std::size_t held)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    answer.Header.Param24 = kAnnouncedBytes;
    answer.Header.Param28 = FakeVideoServer::kLoginAccepted;
    answer.AppendFill(held, 1);
    return answer;
}

TEST(DribblingServerTest, TheExchangeEndsWithinItsDeadline)
{
    struct Case
    {
        const char* Name;
        protocol::Command Command;
        std::size_t AtOnce; // bytes of the answer sent before the dribble
        std::size_t Held;   // bytes of the announced block the answer holds
        std::function<int(FaultBench&)> Run;
    };
    const Case cases[] = {
        {"the answer header", protocol::kData, TPacketHeader::kSize / 2, sizeof(TServerData),
         [](FaultBench& bench) {
             TServerData description {};
             return bench.Client().Data(&description, kPassword, bench.Handle());
         }},
        {"the block kept", protocol::kData, TPacketHeader::kSize + 8, sizeof(TServerData),
         [](FaultBench& bench) {
             TServerData description {};
             return bench.Client().Data(&description, kPassword, bench.Handle());
         }},
        {"the rest of a block, read and dropped", protocol::kReadCamName, TPacketHeader::kSize + kNameRoom, kNameRoom,
         [](FaultBench& bench) {
             char name[kNameRoom] = {};
             int length = 0;
             return bench.Client().ReadCamName(bench.Handle(), kNamedCamera, name, &length);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FaultBench bench;
        ASSERT_TRUE(bench.Connect());
        const std::size_t held = c.Held;
        bench.Server().SetHandler(c.Command, [held](const FakeRequest& request) { return LongAnswer(request, held); });
        bench.Server().SetFaults(c.Command, Dribble(c.AtOnce));

        const auto started = std::chrono::steady_clock::now();
        EXPECT_LT(c.Run(bench), client_result::kSuccess);
        EXPECT_LT(std::chrono::steady_clock::now() - started, FaultTimeouts().Receive + kGiveUpSlack);
        // As after a time-out: the connection takes no requests until repaired.
        EXPECT_EQ(bench.State(), socket_state::kNoHost);
        bench.Server().SetHandler(c.Command, {});
        ASSERT_TRUE(bench.Reconnect());
        EXPECT_TRUE(bench.InSync());
    }
}

// While one server dribbles, the client is held for that exchange only: the
// live frames of another server come through once its deadline has passed.
TEST(DribblingServerTest, AnotherServersFramesResume)
{
    FaultBench bench;
    ASSERT_TRUE(bench.Connect());
    FakeVideoServer other;
    other.SetCameras(0, kCameras);
    other.SetJpegSize(kJpegWidth, kJpegHeight);
    ASSERT_TRUE(other.Start());
    const int otherHandle
        = bench.Client().OpenServerEx(nullptr, "127.0.0.1", other.Port(), 0, 1, protocol::kServerManagerVersion);
    ASSERT_TRUE(WaitUntil(
        [&] {
            TSocketState state = socket_state::kClosed;
            bench.Client().State(&state, otherHandle);
            return state == socket_state::kConnected;
        },
        kSettle));
    ASSERT_TRUE(FetchLiveFrames(bench.Client(), otherHandle, kCameras).AllPictures);

    bench.Server().SetFaults(protocol::kGetRealSerialAJPG, Dribble(TPacketHeader::kSize));
    const std::size_t asked = bench.Server().RequestCount();
    const auto started = std::chrono::steady_clock::now();
    auto dribbled
        = std::async(std::launch::async, [&] { return FetchLiveFrames(bench.Client(), bench.Handle(), kCameras); });
    ASSERT_TRUE(bench.Server().WaitForRequests(asked + 1, kSettle));

    const LiveRound round = FetchLiveFrames(bench.Client(), otherHandle, kCameras);
    EXPECT_TRUE(round.AllPictures);
    EXPECT_LT(std::chrono::steady_clock::now() - started, FaultTimeouts().Receive + kGiveUpSlack);
    EXPECT_EQ(dribbled.get().Result, client_result::kFailure);
}

// At shut-down nothing waits out a time-out: an exchange with a silent server
// and a connect that never completes give up as soon as they are cancelled,
// later ones fail at once, and once every connection is closed the client
// works again.
TEST(DribblingServerTest, CancelledWaitsEndAtOnce)
{
    ConnectionTimeouts patient = FaultTimeouts();
    // Far beyond what a cancelled wait may take.
    patient.Receive = 4 * kGiveUpSlack;
    patient.Connect = 4 * kGiveUpSlack;
    patient.ConnectThreadWait = 5 * kGiveUpSlack;
    FaultBench bench;
    bench.Client().SetConnectionTimeouts(patient);
    ASSERT_TRUE(bench.Connect());
    FakeFaults silent;
    silent.Silent = true;
    bench.Server().SetFaults(protocol::kWatchdog, silent);
    BlackholeListener blackhole;

    const std::size_t asked = bench.Server().RequestCount();
    auto exchange = std::async(std::launch::async, [&] { return bench.Client().WD(nullptr); });
    ASSERT_TRUE(bench.Server().WaitForRequests(asked + 1, kSettle));
    const auto started = std::chrono::steady_clock::now();
    bench.Client().CancelExchanges();
    ASSERT_EQ(exchange.wait_for(kGiveUpSlack), std::future_status::ready);
    EXPECT_EQ(exchange.get(), -1);
    EXPECT_EQ(bench.State(), socket_state::kDisconnected);

    const int connecting
        = bench.Client().OpenServerEx(nullptr, "127.0.0.1", blackhole.Port(), 0, 1, protocol::kServerManagerVersion);
    bench.Client().RepairConnection(bench.Handle());
    ASSERT_TRUE(bench.WaitForState(socket_state::kDisconnected));
    TSocketState state = socket_state::kClosed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            bench.Client().State(&state, connecting);
            return state != socket_state::kConnecting;
        },
        kSettle));
    EXPECT_EQ(state, socket_state::kDisconnected);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kGiveUpSlack);

    bench.Client().CloseAll();
    bench.Server().ClearFaults();
    ASSERT_TRUE(bench.Connect());
    EXPECT_TRUE(bench.InSync());
}

} // namespace
} // namespace fault_test
