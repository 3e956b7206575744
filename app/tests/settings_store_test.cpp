#include "app/settings_store.h"

#include "foundation/settings_manager.h"
#include "tests/support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(SettingsStoreTest, MissingFileLeavesDefaultsSilently)
{
    test_support::TempFolder temp;
    SettingsStore store(temp.File("settings.xml"));
    GeneralSettings settings;
    EXPECT_TRUE(store.Read(settings).isEmpty());
    EXPECT_EQ(settings.LoadLatestMap, 1);
    EXPECT_FALSE(QFile::exists(temp.File("settings.xml.bak")));
}

TEST(SettingsStoreTest, UnreadableFileIsKeptAsBackupBeforeItIsOverwritten)
{
    test_support::TempFolder temp;
    const QByteArray damaged = "<Settings><TopToolbarShow>0</Top";
    const QString path = temp.Write("settings.xml", damaged);
    SettingsStore store(path);
    GeneralSettings settings;
    const QString warning = store.Read(settings);
    EXPECT_TRUE(warning.contains("settings.xml.bak")) << warning.toStdString();
    EXPECT_EQ(test_support::TempFolder::Read(path + ".bak"), damaged);

    EXPECT_TRUE(store.Write(settings).isEmpty());
    EXPECT_EQ(test_support::TempFolder::Read(path + ".bak"), damaged);
    GeneralSettings reread;
    EXPECT_TRUE(SettingsManager::ReadSettings(reread, path));
}

TEST(SettingsStoreTest, FailedWriteSaysWhichFileAndWhy)
{
    test_support::TempFolder temp;
    const QString path = temp.File("gone/settings.xml");
    SettingsStore store(path);
    const QString text = store.Write(GeneralSettings {});
    EXPECT_TRUE(text.contains("settings.xml")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("недоступна для записи"))) << text.toStdString();
}

} // namespace
