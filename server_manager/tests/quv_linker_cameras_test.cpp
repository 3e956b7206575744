/*
 * Checks how QUVLinker maps the camera ranges that servers describe onto its own numbering, and
 * what its queries answer inside and outside those ranges. Each test connects scripted servers
 * through a LinkerFixture before it asks the linker anything. Servers count cameras from 0 and the
 * linker from 1, so camera 200 of a description is camera 201 in a query.
 */
#include "server_manager/detail/quv_linker.h"
#include "server_manager/server_manager_codes.h"

#include "server_manager/tests/linker_fixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace server_manager_codes;
using Server = ScriptedClientModule::Server;

TEST(QuvLinkerCamerasTest, TheEarlierOfTwoOverlappingServersAnswers)
{
    LinkerFixture f;
    // The arguments are the handle, the first camera from 0 and the number of cameras: this server
    // covers 1 to 16, the next 11 to 26.
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 16));
    f.Connect("10.0.0.6", LinkerFixture::Server(2, 10, 16));
    QUVLinker& m = *f.linker;

    struct Case
    {
        std::int32_t camera;
        std::int32_t handle;
    };
    // Cameras 12 and 16 lie in both ranges and go to the server connected first; 17 is the first
    // number that only the second server covers.
    for (const Case c : {Case {1, 1}, Case {12, 1}, Case {16, 1}, Case {17, 2}, Case {26, 2}}) {
        SCOPED_TRACE(c.camera);
        std::int32_t handle = 0;
        EXPECT_EQ(m.GetCamServerHandle(c.camera, &handle), kDone);
        EXPECT_EQ(handle, c.handle);
        CameraStatus status;
        EXPECT_EQ(m.GetCamStatus(c.camera, &status), kDone);
        EXPECT_EQ(status.ServerHandle, c.handle);
        EXPECT_EQ(status.Camera, c.camera);
    }

    std::vector<ServerCameraRange> ranges;
    EXPECT_EQ(m.GetServerRanges(ranges), kDone);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].FirstCamera, 1);
    EXPECT_EQ(ranges[0].LastCamera, 16);
    EXPECT_EQ(ranges[1].FirstCamera, 11);
    EXPECT_EQ(ranges[1].LastCamera, 26);

    std::vector<CameraStatus> statuses;
    EXPECT_EQ(m.GetCamsStatus(statuses), kDone);
    // Overlapping cameras are not merged: 16 + 16 entries, with 11 to 16 listed twice. The list
    // runs server by server, so index 16 starts again at camera 11.
    ASSERT_EQ(statuses.size(), 32u);
    EXPECT_EQ(statuses[0].Camera, 1);
    EXPECT_EQ(statuses[15].Camera, 16);
    EXPECT_EQ(statuses[16].Camera, 11);

    std::string host, password;
    std::int32_t port = 0, bufferSize = 0;
    EXPECT_EQ(m.GetCamServer(20, host, password, &port, &bufferSize), kDone);
    EXPECT_EQ(host, "10.0.0.6");
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(port, 5001);
    EXPECT_EQ(bufferSize, ServerRecord::kDefaultBufferSize);
}

TEST(QuvLinkerCamerasTest, CamerasOutsideEveryRange)
{
    LinkerFixture f;
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 16));
    QUVLinker& m = *f.linker;
    // 0, 2049 and -5 fall outside the numbering of 1 to 2048, while 17 is a valid number that no
    // server covers; of these calls only GetCamName tells the two apart.
    for (const std::int32_t camera : {0, 17, 2049, -5}) {
        SCOPED_TRACE(camera);
        std::string name = "old";
        const bool outsideNumbering = camera < 1 || camera > 2048;
        EXPECT_EQ(m.GetCamName(camera, name), outsideNumbering ? kBadArgument : kFailed);
        EXPECT_TRUE(name.empty());
        CameraStatus status;
        // A marker: a failed lookup must leave the caller's status untouched, whereas GetCamName
        // clears its string.
        status.Camera = 77;
        EXPECT_EQ(m.GetCamStatus(camera, &status), kCameraNotFound);
        EXPECT_EQ(status.Camera, 77);
        bool available = true;
        EXPECT_EQ(m.IsCameraAvailable(camera, &available), kDone);
        EXPECT_FALSE(available);
        std::int32_t handle = 0;
        EXPECT_EQ(m.GetCamServerHandle(camera, &handle), kFailed);
    }
}

TEST(QuvLinkerCamerasTest, AnAbsentCameraIsStillAvailableWithAStatus)
{
    LinkerFixture f;
    Server server = LinkerFixture::Server(1, 0, 4);
    // Index 2 is camera 3. Availability depends on a server's range covering the number, not on
    // Present, so the camera still gets a status.
    server.Description.Present[2] = 0;
    f.Connect("10.0.0.5", server);
    bool available = false;
    EXPECT_EQ(f.linker->IsCameraAvailable(3, &available), kDone);
    EXPECT_TRUE(available);
    CameraStatus status;
    EXPECT_EQ(f.linker->GetCamStatus(3, &status), kDone);
    EXPECT_FALSE(status.Present);
    // Never fetched alarm entries read as 0, so the second flag is clear.
    EXPECT_FALSE(status.FirstFlag);
    EXPECT_TRUE(status.SecondFlagClear);
}

TEST(QuvLinkerCamerasTest, NamesInCameraOrderAndUnreadableOnesAsASpace)
{
    LinkerFixture f;
    Server unreadable = LinkerFixture::Server(2, 2, 3);
    // This server covers cameras 3 to 5, but only the first name remains, so 4 and 5 have none to
    // read.
    unreadable.Names.resize(1);
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 2));
    f.Connect("10.0.0.6", unreadable);

    std::vector<CameraListEntry> cameras;
    EXPECT_EQ(f.linker->GetCamList(cameras), kDone);
    ASSERT_EQ(cameras.size(), 5u);
    EXPECT_EQ(cameras[1].Camera, 2);
    EXPECT_EQ(cameras[1].Name, "Camera 2");
    EXPECT_EQ(cameras[3].Camera, 4);
    EXPECT_EQ(cameras[3].Name, " ");

    std::string name;
    EXPECT_EQ(f.linker->GetCamName(3, name), kDone);
    EXPECT_EQ(name, "Camera 3");
    EXPECT_EQ(f.linker->GetCamName(5, name), kDone);
    EXPECT_EQ(name, " ");
}

TEST(QuvLinkerCamerasTest, DescriptionsFromTheNetworkStayInsideTheTables)
{
    struct Case
    {
        const char* name;
        TServerData description;
        int served; // cameras from the first that the manager serves
        int namesRead;
    };
    TServerData tooMany = ScriptedClientModule::Describe(0, 128);
    tooMany.CameraCount = 200;
    tooMany.LastCamera = 199;
    // First camera 2040 counted from 0 is 2041, so only 2041 to 2048 fit: 8 of the 16.
    TServerData pastTheEnd = ScriptedClientModule::Describe(2040, 16);
    TServerData hugeLast = ScriptedClientModule::Describe(5, 4);
    // The count of 4 decides here; adding 1 to this last camera would overflow a signed 32-bit
    // integer.
    hugeLast.LastCamera = 0x7fffffff;
    // Although -4 to 3 partly reaches valid numbers, a negative start drops the whole range.
    TServerData negativeFirst = ScriptedClientModule::Describe(-4, 8);
    TServerData beyondNumbering = ScriptedClientModule::Describe(3000, 8);
    const Case cases[] = {
        {"a count above the table", tooMany, 128, 128},
        {"a range past camera 2048", pastTheEnd, 8, 8},
        {"a last camera far away", hugeLast, 4, 4},
        {"a negative first camera", negativeFirst, 0, 0},
        {"a first camera beyond the numbering", beyondNumbering, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkerFixture f;
        Server server;
        server.Handle = 1;
        server.Description = c.description;
        f.Connect("10.0.0.5", server);
        std::vector<CameraStatus> statuses;
        EXPECT_EQ(f.linker->GetCamsStatus(statuses), kDone);
        EXPECT_EQ(static_cast<int>(statuses.size()), c.served);
        EXPECT_EQ(f.client->CallCount("ReadCamName"), c.namesRead);
        for (const CameraStatus& status : statuses)
            EXPECT_LE(status.Camera, 2048);
    }
}

TEST(QuvLinkerCamerasTest, AlarmsOfAServerWhoseFirstCameraIs200)
{
    LinkerFixture::Options options;
    options.WorkerPeriod = std::chrono::milliseconds(1);
    LinkerFixture f(options);
    TCamAlarmData alarm {};
    alarm.MotionDetector = 1;
    alarm.FirstFlag = 1;
    alarm.AlarmValue16 = 42;
    const double alarmTime = 45000.5;
    // The alarm record holds the time as the raw bytes of a double, which the status hands back as
    // AlarmTime8.
    std::memcpy(alarm.AlarmValue8, &alarmTime, sizeof(alarmTime));
    // 201 counts from 0, so the linker calls it camera 202; Status[1] below is the same camera,
    // 200 + 1.
    f.client->SetAlarm(201, alarm);
    Server server = LinkerFixture::Server(1, 200, 4);
    server.Status[1].MotionDetector = 1;
    f.Connect("10.0.0.5", server);

    // Alarms are fetched in the background and read as 0 until then, so a check right after
    // Connect could fail.
    ASSERT_TRUE(f.client->WaitForCalls("GetAlarmInfo", 8, std::chrono::seconds(20)));
    CameraStatus status;
    ASSERT_EQ(f.linker->GetCamStatus(202, &status), kDone);
    EXPECT_EQ(status.Status.MotionDetector, 1);
    EXPECT_EQ(status.AlarmByte, 1);
    EXPECT_EQ(status.AlarmValue16, 42);
    EXPECT_EQ(status.AlarmTime8, alarmTime);
    EXPECT_TRUE(status.FirstFlag);
    EXPECT_TRUE(status.SecondFlagClear);
}

TEST(QuvLinkerCamerasTest, AfterDisconnectingNoCameraIsKnown)
{
    LinkerFixture f;
    f.Connect("10.0.0.5", LinkerFixture::Server(1, 0, 4));
    f.linker->DisconnectServers();
    CameraStatus status;
    EXPECT_EQ(f.linker->GetCamStatus(1, &status), kCameraNotFound);
    std::vector<CameraStatus> statuses;
    EXPECT_EQ(f.linker->GetCamsStatus(statuses), kDone);
    EXPECT_TRUE(statuses.empty());
    std::vector<ServerCameraRange> ranges;
    EXPECT_EQ(f.linker->GetServerRanges(ranges), kDone);
    EXPECT_TRUE(ranges.empty());
}

} // namespace
