/*
 * Drives a client over loopback TCP against scripted fake servers and checks the handles, states,
 * return codes and request headers that come out. A typical test adds a server, opens a connection
 * to get a handle, logs in where the operation needs it, bends the server's answers through faults
 * or a handler, and then compares the client's result with the requests the server recorded. After
 * an oversized or odd answer, a further request on the same connection shows whether the byte
 * stream is still in step. Tests that loop over cases use the same client for each case, so they
 * close its connections before the next one.
 */
#include "server_client/tests/client_test_fixture.h"
#include "tests/support/blackhole_listener.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <set>
#include <thread>

namespace client_test {
namespace {

TEST_F(ClientCoreTest, HandlesRiseAndStartAgainAtOneAfterCloseAll)
{
    const FakeVideoServer& server = AddServer();
    EXPECT_EQ(Open(server), 1);
    EXPECT_EQ(Open(server), 2);
    EXPECT_EQ(client_.CloseAll(), 0);
    // Preset to the opposite of the expected value, so the check below passes only if State really
    // writes to it.
    TSocketState state = socket_state::kConnected;
    EXPECT_EQ(client_.State(&state, 1), 1);
    EXPECT_EQ(state, socket_state::kClosed);
    EXPECT_EQ(Open(server), 1);
    // Sessions add up across CloseAll: two from the first openings and one from the reopened
    // handle 1, even though only two distinct handles were handed out.
    EXPECT_TRUE(server.WaitForSessions(3, kSettle));
}

TEST_F(ClientCoreTest, ConcurrentOpeningsNeverTakeMoreThan63Handles)
{
    FakeVideoServer& server = AddServer();
    server.SetSilentAfterAccept(true);
    constexpr int kThreads = 2;
    constexpr int kOpeningsEach = 40;
    auto openMany = [&] {
        std::vector<int> handles;
        for (int i = 0; i < kOpeningsEach; ++i)
            handles.push_back(client_.OpenServer(nullptr, "127.0.0.1", server.Port(), 0, 1));
        return handles;
    };
    std::vector<std::future<std::vector<int>>> openers;
    for (int i = 0; i < kThreads; ++i)
        openers.push_back(std::async(std::launch::async, openMany));
    // A multiset keeps duplicates, so a handle given to both threads would show up as a count of 2
    // instead of vanishing.
    std::multiset<int> handles;
    for (auto& opener : openers) {
        for (int handle : opener.get())
            handles.insert(handle);
    }
    // Two threads with 40 openings each make 80 attempts for 63 handles, so exactly 17 must be
    // refused.
    EXPECT_EQ(handles.count(client_result::kFailure), static_cast<std::size_t>(kThreads * kOpeningsEach - 63));
    for (int handle = 1; handle <= ClientCore::kMaxConnections; ++handle)
        EXPECT_EQ(handles.count(handle), 1u) << handle;
    // With the threads finished, one more opening still fails: the table is really full, and the
    // refusals above were not just a passing effect of the race.
    EXPECT_EQ(client_.OpenServer(nullptr, "127.0.0.1", server.Port(), 0, 1), client_result::kFailure);
}

// The close gives up on a connect that completes only later, once its
// listener's queue frees up; the handle's slot meanwhile names another server.
TEST_F(ClientCoreTest, ReopenedHandleIsNotTakenOverByTheConnectItsCloseGaveUpOn)
{
    ConnectionTimeouts timeouts = ShortTimeouts();
    // The connect timeout must outlast the close, or the attempt would end by itself before the
    // listener is released. The 10 ms thread wait does the reverse and lets CloseAll return while
    // that connect is still pending.
    timeouts.Connect = kSettle;
    timeouts.ConnectThreadWait = 10ms;
    client_.SetConnectionTimeouts(timeouts);
    BlackholeListener former;
    ASSERT_EQ(client_.OpenServer(nullptr, "127.0.0.1", former.Port(), 0, 1), 1);
    EXPECT_EQ(client_.CloseAll(), 0);
    FakeVideoServer& server = AddServer();
    // Getting handle 1 again is the precondition of the whole test: the late connect and the new
    // opening now refer to the same slot.
    ASSERT_EQ(client_.OpenServer(nullptr, "127.0.0.1", server.Port(), 0, 1), 1);

    former.Release();
    // Accepting here proves that the abandoned connect did complete late. Without it the test
    // could pass with the dangerous situation never having arisen.
    const boost::asio::ip::tcp::socket reached = former.Accept(kSettle);
    ASSERT_TRUE(reached.is_open());
    // The late connect must not make handle 1 look connected. The handle settles as disconnected
    // first and is then brought up by the repairs below.
    EXPECT_TRUE(WaitForState(client_, 1, socket_state::kDisconnected));
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Repair is repeated on each pass until the state reads connected, so one attempt that
            // comes too early does not fail the test.
            client_.RepairConnection(1);
            TSocketState state = socket_state::kClosed;
            client_.State(&state, 1);
            return state == socket_state::kConnected;
        },
        kSettle));
    EXPECT_EQ(client_.WD(nullptr), 0);
    // The single watchdog request arrived at the new server, which shows that handle 1 talks to it
    // and not to the former listener.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ClientCoreTest, StateOfAMissingConnectionIsZero)
{
    const FakeVideoServer& server = AddServer();
    Open(server);
    // Only handle 1 is open. The others are zero, the next free handle, a negative one and the
    // first number above the 63 possible handles.
    for (int handle : {0, 2, -1, 64}) {
        SCOPED_TRACE(handle);
        TSocketState state = socket_state::kConnected;
        // The return value merely repeats the handle that was asked for, even when it names
        // nothing; whether a connection exists has to be read from the state.
        EXPECT_EQ(client_.State(&state, handle), handle);
        EXPECT_EQ(state, socket_state::kClosed);
    }
}

TEST_F(ClientCoreTest, RepairReconnectsOnlyAFailedConnection)
{
    FakeVideoServer& server = AddServer();
    const int handle = OpenAndLogin(server);
    // Repairing a healthy connection reports success but must leave it alone, hence the session
    // count of 1 that follows.
    EXPECT_EQ(client_.RepairConnection(handle), client_result::kSuccess);
    EXPECT_EQ(server.SessionCount(), 1);

    FakeFaults faults;
    // Closing before the first answer byte makes the watchdog exchange fail, which is what moves
    // the handle to disconnected and makes it eligible for repair.
    faults.CloseAfterBytes = 0;
    server.SetFaults(protocol::kWatchdog, faults);
    EXPECT_EQ(client_.WD(nullptr), -1);
    TSocketState state = socket_state::kClosed;
    client_.State(&state, handle);
    EXPECT_EQ(state, socket_state::kDisconnected);
    EXPECT_EQ(client_.RepairConnection(handle), client_result::kSuccess);
    // The return value is the same as for the healthy connection, so the reconnect has to be
    // proved by the state and by the second session at the server.
    EXPECT_TRUE(WaitForState(client_, handle, socket_state::kConnected));
    EXPECT_TRUE(server.WaitForSessions(2, kSettle));
    // Handles that can name no connection are accepted as well, so success from a repair does not
    // mean that a connection exists.
    EXPECT_EQ(client_.RepairConnection(0), client_result::kSuccess);
    EXPECT_EQ(client_.RepairConnection(-3), client_result::kSuccess);
}

TEST_F(ClientCoreTest, DataTellsItsFailuresApart)
{
    FakeVideoServer& server = AddServer();
    const int connected = Open(server);
    TServerData description {};
    // An unopened handle and a negative one share the general failure code, while handle 0 has a
    // code of its own.
    EXPECT_EQ(client_.Data(&description, kPassword, connected + 1), client_result::kFailure);
    EXPECT_EQ(client_.Data(&description, kPassword, -1), client_result::kFailure);
    EXPECT_EQ(client_.Data(&description, kPassword, 0), client_result::kDataNoConnection);

    BlackholeListener blackhole;
    // The connect to this listener stays pending, so the handle exists but has no usable
    // connection yet, which is a different failure from a missing handle.
    const int connecting = client_.OpenServer(nullptr, "127.0.0.1", blackhole.Port(), 0, 1);
    EXPECT_EQ(client_.Data(&description, kPassword, connecting), client_result::kDataNotConnected);

    FakeFaults wrong;
    wrong.WrongCommand = true;
    // Limited to one answer, so the fault is used up by the next login. The connection survives
    // it: the external event below still succeeds on the same handle.
    wrong.Times = 1;
    server.SetFaults(protocol::kData, wrong);
    EXPECT_EQ(client_.Data(&description, kPassword, connected), client_result::kDataBadAnswer);

    FakeFaults reset;
    reset.ResetAfterAnswer = true;
    server.SetFaults(protocol::kSetExternalEventX, reset);
    EXPECT_EQ(client_.SetExternalEvent_X(connected, 1), client_result::kSuccess);
    // The server's side must be closed before Data is called. Otherwise the request might still go
    // out and the failure would surface while waiting for the answer, with another code.
    ASSERT_TRUE(server.WaitForClosedSessions(1, kSettle));
    EXPECT_EQ(client_.Data(&description, kPassword, connected), client_result::kDataSendFailed);
}

TEST_F(ClientCoreTest, DataWithoutAnAnswerHeaderIsMinusFive)
{
    FakeVideoServer& server = AddServer();
    const int handle = Open(server);
    FakeFaults faults;
    // A header without a body is 80 bytes long, so ten bytes end the stream in the middle of it.
    faults.CloseAfterBytes = 10;
    server.SetFaults(protocol::kData, faults);
    TServerData description {};
    description.CameraCount = 9;
    EXPECT_EQ(client_.Data(&description, kPassword, handle), client_result::kDataNoAnswer);
}

TEST_F(ClientCoreTest, VersionSwitchesOnlyAfterASuccessfulLogin)
{
    FakeVideoServer& server = AddServer(100, 3);
    const int handle = Open(server);
    FakeFaults wrong;
    wrong.WrongMagic = true;
    wrong.Times = 1;
    server.SetFaults(protocol::kData, wrong);
    TServerData description {};
    EXPECT_EQ(client_.Data(&description, kPassword, handle), client_result::kDataBadAnswer);
    // A bad login answer does not cost the connection: the watchdog and the second login both
    // succeed on it.
    EXPECT_EQ(client_.WD(nullptr), 0);
    EXPECT_EQ(client_.Data(&description, kPassword, handle), FakeVideoServer::kLoginAccepted);
    EXPECT_EQ(description.FirstCamera, 100);
    EXPECT_EQ(description.LastCamera, 102);
    EXPECT_EQ(description.CameraCount, 3);
    EXPECT_EQ(client_.WD(nullptr), 0);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // The requests are the refused login, a watchdog, the accepted login and a watchdog. Even the
    // accepted login goes out with version 0, because the switch depends on its answer; only the
    // fourth request carries the new version.
    const protocol::Version expected[] = {0, 0, 0, protocol::kServerManagerVersion};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].Header.Version, expected[i]);
    }
    EXPECT_EQ(std::string(requests[0].Header.Text.data(), 8), kPassword);
}

TEST_F(ClientCoreTest, ConnectionOpenedWithoutVersionKeepsZero)
{
    FakeVideoServer& server = AddServer();
    // Opened directly instead of through the fixture's Open, because a connection from Open
    // changes its version after a login, while this one must stay at 0 after the same successful
    // login.
    const int handle = client_.OpenServer(nullptr, "127.0.0.1", server.Port(), 0, 1);
    ASSERT_TRUE(WaitForState(client_, handle, socket_state::kConnected));
    TServerData description {};
    EXPECT_EQ(client_.Data(&description, kPassword, handle), FakeVideoServer::kLoginAccepted);
    client_.WD(nullptr);
    EXPECT_EQ(server.Requests().back().Header.Version, 0);
}

TEST_F(ClientCoreTest, LoginBlocksBeyondTheDescriptionAreDroppedAndTheNextAnswerStaysInStep)
{
    // Trailer is the length the answer announces and TrailerSent the number of bytes that really
    // follow. They differ where the client must treat the announced length as no block at all;
    // trying to read one would take bytes from the next answer or wait for bytes that do not come.
    struct Case
    {
        const char* Name;
        std::int32_t DescriptionLength;
        std::int32_t Trailer;
        std::size_t TrailerSent;
    };
    const Case cases[] = {
        {"trailer of 500 bytes", sizeof(TServerData), 500, 500},
        {"trailer of 10,000,000 announced: no block", sizeof(TServerData), 10000000, 0},
        {"negative trailer: no block", sizeof(TServerData), -5, 0},
        {"description longer than the record", 400, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeVideoServer& server = AddServer(7, 2);
        server.SetHandler(protocol::kData, [&c](const FakeRequest& request) {
            FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
            TServerData description {};
            description.FirstCamera = 7;
            description.LastCamera = 8;
            description.CameraCount = 2;
            description.Present[0] = 1;
            answer.Header.Param24 = c.DescriptionLength;
            answer.Header.Param28 = 1;
            answer.Header.Param32 = c.Trailer;
            answer.AppendRecord(description);
            // The filler is what the announced description has beyond the record: nothing in the
            // first three cases, and 400 minus the record size in the last. DescriptionLength must
            // not be below the record size, since the unsigned subtraction would wrap around to a
            // huge count.
            answer.AppendFill(static_cast<std::size_t>(c.DescriptionLength) - sizeof(description), 0x77);
            answer.AppendFill(c.TrailerSent, 0x55);
            return answer;
        });
        const int handle = Open(server);
        TServerData description {};
        EXPECT_EQ(client_.Data(&description, kPassword, handle), 1);
        EXPECT_EQ(description.FirstCamera, 7);
        EXPECT_EQ(description.Present[0], 1);
        // The record was sent with zeros here, so a 0x77 or 0x55 would mean that surplus bytes had
        // spilled into the caller's structure.
        EXPECT_EQ(description.Reserved[11], 0);
        char name[ClientCore::kCameraNameCapacity] = {};
        int length = 0;
        // This is the answer that must stay in step: surplus left unread would be taken for its
        // header. The fake server's default names count from one, so camera 7 is "Camera 8".
        EXPECT_EQ(client_.ReadCamName(handle, 7, name, &length), client_result::kSuccess);
        EXPECT_EQ(std::string(name, static_cast<std::size_t>(length)), "Camera 8");
        EXPECT_EQ(server.Requests().back().Header.Version, protocol::kServerManagerVersion);
        client_.CloseAll();
    }
}

TEST_F(ClientCoreTest, WatchdogCountsFailedServersAndKeepsAlarmEntries)
{
    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    // Both servers are running but none has been opened, so the watchdog has nobody to ask and
    // reports no failure.
    EXPECT_EQ(client_.WD(nullptr), 0);
    EXPECT_EQ(first.RequestCount(), 0u);

    TCamAlarmData alarm {};
    alarm.MotionDetector = 2;
    alarm.FirstFlag = 1;
    first.SetAlarm(1, alarm);
    OpenAndLogin(first);
    OpenAndLogin(second);
    FakeFaults broken;
    broken.CloseAfterBytes = 0;
    second.SetFaults(protocol::kWatchdog, broken);
    int events = -1;
    // One of two servers fails, giving -1, yet the alarm entry from the healthy one must still be
    // stored. The event count is written too, replacing its preset -1 with 0.
    EXPECT_EQ(client_.WD(&events), -1);
    EXPECT_EQ(events, 0);
    TCamAlarmData stored {};
    EXPECT_EQ(client_.GetAlarmInfo(1, &stored), client_result::kSuccess);
    EXPECT_EQ(stored.MotionDetector, 2);
    EXPECT_EQ(stored.FirstFlag, 1);
    // The status is 1 although the stored MotionDetector value is 2, so the two must not be used
    // interchangeably.
    EXPECT_EQ(client_.GetDMCamStatus(1), 1);
    EXPECT_EQ(client_.GetDMCamStatus(0), 0);
}

TEST_F(ClientCoreTest, AlarmEntriesOutsideTheTableAreDroppedAndTheNextAnswerStaysInStep)
{
    struct Case
    {
        const char* Name;
        std::int32_t FirstCamera;
        std::int32_t Count;
        int KeptCamera; // an entry that must arrive
        int KeptIndex;  // its place in the answer
    };
    // The kept index follows from the first camera: 2040 + 7 = 2047 is the last entry that fits,
    // and -5 + 5 = 0 is the first. The third range lies wholly outside, so -1 says that there is
    // no entry to look up.
    const Case cases[] = {
        {"entries running past camera 2047", 2040, 20, 2047, 7},
        {"entries starting below camera 0", -5, 10, 0, 5},
        {"entries wholly above the table", 5000, 3, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeVideoServer& server = AddServer();
        server.SetHandler(protocol::kWatchdog, [&c](const FakeRequest& request) {
            FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
            answer.Header.Camera = c.FirstCamera;
            answer.Header.Param52 = c.Count;
            for (std::int32_t i = 0; i < c.Count; ++i) {
                TCamAlarmData alarm {};
                alarm.MotionDetector = 1;
                // Each entry carries its own place in the answer, so an entry stored under the
                // wrong camera is recognised by its value.
                alarm.AlarmValue16 = i;
                answer.AppendRecord(alarm);
            }
            return answer;
        });
        const int handle = OpenAndLogin(server);
        EXPECT_EQ(client_.WD(nullptr), 0);
        if (c.KeptCamera >= 0) {
            TCamAlarmData stored {};
            EXPECT_EQ(client_.GetAlarmInfo(c.KeptCamera, &stored), client_result::kSuccess);
            EXPECT_EQ(stored.AlarmValue16, c.KeptIndex);
        }
        TCamStatusData status[ClientCore::kStatusRecordsMax] = {};
        EXPECT_EQ(client_.GetCamsStatus(handle, status), client_result::kSuccess);
        EXPECT_EQ(server.Requests().back().Header.Command, protocol::kGetCamsStatus);
        TSocketState state = socket_state::kClosed;
        client_.State(&state, handle);
        EXPECT_EQ(state, socket_state::kConnected);
        client_.CloseAll();
    }
    TCamAlarmData stored {};
    // One past the last camera and a negative number are refused with a failure code, whereas
    // GetDMCamStatus answers 0 for an outside camera, the same as for a camera without an alarm.
    EXPECT_EQ(client_.GetAlarmInfo(ClientCore::kCamerasMax, &stored), client_result::kFailure);
    EXPECT_EQ(client_.GetAlarmInfo(-1, &stored), client_result::kFailure);
    EXPECT_EQ(client_.GetDMCamStatus(ClientCore::kCamerasMax), 0);
}

TEST_F(ClientCoreTest, CamsStatusWithAWrongCommandSucceedsAndLeavesTheOutputAlone)
{
    FakeVideoServer& server = AddServer();
    TCamStatusData status {};
    status.MotionDetector = 1;
    status.StatusWord8 = 0x1234;
    server.SetCamStatus(2, status);
    const int handle = OpenAndLogin(server);

    std::vector<TCamStatusData> out(ClientCore::kStatusRecordsMax);
    EXPECT_EQ(client_.GetCamsStatus(handle, out.data()), client_result::kSuccess);
    EXPECT_EQ(out[2].MotionDetector, 1);
    EXPECT_EQ(out[2].StatusWord8, 0x1234);

    FakeFaults wrong;
    wrong.WrongCommand = true;
    wrong.Times = 1;
    server.SetFaults(protocol::kGetCamsStatus, wrong);
    TCamStatusData marked {};
    marked.MotionDetector = 0xEE;
    // Every record is overwritten with a marker, so data left from the good read above cannot be
    // mistaken for an untouched output.
    std::fill(out.begin(), out.end(), marked);
    // A caller cannot tell this from a fresh result by the return value: the call succeeds and the
    // old contents stay. Only the handle without a connection, tried last, gives a failure.
    EXPECT_EQ(client_.GetCamsStatus(handle, out.data()), client_result::kSuccess);
    EXPECT_EQ(out[2].MotionDetector, 0xEE);
    EXPECT_EQ(client_.GetCamsStatus(handle + 1, out.data()), client_result::kFailure);
}

TEST_F(ClientCoreTest, OversizedStatusAndFlagBlocksStayInTheirBuffers)
{
    FakeVideoServer& server = AddServer();
    constexpr std::size_t kRecordsSent = 200;
    constexpr std::size_t kFlagsSent = ClientCore::kBuiltInFlagBufferSize + 100;
    // Both sizes are constexpr, so the handler can use them without capturing them.
    server.SetHandler(protocol::kGetCamsStatus, [](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        answer.Header.Param24 = static_cast<std::int32_t>(kRecordsSent * sizeof(TCamStatusData));
        answer.Header.Param36 = static_cast<std::int32_t>(kFlagsSent);
        answer.AppendFill(kRecordsSent * sizeof(TCamStatusData), 0x11);
        answer.AppendFill(kFlagsSent, 0x22);
        return answer;
    });
    const int handle = OpenAndLogin(server);
    std::vector<TCamStatusData> out(ClientCore::kStatusRecordsMax);
    // No flag buffer is passed here, so the flag block, 100 bytes longer than the built-in buffer,
    // has to be cut by the client. The last status record is filled, showing that the output is
    // used to its end.
    EXPECT_EQ(client_.GetCamsStatus(handle, out.data()), client_result::kSuccess);
    EXPECT_EQ(out.back().Status11, 0x11);
    std::vector<unsigned char> flags(ClientCore::kLargeFlagBufferSize);
    EXPECT_EQ(client_.GetCamsStatus(handle, out.data(), flags.data()), client_result::kSuccess);
    // The last flag sent arrives and the byte after it keeps its initial zero, so the larger
    // buffer receives the whole block and nothing beyond it.
    EXPECT_EQ(flags[kFlagsSent - 1], 0x22);
    EXPECT_EQ(flags[kFlagsSent], 0);
    EXPECT_EQ(client_.WD(nullptr), 0);
}

TEST_F(ClientCoreTest, EventTextIsCutTo511BytesAndTerminated)
{
    FakeVideoServer& server = AddServer();
    const int handle = OpenAndLogin(server);
    const std::string text(600, 'e');
    server.QueueEvent(text);
    server.SetHandler(protocol::kGetProtocolEvent, [&text](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        answer.Header.Param24 = static_cast<std::int32_t>(text.size());
        answer.Header.Param28 = 42;
        answer.Append(text.data(), text.size());
        return answer;
    });
    // Filled with 'x' so that the terminator cannot already be there. Of the 600 bytes sent, 511
    // are kept, the 512th place takes the zero, and the remaining 89 must still be read off the
    // connection for the watchdog below to succeed.
    std::vector<char> buffer(ClientCore::kEventTextCapacity + 1, 'x');
    // The return value is the 42 that the answer carries in Param28, not the text length.
    EXPECT_EQ(client_.GetProtocolEvent(handle, buffer.data()), 42);
    EXPECT_EQ(std::string(buffer.data()), std::string(ClientCore::kEventTextCapacity, 'e'));
    EXPECT_EQ(client_.WD(nullptr), 0);

    const std::size_t before = server.RequestCount();
    // A null buffer is refused before anything is sent, so the server's request count must not
    // move.
    EXPECT_EQ(client_.GetProtocolEvent(handle, nullptr), client_result::kFailure);
    EXPECT_EQ(server.RequestCount(), before);
}

TEST_F(ClientCoreTest, ProtocolEventWithoutTextFails)
{
    FakeVideoServer& server = AddServer();
    const int handle = OpenAndLogin(server);
    char text[ClientCore::kEventTextCapacity + 1] = {};
    // No event is queued yet, so the answer has no text and counts as a failure; the same call
    // succeeds once an event is waiting.
    EXPECT_EQ(client_.GetProtocolEvent(handle, text), client_result::kFailure);
    server.QueueEvent("<W>4097</W>");
    EXPECT_EQ(client_.GetProtocolEvent(handle, text), 1);
    EXPECT_STREQ(text, "<W>4097</W>");
}

TEST_F(ClientCoreTest, CameraNamesAreCutToTheirBuffer)
{
    FakeVideoServer& server = AddServer();
    server.SetCameraName(1, std::string(200, 'n'));
    const int handle = OpenAndLogin(server);
    std::vector<char> name(ClientCore::kCameraNameCapacity);
    int length = -1;
    EXPECT_EQ(client_.ReadCamName(handle, 1, name.data(), &length), client_result::kSuccess);
    // The reported length is what was stored, not the 200 characters the server holds. A name that
    // fills the buffer has no terminator, as its last byte is still 'n', so callers must go by the
    // length.
    EXPECT_EQ(length, static_cast<int>(ClientCore::kCameraNameCapacity));
    EXPECT_EQ(name.back(), 'n');

    FakeFaults wrong;
    wrong.WrongMagic = true;
    wrong.Times = 1;
    server.SetFaults(protocol::kReadCamName, wrong);
    length = -1;
    // A bad answer still returns success and shows only as length 0, while a handle without a
    // connection fails and leaves the length as it was.
    EXPECT_EQ(client_.ReadCamName(handle, 1, name.data(), &length), client_result::kSuccess);
    EXPECT_EQ(length, 0);
    length = -1;
    EXPECT_EQ(client_.ReadCamName(handle + 1, 1, name.data(), &length), client_result::kFailure);
    EXPECT_EQ(length, -1);
}

TEST_F(ClientCoreTest, IndexRequestPlacesItsArgumentsAndBoundsTheAnswer)
{
    FakeVideoServer& server = AddServer();
    server.SetHandler(protocol::kReadIndexDia, [](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        answer.Header.Param24 = 64;
        answer.Header.Param32 = 5;
        answer.AppendFill(64, 0x33);
        return answer;
    });
    const int handle = OpenAndLogin(server);
    std::vector<unsigned short> index(8, 0);
    // The buffer has 8 shorts, or 16 bytes, and the answer brings 64, so 48 must be dropped. The
    // result 5 is taken from the answer's Param32 and says nothing about the bytes stored.
    EXPECT_EQ(client_.ReadIndexDia(handle, 11, 12, 40000.25, 40000.5, index.data(), 16), 5);
    EXPECT_EQ(index.back(), 0x3333);
    const FakeRequest request = server.RequestsOf(protocol::kReadIndexDia).back();
    // The fourth argument travels as the range end and the fifth as the range start, whatever
    // their numerical order. Swapping them would change the request on the wire.
    EXPECT_EQ(request.Header.RangeEnd, 40000.25);
    EXPECT_EQ(request.Header.RangeStart, 40000.5);
    double atOffset64 = 0;
    // Reading the raw bytes pins the field to offset 64 independently of the header structure;
    // memcpy avoids a misaligned access.
    std::memcpy(&atOffset64, request.Raw.data() + 64, sizeof(atOffset64));
    EXPECT_EQ(atOffset64, 40000.25);
    EXPECT_EQ(request.Header.Param28, 16);
    EXPECT_EQ(request.Header.Param32, 11);
    EXPECT_EQ(request.Header.Param36, 12);
    EXPECT_EQ(client_.WD(nullptr), 0);
}

TEST_F(ClientCoreTest, PanTiltCarriesItsParametersAndSwitchAnnouncesWithoutSending)
{
    FakeVideoServer& server = AddServer();
    server.SetTeleResult(17);
    const int handle = OpenAndLogin(server);
    unsigned char parameters[16];
    // Sixteen different values, so a shifted, reordered or shortened parameter block would not
    // compare equal.
    for (unsigned char i = 0; i < 16; ++i)
        parameters[i] = i;
    EXPECT_EQ(client_.QuvCamTele(handle, 3, TQuvTeleFunction {9}, parameters), 17);
    const FakeRequest tele = server.RequestsOf(protocol::kQuvCamTele).back();
    // 80 bytes of header plus the 16 parameter bytes.
    EXPECT_EQ(tele.Header.TotalLength, 96);
    EXPECT_EQ(tele.Header.Camera, 3);
    EXPECT_EQ(tele.Header.Param24, 16);
    EXPECT_EQ(tele.Header.Param28, 9);
    EXPECT_EQ(tele.Body, std::vector<std::uint8_t>(parameters, parameters + 16));

    client_.ExtPultSwitchCam(handle, 2);
    const FakeRequest pult = server.RequestsOf(protocol::kExtPultSwitchCam).back();
    EXPECT_EQ(pult.Header.TotalLength, 80);
    // The header announces 16 bytes, but the total length stays at the bare 80 and no body
    // follows. A server that waited for those bytes would stall.
    EXPECT_EQ(pult.Header.Param24, 16);
    EXPECT_TRUE(pult.Body.empty());

    // Handles 0 and 64 lie outside the table and 5 is inside it but not open. QuvCamTele reports
    // all three as 0 rather than as a failure code, since its return value otherwise carries the
    // server's own result, such as the 17 above.
    for (int outside : {0, 64, 5}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(client_.QuvCamTele(outside, 3, TQuvTeleFunction {9}, parameters), 0);
        EXPECT_EQ(client_.ExtPultSwitchCam(outside, 2), client_result::kFailure);
        EXPECT_EQ(client_.Action(outside, 2), client_result::kFailure);
    }
}

TEST_F(ClientCoreTest, CameraAddressedOperationsGoToTheServerHoldingTheCamera)
{
    FakeVideoServer& low = AddServer(0, 4);
    FakeVideoServer& high = AddServer(4, 4);
    OpenAndLogin(low);
    OpenAndLogin(high);
    // The servers hold cameras 0 to 3 and 4 to 7, so camera 5 has to reach the second one without
    // the caller naming a handle.
    EXPECT_EQ(client_.SetDMCamStatus(5, true), client_result::kSuccess);
    EXPECT_EQ(high.RequestsOf(protocol::kSetDMCamStatus).size(), 1u);
    EXPECT_EQ(high.RequestsOf(protocol::kSetDMCamStatus).back().Header.Param24, 1);
    EXPECT_EQ(client_.SetExternalEvent(1, true, false, 3, 4), 1);
    const FakeRequest event = low.RequestsOf(protocol::kSetExternalEvent).back();
    EXPECT_EQ(event.Header.Param24, 1);
    EXPECT_EQ(event.Header.Param28, 0);
    EXPECT_EQ(event.Header.Param36, 4);

    const std::size_t before = low.RequestCount() + high.RequestCount();
    // Camera 8 is the first beyond both ranges. Neither it nor -1 belongs to a server, so both
    // calls must fail without sending anything.
    EXPECT_EQ(client_.SetDMCamStatus(8, true), client_result::kFailure);
    EXPECT_EQ(client_.SetFastDigitCam(-1), client_result::kFailure);
    EXPECT_EQ(low.RequestCount() + high.RequestCount(), before);
}

TEST_F(ClientCoreTest, AbsurdAnnouncedLengthsCloseTheConnection)
{
    // The two announced sizes are separate header fields, and each case inflates the one that its
    // command uses while the other stays 0.
    struct Case
    {
        const char* Name;
        protocol::Command Command;
        std::int32_t Param24;
        std::int32_t Param52;
    };
    const Case cases[] = {
        {"a camera name of 2 GB", protocol::kReadCamName, 0x7FFFFFFF, 0},
        {"100 million alarm entries", protocol::kWatchdog, 0, 100000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeVideoServer& server = AddServer();
        server.SetHandler(c.Command, [&c](const FakeRequest& request) {
            FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
            answer.Header.Param24 = c.Param24;
            answer.Header.Param52 = c.Param52;
            // Only 4096 bytes follow the header, far fewer than announced, so reading the block to
            // its end is impossible.
            answer.AppendFill(4096, 0);
            return answer;
        });
        const int handle = OpenAndLogin(server);
        char name[ClientCore::kCameraNameCapacity];
        int length = 0;
        const int result
            = c.Command == protocol::kWatchdog ? client_.WD(nullptr) : client_.ReadCamName(handle, 0, name, &length);
        EXPECT_EQ(result, client_result::kFailure);
        TSocketState state = socket_state::kConnected;
        client_.State(&state, handle);
        // Unlike a moderately oversized block, which is read and dropped, such a length leaves no
        // way back into step, so the connection itself must be given up.
        EXPECT_EQ(state, socket_state::kDisconnected);
        client_.CloseAll();
    }
}

TEST_F(ClientCoreTest, TwoThreadsWithTwoServersNeverShareTheWire)
{
    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    FakeFaults slow;
    // The delay stretches every exchange to at least 3 ms, so two exchanges running at once would
    // overlap visibly in the recorded times.
    slow.Delay = 3ms;
    first.SetFaults(protocol::kGetCamsStatus, slow);
    second.SetFaults(protocol::kGetCamsStatus, slow);
    // Both logins finish before the threads start, which leaves only status requests to compete;
    // the braces also guarantee that the first server is opened first.
    const int handles[] = {OpenAndLogin(first), OpenAndLogin(second)};
    constexpr int kRounds = 10;
    auto poll = [this](int handle) {
        std::vector<TCamStatusData> out(ClientCore::kStatusRecordsMax);
        int good = 0;
        for (int i = 0; i < kRounds; ++i)
            good += client_.GetCamsStatus(handle, out.data()) == client_result::kSuccess ? 1 : 0;
        return good;
    };
    auto a = std::async(std::launch::async, poll, handles[0]);
    auto b = std::async(std::launch::async, poll, handles[1]);
    EXPECT_EQ(a.get(), kRounds);
    EXPECT_EQ(b.get(), kRounds);
    const auto one = first.RequestsOf(protocol::kGetCamsStatus);
    const auto other = second.RequestsOf(protocol::kGetCamsStatus);
    for (const auto& x : one) {
        for (const auto& y : other) {
            // Two exchanges are apart if one was already being answered when the other's request
            // arrived. With x received at 0 and answered at 3, a y received at 4 passes, but a y
            // received at 2 and answered at 5 meets neither condition. This must hold even though
            // the two servers have separate connections.
            const bool apart = x.AnswerStarted < y.Received || y.AnswerStarted < x.Received;
            EXPECT_TRUE(apart);
        }
    }
}

} // namespace
} // namespace client_test
