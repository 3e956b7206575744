// Every operation that talks to a server, against a server that falls silent,
// closes, resets or rejects at each point of its answer.
#include "server_client/tests/faults/fault_bench.h"

#include <array>
#include <ostream>
#include <tuple>

namespace fault_test {
namespace {

// What an operation gave, and whether its outputs hold what the server serves.
struct Outcome
{
    int Result = 0;
    bool Content = false;
};

// One client operation and the result it must give for each way its exchange can end. Command
// names the request the fault is attached to; other requests made by Run are answered normally.
struct Probe
{
    const char* Name;
    protocol::Command Command;
    // When false, a cut just past the header comes too late to harm the answer, and ExpectedFor
    // then leaves LostInBlocks unused.
    bool AnswerHasBlocks;
    int Answered;         // a whole answer
    int Rejected;         // an answer with a wrong magic or command
    int LostBeforeBlocks; // the answer header did not arrive
    int LostInBlocks;     // the header did, its blocks did not
    int Unconnected;      // the connection is not in state 3
    Outcome (*Run)(ClientCore& client, int handle, FakeVideoServer& server);
};

Outcome Login(ClientCore& client, int handle, FakeVideoServer&)
{
    TServerData description {};
    const int result = client.Data(&description, kPassword, handle);
    return {result, description.CameraCount == kCameras};
}

// WD takes no handle and gives 0 for a rejected answer or without a connection too, so the alarm
// entry is read back as the sign that the contents of the answer arrived.
Outcome Watchdog(ClientCore& client, int, FakeVideoServer&)
{
    const int result = client.WD(nullptr);
    return {result, client.GetDMCamStatus(kAlarmCamera) == 1};
}

Outcome CameraStatus(ClientCore& client, int handle, FakeVideoServer&)
{
    std::vector<TCamStatusData> status(ClientCore::kStatusRecordsMax);
    const int result = client.GetCamsStatus(handle, status.data());
    return {result, status[kAlarmCamera].MotionDetector == 1};
}

Outcome CameraName(ClientCore& client, int handle, FakeVideoServer&)
{
    char name[ClientCore::kCameraNameCapacity] = {};
    // Starts at -1 so that a call that leaves it untouched fails the length check, which also
    // keeps a negative value from becoming a huge size.
    int length = -1;
    const int result = client.ReadCamName(handle, kNamedCamera, name, &length);
    return {result, length > 0 && std::string(name, static_cast<std::size_t>(length)) == kCameraName};
}

// Queues its own event at each run. The text is the same each time, so an event left over from a
// failed run would still match in the run after recovery.
Outcome ProtocolEvent(ClientCore& client, int handle, FakeVideoServer& server)
{
    const std::string event = "<T>31.01.2019 10:00:00</T><C>3</C>";
    server.QueueEvent(event);
    char text[ClientCore::kEventTextCapacity + 1] = {};
    const int result = client.GetProtocolEvent(handle, text);
    return {result, event == text};
}

Outcome LiveFrames(ClientCore& client, int handle, FakeVideoServer&)
{
    const LiveRound round = FetchLiveFrames(client, handle, kCameras);
    return {round.Result, round.AllPictures};
}

Outcome LiveFramesPlainForm(ClientCore& client, int handle, FakeVideoServer&)
{
    std::vector<TRealCamReqFromServer> records(kCameras);
    for (int i = 0; i < kCameras; ++i)
        records[static_cast<std::size_t>(i)].Camera = i;
    std::vector<unsigned char> data(ClientCore::kLiveDataPerRecord * kCameras);
    int count = kCameras;
    const int result = client.GetRealSerialAJPG(handle, &count, records.data(), data.data());
    // The pictures lie packed one after another, each starting where the lengths before it end:
    // with lengths 700 and 650 the third is looked for at offset 1350. A wrong count skips the
    // loop, so no record past kCameras is read.
    bool pictures = count == kCameras;
    std::size_t offset = 0;
    for (int i = 0; i < count && pictures; ++i) {
        const std::int32_t length = records[static_cast<std::size_t>(i)].FrameLength;
        pictures = length > 0 && std::memcmp(data.data() + offset, kJpegStart, sizeof(kJpegStart)) == 0;
        offset += static_cast<std::size_t>(std::max(length, 0));
    }
    return {result, pictures};
}

Outcome ArchiveRange(ClientCore& client, int, FakeVideoServer&)
{
    double start = 0.0;
    double end = 0.0;
    const int result = client.Arch_GetInfo(kArchiveKind, &start, &end);
    return {result, start == kArchiveTimes[0] && end == kArchiveTimes[2]};
}

Outcome ArchiveSeek(ClientCore& client, int, FakeVideoServer&)
{
    const int result = client.Arch_FindData(kArchiveKind, kArchiveTimes[1], true);
    return {result, client.Arch_GetCurrent(kArchiveKind) == kArchiveTimes[1]};
}

Outcome ArchiveRead(ClientCore& client, int, FakeVideoServer&)
{
    // Puts the read position at the first frame, so a repeated run expects picture 0 again. The
    // seek is a different command and does not use up a fault set for the read.
    client.Arch_FindData(kArchiveKind, kArchiveTimes[0], true);
    // A plain bool array, because a std::vector of bool cannot supply the bool pointer the call
    // takes.
    auto filter = std::make_unique<bool[]>(ClientCore::kCamerasMax);
    std::fill(filter.get(), filter.get() + ClientCore::kCamerasMax, true);
    std::vector<std::uint8_t> frame(ClientCore::kArchiveFrameCapacity);
    std::vector<std::uint8_t> side(ClientCore::kArchiveSideCapacity);
    int camera = 0;
    int flags = 0;
    double time = 0.0;
    int sideLength = 0;
    int length = 0;
    const int result = client.Arch_ReadNextAJPG(kArchiveKind, 0, &camera, filter.get(), &flags, &time, side.data(),
                                                &sideLength, frame.data(), &length);
    const std::vector<std::uint8_t> picture = ArchivePicture(0);
    const bool same
        = length == static_cast<int>(picture.size()) && std::equal(picture.begin(), picture.end(), frame.begin());
    return {result, same && camera == kArchiveCamera && time == kArchiveTimes[0]};
}

Outcome PanTilt(ClientCore& client, int handle, FakeVideoServer&)
{
    constexpr TQuvTeleFunction kAnyFunction {5}; // passed through unread
    const unsigned char parameters[16] = {1, 2, 3};
    const int result = client.QuvCamTele(handle, kNamedCamera, kAnyFunction, parameters);
    return {result, result == kTeleResult};
}

constexpr int kFailed = client_result::kFailure;
constexpr int kNone = client_result::kNoneAnswered;
constexpr int kOk = client_result::kSuccess;

// The five codes in a row stand for answered, rejected, lost before the blocks, lost in the blocks
// and unconnected. Login tells the two losses apart: no header gives kDataNoAnswer, a header
// without its blocks gives kDataBadAnswer, the same code as a rejected answer.
const Probe kProbes[] = {
    {"Login", protocol::kData, true, FakeVideoServer::kLoginAccepted, client_result::kDataBadAnswer,
     client_result::kDataNoAnswer, client_result::kDataBadAnswer, client_result::kDataNotConnected, Login},
    {"Watchdog", protocol::kWatchdog, true, 0, 0, kFailed, kFailed, 0, Watchdog},
    {"CameraStatus", protocol::kGetCamsStatus, true, kOk, kOk, kFailed, kFailed, kFailed, CameraStatus},
    {"CameraName", protocol::kReadCamName, true, kOk, kOk, kFailed, kFailed, kFailed, CameraName},
    {"ProtocolEvent", protocol::kGetProtocolEvent, true, kOk, kFailed, kFailed, kFailed, kFailed, ProtocolEvent},
    {"LiveFrames", protocol::kGetRealSerialAJPG, true, kOk, kFailed, kFailed, kFailed, kFailed, LiveFrames},
    {"LiveFramesPlainForm", protocol::kGetRealSerialAJPG, true, kOk, kFailed, kFailed, kFailed, kFailed,
     LiveFramesPlainForm},
    {"ArchiveRange", protocol::ArchiveCommand(kArchiveKind, protocol::kArchiveRange), false, kOk, kNone, kNone, kNone,
     kNone, ArchiveRange},
    {"ArchiveSeek", protocol::ArchiveCommand(kArchiveKind, protocol::kArchiveSeek), false, 0, kFailed, kFailed, kFailed,
     kFailed, ArchiveSeek},
    {"ArchiveRead", protocol::ArchiveCommand(kArchiveKind, protocol::kArchiveNextFrame), true, kOk, kFailed, kFailed,
     kFailed, kFailed, ArchiveRead},
    // Pan/tilt takes any 80 bytes as its answer.
    {"PanTilt", protocol::kQuvCamTele, false, kTeleResult, kTeleResult, kNone, kNone, kNone, PanTilt},
};

enum class Misbehaviour
{
    Silence,
    Close,
    Reset,
    Reject,
    Slowness
};
enum class Where
{
    Anywhere,
    BeforeBlocks,
    InBlocks
};

// What and At only decide the expected ending; the server is driven by Faults alone, so the three
// have to agree within a row.
struct Fault
{
    const char* Name;
    Misbehaviour What;
    Where At;
    FakeFaults Faults;
};

constexpr std::size_t kHalfHeader = TPacketHeader::kSize / 2;
// Four bytes past the header: inside the blocks of an answer that has them, beyond the end of one
// that is only a header.
constexpr std::size_t kIntoTheBlocks = TPacketHeader::kSize + 4;
// Has to stay below the receive time-out of 1000 ms, which is multiplied by the test time scale,
// or the case would turn into a silent server.
constexpr auto kSlowAnswer = 300ms;

FakeFaults Make(void (*set)(FakeFaults&))
{
    FakeFaults faults;
    // One faulted answer only: the rejected and slow cases do not clear the faults, and their
    // second run must be answered properly.
    faults.Times = 1;
    set(faults);
    return faults;
}

const Fault kFaults[] = {
    {"SilentFromTheStart", Misbehaviour::Silence, Where::BeforeBlocks, Make([](FakeFaults& f) { f.Silent = true; })},
    {"SilentMidHeader", Misbehaviour::Silence, Where::BeforeBlocks,
     Make([](FakeFaults& f) { f.SilentAfterBytes = kHalfHeader; })},
    {"SilentMidBlocks", Misbehaviour::Silence, Where::InBlocks,
     Make([](FakeFaults& f) { f.SilentAfterBytes = kIntoTheBlocks; })},
    {"ClosesBeforeAnswering", Misbehaviour::Close, Where::BeforeBlocks,
     Make([](FakeFaults& f) { f.CloseAfterBytes = 0; })},
    {"ClosesMidHeader", Misbehaviour::Close, Where::BeforeBlocks,
     Make([](FakeFaults& f) { f.CloseAfterBytes = kHalfHeader; })},
    {"ClosesMidBlocks", Misbehaviour::Close, Where::InBlocks,
     Make([](FakeFaults& f) { f.CloseAfterBytes = kIntoTheBlocks; })},
    {"ResetsAfterAnswering", Misbehaviour::Reset, Where::Anywhere,
     Make([](FakeFaults& f) { f.ResetAfterAnswer = true; })},
    {"WrongMagic", Misbehaviour::Reject, Where::Anywhere, Make([](FakeFaults& f) { f.WrongMagic = true; })},
    {"WrongCommand", Misbehaviour::Reject, Where::Anywhere, Make([](FakeFaults& f) { f.WrongCommand = true; })},
    {"SlowWithinTheTimeOut", Misbehaviour::Slowness, Where::Anywhere,
     Make([](FakeFaults& f) { f.Delay = kSlowAnswer; })},
};

// How the faulted exchange ends.
enum class Ending
{
    Answered,
    Rejected,
    Lost,
    // The operation itself succeeds; the client finds the connection gone at its next exchange.
    AnsweredThenLost
};

struct Expected
{
    Ending How;
    TSocketState State = socket_state::kConnected; // after a lost exchange
    int Result = 0;
};

// Works out the ending from where the cut falls and whether the answer has blocks. ClosesMidBlocks
// with CameraName loses the answer: the result is kFailed and the state kDisconnected. With
// ArchiveSeek the header is the whole answer: the call gives 0, and the same state shows only
// after another exchange.
Expected ExpectedFor(const Fault& fault, const Probe& probe)
{
    const bool cutInBlocks = fault.At == Where::InBlocks;
    // Cut after the header of an answer that has no blocks: the answer was whole.
    const bool whole = cutInBlocks && !probe.AnswerHasBlocks;
    const int lost = cutInBlocks ? probe.LostInBlocks : probe.LostBeforeBlocks;
    switch (fault.What) {
    // A receive that times out counts as "no host".
    case Misbehaviour::Silence:
        if (whole)
            return {Ending::AnsweredThenLost, socket_state::kNoHost, probe.Answered};
        return {Ending::Lost, socket_state::kNoHost, lost};
    case Misbehaviour::Close:
        if (whole)
            return {Ending::AnsweredThenLost, socket_state::kDisconnected, probe.Answered};
        return {Ending::Lost, socket_state::kDisconnected, lost};
    case Misbehaviour::Reset:
        return {Ending::AnsweredThenLost, socket_state::kDisconnected, probe.Answered};
    case Misbehaviour::Reject:
        return {Ending::Rejected, socket_state::kConnected, probe.Rejected};
    case Misbehaviour::Slowness:
        break;
    }
    return {Ending::Answered, socket_state::kConnected, probe.Answered};
}

// Test names in the output instead of the bytes of the parameters.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.Name;
}

void PrintTo(const Probe& probe, std::ostream* out)
{
    *out << probe.Name;
}

// Fault comes first in the tuple; the Combine call, the std::get indexes and CaseName rely on that
// order.
class FailingServerTest : public testing::TestWithParam<std::tuple<Fault, Probe>>
{
};

// Each exchange ends in its result and connection state within the receive
// time-out; a connection that failed takes no requests until it is repaired,
// reconnects once the server answers again, and its exchanges are in step.
TEST_P(FailingServerTest, EndsInItsStateAndRecovers)
{
    const Fault& fault = std::get<0>(GetParam());
    const Probe& probe = std::get<1>(GetParam());
    const Expected expected = ExpectedFor(fault, probe);
    FaultBench bench;
    ASSERT_TRUE(bench.Connect());
    ClientCore& client = bench.Client();

    // Set after Connect, which logs in with kData: set earlier, the single fault of a Login case
    // would be used up there.
    bench.Server().SetFaults(probe.Command, fault.Faults);
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = probe.Run(client, bench.Handle(), bench.Server());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, FaultTimeouts().Receive + kGiveUpSlack);
    if (fault.What == Misbehaviour::Slowness) {
        EXPECT_GE(took, kSlowAnswer);
    }
    EXPECT_EQ(outcome.Result, expected.Result);

    switch (expected.How) {
    case Ending::Answered:
        EXPECT_TRUE(outcome.Content);
        EXPECT_EQ(bench.State(), socket_state::kConnected);
        break;
    case Ending::Rejected:
        EXPECT_EQ(bench.State(), socket_state::kConnected);
        break;
    case Ending::AnsweredThenLost:
        EXPECT_TRUE(outcome.Content);
        // Waits for the server's side to close, so that the watchdog below meets a dead
        // connection. After silence there is no close to wait for.
        if (expected.State == socket_state::kDisconnected) {
            ASSERT_TRUE(bench.Server().WaitForClosedSessions(1, kSettle));
        }
        // The client has not noticed the loss yet. This exchange runs into it and fails, which
        // moves the connection to the expected state; from there on the checks are the same as for
        // Lost.
        EXPECT_EQ(client.WD(nullptr), kFailed);
        [[fallthrough]];
    case Ending::Lost: {
        EXPECT_EQ(bench.State(), expected.State);
        // An operation on a failed connection has to end without sending anything, so the count
        // must not move.
        const std::size_t requests = bench.Server().RequestCount();
        EXPECT_EQ(probe.Run(client, bench.Handle(), bench.Server()).Result, probe.Unconnected);
        EXPECT_EQ(bench.Server().RequestCount(), requests);
        bench.Server().ClearFaults();
        ASSERT_TRUE(bench.Reconnect());
        EXPECT_EQ(bench.Server().SessionCount(), 2);
        break;
    }
    }

    // Same handle as before, and in the rejected and slow cases the same connection: a leftover
    // byte of the first answer would spoil this run or the checks of InSync.
    const Outcome again = probe.Run(client, bench.Handle(), bench.Server());
    EXPECT_EQ(again.Result, probe.Answered);
    EXPECT_TRUE(again.Content);
    EXPECT_TRUE(bench.InSync());
}

// Gives names such as ClosesMidHeader_Login. GoogleTest accepts only letters, digits and
// underscores here and wants unique names, so the Name fields must follow that.
std::string CaseName(const testing::TestParamInfo<std::tuple<Fault, Probe>>& info)
{
    return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingServerTest,
                         testing::Combine(testing::ValuesIn(kFaults), testing::ValuesIn(kProbes)), CaseName);

} // namespace
} // namespace fault_test
