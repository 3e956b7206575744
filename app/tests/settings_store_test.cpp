/*
 * Checks how SettingsStore reads and writes the settings file, and above all the text it returns:
 * empty on success, otherwise a message for the operator. The tests work in temporary folders, so
 * each starts from a known state. The last one provokes five write failures through a table, using
 * mounts where a plain folder cannot produce the failure. It also points the process-wide key file
 * path at its own folder, and has to set that anew for each case.
 */
#include "app/settings_store.h"

#include "app/tests/scoped_mount.h"
#include "foundation/secret_protection.h"
#include "foundation/settings_manager.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A file that does not exist is no damage: there is no warning, the defaults stay, and no backup
// appears.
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
    // The text breaks off inside a closing tag, so it cannot be parsed as XML.
    const QByteArray damaged = "<Settings><TopToolbarShow>0</Top";
    const QString path = temp.Write("settings.xml", damaged);
    SettingsStore store(path);
    GeneralSettings settings;
    const QString warning = store.Read(settings);
    EXPECT_TRUE(warning.contains("settings.xml.bak")) << warning.toStdString();
    EXPECT_EQ(test_support::TempFolder::Read(path + ".bak"), damaged);

    // By now the damaged text survives only in the backup, so the write must leave those bytes as
    // they are while it replaces the settings file with one that reads back.
    EXPECT_TRUE(store.Write(settings).isEmpty());
    EXPECT_EQ(test_support::TempFolder::Read(path + ".bak"), damaged);
    GeneralSettings reread;
    EXPECT_TRUE(SettingsManager::ReadSettings(reread, path));
}

TEST(SettingsStoreTest, FailedWriteSaysWhichFileAndWhy)
{
    test_support::TempFolder temp;
    // The folder "gone" is not created, so there is nowhere to put the file.
    const QString path = temp.File("gone/settings.xml");
    SettingsStore store(path);
    const QString text = store.Write(GeneralSettings {});
    EXPECT_TRUE(text.contains("settings.xml")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("недоступна для записи"))) << text.toStdString();
}

// The writer's reason reaches the operator, and no other: a full disk is not
// blamed on the password.
TEST(SettingsStoreTest, FailedWriteSaysTheOneReasonItFailedFor)
{
    using app_tests::ScopedMount;
    using test_support::TempFolder;
    struct Case
    {
        // Shown in the trace, and in the skip message when the mount could not be made.
        const char* name;
        // Makes the failure; returns the settings file to write.
        std::function<QString(const TempFolder&, std::unique_ptr<ScopedMount>&)> prepare;
        // A fragment of the expected message, without the file name that precedes it.
        const char* reason;
    };
    const Case cases[] = {
        {"password cannot be sealed",
         [](const TempFolder& temp, std::unique_ptr<ScopedMount>&) {
             // The key path leads through "not-a-folder", which is a regular file, so no key can
             // be read or created there. This replaces the usable path the loop set just before.
             secret_protection::SetKeyFilePath(temp.Write("not-a-folder", "x") + "/secret.key");
             return temp.File("settings.xml");
         },
         "пароль не удалось зашифровать"},
        {"read-only file",
         [](const TempFolder& temp, std::unique_ptr<ScopedMount>& mount) {
             const QString path = temp.Write("settings.xml", "<GeneralSettings/>");
             mount = std::make_unique<ScopedMount>(path);
             return path;
         },
         "файл доступен только для чтения"},
        {"read-only folder",
         [](const TempFolder& temp, std::unique_ptr<ScopedMount>& mount) {
             QDir(temp.Path()).mkdir("ro");
             mount = std::make_unique<ScopedMount>(temp.File("ro"), ScopedMount::kReadOnlyTmpfs);
             return temp.File("ro/settings.xml");
         },
         "недоступна для записи"},
        {"full disk",
         [](const TempFolder& temp, std::unique_ptr<ScopedMount>& mount) {
             QDir(temp.Path()).mkdir("small");
             mount = std::make_unique<ScopedMount>(temp.File("small"), ScopedMount::kSmallTmpfs);
             QFile filler(temp.File("small/filler"));
             if (filler.open(QIODevice::WriteOnly)) {
                 // Meant to use up the small file system before the settings are written. The
                 // result of the write is not checked, because running out of space here is the
                 // aim.
                 filler.write(QByteArray(64 * 1024, 'x'));
                 filler.flush();
             }
             return temp.File("small/settings.xml");
         },
         "на диске нет места"},
        {"another write error",
         [](const TempFolder& temp, std::unique_ptr<ScopedMount>&) {
             // A folder already holds the file's name, so writing fails for a reason that none of
             // the other four cases covers.
             QDir(temp.Path()).mkdir("settings.xml");
             return temp.File("settings.xml");
         },
         "ошибка записи ("},
    };
    // One fragment for each case. The loop requires the case's own reason and forbids the other
    // four: "на диске нет места" contains "нет места", so that one is passed over and the rest
    // must be absent.
    const QStringList reasons = {"пароль", "только для чтения", "недоступна для записи", "нет места", "ошибка записи"};
    QStringList untested;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        secret_protection::SetKeyFilePath(temp.File("secret.key"));
        // Declared after temp so that it is destroyed first: the mount goes before the folder it
        // sits in is removed.
        std::unique_ptr<ScopedMount> mount;
        const QString path = c.prepare(temp, mount);
        // Why is not empty when the mount could not be set up. The case is then noted and passed
        // over, as the failure it needs does not exist.
        if (mount && !mount->Why().isEmpty()) {
            untested.append(QStringLiteral("%1 (%2)").arg(c.name, mount->Why()));
            continue;
        }
        GeneralSettings settings;
        ServerEntry server;
        server.Address = "10.0.0.5";
        // Gives the writer something to seal; the first case depends on that step failing.
        server.Username = "secret";
        settings.Servers = {server};
        const QString text = SettingsStore(path).Write(settings);
        secret_protection::SetKeyFilePath(QString());

        EXPECT_TRUE(text.startsWith(QStringLiteral("Не сохранён файл %1: ").arg(QDir::toNativeSeparators(path))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        for (const QString& other : reasons) {
            if (!QString::fromUtf8(c.reason).contains(other)) {
                EXPECT_FALSE(text.contains(other)) << text.toStdString();
            }
        }
    }
    // Skipping only after the loop lets the other cases run first, and a failed expectation among
    // them still fails the test.
    if (!untested.isEmpty())
        GTEST_SKIP() << "not tested: " << untested.join("; ").toStdString();
}

} // namespace
