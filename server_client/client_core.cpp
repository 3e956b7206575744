/*
 * Manages the client's connection table: openings hand out handles upwards from 1, CloseAll takes
 * them back from the top, and the lookups turn a handle, slot or camera into a connection that can
 * take requests. count_ is both the number of open handles and the last one given, so 1 to count_
 * are in use and slot 0 stays empty. Connection objects survive CloseAll and serve the next
 * opening of the same handle, which is why NextConnection resets their fields. The private helpers
 * rely on their caller holding lock_.
 */
#include "server_client/client_core.h"

#include "foundation/time_conversions.h"
#include "server_client/client_result_codes.h"

#include <algorithm>
#include <unistd.h>

ClientCore::ClientCore(std::size_t flagBufferSize) : alarms_(kCamerasMax), flagBuffer_(flagBufferSize)
{
    // Before C++20 a default-constructed std::atomic has no defined value, so each position needs
    // this store before Arch_GetCurrent may read it.
    for (auto& position : currentPosition_)
        position = 0.0;
}

// Connections are destroyed in the table's order; each joins its connect thread.
ClientCore::~ClientCore() = default;

void ClientCore::SetConnectionTimeouts(const ConnectionTimeouts& timeouts)
{
    Lock lock(lock_);
    timeouts_ = timeouts;
    // Covers the whole table rather than 1 to count_, so objects kept after CloseAll are updated
    // too. Slots still empty get the values from timeouts_ when they are opened.
    for (auto& connection : table_) {
        if (connection)
            connection->SetTimeouts(timeouts);
    }
}

int ClientCore::OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam)
{
    return Open(hostName, ipText, port, rateLimitKBps, streamParam, 0);
}

int ClientCore::OpenServerEx(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
                             unsigned short protocolVersion)
{
    return Open(hostName, ipText, port, rateLimitKBps, streamParam, protocolVersion);
}

int ClientCore::Open(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
                     unsigned short protocolVersion)
{
    Lock lock(lock_);
    TServerDM* connection = NextConnection(hostName, ipText, port, rateLimitKBps, streamParam, protocolVersion);
    if (!connection)
        return client_result::kFailure;
    connection->Start();
    // NextConnection has just raised count_ to this connection's handle, and the lock is still
    // held, so no other opening can have moved it.
    return count_;
}

int ClientCore::OpenConnected(int connectedSocket, int streamParam, unsigned short protocolVersion)
{
    Lock lock(lock_);
    TServerDM* connection = NextConnection(nullptr, nullptr, 0, 0, streamParam, protocolVersion);
    // The socket belongs to this call from the start, so it is closed on failure as well; the
    // caller must not close it again.
    if (!connection) {
        ::close(connectedSocket);
        return client_result::kFailure;
    }
    connection->Adopt(connectedSocket);
    return count_;
}

int ClientCore::ReplaceSocket(int handle, int connectedSocket)
{
    Lock lock(lock_);
    TServerDM* connection = nullptr;
    // ByHandle would not do here: it returns connected entries only, while a new socket is wanted
    // just as much for a connection that has dropped.
    if (handle >= 1 && handle <= count_)
        connection = table_[static_cast<std::size_t>(handle)].get();
    if (!connection) {
        ::close(connectedSocket);
        return client_result::kFailure;
    }
    connection->Adopt(connectedSocket);
    return handle;
}

// The count is tested and raised under the lock, so two openings at once
// cannot both take the last handle.
TServerDM* ClientCore::NextConnection(const char* hostName, const char* ipText, int port, int rateLimitKBps,
                                      int streamParam, unsigned short protocolVersion)
{
    // With 62 open the test passes and handle 63 is given; the next call finds 63 >= 63 and leaves
    // count_ as it was. The table has 64 places, so index 63 is valid.
    if (count_ >= kMaxConnections)
        return nullptr;
    const int handle = ++count_;
    auto& connection = table_[static_cast<std::size_t>(handle)];
    // A slot's object is made at its first use only. Setting the cancel once is enough, since
    // cancel_ lives as long as the table.
    if (!connection) {
        connection = std::make_unique<TServerDM>();
        connection->SetCancel(&cancel_);
    }
    // OpenConnected passes null for both texts; they are stored as empty.
    connection->HostName = hostName ? hostName : "";
    connection->IpText = ipText ? ipText : "";
    connection->Port = port;
    connection->OpenTime = time_conversions::NowOleDate();
    connection->RateLimitKBps = rateLimitKBps;
    connection->StreamParam = streamParam;
    connection->ByteCounter = 0;
    connection->SetState(socket_state::kClosed);
    connection->EventCounter = 0;
    connection->VersionInUse = 0;
    connection->OpenVersion = protocolVersion;
    // A reused slot must not route cameras or archive reads by what its
    // previous server said.
    connection->ServerData = TServerData {};
    std::fill(std::begin(connection->ArchiveHasData), std::end(connection->ArchiveHasData), 0);
    std::fill(std::begin(connection->ArchivePos), std::end(connection->ArchivePos), 0.0);
    connection->SetTimeouts(timeouts_);
    return connection.get();
}

int ClientCore::CloseAll()
{
    Lock lock(lock_);
    for (; count_ > 0; --count_) {
        // Stopped but not destroyed: the object waits in its slot for reuse.
        if (auto& connection = table_[static_cast<std::size_t>(count_)])
            connection->Stop();
    }
    // Nothing is left open that a cancel was meant for.
    cancel_.Clear();
    return 0;
}

void ClientCore::CancelExchanges()
{
    // Taking the lock here would wait for the very exchange that is to be interrupted.
    cancel_.Set();
}

int ClientCore::RepairConnection(int handle)
{
    Lock lock(lock_);
    if (handle >= 1 && handle <= count_) {
        auto& connection = table_[static_cast<std::size_t>(handle)];
        // A connection whose thread is still running is left alone, so repeated repair calls do
        // not break off a connect under way.
        if (connection && connection->State() != socket_state::kConnected && !connection->ThreadRunning()) {
            connection->Stop();
            connection->Start();
        }
    }
    return client_result::kSuccess;
}

int ClientCore::State(TSocketState* out, int handle)
{
    Lock lock(lock_);
    TSocketState state = socket_state::kClosed;
    if (handle >= 1 && handle <= count_ && table_[static_cast<std::size_t>(handle)])
        state = table_[static_cast<std::size_t>(handle)]->State();
    if (out)
        *out = state;
    return handle;
}

TServerDM* ClientCore::ByHandle(int handle)
{
    if (handle < 1 || handle > count_)
        return nullptr;
    return BySlot(handle);
}

// Differs from ByHandle only in the upper bound: with count_ at 2, handle 3 is refused there,
// while here slot 3 is looked at and returned if connected.
TServerDM* ClientCore::BySlot(int handle)
{
    if (handle < 1 || handle > kMaxConnections)
        return nullptr;
    TServerDM* connection = table_[static_cast<std::size_t>(handle)].get();
    return connection && connection->State() == socket_state::kConnected ? connection : nullptr;
}

// Both ends of the range count, and the lowest handle wins where ranges overlap: with cameras 1 to
// 16 on handle 1 and 10 to 20 on handle 2, camera 12 goes to handle 1.
TServerDM* ClientCore::ByCamera(int camera)
{
    for (TServerDM* connection : Connected()) {
        if (connection->ServerData.FirstCamera <= camera && camera <= connection->ServerData.LastCamera)
            return connection;
    }
    return nullptr;
}

// The pointers are borrowed from the table, in rising handle order; handles that are not connected
// are skipped, so an index in the result is not a handle.
std::vector<TServerDM*> ClientCore::Connected()
{
    std::vector<TServerDM*> connected;
    for (int handle = 1; handle <= count_; ++handle) {
        if (TServerDM* connection = ByHandle(handle))
            connected.push_back(connection);
    }
    return connected;
}
