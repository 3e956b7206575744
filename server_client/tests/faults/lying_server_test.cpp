// Servers that lie about the lengths and counts of their answers, once: the
// client stays inside its buffers and in step with the answers that follow,
// or gives the connection up and reconnects.
#include "server_client/tests/faults/fault_bench.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace fault_test {
namespace {

constexpr std::size_t kTailBytes = 300;
constexpr std::int32_t kShortFrame = 10;
constexpr std::int32_t kMissingBytes = 100;
constexpr std::int32_t kExtraRecords = 5;
constexpr std::size_t kRecordSize = sizeof(TRealCamReqFromServerEX);

// The whole TServerData goes out in either case; a lie changes just the length in Param24. With
// 100 announced the client gets more than it was told of, with sizeof(TServerData) + 100 it waits
// for bytes that never come.
FakeAnswer Description(const FakeRequest& request, bool lie, std::int32_t announced)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    TServerData description {};
    description.LastCamera = kCameras - 1;
    description.CameraCount = kCameras;
    std::fill(description.Present, description.Present + kCameras, 1);
    answer.Header.Param28 = FakeVideoServer::kLoginAccepted;
    answer.Header.Param24 = lie ? announced : static_cast<std::int32_t>(sizeof(description));
    answer.AppendRecord(description);
    return answer;
}

// Param52 carries the number of entries, while kCameras records follow whatever it says. A count
// of kCameras + 2 makes the client wait for two missing records; kCameras - 2 leaves two over that
// must not be read as the next answer.
FakeAnswer Alarms(const FakeRequest& request, bool lie, std::int32_t announced)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    answer.Header.Param52 = lie ? announced : kCameras;
    for (int camera = 0; camera < kCameras; ++camera) {
        TCamAlarmData alarm {};
        alarm.MotionDetector = camera == kAlarmCamera ? 1 : 0;
        answer.AppendRecord(alarm);
    }
    return answer;
}

// One record per requested camera, each with its picture; the first record's
// frame length may lie.
FakeAnswer Live(const FakeRequest& request, std::int32_t frameLengthChange, std::int32_t extraCount,
                std::size_t recordsTail)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    // The division drops an incomplete record at the end of the request, which keeps the memcpy
    // below inside the body.
    const std::size_t count = request.Body.size() / kRecordSize;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (std::size_t i = 0; i < count; ++i) {
        TRealCamReqFromServerEX record {};
        std::memcpy(&record, request.Body.data() + i * kRecordSize, kRecordSize);
        pictures.push_back(MakeTestJpeg(kJpegWidth, kJpegHeight, record.Base.Camera));
        record.Base.FrameLength = static_cast<std::int32_t>(pictures.back().size());
        if (i == 0)
            record.Base.FrameLength += frameLengthChange;
        answer.AppendRecord(record);
    }
    // The tail lies between the records and the pictures and is counted in Param24, so the first
    // picture is found by that length and not by multiplying the record count.
    answer.AppendFill(recordsTail, 0xEE);
    for (const auto& picture : pictures)
        answer.Append(picture.data(), picture.size());
    // The record count travels in Camera. With n records and an extraCount of 5 it says n + 5,
    // while Param24 still gives the true size of the block, n * kRecordSize plus the tail.
    answer.Header.Camera = static_cast<std::int32_t>(count) + extraCount;
    answer.Header.Param24 = static_cast<std::int32_t>(count * kRecordSize + recordsTail);
    return answer;
}

// The next archive frame; its announced length may differ from the picture sent.
FakeAnswer ArchiveFrame(const FakeRequest& request, std::optional<std::int32_t> announced)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    const std::vector<std::uint8_t> picture = ArchivePicture(0);
    answer.Header.Param24 = 1;
    answer.Header.Time = kArchiveTimes[0];
    answer.Header.Param32 = kArchiveCamera;
    answer.Header.Param44 = announced.value_or(static_cast<std::int32_t>(picture.size()));
    answer.Append(picture.data(), picture.size());
    return answer;
}

int Login(ClientCore& client, int handle)
{
    TServerData description {};
    return client.Data(&description, kPassword, handle);
}

int Watchdog(ClientCore& client, int)
{
    return client.WD(nullptr);
}

int CameraStatus(ClientCore& client, int handle)
{
    std::vector<TCamStatusData> status(ClientCore::kStatusRecordsMax);
    return client.GetCamsStatus(handle, status.data());
}

int CameraName(ClientCore& client, int handle)
{
    char name[ClientCore::kCameraNameCapacity];
    int length = 0;
    const int result = client.ReadCamName(handle, kNamedCamera, name, &length);
    // A length outside the name buffer is turned into -100, which fails the comparison with the
    // expected result even when the call itself reports success.
    return length >= 0 && length <= static_cast<int>(sizeof(name)) ? result : -100;
}

int LiveFrames(ClientCore& client, int handle)
{
    return FetchLiveFrames(client, handle, kCameras).Result;
}

// Counts beyond the records block, and a tail after it, still give every picture.
int LiveFramesWithEveryPicture(ClientCore& client, int handle)
{
    const LiveRound round = FetchLiveFrames(client, handle, kCameras);
    return round.AllPictures ? round.Result : -100;
}

// The frame length reported, after a seek to the first frame.
int ArchiveRead(ClientCore& client, int)
{
    client.Arch_FindData(kArchiveKind, kArchiveTimes[0], true);
    // An array of bool rather than std::vector<bool>, whose packed bits offer no bool pointer to
    // pass on.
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
    // The length replaces a successful result, so the table can tell a frame cut to 10 bytes from
    // a whole one.
    return result == client_result::kSuccess ? length : result;
}

int MotionSwitch(ClientCore& client, int)
{
    return client.SetDMCamStatus(kNamedCamera, true);
}

// One row of the table: Answer builds the server's reply, truthful or not, and Run makes the
// client call whose int is compared. Both are plain function pointers, so the lambdas in the table
// must not capture anything.
struct Lie
{
    const char* Name;
    protocol::Command Command;
    FakeAnswer (*Answer)(const FakeRequest& request, bool lie);
    int (*Run)(ClientCore& client, int handle);
    int Lied;           // the result of the lying exchange
    TSocketState State; // the connection's state after it
    int Truthful;       // the result of a truthful one
};

// Must stand before kLies, whose rows copy it: variables of one file that are set at run time are
// initialised in the order of their definitions.
const int kPictureLength = static_cast<int>(ArchivePicture(0).size());

// The rows follow one pattern. When fewer bytes come than the announced lengths and counts call
// for, the call fails and the connection ends as kNoHost. When more come, or when the true block
// size in Param24 exposes a false record count, the call goes through and the connection stays up.
const Lie kLies[] = {
    {"LoginDescriptionShorterThanSent", protocol::kData,
     [](const FakeRequest& r, bool lie) { return Description(r, lie, 100); }, Login, FakeVideoServer::kLoginAccepted,
     socket_state::kConnected, FakeVideoServer::kLoginAccepted},
    {"LoginDescriptionLongerThanSent", protocol::kData,
     [](const FakeRequest& r, bool lie) { return Description(r, lie, sizeof(TServerData) + kMissingBytes); }, Login,
     client_result::kDataBadAnswer, socket_state::kNoHost, FakeVideoServer::kLoginAccepted},
    {"AlarmCountAboveTheEntriesSent", protocol::kWatchdog,
     [](const FakeRequest& r, bool lie) { return Alarms(r, lie, kCameras + 2); }, Watchdog, client_result::kFailure,
     socket_state::kNoHost, 0},
    {"AlarmCountBelowTheEntriesSent", protocol::kWatchdog,
     [](const FakeRequest& r, bool lie) { return Alarms(r, lie, kCameras - 2); }, Watchdog, 0, socket_state::kConnected,
     0},
    {"StatusBlockLongerThanSent", protocol::kGetCamsStatus,
     [](const FakeRequest& r, bool lie) {
         FakeAnswer answer = FakeAnswer::EchoOf(r.Header);
         const auto sent = static_cast<std::int32_t>(kCameras * sizeof(TCamStatusData));
         answer.Header.Param24 = sent + (lie ? kMissingBytes : 0);
         answer.AppendFill(kCameras * sizeof(TCamStatusData), 0);
         return answer;
     },
     CameraStatus, client_result::kFailure, socket_state::kNoHost, client_result::kSuccess},
    {"CameraNameWithANegativeLength", protocol::kReadCamName,
     [](const FakeRequest& r, bool lie) {
         FakeAnswer answer = FakeAnswer::EchoOf(r.Header);
         // The - 1 leaves out the terminating zero, so neither the length nor the bytes sent
         // include it. The lie of -5 must leave the client as a length that CameraName accepts,
         // from 0 up to the buffer size.
         answer.Header.Param24 = lie ? -5 : static_cast<std::int32_t>(sizeof(kCameraName) - 1);
         answer.Append(kCameraName, sizeof(kCameraName) - 1);
         return answer;
     },
     CameraName, client_result::kSuccess, socket_state::kConnected, client_result::kSuccess},
    {"LiveRecordCountAboveTheRecordsBlock", protocol::kGetRealSerialAJPG,
     [](const FakeRequest& r, bool lie) { return Live(r, 0, lie ? kExtraRecords : 0, 0); }, LiveFramesWithEveryPicture,
     client_result::kSuccess, socket_state::kConnected, client_result::kSuccess},
    {"LiveRecordsBlockWithATail", protocol::kGetRealSerialAJPG,
     [](const FakeRequest& r, bool lie) { return Live(r, 0, 0, lie ? kTailBytes : 0); }, LiveFramesWithEveryPicture,
     client_result::kSuccess, socket_state::kConnected, client_result::kSuccess},
    {"LiveFrameLongerThanAnnounced", protocol::kGetRealSerialAJPG,
     [](const FakeRequest& r, bool lie) { return Live(r, lie ? -kShortFrame : 0, 0, 0); }, LiveFrames,
     client_result::kSuccess, socket_state::kConnected, client_result::kSuccess},
    {"LiveFrameShorterThanAnnounced", protocol::kGetRealSerialAJPG,
     [](const FakeRequest& r, bool lie) { return Live(r, lie ? kMissingBytes : 0, 0, 0); }, LiveFrames,
     client_result::kFailure, socket_state::kNoHost, client_result::kSuccess},
    {"ArchiveFrameFlaggedWithoutBytes", protocol::ArchiveCommand(kArchiveKind, protocol::kArchiveNextFrame),
     [](const FakeRequest& r, bool lie) {
         FakeAnswer answer = ArchiveFrame(r, std::nullopt);
         if (lie) {
             // Param24 keeps its 1 while the length and the bytes go, so the client is told of a
             // frame with nothing in it, and ArchiveRead gives 0.
             answer.Header.Param44 = 0;
             answer.Payload.clear();
         }
         return answer;
     },
     ArchiveRead, 0, socket_state::kConnected, kPictureLength},
    {"ArchiveFrameLongerThanAnnounced", protocol::ArchiveCommand(kArchiveKind, protocol::kArchiveNextFrame),
     [](const FakeRequest& r, bool lie) {
         return ArchiveFrame(r, lie ? std::optional<std::int32_t>(kShortFrame) : std::nullopt);
     },
     ArchiveRead, kShortFrame, socket_state::kConnected, kPictureLength},
    {"HeaderOnlyAnswerWithBlocks", protocol::kSetDMCamStatus,
     [](const FakeRequest& r, bool lie) {
         FakeAnswer answer = FakeAnswer::EchoOf(r.Header);
         // The truthful answer appends nothing and is a bare header. The 300 extra bytes must be
         // consumed, or the next read would take them for a header.
         answer.AppendFill(lie ? kTailBytes : 0, 0x41);
         return answer;
     },
     MotionSwitch, client_result::kSuccess, socket_state::kConnected, client_result::kSuccess},
};

// GoogleTest finds this overload by the argument's type; without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const Lie& lie, std::ostream* out)
{
    *out << lie.Name;
}

class LyingServerTest : public testing::TestWithParam<Lie>
{
};

TEST_P(LyingServerTest, StaysInItsBuffersAndInStep)
{
    const Lie& lie = GetParam();
    FaultBench bench;
    // The login of Connect is answered truthfully; the next request of the
    // command gets the lie, every later one the truth.
    const int lyingAnswer = lie.Command == protocol::kData ? 1 : 0;
    // Shared and captured by value, because the handler is given to bench, which is declared
    // earlier and so destroyed later than this local; a captured reference could outlive the
    // counter.
    auto answers = std::make_shared<int>(0);
    bench.Server().SetHandler(lie.Command, [&lie, answers, lyingAnswer](const FakeRequest& request) {
        return lie.Answer(request, (*answers)++ == lyingAnswer);
    });
    ASSERT_TRUE(bench.Connect());
    ClientCore& client = bench.Client();

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(lie.Run(client, bench.Handle()), lie.Lied);
    EXPECT_LT(std::chrono::steady_clock::now() - started, FaultTimeouts().Receive + kGiveUpSlack);
    EXPECT_EQ(bench.State(), lie.State);
    if (lie.State != socket_state::kConnected) {
        // A connection that was given up must refuse further calls locally, so the server's
        // request count stays the same. Below 1 covers the different refusals, such as the 0 of WD
        // and the kDataNotConnected of Data.
        const std::size_t requests = bench.Server().RequestCount();
        EXPECT_LT(lie.Run(client, bench.Handle()), 1);
        EXPECT_EQ(bench.Server().RequestCount(), requests);
        ASSERT_TRUE(bench.Reconnect());
    }
    // The handler tells the truth by now, so a wrong result here points to leftovers of the lying
    // answer being read as this one.
    EXPECT_EQ(lie.Run(client, bench.Handle()), lie.Truthful);
    EXPECT_TRUE(bench.InSync());
}

// GoogleTest needs unique names of letters, digits and underscores here, which is why the Name
// strings have no spaces.
std::string CaseName(const testing::TestParamInfo<Lie>& info)
{
    return info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Lies, LyingServerTest, testing::ValuesIn(kLies), CaseName);

} // namespace
} // namespace fault_test
