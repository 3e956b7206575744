#pragma once

#include "server_client/connection_timeouts.h"
#include "server_client/exchange_cancel.h"
#include "server_client/protocol_commands.h"
#include "server_client/t_server_data.h"
#include "server_client/t_socket_state.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One TCP connection to one video server, with the bookkeeping the client
// keeps per server. Connecting runs on a thread of its own; afterwards reads
// and writes block, each wait bounded by poll() (the socket library's own
// blocking reads ignore receive time-outs on this platform, and a silent
// server must not hold the client for good).
//
// The public bookkeeping fields, the reads and the writes belong to the
// owning client and are used under its lock. The connect thread touches only
// the socket, State and ThreadRunning; it never outlives the object (the
// destructor joins it), and no one closes the socket while it runs.
class TServerDM
{
public:
    TServerDM();
    ~TServerDM();
    TServerDM(const TServerDM&) = delete;
    TServerDM& operator=(const TServerDM&) = delete;

    double OpenTime = 0.0; // OLE date
    std::int32_t ByteCounter = 0;
    std::int32_t RateLimitKBps = 0;
    std::int32_t Port = 0;
    std::string HostName; // may be empty: IpText is used then
    std::string IpText;
    std::int32_t StreamParam = 0;
    TServerData ServerData {};
    double ArchivePos[protocol::kArchiveKinds] = {};
    std::uint8_t ArchiveHasData[protocol::kArchiveKinds] = {};
    std::int32_t EventCounter = 0;
    protocol::Version VersionInUse = 0;
    protocol::Version OpenVersion = 0;

    // Set before Start; the connect thread works with the values of its start.
    void SetTimeouts(const ConnectionTimeouts& timeouts) { timeouts_ = timeouts; }
    // Set once, before the first Start; the latch outlives the connection.
    void SetCancel(const ExchangeCancel* cancel) { cancel_ = cancel; }

    // One request and its answer: from here to EndExchange the reads and
    // writes share one deadline, the receive time-out for the first bytes and
    // one more for every socket buffer's worth moved, so a server that sends
    // an answer a byte at a time cannot hold the client for good. Past it the
    // wait fails as a time-out does.
    void BeginExchange();
    void EndExchange();

    // Stops, then starts a connect thread unless the previous one still runs.
    void Start();
    // Waits a bounded time for the connect thread, then shuts the socket down
    // and closes it; State becomes 0. A connect thread that outlives the wait
    // closes the socket itself when it ends and never leaves it connected.
    void Stop();
    // After an answer that cannot be trusted: closes the socket, State 2.
    void Abort();
    // Test seam: takes over an already-connected stream socket (one end of a
    // fuzz or fault test's socket pair) as if a connect had just succeeded:
    // State 3, or 2 when it cannot be used. The socket is closed as ours.
    void Adopt(int connectedSocket);

    // False for n == 0 (the socket is not touched then) and on any error.
    bool ReadExact(void* buffer, unsigned n);
    bool Write(const void* buffer, unsigned n);
    // Reads n bytes and drops them, so the next answer starts at its header.
    bool Skip(std::uint64_t n);
    // Drops what already arrived before a request, without waiting; returns
    // the count. Nothing legitimately precedes an answer: such bytes are the
    // unannounced rest of an answer that lied about its lengths, and read as
    // the next header they would shift every later exchange.
    std::size_t DiscardStale();
    void ReportError(const boost::system::error_code& error);

    TSocketState State() const { return state_; }
    void SetState(TSocketState state) { state_ = state; }
    bool ThreadRunning() const { return threadRunning_; }

private:
    void ConnectThread(std::string host, std::string port, ConnectionTimeouts timeouts);
    boost::system::error_code ConnectWithTimeout(const boost::asio::ip::tcp::endpoint& endpoint,
                                                 std::chrono::milliseconds timeout);
    void SetSocketOptions();
    void CloseSocket();
    bool WaitForConnectThread();
    void FinishConnectThread(boost::system::error_code connectError);
    // Waits until the socket can be read (POLLIN) or written (POLLOUT), at
    // most until the deadline; a set cancel latch ends it at once.
    boost::system::error_code WaitReady(short events, std::chrono::steady_clock::time_point deadline);
    // The end of a wait for the exchange's bytes: the wait's own time-out,
    // or the exchange's deadline when that comes first.
    std::chrono::steady_clock::time_point TransferDeadline(std::chrono::milliseconds timeout) const;
    bool Cancelled() const { return cancel_ && cancel_->IsSet(); }

    boost::asio::io_context service_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::asio::ip::tcp::socket socket_;
    ConnectionTimeouts timeouts_;
    const ExchangeCancel* cancel_ = nullptr;
    std::vector<std::uint8_t> skipBuffer_;
    // The exchange under way, used under the owner's lock.
    bool inExchange_ = false;
    std::chrono::steady_clock::time_point exchangeStart_;
    std::uint64_t exchangeBytes_ = 0;

    std::atomic<TSocketState> state_ {socket_state::kClosed};
    std::atomic<bool> threadRunning_ {false};
    std::thread connectThread_;
    std::mutex threadMutex_; // guards the end-of-thread signal and abandoned_; a leaf lock
    std::condition_variable threadFinished_;
    bool abandoned_ = false; // a stop gave up waiting for the running connect thread
};
