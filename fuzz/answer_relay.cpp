/*
 * Forwards bytes both ways between one end of a socket pair and a loopback TCP connection, and
 * appends what the server sent to a buffer. The constructor connects, makes the pair and starts
 * the thread that does the copying, which ends when either side closes or a transfer fails. The
 * caller takes the client end, uses and closes it, and only then asks for the answers, because
 * that call joins the thread.
 */
#include "fuzz/answer_relay.h"

#include <arpa/inet.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunk = 65536;

// Writes all of it; false when the other side is gone.
bool SendAll(int socket, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process. A send may take only part of the bytes, hence the loop.
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

int ConnectToLoopback(unsigned short port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

} // namespace

AnswerRelay::AnswerRelay(unsigned short port) : server_(ConnectToLoopback(port))
{
    int ends[2] = {-1, -1};
    if (!Connected() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    clientEnd_ = ends[0];
    relayEnd_ = ends[1];
    thread_ = std::thread([this] { Run(); });
}

AnswerRelay::~AnswerRelay()
{
    // An end nobody took is closed first: the thread then reads end of stream and the join can
    // finish. The other two sockets wait until after the join, as the thread still uses them.
    if (clientEnd_ >= 0)
        ::close(clientEnd_);
    if (thread_.joinable())
        thread_.join();
    for (const int socket : {relayEnd_, server_}) {
        if (socket >= 0)
            ::close(socket);
    }
}

int AnswerRelay::TakeClientEnd()
{
    const int end = clientEnd_;
    // Forgetting the descriptor keeps the destructor from closing what the caller now owns.
    clientEnd_ = -1;
    return end;
}

std::vector<std::uint8_t> AnswerRelay::Answers()
{
    if (thread_.joinable())
        thread_.join();
    return answers_;
}

void AnswerRelay::Run()
{
    std::vector<std::uint8_t> buffer(kChunk);
    pollfd watched[] = {{relayEnd_, POLLIN, 0}, {server_, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, std::size(watched), -1) < 0)
            return;
        // Any event counts, not just POLLIN, so a hang-up also reaches recv, whose result of 0
        // ends the loop.
        if (watched[0].revents != 0) {
            const ssize_t count = ::recv(relayEnd_, buffer.data(), buffer.size(), 0);
            if (count <= 0 || !SendAll(server_, buffer.data(), static_cast<std::size_t>(count)))
                return;
        }
        if (watched[1].revents != 0) {
            const ssize_t count = ::recv(server_, buffer.data(), buffer.size(), 0);
            if (count <= 0)
                return;
            // Kept before it is forwarded, so an answer is recorded even when the client has
            // already gone.
            answers_.insert(answers_.end(), buffer.data(), buffer.data() + count);
            if (!SendAll(relayEnd_, buffer.data(), static_cast<std::size_t>(count)))
                return;
        }
    }
}
