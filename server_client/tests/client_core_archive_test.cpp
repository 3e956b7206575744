/*
 * Checks how the client presents the archives of several servers as one. A seek asks the servers
 * and leaves each with a position; a read then goes to the server whose position comes first in
 * the reading direction, and the frame it returns moves that position on. The tests script the
 * servers' archives or answers, seek, read through ArchiveRead, and compare both the values
 * returned and the requests recorded. A seek must come before the reads, since it sets the
 * positions they choose by.
 */
#include "server_client/tests/client_test_fixture.h"

#include <algorithm>
#include <array>

namespace client_test {
namespace {

constexpr int kKind = 0;
// Archive times count days, and a day has 86,400,000 ms; a time of 10.25 is thus six hours after
// 10.0.
constexpr double kOneMs = 1.0 / 86400000.0;

// The picture is filled with the camera number plus one, so a frame of camera 2 holds 3s and even
// camera 0 differs from a zeroed buffer.
FakeArchiveFrame Frame(double time, int camera, std::size_t size = 10, std::size_t side = 0)
{
    FakeArchiveFrame frame;
    frame.Time = time;
    frame.Camera = camera;
    frame.Picture.assign(size, static_cast<std::uint8_t>(camera + 1));
    frame.SideData.assign(side, 0x5D);
    return frame;
}

// The arguments of one archive read, as the server manager keeps them.
struct ArchiveRead
{
    // Indexed by the camera number across all servers, not by the place within one server.
    std::array<bool, ClientCore::kCamerasMax> Filter {};
    int Camera = 0;
    int Flags = 0;
    double Time = 0.0;
    int SideLength = 0;
    int Length = 0;
    // The parentheses choose the constructor that takes a size; braces could be taken as a list
    // holding one byte.
    std::vector<std::uint8_t> Buffer = std::vector<std::uint8_t>(ClientCore::kArchiveFrameCapacity);
    std::vector<std::uint8_t> Side = std::vector<std::uint8_t>(ClientCore::kArchiveSideCapacity);

    ArchiveRead() { Filter.fill(true); }

    // The fields are passed by pointer and reused, so the results of one read must be checked
    // before the next one.
    int Next(ClientCore& client, int kind = kKind)
    {
        return client.Arch_ReadNextAJPG(kind, 0, &Camera, Filter.data(), &Flags, &Time, Side.data(), &SideLength,
                                        Buffer.data(), &Length);
    }
    int Previous(ClientCore& client, int kind = kKind)
    {
        return client.Arch_ReadPrevAJPG(kind, 0, &Camera, Filter.data(), &Flags, &Time, Side.data(), &SideLength,
                                        Buffer.data(), &Length);
    }
};

TEST_F(ClientCoreTest, ArchiveRangeMergesAllServers)
{
    double start = 0;
    double end = 1;
    // With no server the caller's 0 and 1 are replaced by 99999 and 0. These are the starting
    // values of a search for minimum and maximum, which the first real range beats on both sides.
    EXPECT_EQ(client_.Arch_GetInfo(kKind, &start, &end), client_result::kNoneAnswered);
    EXPECT_EQ(start, 99999.0);
    EXPECT_EQ(end, 0.0);

    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    first.SetArchive(kKind, {Frame(1.0, 0), Frame(3.0, 1)});
    second.SetArchive(kKind, {Frame(2.0, 2), Frame(5.0, 3)});
    OpenAndLogin(first);
    OpenAndLogin(second);
    // The servers cover 1.0 to 3.0 and 2.0 to 5.0. The smallest start and the largest end give 1.0
    // to 5.0.
    EXPECT_EQ(client_.Arch_GetInfo(kKind, &start, &end), client_result::kSuccess);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(end, 5.0);
    const FakeRequest asked = second.RequestsOf(protocol::ArchiveCommand(kKind, protocol::kArchiveRange)).back();
    // The servers are asked in turn, and each request carries the range merged so far: the second
    // server sees 1.0 to 3.0, which is what the first one answered.
    EXPECT_EQ(asked.Header.RangeStart, 1.0);
    EXPECT_EQ(asked.Header.RangeEnd, 3.0);
    EXPECT_EQ(client_.Arch_Open(kKind), client_result::kSuccess);
    EXPECT_EQ(client_.Arch_Close(kKind), client_result::kSuccess);
    EXPECT_EQ(first.RequestsOf(protocol::ArchiveCommand(kKind, protocol::kArchiveOpen)).size(), 1u);
}

TEST_F(ClientCoreTest, EveryArchiveKindUsesItsOwnCommands)
{
    FakeVideoServer& server = AddServer();
    OpenAndLogin(server);
    for (int kind = 0; kind < protocol::kArchiveKinds; ++kind) {
        SCOPED_TRACE(kind);
        client_.Arch_Open(kind);
        EXPECT_EQ(server.Requests().back().Header.Command, protocol::ArchiveCommand(kind, protocol::kArchiveOpen));
    }
    double start = 0;
    double end = 0;
    // Taken after the valid opens, so the comparison at the end shows that a kind outside 0 to
    // kArchiveKinds - 1 is refused before anything is sent.
    const std::size_t before = server.RequestCount();
    // The refusal differs by call: open and range report that none answered, seek and read report
    // failure, and the current position is 0.
    EXPECT_EQ(client_.Arch_Open(protocol::kArchiveKinds), client_result::kNoneAnswered);
    EXPECT_EQ(client_.Arch_GetInfo(-1, &start, &end), client_result::kNoneAnswered);
    EXPECT_EQ(client_.Arch_FindData(protocol::kArchiveKinds, 1.0, true), client_result::kFailure);
    ArchiveRead read;
    EXPECT_EQ(read.Next(client_, protocol::kArchiveKinds), client_result::kFailure);
    EXPECT_EQ(client_.Arch_GetCurrent(protocol::kArchiveKinds), 0.0);
    EXPECT_EQ(server.RequestCount(), before);
}

TEST_F(ClientCoreTest, SeekTakesTheNearestPositionAndTheFirstServerKeepsATie)
{
    EXPECT_EQ(client_.Arch_GetCurrent(kKind), 0.0);
    EXPECT_EQ(client_.Arch_FindData(kKind, 10.5, true), client_result::kFailure);
    // A seek that finds nothing still moves the position, to 99999 when seeking forward and to 0
    // when seeking backward.
    EXPECT_EQ(client_.Arch_GetCurrent(kKind), 99999.0);
    EXPECT_EQ(client_.Arch_FindData(kKind, 10.5, false), client_result::kFailure);
    EXPECT_EQ(client_.Arch_GetCurrent(kKind), 0.0);

    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    auto seekAnswer = [](double found, std::int32_t result) {
        // Captures by value, because the server keeps the handler long after seekAnswer has
        // returned.
        return [found, result](const FakeRequest& request) {
            FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
            answer.Header.Time = found;
            answer.Header.Param24 = result;
            return answer;
        };
    };
    const protocol::Command seek = protocol::ArchiveCommand(kKind, protocol::kArchiveSeek);
    first.SetHandler(seek, seekAnswer(10.25, 0));
    second.SetHandler(seek, seekAnswer(10.75, 2));
    OpenAndLogin(first);
    OpenAndLogin(second);
    // Both answers lie exactly 0.25 from 10.5, and these numbers are exact in binary, so it is a
    // true tie. The position stays with the first server, while the result of 2 is the one the
    // second server sent.
    EXPECT_EQ(client_.Arch_FindData(kKind, 10.5, true), 2);
    EXPECT_EQ(client_.Arch_GetCurrent(kKind), 10.25);
    const FakeRequest asked = first.RequestsOf(seek).back();
    EXPECT_EQ(asked.Header.Time, 10.5);
    // The direction travels in Param28: 1 for forward, 0 for backward.
    EXPECT_EQ(asked.Header.Param28, 1);
    EXPECT_EQ(client_.Arch_FindData(kKind, 10.5, false), 2);
    EXPECT_EQ(first.RequestsOf(seek).back().Header.Param28, 0);
}

TEST_F(ClientCoreTest, ReadsGoToTheServerWhosePositionIsNearestAndSkipServersWithoutFrames)
{
    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    first.SetArchive(kKind, {Frame(10.0, 0, 20, 4)});
    second.SetArchive(kKind, {Frame(10.5, 2, 30), Frame(11.0, 3, 40)});
    OpenAndLogin(first);
    OpenAndLogin(second);
    // From 9.0 the servers find 10.0 and 10.5; the nearer one becomes the current position, but
    // each server keeps its own for the reads.
    EXPECT_EQ(client_.Arch_FindData(kKind, 9.0, true), 0);
    EXPECT_EQ(client_.Arch_GetCurrent(kKind), 10.0);

    ArchiveRead read;
    const double expectedTimes[] = {10.0, 10.5, 11.0};
    const int expectedCameras[] = {0, 2, 3};
    const int expectedLengths[] = {20, 30, 40};
    // After its one frame the first server answers "no frame" and drops out.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(read.Next(client_), client_result::kSuccess);
        // A successful read with length 0 means that the server asked had no further frame. In the
        // second round the first server still stands at 10.0 and is asked before the one at 10.5;
        // it drops out, and one more read reaches the second server.
        if (read.Length == 0) {
            ASSERT_EQ(read.Next(client_), client_result::kSuccess);
        }
        EXPECT_EQ(read.Time, expectedTimes[i]);
        EXPECT_EQ(read.Camera, expectedCameras[i]);
        EXPECT_EQ(read.Length, expectedLengths[i]);
        EXPECT_EQ(read.Buffer[0], expectedCameras[i] + 1);
    }
    // The second server now runs out as well, which is still a success without a picture. Only the
    // read after it fails, because no server is left to ask.
    EXPECT_EQ(read.Next(client_), client_result::kSuccess);
    EXPECT_EQ(read.Length, 0);
    EXPECT_EQ(read.Next(client_), client_result::kFailure);

    const FakeRequest firstRead = first.RequestsOf(protocol::ArchiveCommand(kKind, protocol::kArchiveNextFrame))[0];
    // Only the part of the filter that covers the server's own cameras is sent: two cameras, two
    // bytes, both wanted.
    EXPECT_EQ(firstRead.Header.Param24, 2);
    EXPECT_EQ(firstRead.Body, std::vector<std::uint8_t>({1, 1}));
}

TEST_F(ClientCoreTest, EqualPositionsGoToTheLowerHandleAndFailedServersDropOut)
{
    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    first.SetArchive(kKind, {Frame(10.0, 0), Frame(12.0, 1)});
    second.SetArchive(kKind, {Frame(10.0, 2), Frame(11.0, 3)});
    OpenAndLogin(first);
    OpenAndLogin(second);
    ASSERT_EQ(client_.Arch_FindData(kKind, 10.0, true), 0);
    FakeFaults broken;
    // Closes the connection before the first byte of the answer, so the client sees a lost
    // connection and not a short answer.
    broken.CloseAfterBytes = 0;
    second.SetFaults(protocol::ArchiveCommand(kKind, protocol::kArchiveNextFrame), broken);

    // Both servers stand at 10.0: the first wins, reads 10.0 and stays at 10.0,
    // so it wins again and moves on to 12.0; then the second is nearest, fails
    // and drops out, and the first reports the end of its archive.
    ArchiveRead read;
    ASSERT_EQ(read.Next(client_), client_result::kSuccess);
    EXPECT_EQ(read.Camera, 0);
    ASSERT_EQ(read.Next(client_), client_result::kSuccess);
    EXPECT_EQ(read.Time, 12.0);
    EXPECT_EQ(read.Next(client_), client_result::kFailure);
    ASSERT_EQ(read.Next(client_), client_result::kSuccess);
    EXPECT_EQ(read.Length, 0);
    EXPECT_EQ(read.Next(client_), client_result::kFailure);
    // After its one failed read the second server is not asked again.
    EXPECT_EQ(second.RequestsOf(protocol::ArchiveCommand(kKind, protocol::kArchiveNextFrame)).size(), 1u);
}

TEST_F(ClientCoreTest, EachCameraOfAServerKeepsItsOwnArchivePlace)
{
    // Two cameras recorded at the same moments: "next" is strictly later for
    // the camera read, never for the other.
    FakeVideoServer& server = AddServer(0, 2);
    server.SetArchive(kKind, {Frame(10.0, 0), Frame(10.0, 1), Frame(10.2, 0), Frame(10.2, 1)});
    OpenAndLogin(server);
    const struct
    {
        bool Forward;
        double SeekTo;
        double Times[4];
    } cases[] = {{true, 9.0, {10.0, 10.0, 10.2, 10.2}}, {false, 11.0, {10.2, 10.2, 10.0, 10.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Forward);
        // The seek starts before the first frame or after the last one, and it also resets the
        // places the previous case left behind.
        ASSERT_EQ(client_.Arch_FindData(kKind, c.SeekTo, c.Forward), 0);
        ArchiveRead read;
        std::vector<int> cameras;
        for (double time : c.Times) {
            ASSERT_EQ(c.Forward ? read.Next(client_) : read.Previous(client_), client_result::kSuccess);
            EXPECT_EQ(read.Time, time);
            cameras.push_back(read.Camera);
        }
        // The order of two cameras at the same moment is left open, so only the set is compared:
        // each camera must turn up exactly twice.
        std::sort(cameras.begin(), cameras.end());
        EXPECT_EQ(cameras, (std::vector<int> {0, 0, 1, 1}));
    }
}

TEST_F(ClientCoreTest, ReadingBackwardsTakesTheLargestPosition)
{
    FakeVideoServer& first = AddServer(0, 2);
    FakeVideoServer& second = AddServer(2, 2);
    first.SetArchive(kKind, {Frame(10.0, 0)});
    second.SetArchive(kKind, {Frame(9.0, 2), Frame(10.5, 3)});
    OpenAndLogin(first);
    OpenAndLogin(second);
    ASSERT_EQ(client_.Arch_FindData(kKind, 20.0, false), 0);
    EXPECT_EQ(client_.Arch_GetCurrent(kKind), 10.5);
    ArchiveRead read;
    // The servers stand at 10.5 and 10.0. The second is read first and stays at 10.5, so it is
    // asked again and gives 9.0; only then is 10.0 the largest position. Frames of different
    // servers can therefore arrive out of time order.
    const double expected[] = {10.5, 9.0, 10.0};
    for (double time : expected) {
        SCOPED_TRACE(time);
        ASSERT_EQ(read.Previous(client_), client_result::kSuccess);
        EXPECT_EQ(read.Time, time);
    }
    EXPECT_EQ(second.RequestsOf(protocol::ArchiveCommand(kKind, protocol::kArchivePreviousFrame)).size(), 2u);
}

TEST_F(ClientCoreTest, PositionAtAnArchiveEdgeMovesOneMsFromTheFrameRead)
{
    // SeekFound is the position the server claims after the seek. At either limit it says nothing
    // about a real frame, so the position after the read is derived from the frame's time, one ms
    // to the side the reading came from.
    struct Case
    {
        const char* Name;
        bool Forward;
        double SeekFound;
        double Expected;
    };
    const Case cases[] = {
        {"forward from a position of 0", true, 0.0, 10.0 - kOneMs},
        {"backward from a position of 99999", false, 99999.0, 10.0 + kOneMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeVideoServer& server = AddServer();
        server.SetArchive(kKind, {Frame(10.0, 0)});
        // A copy for the handler to capture by value, independent of the loop's reference.
        const double found = c.SeekFound;
        server.SetHandler(protocol::ArchiveCommand(kKind, protocol::kArchiveSeek), [found](const FakeRequest& request) {
            FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
            answer.Header.Time = found;
            return answer;
        });
        server.SetHandler(
            protocol::ArchiveCommand(kKind, c.Forward ? protocol::kArchiveNextFrame : protocol::kArchivePreviousFrame),
            [](const FakeRequest& request) {
                FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
                answer.Header.Param24 = 1;
                answer.Header.Time = 10.0;
                return answer;
            });
        OpenAndLogin(server);
        // Backward reads take positions above 0: the seek's 99999 qualifies.
        ASSERT_EQ(client_.Arch_FindData(kKind, 5.0, c.Forward), 0);
        ArchiveRead read;
        if (c.Forward) {
            // A position of 0 is below 99999, so the server is chosen.
            ASSERT_EQ(read.Next(client_), client_result::kSuccess);
        } else {
            ASSERT_EQ(read.Previous(client_), client_result::kSuccess);
        }
        EXPECT_DOUBLE_EQ(client_.Arch_GetCurrent(kKind), c.Expected);
        // The next case adds a server of its own; without this the old one would still take part
        // in its seek and read.
        client_.CloseAll();
    }
}

TEST_F(ClientCoreTest, OversizedArchiveFramesAreReportedAbsentAndTheNextAnswerStaysInStep)
{
    FakeVideoServer& server = AddServer();
    // One byte over the limit. The first frame breaks it with the picture, the second with the
    // side data, so each part is tested while the other one fits.
    constexpr std::size_t kTooBig = ClientCore::kArchiveFrameCapacity + 1;
    server.SetArchive(kKind, {Frame(10.0, 0, kTooBig, 16), Frame(11.0, 1, 8, ClientCore::kArchiveSideCapacity + 1)});
    OpenAndLogin(server);
    ASSERT_EQ(client_.Arch_FindData(kKind, 9.0, true), 0);
    ArchiveRead read;
    ASSERT_EQ(read.Next(client_), client_result::kSuccess);
    EXPECT_EQ(read.Time, 10.0);
    // The time and the 16 side bytes still arrive; only the picture is missing. Unlike a server
    // without frames, this one does not drop out, as the next read shows.
    EXPECT_EQ(read.Length, 0);
    EXPECT_EQ(read.SideLength, 16);
    ASSERT_EQ(read.Next(client_), client_result::kSuccess);
    EXPECT_EQ(read.Time, 11.0);
    // Correct values here also prove that the whole oversized picture was taken off the connection
    // before this answer was read.
    EXPECT_EQ(read.Length, 8);
    EXPECT_EQ(read.SideLength, 0);
}

TEST_F(ClientCoreTest, CameraFilterIsReadOnlyWithinTheTable)
{
    // The server really has cameras 2000 to 2099; the login answer below replaces that range with
    // a wider one.
    FakeVideoServer& server = AddServer(2000, 100);
    // A server that claims 3000 cameras from camera 2000 on.
    server.SetHandler(protocol::kData, [](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        TServerData description {};
        description.FirstCamera = 2000;
        description.LastCamera = 4999;
        description.CameraCount = 3000;
        answer.Header.Param24 = sizeof(description);
        answer.Header.Param28 = FakeVideoServer::kLoginAccepted;
        answer.AppendRecord(description);
        return answer;
    });
    server.SetArchive(kKind, {Frame(10.0, 2001)});
    OpenAndLogin(server);
    ASSERT_EQ(client_.Arch_FindData(kKind, 9.0, true), 0);
    auto read = std::make_unique<ArchiveRead>();
    read->Filter.fill(false);
    read->Filter[2001] = true;
    // Marks the last entry of the table, so that the request shows where the copy ends.
    read->Filter.back() = true;
    ASSERT_EQ(read->Next(client_), client_result::kSuccess);
    const FakeRequest request = server.RequestsOf(protocol::ArchiveCommand(kKind, protocol::kArchiveNextFrame)).back();
    // The claim of 3000 cameras is cut to kCamerasMax, which bounds the size of the request.
    ASSERT_EQ(request.Header.Param24, ClientCore::kCamerasMax);
    ASSERT_EQ(request.Body.size(), static_cast<std::size_t>(ClientCore::kCamerasMax));
    EXPECT_EQ(request.Body[1], 1);
    // Byte i stands for camera 2000 + i: camera 2001 is byte 1, and the table's last camera is
    // byte kCamerasMax - 1 - 2000.
    EXPECT_EQ(request.Body[ClientCore::kCamerasMax - 1 - 2000], 1);
    // This byte would stand for camera kCamerasMax, one past the end of the table. It is sent as 0
    // and not read from the memory behind the filter.
    EXPECT_EQ(request.Body[ClientCore::kCamerasMax - 2000], 0);
    EXPECT_EQ(request.Body.back(), 0);
    EXPECT_EQ(read->Length, 10);
}

} // namespace
} // namespace client_test
