/*
 * Turns a few script bytes into calls on the client and checks what those calls give back.
 * Decoding yields steps of an operation and one argument byte, and that byte supplies sizes,
 * cameras, flags and sub-choices alike. A step passes through a chain of switches, each handing
 * the operations it does not know to the next, and ends with a check of the connection state.
 * Archive reads share one set of buffers that outlives the step, while most other operations get
 * fresh buffers sized by the argument. A broken contract prints a message and aborts.
 */
#include "fuzz/answer_script.h"

#include "server_client/client_result_codes.h"
#include "server_client/protocol_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace answer_script {
namespace {

// The header byte combines these two: 0x83 means version zero and 3 + 1 = 4 steps.
constexpr std::uint8_t kVersionZeroBit = 0x80;
constexpr std::uint8_t kStepCountMask = 0x0F;
constexpr std::size_t kStepBytes = 2;
constexpr int kPlainRecordsMax = 4;
constexpr int kLiveRecordsMax = 32;
// An archive argument is split into bits: the low two are the kind, the next is the seek
// direction, and the upper five are the read parameter. For example 45 (binary 101101) gives kind
// 1, the backward bit set and read parameter 5.
constexpr int kArchiveKindMask = 3;
constexpr int kBackwardBit = 4;
constexpr int kArgumentShift = 3;
constexpr int kIndexBytesPerStep = 4;
constexpr double kSeekTime = 45000.5;
constexpr std::size_t kBlocksPerRecord = 6;
constexpr std::uint8_t kSentByte = 0x3C;
constexpr int kNamedWrites = 4;
constexpr int kCameraCommands = 7;
// Cameras around the fake server's few, and beyond them.
constexpr int kCameraChoice = 8;

// Room as the server manager gives it, allocated once and exactly, so a write
// past its end is caught.
struct Buffers
{
    // Sized for the largest request of the plain form, which passes no buffer size to the client;
    // raising kPlainRecordsMax enlarges both together.
    std::vector<std::uint8_t> PlainData = std::vector<std::uint8_t>(kPlainRecordsMax * ClientCore::kLiveDataPerRecord);
    std::vector<std::uint8_t> ArchiveFrame = std::vector<std::uint8_t>(ClientCore::kArchiveFrameCapacity);
    std::vector<std::uint8_t> ArchiveSide = std::vector<std::uint8_t>(ClientCore::kArchiveSideCapacity);
    std::vector<unsigned char> Flags = std::vector<unsigned char>(ClientCore::kLargeFlagBufferSize);
    std::unique_ptr<bool[]> CameraFilter = std::make_unique<bool[]>(ClientCore::kCamerasMax);
    // The archive reader's words, kept between reads as the server manager keeps them.
    int Camera = 0;
    int Flags32 = 0;
    double Time = 0.0;
    int SideLength = 0;
    int Length = 0;

    // make_unique leaves the array all false, so the filter has to be set to true entry by entry
    // before the first archive read.
    Buffers() { std::fill(CameraFilter.get(), CameraFilter.get() + ClientCore::kCamerasMax, true); }
};

Buffers& Room()
{
    // Built on first use and kept for the whole process, so the words left by one archive read are
    // the input of the next, even when another script runs in between.
    static Buffers buffers;
    return buffers;
}

// Aborts explicitly rather than through assert, which would vanish in a build with NDEBUG.
void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

// Reads every byte the lengths claim, so a claim beyond the data is caught.
volatile std::uint8_t sink;
// The volatile sink keeps the compiler from dropping these reads, so a memory checker sees each of
// them. A length of 0 reads nothing, and data may then be null.
void Touch(const std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        sink = data[i];
}

// The search is bounded by room, so a text without a terminator is reported instead of being read
// past its end as strlen would do.
bool Terminated(const char* text, std::size_t room)
{
    return std::memchr(text, '\0', room) != nullptr;
}

// The positive block lengths of a returned record, checked against the room
// of one record; returns their sum.
std::size_t RecordData(const std::int32_t* lengths, std::size_t count)
{
    // Negative lengths count as zero, so 100, -1 and 50 give 150. The sum is a size_t because two
    // large 32-bit lengths could already overflow an int.
    std::size_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<std::size_t>(std::max(lengths[i], 0));
    Require(sum <= ClientCore::kLiveDataPerRecord, "live blocks beyond the room of their record");
    return sum;
}

void LiveFramesPlainForm(ClientCore& client, int handle, std::uint8_t argument)
{
    // Between 1 and 4 records: argument 7 gives 7 % 4 + 1 = 4.
    const int sent = argument % kPlainRecordsMax + 1;
    std::vector<TRealCamReqFromServer> records(static_cast<std::size_t>(sent));
    for (int i = 0; i < sent; ++i)
        records[static_cast<std::size_t>(i)].Camera = i;
    // Goes in as the number of records asked for and comes back as the number returned, so the
    // request is kept in sent for the comparison.
    int count = sent;
    if (client.GetRealSerialAJPG(handle, &count, records.data(), Room().PlainData.data()) < 0)
        return;
    Require(count >= 0 && count <= sent, "more live records than were asked for");
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        const TRealCamReqFromServer& record = records[static_cast<std::size_t>(i)];
        const std::int32_t lengths[] = {record.BlockLength36, record.BlockLength40, record.FrameLength,
                                        record.BlockLength16, record.BlockLength44};
        // Each sum is at most the room of one record and there are at most four records, so the
        // total cannot exceed PlainData.
        total += RecordData(lengths, std::size(lengths));
    }
    Touch(Room().PlainData.data(), total);
}

void LiveFrames(ClientCore& client, int handle, std::uint8_t argument)
{
    // Between 1 and 32 records: argument 40 gives 40 % 32 + 1 = 9.
    const int sent = argument % kLiveRecordsMax + 1;
    std::vector<TRealCamReqFromServerEX> records(static_cast<std::size_t>(sent));
    for (int i = 0; i < sent; ++i) {
        records[static_cast<std::size_t>(i)].Base.Camera = i;
        records[static_cast<std::size_t>(i)].Extended = 1;
    }
    int count = sent;
    // In this form the client supplies the data pointer instead of filling a caller's buffer; it
    // is only read here and not freed.
    unsigned char* data = nullptr;
    if (client.GetRealSerialAJPG_Ex(handle, &count, records.data(), &data) == client_result::kFailure)
        return;
    Require(count >= 0 && count <= sent, "more live records than were asked for");
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        const TRealCamReqFromServerEX& record = records[static_cast<std::size_t>(i)];
        // The same five lengths as in the plain form, plus the one that only the extended record
        // has.
        const std::array<std::int32_t, kBlocksPerRecord> lengths
            = {record.Base.BlockLength36, record.Base.BlockLength40, record.Base.FrameLength,
               record.Base.BlockLength16, record.Base.BlockLength44, record.BlockLength64};
        total += RecordData(lengths.data(), lengths.size());
    }
    // A null pointer is acceptable only when the records claim no bytes at all.
    Require(total == 0 || data, "live blocks without data");
    if (total > 0)
        Touch(data, total);
}

void ArchiveRead(ClientCore& client, std::uint8_t argument, bool forward)
{
    Buffers& room = Room();
    const int kind = argument & kArchiveKindMask;
    const int readParam = argument >> kArgumentShift;
    // Both directions have the same signature, so one member pointer lets them share the call and
    // the checks below.
    const auto read = forward ? &ClientCore::Arch_ReadNextAJPG : &ClientCore::Arch_ReadPrevAJPG;
    if ((client.*read)(kind, readParam, &room.Camera, room.CameraFilter.get(), &room.Flags32, &room.Time,
                       room.ArchiveSide.data(), &room.SideLength, room.ArchiveFrame.data(), &room.Length)
        != client_result::kSuccess)
        return;
    // Lengths are judged only after a successful read, and both before any byte is touched, so a
    // bad one is reported by name rather than as a stray read.
    Require(room.Length >= 0 && static_cast<std::size_t>(room.Length) <= room.ArchiveFrame.size(),
            "archive frame beyond its buffer");
    Require(room.SideLength >= 0 && static_cast<std::size_t>(room.SideLength) <= room.ArchiveSide.size(),
            "archive side data beyond its buffer");
    Touch(room.ArchiveFrame.data(), static_cast<std::size_t>(room.Length));
    Touch(room.ArchiveSide.data(), static_cast<std::size_t>(room.SideLength));
}

void Schedule(ClientCore& client, int handle, std::uint8_t argument)
{
    // The argument is the size of all six buffers, from 0 to 255, so empty buffers are tried as
    // well.
    const int size = argument;
    std::vector<std::uint8_t> binary[3];
    int lengths[3];
    std::vector<char> texts[3];
    for (int i = 0; i < 3; ++i) {
        binary[i].resize(static_cast<std::size_t>(size));
        lengths[i] = size;
        // A rejected answer leaves them as the caller filled them.
        texts[i].assign(static_cast<std::size_t>(size) + 1, '\0');
    }
    if (client.ReadShedule(handle, binary[0].data(), &lengths[0], binary[1].data(), &lengths[1], binary[2].data(),
                           &lengths[2], texts[0].data(), size, texts[1].data(), size, texts[2].data(), size)
        != client_result::kSuccess)
        return;
    for (int i = 0; i < 3; ++i) {
        Require(lengths[i] >= 0 && lengths[i] <= size, "schedule block beyond its buffer");
        Require(Terminated(texts[i].data(), texts[i].size()), "schedule text not terminated");
    }
}

// Commands whose answers carry no block, and the alarm table the watchdog fills.
void Commands(ClientCore& client, int handle, const Step& step)
{
    const std::uint8_t argument = step.Argument;
    const int camera = argument % kCameraChoice;
    switch (step.What) {
    case Operation::OperatorAnswer:
        client.OperatorAns("ok", (argument & 1) != 0, argument);
        break;
    case Operation::CameraCommand:
        // The same argument picks the command (modulo 7) and the camera (modulo 8): 10 gives
        // command 3 with camera 2. As 7 and 8 share no factor, the arguments 0 to 55 already cover
        // every pair.
        switch (argument % kCameraCommands) {
        case 0:
            client.SetExternalEvent_X(handle, argument);
            break;
        case 1:
            client.SetDMCamStatus(camera, (argument & kBackwardBit) != 0);
            break;
        case 2:
            // The argument is promoted to int before the minus, so 200 really becomes -200 and
            // does not wrap within a byte.
            client.SetPointOfInterest(camera, argument, -argument);
            break;
        case 3:
            client.SetOperator(camera, argument, 1);
            break;
        case 4:
            client.Action(handle, argument);
            break;
        case 5:
            client.SetFastDigitCam(camera);
            break;
        default:
            client.ExtPultSwitchCam(handle, camera);
            break;
        }
        break;
    case Operation::VexaDetect: {
        // The text has no terminator; its length travels beside it. Argument 10 gives ten letters,
        // two values of 10 and camera 2.
        const std::vector<char> text(argument, 'v');
        const std::vector<int> values(argument % kCameraChoice, argument);
        client.VexaDetect(text.data(), argument, values.data(), static_cast<int>(values.size()), camera);
        break;
    }
    case Operation::AlarmInfo: {
        TCamAlarmData alarm {};
        client.GetAlarmInfo(camera, &alarm);
        client.GetDMCamStatus(camera);
        break;
    }
    // End of the chain: the four switches together name every operation before Count, so a decoded
    // step does not get here.
    default:
        break;
    }
}

// The configuration, mask, program, cruise and schedule entries.
void Settings(ClientCore& client, int handle, const Step& step)
{
    const std::uint8_t argument = step.Argument;
    const char name[] = "n";
    // One block shared by all the writes below, exactly as long as the length passed with it, so a
    // read past its end can be caught.
    const std::vector<std::uint8_t> sent(argument, kSentByte);
    switch (step.What) {
    case Operation::ProtocolItems:
        (argument & 1) != 0 ? client.ProtocolGetStartItem(handle) : client.ProtocolItemCount(handle);
        break;
    case Operation::CamSet:
        (argument & 1) != 0 ? client.EndCamSet(handle) : client.BeginCamSet(handle);
        break;
    case Operation::NamedRead: {
        // The buffer is exactly as large as the client is told. Bit 0 of the argument also picks
        // the call, so masks are read with odd sizes and configurations with even ones.
        std::vector<std::uint8_t> out(argument);
        const auto read = (argument & 1) != 0 ? &ClientCore::ReadMask : &ClientCore::ReadConfig;
        (client.*read)(handle, name, 1, out.data(), argument);
        break;
    }
    case Operation::NamedWrite:
        // The argument is both selector and length: 6 writes a camera program of 6 bytes, and
        // WriteConfig sees only multiples of 4.
        switch (argument % kNamedWrites) {
        case 0:
            client.WriteConfig(handle, name, 1, sent.data(), argument);
            break;
        case 1:
            client.WriteMask(handle, name, 1, sent.data(), argument);
            break;
        case 2:
            client.WriteCamProgram(handle, name, 1, sent.data(), argument);
            break;
        default:
            client.DeleteConfig(handle, name, 1);
            break;
        }
        break;
    case Operation::CamCruiseRead: {
        std::vector<std::uint8_t> cruise(argument);
        // In: the room; out: the length read. The result of the call is not looked at, so even a
        // failed read has to leave a length within the buffer.
        int length = argument;
        client.ReadCamCruise(argument % kCameraChoice, cruise.data(), &length);
        Require(length >= 0 && length <= argument, "cruise beyond its buffer");
        Touch(cruise.data(), static_cast<std::size_t>(length));
        break;
    }
    case Operation::CamCruiseWrite:
        client.WriteCamCruiseCurrent(argument % kCameraChoice, argument);
        break;
    case Operation::CamParamRead: {
        std::vector<std::uint8_t> parameters(argument);
        client.ReadCamCurrentParam(handle, argument % kCameraChoice, parameters.data(), argument);
        break;
    }
    case Operation::CamParamWrite:
        client.WriteCamParamToCurrentConfig(handle, argument % kCameraChoice, sent.data(), argument);
        break;
    case Operation::ScheduleWrite:
        // Three different lengths over the same bytes, so that a mix-up between the blocks can
        // show: argument 90 gives 90, 45 and 30.
        client.WriteShedule(handle, sent.data(), argument, sent.data(), argument / 2, sent.data(), argument / 3, name,
                            1, name, 1, name, 1);
        break;
    default:
        Commands(client, handle, step);
        break;
    }
}

void Other(ClientCore& client, int handle, const Step& step)
{
    const std::uint8_t argument = step.Argument;
    switch (step.What) {
    case Operation::IndexData: {
        // A size in bytes, while the vector counts two-byte elements: argument 255 gives 1020
        // bytes, or 510 elements where unsigned short has two bytes.
        const int size = argument * kIndexBytesPerStep;
        std::vector<unsigned short> index(static_cast<std::size_t>(size) / sizeof(unsigned short));
        client.ReadIndexDia(handle, 0, 0, kSeekTime, kSeekTime, index.data(), size);
        break;
    }
    case Operation::PanTilt: {
        const unsigned char parameters[16] = {};
        // The argument becomes the function value as it is, with no reduction to a known range.
        client.QuvCamTele(handle, 0, TQuvTeleFunction {argument}, parameters);
        break;
    }
    case Operation::RunConfig: {
        // The extra zero byte lies beyond the size given to the client and ends a text that uses
        // all of that size.
        std::vector<char> text(static_cast<std::size_t>(argument) + 1, '\0');
        if (client.GetRunConfig(handle, text.data(), argument) == client_result::kSuccess)
            Require(Terminated(text.data(), text.size()), "configuration text not terminated");
        break;
    }
    case Operation::CamProgram: {
        std::vector<std::uint8_t> program(argument);
        int length = argument;
        const char name[] = "p";
        client.ReadCamProgram(handle, name, 1, program.data(), &length);
        // Checked whatever the call returned, so a failed read must not leave a length outside the
        // buffer either.
        Require(length >= 0 && length <= argument, "program beyond its buffer");
        break;
    }
    case Operation::ProtocolRead: {
        std::vector<std::uint8_t> item(argument);
        const int number = argument;
        client.ProtocolRead(handle, &number, item.data(), argument);
        break;
    }
    case Operation::ExternalEvent:
        client.SetExternalEvent(argument, true, false, 0, 0);
        break;
    default:
        Settings(client, handle, step);
        break;
    }
}

} // namespace

std::vector<std::uint8_t> Encode(const Script& script)
{
    std::vector<std::uint8_t> bytes;
    // The script needs 1 to 16 steps, because the count less one has to fit four bits: 16 steps
    // are stored as 15. An empty script would make the subtraction wrap.
    const auto steps = static_cast<std::uint8_t>(script.Steps.size() - 1);
    bytes.push_back(static_cast<std::uint8_t>((steps & kStepCountMask) | (script.VersionZero ? kVersionZeroBit : 0)));
    for (const Step& step : script.Steps) {
        bytes.push_back(static_cast<std::uint8_t>(step.What));
        bytes.push_back(step.Argument);
    }
    return bytes;
}

std::size_t Decode(const std::uint8_t* data, std::size_t size, Script& script)
{
    if (size == 0)
        return 0;
    // The header may ask for more steps than the input holds. With header 0x03 and 6 bytes, 4
    // steps are wanted but (6 - 1) / 2 = 2 are whole; 5 bytes are consumed and the sixth is left
    // to the caller.
    const std::size_t wanted = (data[0] & kStepCountMask) + 1u;
    const std::size_t steps = std::min(wanted, (size - 1) / kStepBytes);
    // Up to here the script has not been changed, so a return of 0 leaves the caller's script as
    // it was.
    if (steps == 0)
        return 0;
    script.VersionZero = (data[0] & kVersionZeroBit) != 0;
    script.Steps.clear();
    for (std::size_t i = 0; i < steps; ++i) {
        const std::uint8_t* step = data + 1 + i * kStepBytes;
        // The remainder makes any byte a valid operation: with 34 operations, byte 35 becomes 1,
        // the watchdog. A new operation must go just before Count, or the bytes of existing
        // scripts change their meaning.
        script.Steps.push_back(
            {static_cast<Operation>(step[0] % static_cast<std::uint8_t>(Operation::Count)), step[1]});
    }
    return 1 + steps * kStepBytes;
}

// Running a step does not apply the version, so the caller has to use this when it opens the
// connection.
unsigned short VersionOf(const Script& script)
{
    return script.VersionZero ? 0 : protocol::kServerManagerVersion;
}

void Run(ClientCore& client, int handle, const Step& step)
{
    const std::uint8_t argument = step.Argument;
    const int kind = argument & kArchiveKindMask;
    // No order is enforced: a script may read before it logs in or close an archive it never
    // opened, and the checks must hold all the same.
    switch (step.What) {
    case Operation::Login: {
        TServerData description {};
        client.Data(&description, kPassword, handle);
        break;
    }
    case Operation::Watchdog: {
        // Starts at a value the check refuses, so the check also proves that the call wrote the
        // count.
        int events = -1;
        client.WD(&events);
        Require(events == 0, "watchdog events that no exchange counts");
        break;
    }
    case Operation::CamsStatus: {
        std::vector<TCamStatusData> status(ClientCore::kStatusRecordsMax);
        client.GetCamsStatus(handle, status.data());
        break;
    }
    case Operation::CamsStatusWithFlags: {
        std::vector<TCamStatusData> status(ClientCore::kStatusRecordsMax);
        client.GetCamsStatus(handle, status.data(), Room().Flags.data());
        break;
    }
    case Operation::CameraName: {
        std::vector<char> name(ClientCore::kCameraNameCapacity);
        // A call that leaves the length alone keeps it at -1, which is why the check below accepts
        // -1 as well as real lengths.
        int length = -1;
        client.ReadCamName(handle, argument, name.data(), &length);
        Require(length >= -1 && length <= static_cast<int>(name.size()), "camera name beyond its buffer");
        break;
    }
    case Operation::ProtocolEvent: {
        // Filled with letters rather than zeros, so a terminator can only come from the client.
        std::vector<char> text(ClientCore::kEventTextCapacity + 1, 'x');
        if (client.GetProtocolEvent(handle, text.data()) != client_result::kFailure)
            Require(Terminated(text.data(), text.size()), "event text not terminated");
        break;
    }
    case Operation::LiveFramesPlainForm:
        LiveFramesPlainForm(client, handle, argument);
        break;
    case Operation::LiveFrames:
        LiveFrames(client, handle, argument);
        break;
    case Operation::ArchiveOpen:
        client.Arch_Open(kind);
        break;
    case Operation::ArchiveRange: {
        double start = 0.0;
        double end = 0.0;
        client.Arch_GetInfo(kind, &start, &end);
        break;
    }
    case Operation::ArchiveSeek:
        // A clear bit 2 passes true: argument 1 seeks in kind 1 with true, argument 5 in the same
        // kind with false.
        client.Arch_FindData(kind, kSeekTime, (argument & kBackwardBit) == 0);
        break;
    case Operation::ArchiveNext:
    case Operation::ArchivePrevious:
        ArchiveRead(client, argument, step.What == Operation::ArchiveNext);
        break;
    case Operation::ArchiveClose:
        client.Arch_Close(kind);
        break;
    case Operation::Schedule:
        Schedule(client, handle, argument);
        break;
    default:
        Other(client, handle, step);
        break;
    }
    // Starts as a state the check does not accept, so the client must overwrite it. This runs
    // after each step, whichever switch handled it, failed calls included.
    TSocketState state = socket_state::kClosed;
    client.State(&state, handle);
    Require(state == socket_state::kConnected || state == socket_state::kDisconnected || state == socket_state::kNoHost,
            "connection state that no exchange sets");
}

} // namespace answer_script
