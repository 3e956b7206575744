#include "server_client/client_core.h"

#include "foundation/time_conversions.h"
#include "server_client/client_result_codes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t kLoginTrailerMax = 9999999;
constexpr std::int32_t kTeleParameterSize = 16;

std::int32_t Flag(bool on)
{
    return on ? 1 : 0;
}

bool CameraInTable(std::int64_t camera)
{
    return camera >= 0 && camera < ClientCore::kCamerasMax;
}

} // namespace

int ClientCore::Data(TServerData* out, const char* password, int handle)
{
    Lock lock(lock_);
    if (handle < 0 || handle > count_)
        return client_result::kFailure;
    TServerDM* connection = table_[static_cast<std::size_t>(handle)].get();
    if (!connection)
        return client_result::kDataNoConnection;
    if (connection->State() != socket_state::kConnected)
        return client_result::kDataNotConnected;
    TPacketHeader& request = NewRequest(*connection, protocol::kData);
    request.Time = time_conversions::NowOleDate();
    request.SetText(password);
    if (!Send(*connection))
        return client_result::kDataSendFailed;
    if (!ReceiveHeader(*connection))
        return client_result::kDataNoAnswer;
    if (out)
        out->CameraCount = 0;
    if (!Accepted())
        return client_result::kDataBadAnswer;
    const bool trailer = answer_.Param32 >= 1 && answer_.Param32 <= kLoginTrailerMax;
    if (!Admit(*connection, static_cast<std::uint64_t>(std::max(answer_.Param24, 0))
                                + (trailer ? static_cast<std::uint64_t>(answer_.Param32) : 0)))
        return client_result::kDataBadAnswer;
    if (answer_.Param24 > 0) {
        Block description {answer_.Param24, &connection->ServerData, sizeof(TServerData)};
        if (!ReadBlock(*connection, description, Overflow::Cut))
            return client_result::kDataBadAnswer;
        if (out)
            *out = connection->ServerData;
    }
    if (trailer && !connection->Skip(static_cast<std::uint64_t>(answer_.Param32)))
        return client_result::kDataBadAnswer;
    connection->VersionInUse = connection->OpenVersion;
    return answer_.Param28;
}

// Alarm entries are kept only for cameras 0..2047, whatever first camera and
// count the server announces.
int ClientCore::WD(int* eventCount)
{
    Lock lock(lock_);
    int events = 0;
    int failures = 0;
    for (TServerDM* connection : Connected()) {
        NewRequest(*connection, protocol::kWatchdog);
        if (!Exchange(*connection)) {
            ++failures;
            continue;
        }
        if (Accepted() && answer_.Param52 > 0) {
            const std::int64_t first = answer_.Camera;
            const std::int64_t entries = answer_.Param52;
            if (!Admit(*connection, static_cast<std::uint64_t>(entries) * sizeof(TCamAlarmData))) {
                ++failures;
                continue;
            }
            const std::int64_t keptFrom = std::clamp<std::int64_t>(first, 0, kCamerasMax);
            const std::int64_t keptTo = std::clamp<std::int64_t>(first + entries, 0, kCamerasMax);
            const std::int64_t before = std::clamp<std::int64_t>(keptFrom - first, 0, entries);
            const std::int64_t kept = std::max<std::int64_t>(keptTo - keptFrom, 0);
            const std::int64_t after = entries - before - kept;
            const bool read = connection->Skip(static_cast<std::uint64_t>(before) * sizeof(TCamAlarmData))
                              && (kept == 0
                                  || connection->ReadExact(&alarms_[static_cast<std::size_t>(keptFrom)],
                                                           static_cast<unsigned>(kept * sizeof(TCamAlarmData))))
                              && connection->Skip(static_cast<std::uint64_t>(after) * sizeof(TCamAlarmData));
            if (!read) {
                ++failures;
                continue;
            }
        }
        events += connection->EventCounter;
        connection->EventCounter = 0;
    }
    if (eventCount)
        *eventCount = events;
    return -failures;
}

int ClientCore::GetAlarmInfo(int camera, TCamAlarmData* out)
{
    Lock lock(lock_);
    if (!out || !CameraInTable(camera))
        return client_result::kFailure;
    *out = alarms_[static_cast<std::size_t>(camera)];
    return client_result::kSuccess;
}

int ClientCore::GetDMCamStatus(int camera)
{
    Lock lock(lock_);
    return CameraInTable(camera) && alarms_[static_cast<std::size_t>(camera)].MotionDetector != 0 ? 1 : 0;
}

int ClientCore::GetCamsStatus(int handle, TCamStatusData* out)
{
    Lock lock(lock_);
    return ReadStatus(handle, out, flagBuffer_.data(), flagBuffer_.size());
}

int ClientCore::GetCamsStatus(int handle, TCamStatusData* out, unsigned char* flags)
{
    Lock lock(lock_);
    return ReadStatus(handle, out, flags, kLargeFlagBufferSize);
}

int ClientCore::ReadStatus(int handle, TCamStatusData* out, unsigned char* flags, std::size_t flagCapacity)
{
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kGetCamsStatus);
    if (!Exchange(*connection))
        return client_result::kFailure;
    if (!Accepted())
        return client_result::kSuccess;
    if (!Admit(*connection, static_cast<std::uint64_t>(std::max(answer_.Param24, 0))
                                + static_cast<std::uint64_t>(std::max(answer_.Param36, 0))))
        return client_result::kFailure;
    Block status {answer_.Param24, out, kStatusRecordsMax * sizeof(TCamStatusData)};
    Block flagBlock {answer_.Param36, flags, flagCapacity};
    if (!ReadBlock(*connection, status, Overflow::Cut) || !ReadBlock(*connection, flagBlock, Overflow::Cut))
        return client_result::kFailure;
    return client_result::kSuccess;
}

int ClientCore::ReadCamName(int handle, int camera, void* out, int* length)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    if (length)
        *length = 0;
    NewRequest(*connection, protocol::kReadCamName).Camera = camera;
    if (!Exchange(*connection))
        return client_result::kFailure;
    if (!Accepted() || answer_.Param24 <= 0)
        return client_result::kSuccess;
    Block name {answer_.Param24, out, kCameraNameCapacity};
    if (!Admit(*connection, static_cast<std::uint64_t>(answer_.Param24))
        || !ReadBlock(*connection, name, Overflow::Cut))
        return client_result::kFailure;
    if (length)
        *length = static_cast<int>(name.Kept);
    return client_result::kSuccess;
}

int ClientCore::GetProtocolEvent(int handle, char* text)
{
    if (!text)
        return client_result::kFailure;
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kGetProtocolEvent);
    if (!Exchange(*connection) || !Accepted() || answer_.Param24 <= 0)
        return client_result::kFailure;
    Block event {answer_.Param24, text, kEventTextCapacity};
    if (!Admit(*connection, static_cast<std::uint64_t>(answer_.Param24))
        || !ReadBlock(*connection, event, Overflow::Cut))
        return client_result::kFailure;
    text[event.Kept] = '\0';
    return answer_.Param28;
}

// The caller's size c goes to the server and bounds the index data, taken as bytes.
int ClientCore::ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kReadIndexDia);
    request.Param28 = c;
    request.Param32 = a;
    request.Param36 = b;
    request.RangeEnd = t1;
    request.RangeStart = t2;
    if (!Exchange(*connection) || !Accepted())
        return client_result::kFailure;
    Block index {answer_.Param24, out, static_cast<std::size_t>(std::max(c, 0))};
    if (!Admit(*connection, static_cast<std::uint64_t>(std::max(answer_.Param24, 0)))
        || !ReadBlock(*connection, index, Overflow::Cut))
        return client_result::kFailure;
    return answer_.Param32;
}

int ClientCore::OperatorAns(const char* text, bool flag, int value)
{
    Lock lock(lock_);
    bool answered = false;
    for (TServerDM* connection : Connected()) {
        TPacketHeader& request = NewRequest(*connection, protocol::kOperatorAns);
        request.Param24 = Flag(flag);
        request.Param28 = value;
        request.SetText(text);
        answered = Exchange(*connection) || answered;
    }
    return answered ? client_result::kSuccess : client_result::kNoneAnswered;
}

int ClientCore::SetExternalEvent(int camera, bool a, bool b, int c, int d)
{
    Lock lock(lock_);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kSetExternalEvent);
    request.Camera = camera;
    request.Param24 = Flag(a);
    request.Param28 = Flag(b);
    request.Param32 = c;
    request.Param36 = d;
    return Exchange(*connection) && Accepted() ? answer_.Param24 : client_result::kFailure;
}

int ClientCore::SetExternalEvent_X(int handle, int value)
{
    Lock lock(lock_);
    TServerDM* connection = ByHandle(handle);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kSetExternalEventX);
    request.Param24 = 1;
    request.Param28 = value;
    return Exchange(*connection) && Accepted() ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::SetDMCamStatus(int camera, bool on)
{
    Lock lock(lock_);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kSetDMCamStatus);
    request.Camera = camera;
    request.Param24 = Flag(on);
    return Exchange(*connection) ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::SetPointOfInterest(int camera, int a, int b)
{
    Lock lock(lock_);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kSetPointOfInterest);
    request.Camera = camera;
    request.Param28 = a;
    request.Param32 = b;
    return Exchange(*connection) ? answer_.Param24 : client_result::kFailure;
}

int ClientCore::SetOperator(int camera, int a, int b)
{
    Lock lock(lock_);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kSetOperator);
    request.Camera = camera;
    request.Param28 = a;
    request.Param32 = b;
    return Exchange(*connection) ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::Action(int handle, int value)
{
    Lock lock(lock_);
    TServerDM* connection = BySlot(handle);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kAction).Param24 = value;
    return Exchange(*connection) ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::SetFastDigitCam(int camera)
{
    Lock lock(lock_);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    NewRequest(*connection, protocol::kSetFastDigitCam).Camera = camera;
    return Exchange(*connection) ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::VexaDetect(const char* data, int dataLength, const int* values, int count, int camera)
{
    Lock lock(lock_);
    TServerDM* connection = ByCamera(camera);
    if (!connection)
        return client_result::kFailure;
    const int bytes = data ? std::max(dataLength, 0) : 0;
    const int numbers = values ? std::max(count, 0) : 0;
    TPacketHeader& request = NewRequest(*connection, protocol::kVexaDetect);
    request.Camera = camera;
    request.Time = time_conversions::NowOleDate();
    request.Param24 = bytes;
    request.Param28 = numbers;
    const bool answered = Exchange(*connection, {{data, static_cast<std::size_t>(bytes)},
                                                 {values, static_cast<std::size_t>(numbers) * sizeof(std::int32_t)}});
    return answered ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::QuvCamTele(int handle, int camera, TQuvTeleFunction function, const unsigned char* parameters)
{
    Lock lock(lock_);
    TServerDM* connection = BySlot(handle);
    if (!connection)
        return client_result::kNoneAnswered;
    unsigned char sent[kTeleParameterSize] = {};
    if (parameters)
        std::memcpy(sent, parameters, sizeof(sent));
    TPacketHeader& request = NewRequest(*connection, protocol::kQuvCamTele);
    request.Camera = camera;
    request.Param24 = kTeleParameterSize;
    request.Param28 = function;
    return Exchange(*connection, {{sent, sizeof(sent)}}) ? answer_.Param28 : client_result::kNoneAnswered;
}

// Param24 announces 16 bytes, yet nothing follows the header.
int ClientCore::ExtPultSwitchCam(int handle, int camera)
{
    Lock lock(lock_);
    TServerDM* connection = BySlot(handle);
    if (!connection)
        return client_result::kFailure;
    TPacketHeader& request = NewRequest(*connection, protocol::kExtPultSwitchCam);
    request.Camera = camera;
    request.Param24 = kTeleParameterSize;
    return Exchange(*connection) ? answer_.Param28 : client_result::kFailure;
}
