// Whole answer streams as a server would send them to the client core:
// login, watchdog and status blocks, live records with their data blocks,
// archive frames. The input is a short script of operations (answer_script.h)
// followed by the bytes the server sends; each exchange is answered with the
// rest of the stream on a fresh socket whose sending side then closes, and
// the next exchange goes on from the first byte the client left unread.
#include "fuzz/answer_script.h"
#include "fuzz/answering_peer.h"

#include <QtGlobal>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Every exchange ends in data or in the end of the stream; these only bound a
// harness fault.
ConnectionTimeouts FuzzTimeouts()
{
    ConnectionTimeouts timeouts;
    timeouts.Receive = 2s;
    timeouts.Send = 2s;
    return timeouts;
}

// Room for a whole answer in the peer's send buffer (the system may halve it).
constexpr int kPeerSendBuffer = 1 << 20;

struct SocketPair
{
    int Client = -1;
    int Server = -1;
};

SocketPair NewPair()
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("socketpair");
        std::abort();
    }
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &kPeerSendBuffer, sizeof(kPeerSendBuffer));
    return {ends[0], ends[1]};
}

// Bytes the client left unread on its end; none when it closed it for an
// absurd answer, so the stream ends there.
std::size_t Unread(int clientEnd, std::size_t sent)
{
    int unread = 0;
    if (::ioctl(clientEnd, FIONREAD, &unread) != 0)
        return 0;
    return std::min(static_cast<std::size_t>(std::max(unread, 0)), sent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ClientCore client(ClientCore::kBuiltInFlagBufferSize);
    static AnsweringPeer peer;
    static const bool configured = [] {
        client.SetConnectionTimeouts(FuzzTimeouts());
        // Every failed read traces its error; millions of them would only slow the run.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)configured;

    answer_script::Script script;
    const std::size_t scriptSize = answer_script::Decode(data, size, script);
    if (scriptSize == 0)
        return 0;
    const std::uint8_t* stream = data + scriptSize;
    const std::size_t streamSize = size - scriptSize;

    std::size_t position = 0;
    int handle = 0;
    for (const answer_script::Step& step : script.Steps) {
        const SocketPair pair = NewPair();
        peer.Serve(pair.Server, stream + position, streamSize - position);
        handle = handle == 0
                     ? client.OpenConnected(pair.Client, answer_script::kStreamParam, answer_script::VersionOf(script))
                     : client.ReplaceSocket(handle, pair.Client);
        answer_script::Run(client, handle, step);
        const std::size_t sent = peer.Finish();
        position += sent - Unread(pair.Client, sent);
        ::close(pair.Server);
    }
    client.CloseAll();
    return 0;
}
