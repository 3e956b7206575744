/*
 * Runs one TCP connection: a background thread resolves the host and tries its addresses, then the
 * owner moves bytes over the non-blocking socket. Start hands the socket to the thread, and
 * FinishConnectThread gives it back by clearing threadRunning_ under threadMutex_; Stop and Abort
 * wait for that before they close it. Transfers try recv or send first and enter WaitReady only
 * when nothing can move, so the deadlines are applied in one place. Their outcome goes through
 * ReportError, which turns an error, or its absence, into the State that the owner reads.
 */
#include "server_client/t_server_dm.h"

#include "foundation/platform/debugger_output.h"
#include "server_client/detail/socket_error_state.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Also the base of the two limits below: changing it moves the stale-byte cap (4 x 131072 =
// 524288) and the pace a server must keep.
constexpr int kSocketBufferSize = 131072;
constexpr int kLingerSeconds = 1;
// Also the size of skipBuffer_, so a chunk in Skip can never overrun it.
constexpr std::size_t kLargestTransfer = 65536;
// A server that keeps sending faster than this is dropped is left to the
// checks of the answers.
constexpr std::size_t kStaleBytesMax = 4 * static_cast<std::size_t>(kSocketBufferSize);
// An exchange earns another receive time-out with every socket buffer's worth
// of bytes: at the default about 13 KB/s, far below any working link.
constexpr std::uint64_t kBytesPerReceiveTimeout = kSocketBufferSize;

// Reads errno, so it must be called before anything else that could change it.
boost::system::error_code LastSystemError()
{
    return boost::system::error_code(errno, boost::system::system_category());
}

} // namespace

// Both objects are bound to service_, which is declared before them and therefore built first and
// destroyed last. The context is never run; the calls made here are synchronous.
TServerDM::TServerDM() : resolver_(service_), socket_(service_)
{
}

TServerDM::~TServerDM()
{
    // Unlike Stop, the destructor may not give up on the connect thread: it
    // uses this object.
    if (connectThread_.joinable())
        connectThread_.join();
    // Has to follow the join, since the connect thread may be using the socket until then.
    CloseSocket();
}

void TServerDM::Start()
{
    Stop();
    // The old attempt still owns the socket. No new one begins, and State stays as Stop left it
    // until that thread reports its end.
    if (threadRunning_)
        return;
    const std::string host = HostName.empty() ? IpText : HostName;
    const std::string port = std::to_string(Port);
    {
        // A mark left by an earlier stop would make FinishConnectThread cancel the new attempt.
        std::lock_guard<std::mutex> lock(threadMutex_);
        abandoned_ = false;
    }
    // Set before the thread exists, as is the state below: a quick thread could otherwise finish
    // first and have its result overwritten, leaving the flag set for good.
    threadRunning_ = true;
    state_ = socket_state::kConnecting;
    try {
        connectThread_ = std::thread(&TServerDM::ConnectThread, this, host, port, timeouts_);
    } catch (const std::system_error& error) {
        // Without a thread nothing will ever clear the flag or set a state.
        threadRunning_ = false;
        state_ = socket_state::kDisconnected;
        platform::DebuggerOutput(std::string("\nError: connect thread not started: ") + error.what());
    }
}

void TServerDM::Stop()
{
    if (WaitForConnectThread())
        CloseSocket();
    // Written last, so it replaces whatever a connect thread that ended during the wait has
    // reported.
    state_ = socket_state::kClosed;
}

void TServerDM::Abort()
{
    if (WaitForConnectThread())
        CloseSocket();
    state_ = socket_state::kDisconnected;
}

void TServerDM::Adopt(int connectedSocket)
{
    Stop();
    boost::system::error_code error = boost::asio::error::already_started;
    if (!threadRunning_)
        socket_.assign(boost::asio::ip::tcp::v4(), connectedSocket, error);
    // Until assign succeeds socket_ does not own the descriptor, so it is closed directly;
    // otherwise it would leak.
    if (error)
        ::close(connectedSocket);
    else
        socket_.native_non_blocking(true, error);
    if (error)
        CloseSocket();
    SetSocketOptions();
    ReportError(error);
}

// True means that no connect thread runs and the caller owns the socket, which includes the case
// that none was ever started. False leaves closing the socket to the thread.
bool TServerDM::WaitForConnectThread()
{
    std::unique_lock<std::mutex> lock(threadMutex_);
    threadFinished_.wait_for(lock, timeouts_.ConnectThreadWait, [this] { return !threadRunning_; });
    if (threadRunning_) {
        // Set under the lock that FinishConnectThread takes: either the thread sees this mark, or
        // the wait above sees the flag cleared.
        abandoned_ = true;
        return false;
    }
    lock.unlock();
    if (connectThread_.joinable())
        connectThread_.join();
    return true;
}

// A stop that gave up on this thread has closed the connection: whatever the
// attempt came to, it must not revive that connection (after a close and a
// reopening the slot may name another server by now). The socket is closed
// here, and a connect that succeeded is reported as cancelled, a failure the
// owner's repair restarts from.
void TServerDM::FinishConnectThread(boost::system::error_code connectError)
{
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        if (abandoned_) {
            CloseSocket();
            if (!connectError)
                connectError = boost::asio::error::operation_aborted;
        }
        // State is set before the flag falls, so whoever sees the thread as ended also finds its
        // result.
        ReportError(connectError);
        threadRunning_ = false;
    }
    threadFinished_.notify_all();
}

// Tries the resolved addresses in order until one connects. The connect time-out applies to each
// address, so three silent ones take three time-outs, and the last address's error is the one
// reported.
void TServerDM::ConnectThread(std::string host, std::string port, ConnectionTimeouts timeouts)
{
    // Stays in force when the lookup fails or yields no address.
    boost::system::error_code connectError = boost::asio::error::host_not_found;
    try {
        boost::system::error_code resolveError;
        const auto endpoints
            = resolver_.resolve(host, port, boost::asio::ip::tcp::resolver::address_configured, resolveError);
        if (!resolveError) {
            for (const auto& entry : endpoints) {
                // Opening a socket that is already open fails, so the previous attempt's socket
                // has to go first.
                CloseSocket();
                connectError = ConnectWithTimeout(entry.endpoint(), timeouts.Connect);
                if (!connectError)
                    break;
            }
        }
        SetSocketOptions();
    } catch (const std::exception& error) {
        // An exception leaving a thread function would end the process. Caught here, it still
        // leads to FinishConnectThread, without which the running flag would stay set.
        platform::DebuggerOutput(std::string("\nError: ") + error.what());
        connectError = boost::asio::error::no_memory;
    }
    FinishConnectThread(connectError);
}

boost::system::error_code TServerDM::ConnectWithTimeout(const boost::asio::ip::tcp::endpoint& endpoint,
                                                        std::chrono::milliseconds timeout)
{
    boost::system::error_code error;
    socket_.open(endpoint.protocol(), error);
    if (!error)
        socket_.native_non_blocking(true, error);
    if (error)
        return error;
    if (::connect(socket_.native_handle(), endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0)
        return {};
    // On a non-blocking socket EINPROGRESS means that the connect goes on in the background; any
    // other error is final.
    if (errno != EINPROGRESS)
        return LastSystemError();
    error = WaitReady(POLLOUT, std::chrono::steady_clock::now() + timeout);
    if (error)
        return error;
    int socketError = 0;
    socklen_t length = sizeof(socketError);
    // The socket becomes ready after a refused connect as well as after a successful one; SO_ERROR
    // tells them apart, and its 0 becomes the empty error code.
    if (::getsockopt(socket_.native_handle(), SOL_SOCKET, SO_ERROR, &socketError, &length) != 0)
        return LastSystemError();
    return boost::system::error_code(socketError, boost::system::system_category());
}

// Failures here are ignored: the connection works without them.
void TServerDM::SetSocketOptions()
{
    if (!socket_.is_open())
        return;
    boost::system::error_code ignored;
    // Without this a short write could be held back until the previous one is acknowledged.
    socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    socket_.set_option(boost::asio::socket_base::receive_buffer_size(kSocketBufferSize), ignored);
    socket_.set_option(boost::asio::socket_base::send_buffer_size(kSocketBufferSize), ignored);
    socket_.set_option(boost::asio::socket_base::linger(true, kLingerSeconds), ignored);
}

// Does nothing on a closed socket, so callers need not check first. The shutdown fails on a socket
// that never connected, which does not matter before the close.
void TServerDM::CloseSocket()
{
    if (!socket_.is_open())
        return;
    boost::system::error_code ignored;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

void TServerDM::BeginExchange()
{
    inExchange_ = true;
    exchangeStart_ = std::chrono::steady_clock::now();
    exchangeBytes_ = 0;
}

void TServerDM::EndExchange()
{
    inExchange_ = false;
}

// With 300000 bytes moved, 300000 / 131072 gives 2, so the exchange has earned 3 receive
// time-outs, counted from its start and not from the last byte. Sent bytes count as well as
// received ones.
std::chrono::steady_clock::time_point TServerDM::TransferDeadline(std::chrono::milliseconds timeout) const
{
    const auto waitEnd = std::chrono::steady_clock::now() + timeout;
    if (!inExchange_)
        return waitEnd;
    const std::uint64_t earned = 1 + exchangeBytes_ / kBytesPerReceiveTimeout;
    const auto exchangeEnd = exchangeStart_ + timeouts_.Receive * static_cast<std::int64_t>(earned);
    return std::min(waitEnd, exchangeEnd);
}

boost::system::error_code TServerDM::WaitReady(short events, std::chrono::steady_clock::time_point deadline)
{
    constexpr int kWatched = 2;
    const int wake = cancel_ ? cancel_->WakeDescriptor() : -1;
    pollfd watched[kWatched] = {{socket_.native_handle(), events, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (Cancelled())
            return boost::asio::error::operation_aborted;
        // Rounded up: 0.4 ms left would otherwise become 0 and end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return boost::asio::error::timed_out;
        const int ready = ::poll(watched, wake >= 0 ? kWatched : 1, static_cast<int>(left.count()));
        // Checked before the result, because the wake descriptor also makes poll return a positive
        // count.
        if (Cancelled())
            return boost::asio::error::operation_aborted;
        // An error or hang-up counts as ready too; the caller's next system call then delivers the
        // actual error.
        if (ready > 0)
            return {};
        // After a signal the loop works out the remaining time afresh, so interruptions cannot
        // stretch the deadline.
        if (ready < 0 && errno != EINTR)
            return LastSystemError();
    }
}

bool TServerDM::ReadExact(void* buffer, unsigned n)
{
    // The cast also refuses lengths above the int range: a length of -1 arrives as 4294967295 and
    // is rejected. The buffer and State stay untouched.
    if (static_cast<int>(n) <= 0 || !buffer)
        return false;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    unsigned received = 0;
    // Only a failed read leaves the bytes it did not receive as zeros; a
    // whole-buffer clear up front cost every live poll a pass over its data.
    if (!socket_.is_open()) {
        std::memset(buffer, 0, n);
        return false;
    }
    boost::system::error_code error;
    while (received < n) {
        // Checked before each chunk, since a server that always has data ready would never let the
        // loop reach WaitReady.
        if (Cancelled()) {
            error = boost::asio::error::operation_aborted;
            break;
        }
        const std::size_t chunk = std::min<std::size_t>(n - received, kLargestTransfer);
        const ssize_t count = ::recv(socket_.native_handle(), bytes + received, chunk, 0);
        if (count > 0) {
            received += static_cast<unsigned>(count);
            exchangeBytes_ += static_cast<std::uint64_t>(count);
        } else if (count == 0) {
            error = boost::asio::error::eof;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A successful wait leaves the error empty, and the loop tries recv again.
            error = WaitReady(POLLIN, TransferDeadline(timeouts_.Receive));
        } else if (errno != EINTR) {
            error = LastSystemError();
        }
        if (error)
            break;
    }
    // Bytes that did arrive are kept: if 40 of 100 came before the failure, the last 60 become
    // zeros.
    if (error)
        std::memset(bytes + received, 0, n - received);
    ReportError(error);
    return !error;
}

// A failure can come after part of the buffer was sent, so false does not mean that the server
// received nothing.
bool TServerDM::Write(const void* buffer, unsigned n)
{
    if (n == 0 || !buffer || !socket_.is_open())
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    unsigned sent = 0;
    boost::system::error_code error;
    while (sent < n) {
        if (Cancelled()) {
            error = boost::asio::error::operation_aborted;
            break;
        }
        const std::size_t chunk = std::min<std::size_t>(n - sent, kLargestTransfer);
        // No SIGPIPE: a peer that reset the connection must not end the process.
        const ssize_t count = ::send(socket_.native_handle(), bytes + sent, chunk, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<unsigned>(count);
            exchangeBytes_ += static_cast<std::uint64_t>(count);
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            error = WaitReady(POLLOUT, TransferDeadline(timeouts_.Send));
        } else if (count == 0 || errno != EINTR) {
            error = count == 0 ? boost::asio::error::eof : LastSystemError();
        }
        if (error)
            break;
    }
    ReportError(error);
    return !error;
}

// Goes through ReadExact, so time-outs, cancelling and the exchange's byte count apply. For
// example, 150000 bytes are read as 65536, 65536 and 18928.
bool TServerDM::Skip(std::uint64_t n)
{
    if (n == 0)
        return true;
    skipBuffer_.resize(kLargestTransfer);
    while (n > 0) {
        const auto chunk = static_cast<unsigned>(std::min<std::uint64_t>(n, kLargestTransfer));
        if (!ReadExact(skipBuffer_.data(), chunk))
            return false;
        n -= chunk;
    }
    return true;
}

std::size_t TServerDM::DiscardStale()
{
    if (!socket_.is_open())
        return 0;
    skipBuffer_.resize(kLargestTransfer);
    std::size_t dropped = 0;
    // The cap is tested before each read, so the total can pass it by up to one transfer less a
    // byte.
    while (dropped < kStaleBytesMax) {
        // A closed peer or an error is left to the exchange that follows.
        const ssize_t count = ::recv(socket_.native_handle(), skipBuffer_.data(), skipBuffer_.size(), MSG_DONTWAIT);
        if (count <= 0)
            break;
        dropped += static_cast<std::size_t>(count);
    }
    if (dropped > 0)
        platform::DebuggerOutput("\nError: " + std::to_string(dropped) + " bytes after the last answer dropped");
    return dropped;
}

// Also called on success, where it logs nothing but still sets State. The connect thread and the
// owner both come here, which is why state_ is atomic.
void TServerDM::ReportError(const boost::system::error_code& error)
{
    if (error)
        platform::DebuggerOutput("\nError: " + std::to_string(error.value()) + "   :  " + error.message());
    state_ = SocketStateForError(error);
}
