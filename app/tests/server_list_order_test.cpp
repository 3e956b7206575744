/*
 * Checks what SortServersDroppingDuplicates leaves in a vector it changes in place: servers
 * ordered by address, then port, with only the earliest entry kept for each address and port. Both
 * tests build their input with Entry. The table compares whole lists as text through Listed, while
 * the larger input checks the surviving entry and the count.
 */
#include "app/server_list_order.h"

#include <gtest/gtest.h>

namespace {

// The third argument lands in Username, the field that shows which of several duplicates survived.
ServerEntry Entry(const char* address, int port, const char* password = "")
{
    ServerEntry entry;
    entry.Address = address;
    entry.Port = port;
    entry.Username = password;
    return entry;
}

// Entry("C", 5001, "own") becomes "C:5001/own " with a space after it, so a non-empty expected
// string ends in a space too.
std::string Listed(const std::vector<ServerEntry>& servers)
{
    std::string text;
    for (const ServerEntry& server : servers)
        text += server.Address + ":" + std::to_string(server.Port) + "/" + server.Username + " ";
    return text;
}

TEST(ServerListOrderTest, SortsAndKeepsTheFirstOfEachServer)
{
    const struct
    {
        const char* name;
        std::vector<ServerEntry> servers;
        const char* expected;
    } cases[] = {
        {"settings A, map A and B", {Entry("A", 5001), Entry("A", 5001), Entry("B", 5001)}, "A:5001/ B:5001/ "},
        {"capitals first", {Entry("b", 5001), Entry("A", 5001)}, "A:5001/ b:5001/ "},
        {"ports in number order", {Entry("A", 5002), Entry("A", 5001)}, "A:5001/ A:5002/ "},
        {"the settings' password wins",
         {Entry("C", 5001, "own"), Entry("A", 5001), Entry("C", 5001, "map1"), Entry("C", 5001, "map2")},
         "A:5001/ C:5001/own "},
        {"empty", {}, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<ServerEntry> servers = row.servers;
        SortServersDroppingDuplicates(servers);
        EXPECT_EQ(Listed(servers), row.expected);
    }
}

TEST(ServerListOrderTest, ManyEqualEntriesKeepTheirFirst)
{
    // Enough entries that an unstable sort would move equal ones about.
    std::vector<ServerEntry> servers {Entry("srv", 5001, "first")};
    // Adds 100 more srv:5001 and 100 distinct others: a on even ports 5000 to 5098, z on odd ports
    // 5001 to 5099. One srv, 50 a and 50 z make the 101 expected below.
    for (int i = 0; i < 100; ++i) {
        servers.push_back(Entry("srv", 5001, "later"));
        servers.push_back(Entry(i % 2 == 0 ? "a" : "z", 5000 + i));
    }
    SortServersDroppingDuplicates(servers);
    const auto found
        = std::find_if(servers.begin(), servers.end(), [](const ServerEntry& entry) { return entry.Address == "srv"; });
    ASSERT_NE(found, servers.end());
    EXPECT_EQ(found->Username, "first");
    EXPECT_EQ(servers.size(), 101u);
}

} // namespace
