/*
 * Carries one request and its answer over one connection, step by step. Construction picks the
 * connection and resets the request header; the caller fills in fields, and Run sends them with
 * the parts and waits for the answer header. Accepted and Admit then judge that header before Read
 * takes the blocks in the order they were sent. The headers belong to the core, so the next
 * exchange overwrites them.
 */
#include "server_client/detail/client_core_exchange.h"

#include "foundation/platform/debugger_output.h"

#include <algorithm>
#include <string>

// Members are initialised in the order the class declares them, so the lock is held before the
// connection is looked up; lock_ must stay declared ahead of connection_.
ClientCore::Exchange::Exchange(ClientCore& core, ToHandle to, protocol::Command command)
    : core_(core), lock_(core.lock_), connection_(core.ByHandle(to.Handle))
{
    Begin(command);
}

ClientCore::Exchange::Exchange(ClientCore& core, ToSlot to, protocol::Command command)
    : core_(core), lock_(core.lock_), connection_(core.BySlot(to.Handle))
{
    Begin(command);
}

ClientCore::Exchange::Exchange(ClientCore& core, ToCamera to, protocol::Command command)
    : core_(core), lock_(core.lock_), connection_(core.ByCamera(to.Camera))
{
    Begin(command);
}

ClientCore::Exchange::Exchange(ClientCore& core, TServerDM* connection, protocol::Command command)
    : core_(core), lock_(core.lock_), connection_(connection)
{
    Begin(command);
}

ClientCore::Exchange::~Exchange()
{
    // Runs while lock_ is still held, and also when Send never reached BeginExchange, so
    // EndExchange must accept an unpaired call.
    if (connection_)
        connection_->EndExchange();
}

// Fields a command does not name go out as zeros.
void ClientCore::Exchange::Begin(protocol::Command command)
{
    TPacketHeader& request = core_.request_;
    request = TPacketHeader();
    request.Magic = TPacketHeader::kMagic;
    request.Command = command;
    request.Version = connection_ ? connection_->VersionInUse : 0;
}

bool ClientCore::Exchange::Send(std::initializer_list<Part> parts)
{
    if (!connection_)
        return false;
    RequestBuffer& buffer = core_.sendBuffer_;
    buffer.Begin();
    for (const Part& part : parts) {
        if (part.Bytes)
            buffer.Append(part.Bytes, part.Length);
    }
    // Comes after the last part, because the total length is known only then.
    buffer.Finish(core_.request_);
    connection_->BeginExchange();
    // Must precede the write: bytes left from an earlier answer would be taken for this header,
    // and discarding later could lose the new answer.
    connection_->DiscardStale();
    return connection_->Write(buffer.Data(), static_cast<unsigned>(buffer.Size()));
}

bool ClientCore::Exchange::ReceiveHeader()
{
    if (!connection_)
        return false;
    TPacketHeader::Bytes bytes;
    if (!connection_->ReadExact(bytes.data(), static_cast<unsigned>(bytes.size())))
        return false;
    // A failed read leaves the previous answer in place, so Accepted and Answer count only after a
    // true result.
    core_.answer_ = TPacketHeader::Decode(bytes);
    return true;
}

bool ClientCore::Exchange::Run(std::initializer_list<Part> parts)
{
    return Send(parts) && ReceiveHeader();
}

bool ClientCore::Exchange::Accepted() const
{
    return Answer().Magic == TPacketHeader::kMagic && Answer().Command == core_.request_.Command;
}

bool ClientCore::Exchange::Admit(std::uint64_t announced)
{
    if (announced <= kAnswerBytesMax)
        return true;
    platform::DebuggerOutput("\nError: answer to command " + std::to_string(core_.request_.Command) + " announces "
                             + std::to_string(announced) + " bytes; connection closed");
    // The announced bytes stay unread, so the stream could not be used for another answer.
    connection_->Abort();
    return false;
}

bool ClientCore::Exchange::Read(Block& block, Overflow overflow)
{
    block.Kept = 0;
    if (block.Length <= 0)
        return true;
    const auto length = static_cast<std::size_t>(block.Length);
    const std::size_t room = block.Destination ? block.Capacity : 0;
    std::size_t keep = std::min(length, room);
    // For 300 bytes and room for 200, Cut keeps 200 and skips 100; Drop keeps none and skips 300.
    if (overflow == Overflow::Drop && length > room)
        keep = 0;
    if (keep > 0 && !connection_->ReadExact(block.Destination, static_cast<unsigned>(keep)))
        return false;
    block.Kept = keep;
    // Consuming the rest puts the stream at the start of the next block.
    return connection_->Skip(length - keep);
}
