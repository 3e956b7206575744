/*
 * Runs MapsFolder on real files in a temporary folder: maps are written through SettingsManager,
 * then read back as tool-bar entries and as one list of servers. The second test covers a folder
 * that does not exist yet and one that cannot be made.
 */
#include "app/maps_folder.h"

#include "foundation/settings_manager.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

void WriteMapWithServers(const QString& path, std::vector<const char*> addresses)
{
    MapData map;
    map.Name = QFileInfo(path).completeBaseName().toStdString();
    for (const char* address : addresses) {
        ServerEntry server;
        server.Address = address;
        map.Servers.push_back(server);
    }
    // A failed ASSERT leaves this helper only; the calling test runs on with the failure recorded.
    ASSERT_TRUE(SettingsManager::WriteMap(&map, path));
}

TEST(MapsFolderTest, ListsMapFilesByNameIgnoringCase)
{
    test_support::TempFolder temp;
    const MapsFolder folder(temp.Path() + "/maps/");
    ASSERT_TRUE(folder.Prepare());
    // "b" is written before "A", so a list in order of creation would fail.
    WriteMapWithServers(folder.MapPath("b"), {"10.0.0.2"});
    WriteMapWithServers(folder.MapPath("A"), {"10.0.0.1", "10.0.0.3"});
    temp.Write("maps/notes.txt", "not a map");
    temp.Write("maps/broken.xml", "<Map");

    const auto entries = folder.ToolbarEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "A");
    EXPECT_EQ(entries[1].first, "b");
    EXPECT_EQ(entries[2].first, "broken");
    EXPECT_EQ(entries[0].second, QFileInfo(folder.MapPath("A")).absoluteFilePath());

    // A file that does not read is listed but brings no servers.
    const auto servers = folder.CollectServers();
    // Servers follow the order of the maps, and within a map their order in the file: two from A,
    // then one from b.
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].Address, "10.0.0.1");
    EXPECT_EQ(servers[1].Address, "10.0.0.3");
    EXPECT_EQ(servers[2].Address, "10.0.0.2");
}

TEST(MapsFolderTest, MissingFolderIsCreated)
{
    test_support::TempFolder temp;
    const MapsFolder folder(temp.Path() + "/maps/");
    // Nothing has called Prepare() here: asking for the files is enough to make the folder.
    EXPECT_TRUE(folder.MapFiles().isEmpty());
    EXPECT_TRUE(QDir(folder.Path()).exists());
    EXPECT_TRUE(folder.IsWritable());

    // Here the parent folders are missing too, and the folder stays empty and not writable.
    const MapsFolder unreachable(temp.Path() + "/no/such/maps/");
    EXPECT_TRUE(unreachable.ToolbarEntries().empty());
    EXPECT_FALSE(unreachable.IsWritable());
}

} // namespace
