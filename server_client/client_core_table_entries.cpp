// The entries of the client table that no client-interface slot reaches:
// protocol log, configuration, masks, programs, cruise and schedule. Each is
// one framed exchange; what comes back is bounded by the caller's size.
#include "server_client/client_core.h"

#include "server_client/client_result_codes.h"

#include <algorithm>

namespace {

std::size_t PartLength(const void* bytes, int length)
{
    return bytes ? static_cast<std::size_t>(std::max(length, 0)) : 0;
}

std::size_t Room(int size)
{
    return static_cast<std::size_t>(std::max(size, 0));
}

// The room a length in/out argument offers; the argument reads 0 until a block is kept.
std::size_t TakeRoom(int* length)
{
    if (!length)
        return 0;
    const std::size_t room = Room(*length);
    *length = 0;
    return room;
}

} // namespace

int ClientCore::ProtocolItemCount(int handle)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kProtocolItemCount);
    return Exchange(*connection) && Accepted() ? answer_.Param24 : client_result::kFailure;
}

int ClientCore::ProtocolGetStartItem(int handle)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kProtocolGetStartItem);
    return Exchange(*connection) && Accepted() ? answer_.Param24 : client_result::kFailure;
}

int ClientCore::ProtocolRead(int handle, const int* item, void* out, int size)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kProtocolRead).Param24 = item ? *item : 0;
    if (!Exchange(*connection) || !Accepted() || answer_.Param24 <= 0)
        return client_result::kFailure;
    Block block {answer_.Param24, out, Room(size)};
    if (!Admit(*connection, static_cast<std::uint64_t>(answer_.Param24))
        || !ReadBlock(*connection, block, Overflow::Cut))
        return client_result::kFailure;
    return answer_.Param28;
}

int ClientCore::BeginCamSet(int handle)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kBeginCamSet);
    return Exchange(*connection) && Accepted() && answer_.Param24 > 0 ? client_result::kSuccess
                                                                      : client_result::kFailure;
}

int ClientCore::EndCamSet(int handle)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kEndCamSet);
    return Exchange(*connection) && Accepted() && answer_.Param24 > 0 ? client_result::kSuccess
                                                                      : client_result::kFailure;
}

// The text is terminated after what was kept: the caller's buffer holds size + 1 bytes.
int ClientCore::GetRunConfig(int handle, char* out, int size)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kGetRunConfig);
    if (!Exchange(*connection))
        return client_result::kFailure;
    if (!Accepted())
        return client_result::kSuccess;
    Block text {answer_.Param24, out, Room(size)};
    if (!Admit(*connection, static_cast<std::uint64_t>(std::max(answer_.Param24, 0)))
        || !ReadBlock(*connection, text, Overflow::Cut))
        return client_result::kFailure;
    if (out)
        out[text.Kept] = '\0';
    return client_result::kSuccess;
}

int ClientCore::ReadConfig(int handle, const char* name, int nameLength, void* out, int size)
{
    Lock lock(lock_);
    return ReadNamed(handle, protocol::kReadConfig, name, nameLength, out, size);
}

int ClientCore::ReadMask(int handle, const char* name, int nameLength, void* out, int size)
{
    Lock lock(lock_);
    return ReadNamed(handle, protocol::kReadMask, name, nameLength, out, size);
}

int ClientCore::ReadNamed(int handle, protocol::Command command, const char* name, int nameLength, void* out, int size)
{
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    const std::size_t length = PartLength(name, nameLength);
    NewRequest(*connection, command).Param24 = static_cast<std::int32_t>(length);
    return ReadAnswerInto(*connection, {{name, length}}, out, Room(size), nullptr);
}

// An accepted answer's block goes to out, cut to room; length receives the count kept.
int ClientCore::ReadAnswerInto(TServerDM& connection, std::initializer_list<Part> parts, void* out, std::size_t room,
                               int* length)
{
    if (!Exchange(connection, parts))
        return client_result::kFailure;
    if (!Accepted() || answer_.Param24 <= 0)
        return client_result::kSuccess;
    Block block {answer_.Param24, out, room};
    if (!Admit(connection, static_cast<std::uint64_t>(answer_.Param24)) || !ReadBlock(connection, block, Overflow::Cut))
        return client_result::kFailure;
    if (length)
        *length = static_cast<int>(block.Kept);
    return client_result::kSuccess;
}

int ClientCore::WriteConfig(int handle, const char* name, int nameLength, const void* data, int dataLength)
{
    Lock lock(lock_);
    return WriteNamed(handle, protocol::kWriteConfig, name, nameLength, data, dataLength);
}

int ClientCore::WriteMask(int handle, const char* name, int nameLength, const void* data, int dataLength)
{
    Lock lock(lock_);
    return WriteNamed(handle, protocol::kWriteMask, name, nameLength, data, dataLength);
}

int ClientCore::WriteCamProgram(int handle, const char* name, int nameLength, const void* data, int dataLength)
{
    Lock lock(lock_);
    return WriteNamed(handle, protocol::kWriteCamProgram, name, nameLength, data, dataLength);
}

int ClientCore::DeleteConfig(int handle, const char* name, int nameLength)
{
    Lock lock(lock_);
    return WriteNamed(handle, protocol::kDeleteConfig, name, nameLength, nullptr, 0);
}

// The name, then the data when there is any (Param28 gives its length).
int ClientCore::WriteNamed(int handle, protocol::Command command, const char* name, int nameLength, const void* data,
                           int dataLength)
{
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    const std::size_t nameBytes = PartLength(name, nameLength);
    const std::size_t dataBytes = PartLength(data, dataLength);
    TPacketHeader& request = NewRequest(*connection, command);
    request.Param24 = static_cast<std::int32_t>(nameBytes);
    request.Param28 = static_cast<std::int32_t>(dataBytes);
    return Exchange(*connection, {{name, nameBytes}, {data, dataBytes}}) ? client_result::kSuccess
                                                                         : client_result::kFailure;
}

int ClientCore::ReadCamProgram(int handle, const char* name, int nameLength, void* out, int* length)
{
    Lock lock(lock_);
    const std::size_t room = TakeRoom(length);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    const std::size_t nameBytes = PartLength(name, nameLength);
    NewRequest(*connection, protocol::kReadCamProgram).Param24 = static_cast<std::int32_t>(nameBytes);
    return ReadAnswerInto(*connection, {{name, nameBytes}}, out, room, length);
}

int ClientCore::ReadCamCruise(int camera, void* out, int* length)
{
    Lock lock(lock_);
    const std::size_t room = TakeRoom(length);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kReadCamCruise).Camera = camera;
    return ReadAnswerInto(*connection, {}, out, room, length);
}

int ClientCore::WriteCamCruiseCurrent(int camera, int value)
{
    Lock lock(lock_);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kWriteCamCruiseCurrent);
    request.Camera = camera;
    request.Param24 = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
    return Exchange(*connection) ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::WriteCamParamToCurrentConfig(int handle, int camera, const void* data, int length)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    const std::size_t bytes = PartLength(data, length);
    TPacketHeader& request = NewRequest(*connection, protocol::kWriteCamParamToCurrentConfig);
    request.Camera = camera;
    request.Param24 = static_cast<std::int32_t>(bytes);
    return Exchange(*connection, {{data, bytes}}) ? client_result::kSuccess : client_result::kFailure;
}

// The caller's size travels in Param24 without a part.
int ClientCore::ReadCamCurrentParam(int handle, int camera, void* out, int size)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kReadCamCurrentParam);
    request.Camera = camera;
    request.Param24 = size;
    return ReadAnswerInto(*connection, {}, out, Room(size), nullptr);
}

int ClientCore::ReadShedule(int handle, void* buffer1, int* length1, void* buffer2, int* length2, void* buffer3,
                            int* length3, char* text1, int size1, char* text2, int size2, char* text3, int size3)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kReadShedule);
    if (!Exchange(*connection))
        return client_result::kFailure;
    if (!Accepted())
        return client_result::kSuccess;
    const std::int32_t announced[]
        = {answer_.Param24, answer_.Param28, answer_.Param32, answer_.Param36, answer_.Param40, answer_.Param44};
    std::uint64_t total = 0;
    for (const std::int32_t length : announced)
        total += static_cast<std::uint64_t>(std::max(length, 0));
    if (!Admit(*connection, total))
        return client_result::kFailure;
    void* const buffers[] = {buffer1, buffer2, buffer3};
    int* const lengths[] = {length1, length2, length3};
    for (std::size_t i = 0; i < 3; ++i) {
        Block block {announced[i], buffers[i], lengths[i] ? Room(*lengths[i]) : 0};
        if (!ReadBlock(*connection, block, Overflow::Cut))
            return client_result::kFailure;
        if (lengths[i])
            *lengths[i] = static_cast<int>(block.Kept);
    }
    char* const texts[] = {text1, text2, text3};
    const int sizes[] = {size1, size2, size3};
    for (std::size_t i = 0; i < 3; ++i) {
        Block block {announced[3 + i], texts[i], Room(sizes[i])};
        if (!ReadBlock(*connection, block, Overflow::Cut))
            return client_result::kFailure;
        if (texts[i])
            texts[i][block.Kept] = '\0';
    }
    return client_result::kSuccess;
}

int ClientCore::WriteShedule(int handle, const void* buffer1, int length1, const void* buffer2, int length2,
                             const void* buffer3, int length3, const char* text1, int textLength1, const char* text2,
                             int textLength2, const char* text3, int textLength3)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    const std::size_t lengths[]
        = {PartLength(buffer1, length1),   PartLength(buffer2, length2),   PartLength(buffer3, length3),
           PartLength(text1, textLength1), PartLength(text2, textLength2), PartLength(text3, textLength3)};
    TPacketHeader& request = NewRequest(*connection, protocol::kWriteShedule);
    request.Param24 = static_cast<std::int32_t>(lengths[0]);
    request.Param28 = static_cast<std::int32_t>(lengths[1]);
    request.Param32 = static_cast<std::int32_t>(lengths[2]);
    request.Param36 = static_cast<std::int32_t>(lengths[3]);
    request.Param40 = static_cast<std::int32_t>(lengths[4]);
    request.Param44 = static_cast<std::int32_t>(lengths[5]);
    const bool answered = Exchange(*connection, {{buffer1, lengths[0]},
                                                 {buffer2, lengths[1]},
                                                 {buffer3, lengths[2]},
                                                 {text1, lengths[3]},
                                                 {text2, lengths[4]},
                                                 {text3, lengths[5]}});
    return answered ? client_result::kSuccess : client_result::kFailure;
}
