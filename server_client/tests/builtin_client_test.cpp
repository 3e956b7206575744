/*
 * Calls the process-wide client through its free functions and checks what arrives at fake servers
 * running inside the test process. Tests take the same path: start a server, open a connection to
 * its port, wait until it is connected, log in, call entries, then compare the results with the
 * requests the server recorded. Because the client is shared by the whole process, its connections
 * and handle numbers would carry over from one test to the next unless they were closed after
 * each.
 */
#include "server_client/builtin_client.h"
#include "server_client/tests/client_test_fixture.h"

#include <cstring>
#include <functional>
#include <future>

namespace client_test {
namespace {

constexpr char kLoopback[] = "127.0.0.1";

// Uses the process-wide client behind the entries; every test closes all its
// connections again.
class BuiltinClientTest : public testing::Test
{
protected:
    void SetUp() override { builtin_client::Instance().SetConnectionTimeouts(ShortTimeouts()); }
    // TearDown runs before the fixture's members are destroyed, so the connections close while the
    // servers in servers_ still exist.
    void TearDown() override { QuvClient_CloseAll(); }

    // The second argument is a count, not a last camera: (0, 2) covers cameras 0 and 1, and (2, 2)
    // covers 2 and 3, so two servers added that way do not overlap.
    FakeVideoServer& AddServer(int firstCamera, int cameraCount)
    {
        servers_.push_back(std::make_unique<FakeVideoServer>());
        servers_.back()->SetPassword(kPassword);
        servers_.back()->SetCameras(firstCamera, cameraCount);
        // A non-fatal check is needed here, because the ASSERT macros return without a value and
        // so do not compile in a function that returns one.
        EXPECT_TRUE(servers_.back()->Start());
        return *servers_.back();
    }

    int OpenAndLogin(const FakeVideoServer& server)
    {
        // A string of its own gives the call a writable buffer, which the constant cannot provide.
        std::string host = kLoopback;
        const int handle
            = QuvClient_OpenServerEx(nullptr, host.data(), server.Port(), 0, 1, protocol::kServerManagerVersion);
        // Opening yields the handle before the connection is necessarily up. The login below is a
        // request, and only a connected state takes requests, so the wait has to come first.
        EXPECT_TRUE(WaitForState(builtin_client::Instance(), handle, socket_state::kConnected));
        TServerData description {};
        std::string password = kPassword;
        EXPECT_EQ(QuvClient_Data(&description, password.data(), handle), FakeVideoServer::kLoginAccepted);
        return handle;
    }

    // Held by pointer so that the references AddServer returns stay valid when a later AddServer
    // makes the vector grow.
    std::vector<std::unique_ptr<FakeVideoServer>> servers_;
};

TEST_F(BuiltinClientTest, EntriesShareOneClientAndHandlesStartAgainAfterCloseAll)
{
    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    EXPECT_EQ(OpenAndLogin(first), 1);
    EXPECT_EQ(OpenAndLogin(second), 2);
    TSocketState state = socket_state::kClosed;
    EXPECT_EQ(QuvClient_State(&state, 2), 2);
    EXPECT_EQ(state, socket_state::kConnected);
    // No handle is passed: one call reaches both connected servers, each of which records exactly
    // one watchdog request.
    EXPECT_EQ(QuvClient_WD(nullptr), 0);
    EXPECT_EQ(first.RequestsOf(protocol::kWatchdog).size(), 1u);
    EXPECT_EQ(second.RequestsOf(protocol::kWatchdog).size(), 1u);

    EXPECT_EQ(QuvClient_CloseAll(), 0);
    // The second server had handle 2 before and now gets 1, so handles follow the order of opening
    // since the last CloseAll and are not tied to a server.
    EXPECT_EQ(OpenAndLogin(second), 1);
    EXPECT_TRUE(second.WaitForSessions(2, kSettle));
}

// Each thread polls only its own server, yet both go through the one client. The test proves that
// exchanges are serialized across servers, not just within one connection.
TEST_F(BuiltinClientTest, TwoThreadsWithTwoServersNeverShareTheWire)
{
    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    FakeFaults slow;
    // The 3 ms delay stretches every exchange, so two threads that were not held apart would
    // almost surely overlap in ten rounds.
    slow.Delay = 3ms;
    first.SetFaults(protocol::kReadCamName, slow);
    second.SetFaults(protocol::kReadCamName, slow);
    const int handles[] = {OpenAndLogin(first), OpenAndLogin(second)};
    constexpr int kRounds = 10;
    auto poll = [](int handle, int camera) {
        int good = 0;
        for (int i = 0; i < kRounds; ++i) {
            char name[ClientCore::kCameraNameCapacity];
            int length = 0;
            // The whole comparison is added as 0 or 1. The && also guarantees that length is read
            // only after the call has filled it.
            good += QuvClient_ReadCamName(handle, camera, name, &length) == client_result::kSuccess && length > 0;
        }
        return good;
    };
    // The async policy forces real threads. With the default policy a call may be deferred until
    // get(), which would run the two polls one after the other and prove nothing.
    auto a = std::async(std::launch::async, poll, handles[0], 0);
    auto b = std::async(std::launch::async, poll, handles[1], 2);
    EXPECT_EQ(a.get(), kRounds);
    EXPECT_EQ(b.get(), kRounds);
    // Compares all pairs of the two servers' requests. Two exchanges are apart when one server had
    // begun its answer before the other server received its request.
    for (const auto& x : first.RequestsOf(protocol::kReadCamName)) {
        for (const auto& y : second.RequestsOf(protocol::kReadCamName))
            EXPECT_TRUE(x.AnswerStarted < y.Received || y.AnswerStarted < x.Received);
    }
}

// The entries no interface slot reaches are thin exchanges: the right
// command, the announced lengths and the parts in their order.
TEST_F(BuiltinClientTest, TableOnlyEntriesSendTheirCommandsAndParts)
{
    // This is the only server, so the entries that take no handle can reach no other.
    FakeVideoServer& server = AddServer(0, 4);
    const int handle = OpenAndLogin(server);
    char name[] = "cfg";
    char data[] = "payload";
    char text[] = "abc";
    int values[] = {7, 8};
    int item = 12;
    char out[64] = {};
    // Captured by reference and used by both the program read and the cruise read, so the second
    // starts with whatever the first left in it.
    int length = sizeof(out);
    // TotalLength is the 80 byte header plus the parts sent: reading a configuration with a 3 byte
    // name gives 83, and a mask with 3 and 7 bytes gives 90. Param24 depends on the command: it is
    // the length of the name in those two, but the value 5 itself for the action.
    struct Case
    {
        const char* Name;
        protocol::Command Command;
        std::function<int()> Call;
        int Expected;
        std::int32_t TotalLength;
        std::int32_t Param24;
    };
    const Case cases[] = {
        {"operator answer", protocol::kOperatorAns, [&] { return QuvClient_OperatorAns(text, true, 3); }, 1, 80, 1},
        {"point of interest", protocol::kSetPointOfInterest, [&] { return QuvClient_SetPointOfInterest(1, 2, 3); }, 0,
         80, 0},
        {"operator", protocol::kSetOperator, [&] { return QuvClient_SetOperator(1, 2, 3); }, 1, 80, 0},
        {"action", protocol::kAction, [&] { return QuvClient_Action(handle, 5); }, 1, 80, 5},
        {"fast digit camera", protocol::kSetFastDigitCam, [&] { return QuvClient_SetFastDigitCam(2); }, 1, 80, 0},
        {"plate detection", protocol::kVexaDetect, [&] { return QuvClient_VexaDetect(data, 7, values, 2, 1); }, 1,
         80 + 7 + 8, 7},
        {"protocol item count", protocol::kProtocolItemCount, [&] { return QuvClient_ProtocolItemCount(handle); }, 0,
         80, 0},
        {"protocol read", protocol::kProtocolRead, [&] { return QuvClient_ProtocolRead(handle, &item, out, 8); }, -1,
         80, 12},
        {"begin camera set", protocol::kBeginCamSet, [&] { return QuvClient_BeginCamSet(handle); }, -1, 80, 0},
        {"run configuration", protocol::kGetRunConfig, [&] { return QuvClient_GetRunConfig(handle, out, 8); }, 1, 80,
         0},
        {"read configuration", protocol::kReadConfig, [&] { return QuvClient_ReadConfig(handle, name, 3, out, 8); }, 1,
         83, 3},
        {"write mask", protocol::kWriteMask, [&] { return QuvClient_WriteMask(handle, name, 3, data, 7); }, 1, 90, 3},
        {"read program", protocol::kReadCamProgram,
         [&] { return QuvClient_ReadCamProgram(handle, name, 3, out, &length); }, 1, 83, 3},
        {"read cruise", protocol::kReadCamCruise, [&] { return QuvClient_ReadCamCruise(3, out, &length); }, 1, 80, 0},
        {"cruise position", protocol::kWriteCamCruiseCurrent, [&] { return QuvClient_WriteCamCruiseCurrent(3, 4); }, 1,
         80, 5},
        {"delete configuration", protocol::kDeleteConfig, [&] { return QuvClient_DeleteConfig(handle, name, 3); }, 1,
         83, 3},
        {"camera parameters", protocol::kWriteCamParamToCurrentConfig,
         [&] { return QuvClient_WriteCamParamToCurrentConfig(handle, 1, data, 7); }, 1, 87, 7},
        {"current parameters", protocol::kReadCamCurrentParam,
         [&] { return QuvClient_ReadCamCurrentParam(handle, 1, out, 32); }, 1, 80, 32},
        {"write schedule", protocol::kWriteShedule,
         [&] { return QuvClient_WriteShedule(handle, data, 7, data, 0, nullptr, 5, text, 3, text, 1, text, 2); }, 1,
         80 + 7 + 3 + 1 + 2, 7},
    };
    // The table stores the calls unexecuted. Each must run just before its checks, because the
    // last request on record is taken to be the one this case sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Call(), c.Expected);
        const FakeRequest request = server.Requests().back();
        EXPECT_EQ(request.Header.Command, c.Command);
        EXPECT_EQ(request.Header.TotalLength, c.TotalLength);
        EXPECT_EQ(request.Header.Param24, c.Param24);
    }
    const FakeRequest schedule = server.RequestsOf(protocol::kWriteShedule).back();
    // The parts follow each other without gaps: 7 bytes, an empty part, a null part, then 3, 1 and
    // 2 characters of the same text.
    EXPECT_EQ(std::string(schedule.Body.begin(), schedule.Body.end()), std::string("payload") + "abc" + "a" + "ab");
    // The third part was passed as null with a length of 5. The announced length has to drop to 0,
    // or the server would wait for 5 bytes that never come.
    EXPECT_EQ(schedule.Header.Param32, 0);
    const FakeRequest plate = server.RequestsOf(protocol::kVexaDetect).back();
    // This counts values, not bytes: 2 values make up the 8 bytes after the data.
    EXPECT_EQ(plate.Header.Param28, 2);
    int sentValues[2] = {};
    // The values begin at offset 7, which is not aligned for an int, so they are copied out
    // instead of being read through a cast pointer.
    std::memcpy(sentValues, plate.Body.data() + 7, sizeof(sentValues));
    EXPECT_EQ(sentValues[1], 8);
}

TEST_F(BuiltinClientTest, ScheduleAndProgramReadsKeepWhatFits)
{
    FakeVideoServer& server = AddServer(0, 4);
    // Announces parts of 10, 0, 3, 6, -1 and 2 bytes. The zero and negative ones add nothing to
    // the body, which is 21 bytes long.
    server.SetHandler(protocol::kReadShedule, [](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        answer.Header.Param24 = 10;
        answer.Header.Param28 = 0;
        answer.Header.Param32 = 3;
        answer.Header.Param36 = 6;
        answer.Header.Param40 = -1;
        answer.Header.Param44 = 2;
        answer.AppendFill(10, 'a');
        answer.AppendFill(3, 'c');
        answer.AppendFill(6, 'd');
        answer.AppendFill(2, 'f');
        return answer;
    });
    server.SetHandler(protocol::kReadCamProgram, [](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        answer.Header.Param24 = 20;
        answer.AppendFill(20, 'p');
        return answer;
    });
    const int handle = OpenAndLogin(server);
    char b1[4] = {}, b2[4] = {}, b3[4] = {};
    int l1 = sizeof(b1), l2 = sizeof(b2), l3 = sizeof(b3);
    // The capacity passed is 4 and leaves out the terminator, hence the extra byte. t2 starts with
    // an 'x' so that the check for an empty text proves it was cleared.
    char t1[4 + 1] = {}, t2[4 + 1] = {'x'}, t3[4 + 1] = {};
    EXPECT_EQ(QuvClient_ReadShedule(handle, b1, &l1, b2, &l2, b3, &l3, t1, 4, t2, 4, t3, 4), 1);
    // Each length goes in as room and comes back as bytes stored: 10 bytes into 4 give 4, while 3
    // bytes into 4 give 3.
    EXPECT_EQ(l1, 4);
    EXPECT_EQ(l2, 0);
    EXPECT_EQ(l3, 3);
    EXPECT_STREQ(t1, "dddd");
    EXPECT_STREQ(t2, "");
    EXPECT_STREQ(t3, "ff");

    char program[8] = {};
    char programName[] = "p";
    int programLength = sizeof(program);
    EXPECT_EQ(QuvClient_ReadCamProgram(handle, programName, 1, program, &programLength), 1);
    EXPECT_EQ(programLength, 8);
    // The program answer had 20 bytes for a buffer of 8. A good watchdog exchange afterwards shows
    // that the other 12 were taken off the connection too.
    EXPECT_EQ(QuvClient_WD(nullptr), 0);
}

} // namespace
} // namespace client_test
