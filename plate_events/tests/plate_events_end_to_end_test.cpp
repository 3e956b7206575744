/*
 * Runs the helper against a fake video server: two event texts are queued, the manager connects,
 * and the test polls until the plate event comes out, then checks its contents.
 */
#include "plate_events/quv_vexa_helper.h"

#include "server_manager/create_server_manager.h"
#include "server_manager/normalise_password.h"

#include "tests/support/fake_scenario.h"
#include "tests/support/fake_video_server.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace {

// Plate texts logged by our fake server reach the helper through the real
// server manager and the built-in client.
TEST(PlateEventsEndToEndTest, APlateLoggedByTheServerIsTaken)
{
    FakeVideoServer server;
    server.SetPassword(NormalisePassword("pw"));
    server.SetCameras(0, 8);
    // Kind 12 is no plate event. Queued first, it shows that such a text is dropped without
    // blocking the next.
    server.QueueEvent("<W>12</W><C>1</C><S>door opened</S>");
    server.QueueEvent(FakeScenario::PlateEventText(2, "A123BC77"));
    ASSERT_TRUE(server.Start());

    std::shared_ptr<IQuvServerManager> manager = CreateServerManager(client_link::kBuiltIn, false);
    std::int32_t count = 0;
    ASSERT_EQ(manager->AddServer("127.0.0.1", 0, server.Port(), 1, "pw", &count, false), 0);
    ASSERT_EQ(manager->ConnectServers(), 0);

    vexa::QuvVexaHelper helper(manager, 0);
    helper.SetRunning(true);
    std::optional<PlateEvent> event;
    ASSERT_TRUE(WaitUntil([&] { return (event = helper.TakeNextEvent(0, 0)).has_value(); }, std::chrono::seconds(20)));
    // Joins the polling thread, so no event can still arrive when the queue is checked for being
    // empty.
    helper.SetRunning(false);

    EXPECT_EQ(event->Channel, 3);
    EXPECT_EQ(event->Plate, "A123BC77");
    EXPECT_EQ(event->Fields.at("num"), "A123BC77");
    EXPECT_EQ(event->Fields.count("conf"), 1u);
    // An unreadable time would be 0, so this shows that the time was parsed.
    EXPECT_GT(event->Time, 40000.0);
    EXPECT_FALSE(event->Frame.has_value());
    EXPECT_FALSE(helper.TakeNextEvent(0, 0).has_value());
}

} // namespace
