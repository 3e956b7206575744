/*
 * Drives one server connection over real sockets through connecting, exchanging, timing out,
 * losing its peer and starting again. A start only launches the connect thread, so the tests wait
 * for that thread to end and then read the state it left. Requests are bare headers, and answers
 * are read as exact byte counts. The far end is a fake server, a listener that leaves connects
 * unanswered, or the other end of a socket pair.
 */
#include "server_client/detail/request_buffer.h"
#include "server_client/protocol_commands.h"
#include "server_client/t_server_dm.h"
#include "tests/support/blackhole_listener.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Upper bound for events that should come soon. It exceeds every short time-out below, so a slow
// machine does not fail a test.
constexpr auto kSettle = 5s;

// The wait for the connect thread, 2000 ms, is longer than the connect's own 300 ms, so a stop or
// restart can normally outlast a running attempt. Two tests cut it to 10 ms to get the opposite
// order.
ConnectionTimeouts ShortTimeouts()
{
    ConnectionTimeouts timeouts;
    timeouts.Connect = 300ms;
    timeouts.Receive = 200ms;
    timeouts.Send = 200ms;
    timeouts.ConnectThreadWait = 2000ms;
    return timeouts;
}

// Returns while the attempt is still running; call ConnectAttemptEnds before relying on the state.
void StartConnecting(TServerDM& connection, const std::string& hostName, unsigned short port)
{
    connection.HostName = hostName;
    connection.IpText = "127.0.0.1";
    connection.Port = port;
    connection.SetTimeouts(ShortTimeouts());
    connection.Start();
}

// True says only that the attempt is over, not that it succeeded. The outcome is in State().
bool ConnectAttemptEnds(const TServerDM& connection)
{
    return WaitUntil([&] { return !connection.ThreadRunning(); }, kSettle);
}

// Finish fills in the total length, so the header needs only its magic and command. False means
// that the write failed.
bool SendRequest(TServerDM& connection, protocol::Command command)
{
    TPacketHeader header;
    header.Magic = TPacketHeader::kMagic;
    header.Command = command;
    RequestBuffer buffer;
    buffer.Begin();
    buffer.Finish(header);
    return connection.Write(buffer.Data(), static_cast<unsigned>(buffer.Size()));
}

// True when the far end closes the connection within the time-out.
bool ClosedByPeer(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout)
{
    pollfd watched {socket.native_handle(), POLLIN, 0};
    char byte = 0;
    // Readiness alone does not tell a close from data. Receiving 0 bytes means an orderly close,
    // while a data byte gives 1 and a reset gives -1, and both of these count as false.
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) > 0
           && ::recv(socket.native_handle(), &byte, sizeof(byte), 0) == 0;
}

class TServerDMTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()); }

    void Connect(TServerDM& connection)
    {
        // With an empty host name the connection goes to IpText, the loopback address.
        StartConnecting(connection, "", server_.Port());
        ASSERT_TRUE(ConnectAttemptEnds(connection));
        ASSERT_EQ(connection.State(), socket_state::kConnected);
    }

    FakeVideoServer server_;
};

TEST_F(TServerDMTest, ConnectsToTheAddressWhenNoHostNameIsGivenAndExchanges)
{
    TServerDM connection;
    Connect(connection);
    ASSERT_TRUE(SendRequest(connection, protocol::kWatchdog));
    TPacketHeader::Bytes answer;
    ASSERT_TRUE(connection.ReadExact(answer.data(), static_cast<unsigned>(answer.size())));
    EXPECT_EQ(TPacketHeader::Decode(answer).Magic, TPacketHeader::kMagic);
    EXPECT_EQ(TPacketHeader::Decode(answer).Command, protocol::kWatchdog);
    EXPECT_EQ(connection.State(), socket_state::kConnected);
    // A count of one also shows that connecting sends no request of its own.
    EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(TServerDMTest, HostNameIsPreferredToTheAddress)
{
    TServerDM connection;
    StartConnecting(connection, "localhost", server_.Port());
    connection.IpText = "not an address";
    ASSERT_TRUE(ConnectAttemptEnds(connection));
    EXPECT_EQ(connection.State(), socket_state::kConnected);
}

TEST_F(TServerDMTest, FailedConnectsEndInTheirStates)
{
    // Starting and stopping a server yields a port that was free a moment ago and now refuses
    // connects.
    FakeVideoServer closed;
    ASSERT_TRUE(closed.Start());
    const unsigned short closedPort = closed.Port();
    closed.Stop();
    struct Case
    {
        const char* Name;
        std::string HostName;
        unsigned short Port;
        TSocketState Expected;
    };
    // The second case keeps a usable address and a listening port, so it also shows that a failed
    // lookup does not fall back on IpText: a fallback would end as connected.
    const Case cases[] = {
        {"nothing listens on the port", "", closedPort, socket_state::kServerNotRunning},
        {"the host name does not resolve", "no-such-host.invalid", server_.Port(), socket_state::kNoHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TServerDM connection;
        StartConnecting(connection, c.HostName, c.Port);
        ASSERT_TRUE(ConnectAttemptEnds(connection));
        EXPECT_EQ(connection.State(), c.Expected);
    }
}

TEST_F(TServerDMTest, UnansweredConnectTimesOutAsNoHost)
{
    BlackholeListener blackhole;
    TServerDM connection;
    // Unlike a refusal, silence gives the connect nothing to act on, so its 300 ms time-out has to
    // end it.
    StartConnecting(connection, "", blackhole.Port());
    ASSERT_TRUE(ConnectAttemptEnds(connection));
    EXPECT_EQ(connection.State(), socket_state::kNoHost);
}

TEST_F(TServerDMTest, StartWhileTheConnectThreadOutlivesTheWaitStartsNothing)
{
    BlackholeListener blackhole;
    TServerDM connection;
    ConnectionTimeouts timeouts = ShortTimeouts();
    // 10 ms against a connect of 300 ms: the second start gives up waiting while the first thread
    // still runs.
    timeouts.ConnectThreadWait = 10ms;
    connection.SetTimeouts(timeouts);
    connection.IpText = "127.0.0.1";
    connection.Port = blackhole.Port();
    connection.Start();
    EXPECT_EQ(connection.State(), socket_state::kConnecting);
    connection.Start();
    EXPECT_TRUE(connection.ThreadRunning());
    // The second start has closed the connection but launched nothing, otherwise the state would
    // be connecting again.
    EXPECT_EQ(connection.State(), socket_state::kClosed);
    ASSERT_TRUE(ConnectAttemptEnds(connection));
    // The first thread still reports its own time-out when it ends, over the closed state.
    EXPECT_EQ(connection.State(), socket_state::kNoHost);
}

// The connect goes through only after the stop gave up on it: the listener's
// queue frees up and the handshake's retry completes.
TEST_F(TServerDMTest, ConnectCompletingAfterItsStopLeavesTheConnectionClosed)
{
    BlackholeListener blackhole;
    TServerDM connection;
    ConnectionTimeouts timeouts = ShortTimeouts();
    // The handshake is retried only after about a second, so the usual 300 ms would end the
    // attempt before the released listener could answer.
    timeouts.Connect = kSettle;
    timeouts.ConnectThreadWait = 10ms;
    connection.SetTimeouts(timeouts);
    connection.IpText = "127.0.0.1";
    connection.Port = blackhole.Port();
    connection.Start();
    connection.Stop();
    // The thread must still be running here, or the late completion would not be tested at all.
    ASSERT_TRUE(connection.ThreadRunning());
    EXPECT_EQ(connection.State(), socket_state::kClosed);

    blackhole.Release();
    boost::asio::ip::tcp::socket accepted = blackhole.Accept(kSettle);
    ASSERT_TRUE(accepted.is_open());
    ASSERT_TRUE(ConnectAttemptEnds(connection));
    // The late success must not show as connected. The thread ends as disconnected, and the
    // accepted socket below sees the close, so no socket stays open behind a stopped connection.
    EXPECT_EQ(connection.State(), socket_state::kDisconnected);
    EXPECT_TRUE(ClosedByPeer(accepted, kSettle));
}

TEST_F(TServerDMTest, ReadOfNothingFailsWithoutTouchingTheState)
{
    TServerDM idle;
    std::uint8_t byte = 0;
    // Never started, so both the empty and the one-byte read fail, and neither changes the closed
    // state.
    EXPECT_FALSE(idle.ReadExact(&byte, 0));
    EXPECT_FALSE(idle.ReadExact(&byte, 1));
    EXPECT_EQ(idle.State(), socket_state::kClosed);

    TServerDM connection;
    Connect(connection);
    // On a live connection an empty read is refused too, but it is not taken for a lost peer.
    EXPECT_FALSE(connection.ReadExact(&byte, 0));
    EXPECT_EQ(connection.State(), socket_state::kConnected);
}

TEST_F(TServerDMTest, PeerClosingMidAnswerLeavesDisconnected)
{
    FakeFaults faults;
    // The answer header has 80 bytes, so the peer leaves halfway through it and an exact read
    // cannot be completed.
    faults.CloseAfterBytes = 40;
    server_.SetFaults(protocol::kWatchdog, faults);
    TServerDM connection;
    Connect(connection);
    ASSERT_TRUE(SendRequest(connection, protocol::kWatchdog));
    TPacketHeader::Bytes answer;
    EXPECT_FALSE(connection.ReadExact(answer.data(), static_cast<unsigned>(answer.size())));
    EXPECT_EQ(connection.State(), socket_state::kDisconnected);
}

TEST_F(TServerDMTest, SilentPeerTimesOutAsNoHostWithoutHanging)
{
    struct Case
    {
        const char* Name;
        bool SilentAfterAccept;
    };
    const Case cases[] = {{"silent after the request", false}, {"silent from the accept on", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeFaults faults;
        faults.Silent = true;
        server_.SetFaults(protocol::kWatchdog, faults);
        server_.SetSilentAfterAccept(c.SilentAfterAccept);
        TServerDM connection;
        Connect(connection);
        ASSERT_TRUE(SendRequest(connection, protocol::kWatchdog));
        TPacketHeader::Bytes answer;
        // Taken after the request is sent, so that only the read is timed.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(connection.ReadExact(answer.data(), static_cast<unsigned>(answer.size())));
        const auto waited = std::chrono::steady_clock::now() - started;
        // At least 200 ms proves that the read waited for its time-out, and at most 2.2 s that it
        // did not hang, with room for a slow machine.
        EXPECT_GE(waited, ShortTimeouts().Receive);
        EXPECT_LT(waited, ShortTimeouts().Receive + 2s);
        EXPECT_EQ(connection.State(), socket_state::kNoHost);
    }
}

TEST_F(TServerDMTest, WritingToAClosedPeerFailsInsteadOfRaisingSigpipe)
{
    FakeFaults faults;
    // The peer closes without sending a single answer byte.
    faults.CloseAfterBytes = 0;
    server_.SetFaults(protocol::kWatchdog, faults);
    TServerDM connection;
    Connect(connection);
    ASSERT_TRUE(SendRequest(connection, protocol::kWatchdog));
    std::uint8_t byte = 0;
    // The failed read shows that the close has arrived before the writes begin.
    EXPECT_FALSE(connection.ReadExact(&byte, 1));
    constexpr int kAttempts = 100;
    bool failed = false;
    // A write after the peer's close can still succeed, because the system only queues the bytes
    // and learns of the reset later. Hence the repeats. A raised signal would end the whole test
    // process instead of failing an assertion.
    for (int i = 0; i < kAttempts && !failed; ++i)
        failed = !SendRequest(connection, protocol::kWatchdog);
    EXPECT_TRUE(failed);
    EXPECT_EQ(connection.State(), socket_state::kDisconnected);
}

TEST_F(TServerDMTest, SkippedRestOfABlockKeepsTheNextAnswerAligned)
{
    constexpr std::int32_t kBlock = 300;
    constexpr unsigned kKept = 100;
    server_.SetHandler(protocol::kReadConfig, [](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        // Param24 announces the block that follows the header.
        answer.Header.Param24 = kBlock;
        answer.AppendFill(kBlock, 0xAB);
        return answer;
    });
    TServerDM connection;
    Connect(connection);
    ASSERT_TRUE(SendRequest(connection, protocol::kReadConfig));
    TPacketHeader::Bytes answer;
    ASSERT_TRUE(connection.ReadExact(answer.data(), static_cast<unsigned>(answer.size())));
    std::uint8_t kept[kKept];
    ASSERT_TRUE(connection.ReadExact(kept, kKept));
    EXPECT_EQ(kept[kKept - 1], 0xAB);
    // 300 - 100 = 200 bytes are still unread. Left in the stream, they would be taken for the
    // start of the next answer's header.
    ASSERT_TRUE(connection.Skip(kBlock - kKept));

    ASSERT_TRUE(SendRequest(connection, protocol::kWatchdog));
    ASSERT_TRUE(connection.ReadExact(answer.data(), static_cast<unsigned>(answer.size())));
    EXPECT_EQ(TPacketHeader::Decode(answer).Magic, TPacketHeader::kMagic);
    EXPECT_EQ(TPacketHeader::Decode(answer).Command, protocol::kWatchdog);
}

TEST_F(TServerDMTest, StopClosesAndStartConnectsAgain)
{
    TServerDM connection;
    Connect(connection);
    connection.Stop();
    EXPECT_EQ(connection.State(), socket_state::kClosed);
    EXPECT_FALSE(SendRequest(connection, protocol::kWatchdog));
    // The same object reconnects with the settings it already has.
    connection.Start();
    ASSERT_TRUE(ConnectAttemptEnds(connection));
    EXPECT_EQ(connection.State(), socket_state::kConnected);
    // Two sessions on the server prove that the restart opened a new connection.
    EXPECT_TRUE(server_.WaitForSessions(2, kSettle));
}

TEST_F(TServerDMTest, AbortClosesAsDisconnected)
{
    TServerDM connection;
    Connect(connection);
    connection.Abort();
    // Stop leaves the closed state, Abort the disconnected one; after either of them a write
    // fails.
    EXPECT_EQ(connection.State(), socket_state::kDisconnected);
    EXPECT_FALSE(SendRequest(connection, protocol::kWatchdog));
}

// The seam of the fuzz and fault tests: one end of a socket pair behaves as a
// connected server connection, and stale bytes before a request are dropped.
TEST_F(TServerDMTest, AdoptedSocketExchangesUntilItsPeerCloses)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    TServerDM connection;
    connection.SetTimeouts(ShortTimeouts());
    // The test closes only ends[1] itself; ends[0] is left to the connection.
    connection.Adopt(ends[0]);
    EXPECT_EQ(connection.State(), socket_state::kConnected);

    const char stale[] = "stale";
    const char answer[] = "answer";
    ASSERT_EQ(::write(ends[1], stale, sizeof(stale)), static_cast<ssize_t>(sizeof(stale)));
    // The count includes the terminating null, so 6 bytes are dropped. The second call finds
    // nothing and returns 0 at once instead of waiting for data.
    EXPECT_EQ(connection.DiscardStale(), sizeof(stale));
    EXPECT_EQ(connection.DiscardStale(), 0u);
    ASSERT_TRUE(connection.Write(stale, sizeof(stale)));
    char received[sizeof(stale)] = {};
    ASSERT_EQ(::read(ends[1], received, sizeof(received)), static_cast<ssize_t>(sizeof(received)));
    ASSERT_EQ(::write(ends[1], answer, sizeof(answer)), static_cast<ssize_t>(sizeof(answer)));
    char read[sizeof(answer)] = {};
    ASSERT_TRUE(connection.ReadExact(read, sizeof(read)));
    EXPECT_STREQ(read, answer);

    ::close(ends[1]);
    // The end of the stream fails the read as disconnected, whereas a silent peer would give the
    // no-host state.
    EXPECT_FALSE(connection.ReadExact(read, sizeof(read)));
    EXPECT_EQ(connection.State(), socket_state::kDisconnected);
}

TEST_F(TServerDMTest, AdoptingWhatIsNoSocketLeavesDisconnected)
{
    TServerDM connection;
    // Adopting reports no error itself. The failure shows in the state and in the refused write.
    connection.Adopt(-1);
    EXPECT_EQ(connection.State(), socket_state::kDisconnected);
    EXPECT_FALSE(SendRequest(connection, protocol::kWatchdog));
}

} // namespace
