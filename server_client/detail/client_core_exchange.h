#pragma once

#include "server_client/client_core.h"

// One request and its answer on one connection of a client core: the wire
// procedure every operation follows, kept in one place. It holds the core's
// lock from the choice of the connection to the last byte read, and works on
// the core's one request header, answer header and send buffer.
class ClientCore::Exchange
{
public:
    // The request is zeroed but for Magic, Command and the connection's
    // version; without a connection every step below fails.
    Exchange(ClientCore& core, ToHandle to, protocol::Command command);
    Exchange(ClientCore& core, ToSlot to, protocol::Command command);
    Exchange(ClientCore& core, ToCamera to, protocol::Command command);
    // A connection the caller chose under the lock, or nullptr.
    Exchange(ClientCore& core, TServerDM* connection, protocol::Command command);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    TServerDM* Connection() const { return connection_; }
    TPacketHeader& Request() { return core_.request_; }
    const TPacketHeader& Answer() const { return core_.answer_; }

    // The header, then the parts; TotalLength covers them all.
    bool Send(std::initializer_list<Part> parts = {});
    bool ReceiveHeader();
    // Send, then the answer header; true when it arrived.
    bool Run(std::initializer_list<Part> parts = {});
    // The answer carries the magic and the request's command.
    bool Accepted() const;
    // False, closing the connection, when the announced total is absurd.
    bool Admit(std::uint64_t announced);
    // Reads one block into its destination: Cut keeps what fits, Drop keeps
    // nothing of a block that does not fit. The rest is read and dropped.
    bool Read(Block& block, Overflow overflow);

private:
    void Begin(protocol::Command command);

    ClientCore& core_;
    Lock lock_;
    TServerDM* connection_;
};
