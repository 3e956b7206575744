/*
 * Checks the helper as a running object: its names, the thread that SetRunning starts and stops,
 * the queue behind TakeNextEvent and the table behind GetLatestEvent. In a pass the thread asks
 * the manager for the server list and then reads the events of the connected servers. The polling
 * tests script those answers, wait for a counted call and then stop the helper. The wait matters,
 * since a stop could otherwise come before the scripted texts have been read; queue and table
 * survive the stop.
 */
#include "plate_events/tests/vexa_helper_fixture.h"
#include "tests/support/test_time_scale.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <stdexcept>

namespace {

using vexa::QuvVexaHelper;

// The id is padded to four digits, so 7 becomes 0007 and 12345 stays whole. Zero and negative ids
// ask for one from a counter; its value depends on the helpers made before, so just the step from
// first to second is fixed.
TEST(QuvVexaHelperNameTest, IdsAndNames)
{
    const auto manager = std::make_shared<ScriptedServerManager>();
    const QuvVexaHelper seven(manager, 7);
    EXPECT_EQ(seven.Id(), 7);
    EXPECT_EQ(seven.Name(), "vexahelper_0007");
    EXPECT_EQ(QuvVexaHelper(manager, 12345).Name(), "vexahelper_12345");

    // Helpers without an id count the instances, those with one included.
    const QuvVexaHelper first(manager, 0);
    const QuvVexaHelper second(manager, -3);
    EXPECT_EQ(second.Id(), first.Id() + 1);
    char expected[32];
    std::snprintf(expected, sizeof(expected), "vexahelper_%04d", second.Id());
    EXPECT_EQ(second.Name(), expected);
    EXPECT_FALSE(second.IsRunning());
}

// Both Receive calls start and stop the helper. A1 carries a time because GetLatestEvent refuses
// an event without one, and it is still found there after TakeNextEvent took it from the queue.
TEST_F(VexaHelperTest, QueueAndTableOutliveAStopAndStart)
{
    EXPECT_FALSE(helper_.IsRunning());
    Receive({PlateText(0, "A1", LocalTimeText(0))});
    EXPECT_FALSE(helper_.IsRunning());
    Receive({PlateText(1, "B2")});

    const std::optional<PlateEvent> first = helper_.TakeNextEvent(0, 0);
    const std::optional<PlateEvent> second = helper_.TakeNextEvent(0, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Plate, "A1");
    EXPECT_EQ(first->ServerHandle, kHandle);
    EXPECT_EQ(second->Plate, "B2");
    EXPECT_EQ(second->Channel, 2);
    EXPECT_FALSE(helper_.TakeNextEvent(0, 0));
    EXPECT_TRUE(helper_.GetLatestEvent(1, 0, 0, 0));
}

TEST_F(VexaHelperTest, PollsOnlyConnectedServers)
{
    // Handles 10..16 in the states 0..6.
    std::vector<ServerInfo> servers;
    for (std::int32_t state = 0; state <= 6; ++state)
        servers.push_back(Server(10 + state, state));
    manager_->SetServers(servers);
    manager_->QueueProtocolEvent(10 + kConnected, PlateText(4, "C3"));

    helper_.SetRunning(true);
    // The second list request comes after the first pass has ended.
    ASSERT_TRUE(manager_->WaitForCalls(Operation::GetServerList, 2, kPatience));
    helper_.SetRunning(false);

    const std::vector<std::uint32_t> asked = manager_->ProtocolEventHandles();
    // all_of is true for an empty list, so the list must be shown to hold something first.
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](std::uint32_t handle) { return handle == 13; }));
    const std::optional<PlateEvent> event = helper_.TakeNextEvent(0, 0);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->ServerHandle, 13);
}

// The list is filled in although the call reports failure, so the helper has to go by the result
// code. The second list request shows that the whole first pass is over.
TEST_F(VexaHelperTest, AFailedServerListSkipsThePass)
{
    manager_->SetServers({Server(kHandle, kConnected)}, server_manager_codes::kFailed);
    manager_->QueueProtocolEvent(kHandle, PlateText(0, "A1"));
    helper_.SetRunning(true);
    ASSERT_TRUE(manager_->WaitForCalls(Operation::GetServerList, 2, kPatience));
    helper_.SetRunning(false);
    EXPECT_EQ(manager_->CallCount(Operation::GetProtocolEvent), 0);
    EXPECT_FALSE(helper_.TakeNextEvent(0, 0));
}

// A text that arrives with a failure code is dropped and not asked for again; the text queued
// behind it is still delivered.
TEST_F(VexaHelperTest, AFailedEventReadEndsTheServersPass)
{
    manager_->QueueProtocolEvent(kHandle, PlateText(0, "LOST"), server_manager_codes::kFailed);
    Receive({PlateText(0, "KEPT")});
    const std::optional<PlateEvent> event = helper_.TakeNextEvent(0, 0);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Plate, "KEPT");
    EXPECT_FALSE(helper_.TakeNextEvent(0, 0));
}

TEST_F(VexaHelperTest, OtherEventsAreReadAndDropped)
{
    Receive({"<W>12</W><C>0</C>", PlateText(2048, "FAR"), "", PlateText(7, "NEAR"), "no tags at all"});
    const std::optional<PlateEvent> event = helper_.TakeNextEvent(0, 0);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Plate, "NEAR");
    EXPECT_FALSE(helper_.TakeNextEvent(0, 0));
}

// Twelve texts arrive and ten places are kept, so the events of channels 1 and 2 fall out. That
// leaves channels 3 to 11 and the second event of channel 11.
TEST_F(VexaHelperTest, ElevenEventsKeepTheNewestTen)
{
    std::vector<std::string> texts;
    for (int index = 0; index < 11; ++index)
        texts.push_back(PlateText(index, "P" + std::to_string(index), LocalTimeText(0)));
    texts.push_back(PlateText(10, "P10-AGAIN", LocalTimeText(0)));
    Receive(texts);

    for (int channel = 3; channel <= 11; ++channel) {
        SCOPED_TRACE(channel);
        const std::optional<PlateEvent> event = helper_.TakeNextEvent(0, 0);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->Channel, channel);
    }
    const std::optional<PlateEvent> last = helper_.TakeNextEvent(0, 0);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Plate, "P10-AGAIN");
    EXPECT_FALSE(helper_.TakeNextEvent(0, 0));

    // The table keeps the newest event of every channel, dropped ones included.
    const std::optional<PlateEvent> oldest = helper_.GetLatestEvent(1, 0, 0, 0);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->Plate, "P0");
    const std::optional<PlateEvent> replaced = helper_.GetLatestEvent(11, 0, 0, 0);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->Plate, "P10-AGAIN");
}

// Without the stop request in the drain loop a server that never runs dry
// would hold the stop for ever; the cap lets the next server have its turn.
TEST_F(VexaHelperTest, AnEndlessEventSourceStillStops)
{
    constexpr std::int32_t kEndless = 1;
    constexpr std::int32_t kQuiet = 2;
    constexpr int kQuietIndex = 8;
    // The endless server comes first, so the quiet one gets its turn only once the cap ends the
    // first drain.
    manager_->SetServers({Server(kEndless, kConnected), Server(kQuiet, kConnected)});
    manager_->RepeatProtocolEvent(kEndless, PlateText(0, "AGAIN"));
    manager_->QueueProtocolEvent(kQuiet, PlateText(kQuietIndex, "QUIET", LocalTimeText(0)));

    helper_.SetRunning(true);
    // Two servers make at most two caps of reads per pass, so three caps reach into the second
    // pass, when QUIET has been read.
    constexpr int kSomePasses = 3 * QuvVexaHelper::kMaxEventsPerServerPass;
    ASSERT_TRUE(manager_->WaitForCalls(Operation::GetProtocolEvent, kSomePasses, kPatience));
    EXPECT_TRUE(helper_.TakeNextEvent(0, 0)); // taken while the thread polls

    // The stop ending at all is what counts; the bound only keeps a hanging
    // stop from hanging the test, and the cap is checked by counting reads.
    std::future<void> stopped = std::async(std::launch::async, [this] { helper_.SetRunning(false); });
    const bool stoppedInTime = stopped.wait_for(kPatience * kTestTimeScale) == std::future_status::ready;
    if (!stoppedInTime)
        manager_->RepeatProtocolEvent(kEndless, {}); // lets a hanging stop end
    // Waits for the stop and passes on what it threw; the task uses helper_, so it has to end
    // before the assertion may leave the test.
    stopped.get();
    ASSERT_TRUE(stoppedInTime);

    // Every pass read the endless server at most the cap's times.
    const std::vector<std::uint32_t> asked = manager_->ProtocolEventHandles();
    const auto endlessReads = std::count(asked.begin(), asked.end(), static_cast<std::uint32_t>(kEndless));
    EXPECT_LE(endlessReads, manager_->CallCount(Operation::GetServerList) * QuvVexaHelper::kMaxEventsPerServerPass);
    // Looked up in the table, as the repeated AGAIN events can push QUIET out of the queue.
    const std::optional<PlateEvent> quiet = helper_.GetLatestEvent(kQuietIndex + 1, 0, 0, 0);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->Plate, "QUIET");
}

// A pass that throws must not end the thread.
class ThrowingServerManager : public ScriptedServerManager
{
public:
    // Fails twice before it answers: first with a std::exception, then with a plain int, which a
    // handler for std::exception alone would let through. From the third call on the scripted list
    // is returned.
    std::int32_t GetServerList(std::vector<ServerInfo>& servers) override
    {
        const int call = ++calls_;
        if (call == 1)
            throw std::runtime_error("scripted failure");
        if (call == 2)
            throw call;
        return ScriptedServerManager::GetServerList(servers);
    }

private:
    std::atomic<int> calls_ {0};
};

TEST(QuvVexaHelperFaultTest, KeepsPollingAfterAPassThrows)
{
    constexpr std::int32_t kHandle = 1;
    const auto manager = std::make_shared<ThrowingServerManager>();
    manager->SetServers({VexaHelperTest::Server(kHandle, VexaHelperTest::kConnected)});
    manager->QueueProtocolEvent(kHandle, "<W>4097</W><S>AFTER</S>");
    QuvVexaHelper helper(manager, 0);
    helper.SetRunning(true);
    // Events are read only after a list was delivered, so this waits past both failures. The
    // second read shows that the first text has been dealt with.
    ASSERT_TRUE(manager->WaitForCalls(VexaHelperTest::Operation::GetProtocolEvent, 2, VexaHelperTest::kPatience));
    helper.SetRunning(false);
    const std::optional<PlateEvent> event = helper.TakeNextEvent(0, 0);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Plate, "AFTER");
}

// A null manager is allowed: the helper still reports itself running, and requests return nothing,
// even with a frame kind that stands for archive reads.
TEST(QuvVexaHelperFaultTest, WithoutAManagerNothingHappens)
{
    QuvVexaHelper helper(nullptr, 0);
    helper.SetRunning(true);
    EXPECT_TRUE(helper.IsRunning());
    helper.SetRunning(false);
    EXPECT_FALSE(helper.TakeNextEvent(3, 0));
    EXPECT_FALSE(helper.GetLatestEvent(1, 3, 0, 0));
}

} // namespace
