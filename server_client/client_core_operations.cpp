/*
 * Carries out single requests to the servers, from login and status queries to camera commands.
 * Most follow one pattern: an Exchange is aimed at a connection, the request fields are set, Run
 * performs the round trip, and the announced body size is passed to Admit before Read takes the
 * body. WD and OperatorAns repeat this for each connected server. WD also fills alarms_, which
 * GetAlarmInfo and GetDMCamStatus read without asking a server, so their answers are as old as the
 * last WD call.
 */
#include "server_client/client_core.h"

#include "foundation/time_conversions.h"
#include "server_client/client_result_codes.h"
#include "server_client/detail/client_core_exchange.h"

#include <algorithm>
#include <cstring>

namespace {

// Largest trailer length that Data accepts after the server description.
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
    // The range is tested before the table is indexed, and an empty slot and an unconnected one
    // then get results of their own.
    if (handle < 0 || handle > count_)
        return client_result::kFailure;
    TServerDM* connection = table_[static_cast<std::size_t>(handle)].get();
    if (!connection)
        return client_result::kDataNoConnection;
    if (connection->State() != socket_state::kConnected)
        return client_result::kDataNotConnected;
    Exchange exchange(*this, connection, protocol::kData);
    exchange.Request().Time = time_conversions::NowOleDate();
    exchange.Request().SetText(password);
    // Send and ReceiveHeader are called separately instead of through Run, so that a failed send
    // and a missing answer can return different codes.
    if (!exchange.Send())
        return client_result::kDataSendFailed;
    if (!exchange.ReceiveHeader())
        return client_result::kDataNoAnswer;
    // Cleared as soon as a header has arrived, so a refused login leaves the caller with no
    // cameras instead of an old count.
    if (out)
        out->CameraCount = 0;
    if (!exchange.Accepted())
        return client_result::kDataBadAnswer;
    const TPacketHeader& answer = exchange.Answer();
    // A Param32 outside 1..9999999 means no trailer: nothing is added to the admitted size and
    // nothing is skipped.
    const bool trailer = answer.Param32 >= 1 && answer.Param32 <= kLoginTrailerMax;
    if (!exchange.Admit(static_cast<std::uint64_t>(std::max(answer.Param24, 0))
                        + (trailer ? static_cast<std::uint64_t>(answer.Param32) : 0)))
        return client_result::kDataBadAnswer;
    if (answer.Param24 > 0) {
        // The description is read into the connection first and then copied out. ReadArchiveFrame
        // later uses its FirstCamera and CameraCount to build the camera filter, so it must stay
        // there after the call.
        Block description {answer.Param24, &connection->ServerData, sizeof(TServerData)};
        if (!exchange.Read(description, Overflow::Cut))
            return client_result::kDataBadAnswer;
        if (out)
            *out = connection->ServerData;
    }
    // The trailer's content is not used, but its bytes must leave the stream or the next answer
    // would be read from the middle of it.
    if (trailer && !connection->Skip(static_cast<std::uint64_t>(answer.Param32)))
        return client_result::kDataBadAnswer;
    // Set only once the whole answer has been read. GetRealSerialAJPG_Ex takes the size of its
    // records from this version.
    connection->VersionInUse = connection->OpenVersion;
    return answer.Param28;
}

// Alarm entries are kept only for cameras 0..2047, whatever first camera and
// count the server announces.
int ClientCore::WD(int* eventCount)
{
    Lock lock(lock_);
    int events = 0;
    int failures = 0;
    for (TServerDM* connection : Connected()) {
        Exchange exchange(*this, connection, protocol::kWatchdog);
        // A server that does not answer is counted and the loop goes on, so one dead connection
        // does not hide the alarms of the others.
        if (!exchange.Run()) {
            ++failures;
            continue;
        }
        const TPacketHeader& answer = exchange.Answer();
        if (exchange.Accepted() && answer.Param52 > 0) {
            // Held in 64 bits so that first + entries cannot overflow.
            const std::int64_t first = answer.Camera;
            const std::int64_t entries = answer.Param52;
            if (!exchange.Admit(static_cast<std::uint64_t>(entries) * sizeof(TCamAlarmData))) {
                ++failures;
                continue;
            }
            // Splits the entries into those before the table, inside it and after it. With first
            // -5 and 10 entries, 5 are skipped and 5 go to cameras 0..4. With first 2040 and 20
            // entries, 8 go to cameras 2040..2047 and 12 are skipped.
            const std::int64_t keptFrom = std::clamp<std::int64_t>(first, 0, kCamerasMax);
            const std::int64_t keptTo = std::clamp<std::int64_t>(first + entries, 0, kCamerasMax);
            const std::int64_t before = std::clamp<std::int64_t>(keptFrom - first, 0, entries);
            const std::int64_t kept = std::max<std::int64_t>(keptTo - keptFrom, 0);
            const std::int64_t after = entries - before - kept;
            // All three parts are consumed in stream order, even those not kept. The kept == 0
            // test comes first because keptFrom can then be 2048, one past the last camera.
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
        // Reached only when the server's answer was read in full. After a failure the counter is
        // left as it is, so its events are reported by a later call.
        events += connection->EventCounter;
        connection->EventCounter = 0;
    }
    if (eventCount)
        *eventCount = events;
    // Gives 0 when every server went through, or minus the number that failed, such as -2 for two.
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
    // A camera outside the table gives 0, the same as one without motion.
    return CameraInTable(camera) && alarms_[static_cast<std::size_t>(camera)].MotionDetector != 0 ? 1 : 0;
}

int ClientCore::GetCamsStatus(int handle, TCamStatusData* out)
{
    // This form has no place for the caller's flags, so they go to flagBuffer_; they still have to
    // be read, as they follow the status records.
    return ReadStatus(handle, out, flagBuffer_.data(), flagBuffer_.size());
}

int ClientCore::GetCamsStatus(int handle, TCamStatusData* out, unsigned char* flags)
{
    // The size of flags is not passed in, so the caller must provide kLargeFlagBufferSize bytes.
    return ReadStatus(handle, out, flags, kLargeFlagBufferSize);
}

int ClientCore::ReadStatus(int handle, TCamStatusData* out, unsigned char* flags, std::size_t flagCapacity)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kGetCamsStatus);
    if (!exchange.Run())
        return client_result::kFailure;
    // An answer that is not accepted still returns success and leaves out and flags untouched, so
    // the return value alone does not show that new data arrived.
    if (!exchange.Accepted())
        return client_result::kSuccess;
    const TPacketHeader& answer = exchange.Answer();
    if (!exchange.Admit(static_cast<std::uint64_t>(std::max(answer.Param24, 0))
                        + static_cast<std::uint64_t>(std::max(answer.Param36, 0))))
        return client_result::kFailure;
    // out needs room for kStatusRecordsMax records. The status records come before the flags, and
    // the two reads must keep that order.
    Block status {answer.Param24, out, kStatusRecordsMax * sizeof(TCamStatusData)};
    Block flagBlock {answer.Param36, flags, flagCapacity};
    if (!exchange.Read(status, Overflow::Cut) || !exchange.Read(flagBlock, Overflow::Cut))
        return client_result::kFailure;
    return client_result::kSuccess;
}

int ClientCore::ReadCamName(int handle, int camera, void* out, int* length)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kReadCamName);
    if (!exchange.Connection())
        return client_result::kFailure;
    // Cleared once a connection is found, so a failed exchange or an answer without a name leaves
    // length 0.
    if (length)
        *length = 0;
    exchange.Request().Camera = camera;
    if (!exchange.Run())
        return client_result::kFailure;
    const TPacketHeader& answer = exchange.Answer();
    // A missing name is not an error: the call succeeds, and only the length of 0 tells the
    // caller.
    if (!exchange.Accepted() || answer.Param24 <= 0)
        return client_result::kSuccess;
    // out must hold kCameraNameCapacity bytes. No terminator is added here, so the caller has to
    // go by length.
    Block name {answer.Param24, out, kCameraNameCapacity};
    if (!exchange.Admit(static_cast<std::uint64_t>(answer.Param24)) || !exchange.Read(name, Overflow::Cut))
        return client_result::kFailure;
    if (length)
        *length = static_cast<int>(name.Kept);
    return client_result::kSuccess;
}

int ClientCore::GetProtocolEvent(int handle, char* text)
{
    if (!text)
        return client_result::kFailure;
    Exchange exchange(*this, ToHandle {handle}, protocol::kGetProtocolEvent);
    const TPacketHeader& answer = exchange.Answer();
    if (!exchange.Run() || !exchange.Accepted() || answer.Param24 <= 0)
        return client_result::kFailure;
    Block event {answer.Param24, text, kEventTextCapacity};
    if (!exchange.Admit(static_cast<std::uint64_t>(answer.Param24)) || !exchange.Read(event, Overflow::Cut))
        return client_result::kFailure;
    // The terminator goes after the kept bytes, and these can fill the whole capacity, so text
    // needs one byte more than kEventTextCapacity.
    text[event.Kept] = '\0';
    return answer.Param28;
}

// The caller's size c goes to the server and bounds the index data, taken as bytes.
int ClientCore::ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kReadIndexDia);
    TPacketHeader& request = exchange.Request();
    request.Param28 = c;
    request.Param32 = a;
    request.Param36 = b;
    // The pair is crossed over: t1 travels as the end of the range and t2 as its start.
    request.RangeEnd = t1;
    request.RangeStart = t2;
    if (!exchange.Run() || !exchange.Accepted())
        return client_result::kFailure;
    const TPacketHeader& answer = exchange.Answer();
    // The limit is in bytes, not elements: c = 100 keeps at most 100 bytes, or 50 two-byte values.
    // A negative c leaves no room at all.
    Block index {answer.Param24, out, static_cast<std::size_t>(std::max(c, 0))};
    if (!exchange.Admit(static_cast<std::uint64_t>(std::max(answer.Param24, 0)))
        || !exchange.Read(index, Overflow::Cut))
        return client_result::kFailure;
    return answer.Param32;
}

int ClientCore::OperatorAns(const char* text, bool flag, int value)
{
    Lock lock(lock_);
    bool answered = false;
    for (TServerDM* connection : Connected()) {
        Exchange exchange(*this, connection, protocol::kOperatorAns);
        TPacketHeader& request = exchange.Request();
        request.Param24 = Flag(flag);
        request.Param28 = value;
        request.SetText(text);
        // Run comes first so that every server receives the operator's answer, even after one has
        // already replied. A reply counts whether or not it was accepted.
        answered = exchange.Run() || answered;
    }
    return answered ? client_result::kSuccess : client_result::kNoneAnswered;
}

int ClientCore::SetExternalEvent(int camera, bool a, bool b, int c, int d)
{
    Exchange exchange(*this, ToCamera {camera}, protocol::kSetExternalEvent);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    request.Param24 = Flag(a);
    request.Param28 = Flag(b);
    request.Param32 = c;
    request.Param36 = d;
    // On acceptance the server's own Param24 is the result, so the caller sees a value from the
    // server and not a fixed success code.
    return exchange.Run() && exchange.Accepted() ? exchange.Answer().Param24 : client_result::kFailure;
}

int ClientCore::SetExternalEvent_X(int handle, int value)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kSetExternalEventX);
    TPacketHeader& request = exchange.Request();
    request.Param24 = 1;
    request.Param28 = value;
    return exchange.Run() && exchange.Accepted() ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::SetDMCamStatus(int camera, bool on)
{
    Exchange exchange(*this, ToCamera {camera}, protocol::kSetDMCamStatus);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    request.Param24 = Flag(on);
    // Any answer counts as success here; whether the server accepted the change is not looked at.
    return exchange.Run() ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::SetPointOfInterest(int camera, int a, int b)
{
    Exchange exchange(*this, ToCamera {camera}, protocol::kSetPointOfInterest);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    request.Param28 = a;
    request.Param32 = b;
    // Passes on Param24 from any answer, without an acceptance test.
    return exchange.Run() ? exchange.Answer().Param24 : client_result::kFailure;
}

int ClientCore::SetOperator(int camera, int a, int b)
{
    Exchange exchange(*this, ToCamera {camera}, protocol::kSetOperator);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    request.Param28 = a;
    request.Param32 = b;
    return exchange.Run() ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::Action(int handle, int value)
{
    Exchange exchange(*this, ToSlot {handle}, protocol::kAction);
    exchange.Request().Param24 = value;
    return exchange.Run() ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::SetFastDigitCam(int camera)
{
    Exchange exchange(*this, ToCamera {camera}, protocol::kSetFastDigitCam);
    exchange.Request().Camera = camera;
    return exchange.Run() ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::VexaDetect(const char* data, int dataLength, const int* values, int count, int camera)
{
    // A null pointer or a negative length becomes 0, so the announced sizes match the bytes sent:
    // null data with dataLength 50 announces and sends 0.
    const int bytes = data ? std::max(dataLength, 0) : 0;
    const int numbers = values ? std::max(count, 0) : 0;
    Exchange exchange(*this, ToCamera {camera}, protocol::kVexaDetect);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    request.Time = time_conversions::NowOleDate();
    request.Param24 = bytes;
    request.Param28 = numbers;
    // Param28 counts values while the block is measured in bytes, so 3 values are announced as 3
    // and sent as 12 bytes. The data goes before the values, in the order their sizes are
    // announced.
    const bool answered = exchange.Run(
        {{data, static_cast<std::size_t>(bytes)}, {values, static_cast<std::size_t>(numbers) * sizeof(std::int32_t)}});
    return answered ? client_result::kSuccess : client_result::kFailure;
}

int ClientCore::QuvCamTele(int handle, int camera, TQuvTeleFunction function, const unsigned char* parameters)
{
    Exchange exchange(*this, ToSlot {handle}, protocol::kQuvCamTele);
    if (!exchange.Connection())
        return client_result::kNoneAnswered;
    // The block is always 16 bytes. Without parameters it goes out as zeros; otherwise parameters
    // must point to at least 16 readable bytes, as no length is passed in.
    unsigned char sent[kTeleParameterSize] = {};
    if (parameters)
        std::memcpy(sent, parameters, sizeof(sent));
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    request.Param24 = kTeleParameterSize;
    request.Param28 = function;
    return exchange.Run({{sent, sizeof(sent)}}) ? exchange.Answer().Param28 : client_result::kNoneAnswered;
}

// Param24 announces 16 bytes, yet nothing follows the header.
int ClientCore::ExtPultSwitchCam(int handle, int camera)
{
    Exchange exchange(*this, ToSlot {handle}, protocol::kExtPultSwitchCam);
    TPacketHeader& request = exchange.Request();
    request.Camera = camera;
    request.Param24 = kTeleParameterSize;
    // The server's Param28 is returned for any answer, accepted or not, and kFailure only when no
    // answer came.
    return exchange.Run() ? exchange.Answer().Param28 : client_result::kFailure;
}
