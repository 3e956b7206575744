/*
 * Checks the calls ServerRegistration makes on its manager and how it accounts for finished work.
 * Each test gives it a recording manager and a pool of one thread, posts a single list, and calls
 * DisconnectAndWait before reading the log or Done and IsPending. Reading them earlier would race
 * with the pool's thread.
 */
#include "app/server_registration.h"

#include "app/tests/recording_server_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

ServerEntry Entry(const char* address, int port, const char* password, int traffic = 1)
{
    ServerEntry entry;
    entry.Address = address;
    entry.Port = port;
    entry.Username = password;
    entry.Traffic = traffic;
    return entry;
}

TEST(ServerRegistrationTest, DisconnectsThenRegistersEveryAddressedServer)
{
    auto manager = std::make_shared<RecordingServerManager>();
    utils::ThreadPool pool(1);
    ServerRegistration registration(manager, pool);
    registration.Post(
        {Entry("A", 5001, "pa"), Entry("", 5001, ""), Entry("C", 5002, "pc", 77), Entry("A", 5001, "pa")});
    EXPECT_EQ(registration.Posted(), 1);
    // The last disconnect runs behind the queued tasks, so they have all ended.
    registration.DisconnectAndWait();

    // Of the four posted entries three are added, in posted order: the one with an empty address
    // is left out, but the repeated A:5001 is added twice, so duplicates are not dropped at this
    // stage. C's traffic of 77 does not show in its line.
    const std::vector<std::string> expected {
        "disconnect",
        "remove",
        "remove",
        "add A:5001 500000 1 pa",
        "add C:5002 500000 1 pc",
        "add A:5001 500000 1 pa",
        "connect",
        "disconnect",
        "remove",
    };
    EXPECT_EQ(manager->Log(), expected);
    EXPECT_EQ(registration.Done(), 1);
    EXPECT_FALSE(registration.IsPending());
}

// A manager that throws ends the registration all the same; the refresh,
// which waits for it, would otherwise pause for good.
TEST(ServerRegistrationTest, ARegistrationThatThrowsStillEnds)
{
    class ThrowingManager : public RecordingServerManager
    {
    public:
        // In the log of the test above, connecting comes after the adds, so this throws late in
        // the registration.
        std::int32_t ConnectServers() override { throw std::runtime_error("connect failed"); }
    };
    auto manager = std::make_shared<ThrowingManager>();
    utils::ThreadPool pool(1);
    ServerRegistration registration(manager, pool);
    registration.Post({Entry("A", 5001, "pa")});
    registration.DisconnectAndWait();
    EXPECT_EQ(registration.Done(), 1);
    EXPECT_FALSE(registration.IsPending());
}

} // namespace
