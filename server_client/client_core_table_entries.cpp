// The entries of the client table that no client-interface slot reaches:
// protocol log, configuration, masks, programs, cruise and schedule. Each is
// one framed exchange; what comes back is bounded by the caller's size.
#include "server_client/client_core.h"

#include "server_client/client_result_codes.h"
#include "server_client/detail/client_core_exchange.h"

#include <algorithm>

namespace {

// A null pointer counts as no bytes whatever length came with it, and a negative length counts as
// 0. The same result goes into the request header and into the part, so the announced length and
// the bytes appended agree: a null pointer with length 12 gives 0 in both places.
std::size_t PartLength(const void* bytes, int length)
{
    return bytes ? static_cast<std::size_t>(std::max(length, 0)) : 0;
}

std::size_t Room(int size)
{
    // Without the clamp a size of -1 would convert to a huge std::size_t, and the read would run
    // past the caller's buffer.
    return static_cast<std::size_t>(std::max(size, 0));
}

// The room a length in/out argument offers; the argument reads 0 until a block is kept.
std::size_t TakeRoom(int* length)
{
    if (!length)
        return 0;
    // The offered size must be saved before the zero goes in. From then on each early return
    // leaves the caller with a length of 0.
    const std::size_t room = Room(*length);
    *length = 0;
    return room;
}

} // namespace

int ClientCore::ProtocolItemCount(int handle)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kProtocolItemCount);
    // The count is the answer's Param24 passed through as it came, so it is not limited to
    // positive numbers.
    return exchange.Run() && exchange.Accepted() ? exchange.Answer().Param24 : client_result::kFailure;
}

int ClientCore::ProtocolGetStartItem(int handle)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kProtocolGetStartItem);
    return exchange.Run() && exchange.Accepted() ? exchange.Answer().Param24 : client_result::kFailure;
}

int ClientCore::ProtocolRead(int handle, const int* item, void* out, int size)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kProtocolRead);
    // A null item asks for item 0; the two cannot be told apart on the wire.
    exchange.Request().Param24 = item ? *item : 0;
    // This is a reference to the core's answer header, so it may be bound before Run; its fields
    // mean something only once Run has returned true.
    const TPacketHeader& answer = exchange.Answer();
    // Unlike ReadAnswerInto, a mismatched or empty answer is a failure here.
    if (!exchange.Run() || !exchange.Accepted() || answer.Param24 <= 0)
        return client_result::kFailure;
    // The block carries the full announced length, not the caller's size, so that the excess is
    // drained too. With Param24 = 300 and size = 100, 100 bytes are stored and 200 are read and
    // dropped.
    Block block {answer.Param24, out, Room(size)};
    if (!exchange.Admit(static_cast<std::uint64_t>(answer.Param24)) || !exchange.Read(block, Overflow::Cut))
        return client_result::kFailure;
    // The result is the server's Param28, not the number of bytes stored; a cut block is not
    // reported.
    return answer.Param28;
}

int ClientCore::BeginCamSet(int handle)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kBeginCamSet);
    // An answer with Param24 of 0 or below is a refusal. A positive value is reduced to kSuccess,
    // not handed on.
    return exchange.Run() && exchange.Accepted() && exchange.Answer().Param24 > 0 ? client_result::kSuccess
                                                                                  : client_result::kFailure;
}

int ClientCore::EndCamSet(int handle)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kEndCamSet);
    return exchange.Run() && exchange.Accepted() && exchange.Answer().Param24 > 0 ? client_result::kSuccess
                                                                                  : client_result::kFailure;
}

// The text is terminated after what was kept: the caller's buffer holds size + 1 bytes.
int ClientCore::GetRunConfig(int handle, char* out, int size)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kGetRunConfig);
    if (!exchange.Run())
        return client_result::kFailure;
    // A mismatched answer returns success with out untouched, not even terminated, so a caller
    // that reads the text must prepare the buffer beforehand.
    if (!exchange.Accepted())
        return client_result::kSuccess;
    const TPacketHeader& answer = exchange.Answer();
    Block text {answer.Param24, out, Room(size)};
    // The clamp matters for Admit: a negative Param24 converted to 64 bits would look enormous and
    // close the connection. Read takes the same negative length as an empty block.
    if (!exchange.Admit(static_cast<std::uint64_t>(std::max(answer.Param24, 0))) || !exchange.Read(text, Overflow::Cut))
        return client_result::kFailure;
    // Kept never exceeds size, so the last index written is out[size]. A 25-byte text with size 10
    // fills out[0] to out[9] and ends at out[10]; an empty text writes out[0] alone.
    if (out)
        out[text.Kept] = '\0';
    return client_result::kSuccess;
}

int ClientCore::ReadConfig(int handle, const char* name, int nameLength, void* out, int size)
{
    return ReadNamed(handle, protocol::kReadConfig, name, nameLength, out, size);
}

int ClientCore::ReadMask(int handle, const char* name, int nameLength, void* out, int size)
{
    return ReadNamed(handle, protocol::kReadMask, name, nameLength, out, size);
}

int ClientCore::ReadNamed(int handle, protocol::Command command, const char* name, int nameLength, void* out, int size)
{
    const std::size_t length = PartLength(name, nameLength);
    Exchange exchange(*this, ToHandle {handle}, command);
    // The name's length travels in Param24 and the name itself is the only part, so the two must
    // come from the same value.
    exchange.Request().Param24 = static_cast<std::int32_t>(length);
    // No length argument is passed on, so the caller of a named read does not learn how many bytes
    // were stored.
    return ReadAnswerInto(exchange, {{name, length}}, out, Room(size), nullptr);
}

// An accepted answer's block goes to out, cut to room; length receives the count kept.
int ClientCore::ReadAnswerInto(Exchange& exchange, std::initializer_list<Part> parts, void* out, std::size_t room,
                               int* length)
{
    if (!exchange.Run(parts))
        return client_result::kFailure;
    const TPacketHeader& answer = exchange.Answer();
    // A mismatched or empty answer counts as success with nothing written. Callers that went
    // through TakeRoom see it as a length of 0.
    if (!exchange.Accepted() || answer.Param24 <= 0)
        return client_result::kSuccess;
    Block block {answer.Param24, out, room};
    // Admit has to come before Read, as it is the check on the announced size before the block is
    // drained. Param24 is positive by now, so the cast keeps its value.
    if (!exchange.Admit(static_cast<std::uint64_t>(answer.Param24)) || !exchange.Read(block, Overflow::Cut))
        return client_result::kFailure;
    // Set only after the whole block, dropped rest included, has been read; on failure the
    // argument keeps what the caller put there.
    if (length)
        *length = static_cast<int>(block.Kept);
    return client_result::kSuccess;
}

int ClientCore::WriteConfig(int handle, const char* name, int nameLength, const void* data, int dataLength)
{
    return WriteNamed(handle, protocol::kWriteConfig, name, nameLength, data, dataLength);
}

int ClientCore::WriteMask(int handle, const char* name, int nameLength, const void* data, int dataLength)
{
    return WriteNamed(handle, protocol::kWriteMask, name, nameLength, data, dataLength);
}

int ClientCore::WriteCamProgram(int handle, const char* name, int nameLength, const void* data, int dataLength)
{
    return WriteNamed(handle, protocol::kWriteCamProgram, name, nameLength, data, dataLength);
}

int ClientCore::DeleteConfig(int handle, const char* name, int nameLength)
{
    // With null data the second length is 0, so the request holds the name alone and Param28 is 0.
    return WriteNamed(handle, protocol::kDeleteConfig, name, nameLength, nullptr, 0);
}

// The name, then the data when there is any (Param28 gives its length).
int ClientCore::WriteNamed(int handle, protocol::Command command, const char* name, int nameLength, const void* data,
                           int dataLength)
{
    const std::size_t nameBytes = PartLength(name, nameLength);
    const std::size_t dataBytes = PartLength(data, dataLength);
    Exchange exchange(*this, ToHandle {handle}, command);
    TPacketHeader& request = exchange.Request();
    request.Param24 = static_cast<std::int32_t>(nameBytes);
    request.Param28 = static_cast<std::int32_t>(dataBytes);
    // Success means that an answer header arrived. Its magic, command and fields are not examined,
    // so a server's refusal is not seen here.
    return exchange.Run({{name, nameBytes}, {data, dataBytes}}) ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::ReadCamProgram(int handle, const char* name, int nameLength, void* out, int* length)
{
    // Taken before the exchange starts, so the length reads 0 even when there is no connection.
    const std::size_t room = TakeRoom(length);
    const std::size_t nameBytes = PartLength(name, nameLength);
    Exchange exchange(*this, ToHandle {handle}, protocol::kReadCamProgram);
    exchange.Request().Param24 = static_cast<std::int32_t>(nameBytes);
    return ReadAnswerInto(exchange, {{name, nameBytes}}, out, room, length);
}

int ClientCore::ReadCamCruise(int camera, void* out, int* length)
{
    const std::size_t room = TakeRoom(length);
    Exchange exchange(*this, ToCamera {camera}, protocol::kReadCamCruise);
    // The same camera number chooses the connection and goes into the header unchanged.
    exchange.Request().Camera = camera;
    return ReadAnswerInto(exchange, {}, out, room, length);
}

int ClientCore::WriteCamCruiseCurrent(int camera, int value)
{
    Exchange exchange(*this, ToCamera {camera}, protocol::kWriteCamCruiseCurrent);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    // The value goes out one higher: -1 is sent as 0, and 4 as 5. The sum is done unsigned because
    // adding 1 to the largest int would be undefined as a signed overflow.
    request.Param24 = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
    return exchange.Run() ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::WriteCamParamToCurrentConfig(int handle, int camera, const void* data, int length)
{
    const std::size_t bytes = PartLength(data, length);
    Exchange exchange(*this, ToHandle {handle}, protocol::kWriteCamParamToCurrentConfig);
    TPacketHeader& request = exchange.Request();
    // The connection comes from the handle; the camera number is only a header field here and is
    // not checked against it.
    request.Camera = camera;
    request.Param24 = static_cast<std::int32_t>(bytes);
    return exchange.Run({{data, bytes}}) ? client_result::kSuccess : client_result::kFailure;
}

// The caller's size travels in Param24 without a part.
int ClientCore::ReadCamCurrentParam(int handle, int camera, void* out, int size)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kReadCamCurrentParam);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    // The size is sent as the caller gave it, even when negative; Room limits it only for the
    // read.
    request.Param24 = size;
    return ReadAnswerInto(exchange, {}, out, Room(size), nullptr);
}

int ClientCore::ReadShedule(int handle, void* buffer1, int* length1, void* buffer2, int* length2, void* buffer3,
                            int* length3, char* text1, int size1, char* text2, int size2, char* text3, int size3)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kReadShedule);
    if (!exchange.Run())
        return client_result::kFailure;
    if (!exchange.Accepted())
        return client_result::kSuccess;
    const TPacketHeader& answer = exchange.Answer();
    // One answer carries six blocks back to back, three buffers and then three texts. Nothing
    // separates them, so the order of this array must match the order of the reads below.
    const std::int32_t announced[]
        = {answer.Param24, answer.Param28, answer.Param32, answer.Param36, answer.Param40, answer.Param44};
    // Six lengths near the 32-bit limit add up to about 12.9 billion, hence the 64-bit sum.
    // Negative lengths add nothing, matching Read, which treats them as empty.
    std::uint64_t total = 0;
    for (const std::int32_t length : announced)
        total += static_cast<std::uint64_t>(std::max(length, 0));
    // The total is checked once, before the first block is read, so the single blocks need no
    // check of their own.
    if (!exchange.Admit(total))
        return client_result::kFailure;
    void* const buffers[] = {buffer1, buffer2, buffer3};
    int* const lengths[] = {length1, length2, length3};
    for (std::size_t i = 0; i < 3; ++i) {
        // Without a length argument the buffer has no known size: its room is 0 and the block is
        // read and dropped.
        Block block {announced[i], buffers[i], lengths[i] ? Room(*lengths[i]) : 0};
        // A failure part way leaves the earlier buffers and lengths filled in, while later lengths
        // still hold the caller's sizes.
        if (!exchange.Read(block, Overflow::Cut))
            return client_result::kFailure;
        if (lengths[i])
            *lengths[i] = static_cast<int>(block.Kept);
    }
    char* const texts[] = {text1, text2, text3};
    const int sizes[] = {size1, size2, size3};
    for (std::size_t i = 0; i < 3; ++i) {
        // The texts use entries 3 to 5, that is Param36, Param40 and Param44.
        Block block {announced[3 + i], texts[i], Room(sizes[i])};
        if (!exchange.Read(block, Overflow::Cut))
            return client_result::kFailure;
        // As in GetRunConfig, each text buffer must hold its size plus one byte; the terminator is
        // written even for an empty text.
        if (texts[i])
            texts[i][block.Kept] = '\0';
    }
    return client_result::kSuccess;
}

int ClientCore::WriteShedule(int handle, const void* buffer1, int length1, const void* buffer2, int length2,
                             const void* buffer3, int length3, const char* text1, int textLength1, const char* text2,
                             int textLength2, const char* text3, int textLength3)
{
    // The order here is that of the header fields and of the parts below; changing one alone would
    // make the receiver split the bytes wrongly. A null buffer gives length 0 and adds no bytes,
    // so the blocks after it still line up.
    const std::size_t lengths[]
        = {PartLength(buffer1, length1),   PartLength(buffer2, length2),   PartLength(buffer3, length3),
           PartLength(text1, textLength1), PartLength(text2, textLength2), PartLength(text3, textLength3)};
    Exchange exchange(*this, ToHandle {handle}, protocol::kWriteShedule);
    TPacketHeader& request = exchange.Request();
    request.Param24 = static_cast<std::int32_t>(lengths[0]);
    request.Param28 = static_cast<std::int32_t>(lengths[1]);
    request.Param32 = static_cast<std::int32_t>(lengths[2]);
    request.Param36 = static_cast<std::int32_t>(lengths[3]);
    request.Param40 = static_cast<std::int32_t>(lengths[4]);
    request.Param44 = static_cast<std::int32_t>(lengths[5]);
    const bool answered = exchange.Run({{buffer1, lengths[0]},
                                        {buffer2, lengths[1]},
                                        {buffer3, lengths[2]},
                                        {text1, lengths[3]},
                                        {text2, lengths[4]},
                                        {text3, lengths[5]}});
    // As in WriteNamed, any answer header that arrives counts as success.
    return answered ? client_result::kSuccess : client_result::kFailure;
}
