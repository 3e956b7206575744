/*
 * Runs the settings and map formats through the same file cases: files that cannot be read, files
 * too deep or too large, and writes that fail. Formats() puts each format's reader and writer
 * behind common signatures, so the tests loop over formats and, where they have them, cases. Reads
 * are judged by their result, by the record they were given and by captured debug traces. Failed
 * writes are judged by their reason and by comparing the folder before and after.
 */
#include "foundation/settings_manager.h"

#include "foundation/tests/file_test_helpers.h"
#include "foundation/tests/scoped_file_size_limit.h"
#include "foundation/tests/scoped_secret_key.h"

#include <QDir>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

using foundation_tests::NestedElements;
using foundation_tests::ScopedFileSizeLimit;
using foundation_tests::ScopedSecretKey;
using test_support::TempFolder;

// Both readers and both writers load and save through the same file layer.
// The readers check that their record keeps its values: no file used here
// holds any.
struct Format
{
    const char* name;
    std::function<bool(const QString&)> read;
    std::function<SaveResult(const QString&)> write;
};

std::vector<Format> Formats()
{
    // The writers capture this entry by value, because they run after Formats() has returned.
    ServerEntry server;
    server.Address = "video-1";
    server.Username = "server pw";
    return {
        {"settings",
         [](const QString& path) {
             GeneralSettings settings;
             settings.DefaultWindowWidth = 123;
             const bool read = SettingsManager::ReadSettings(settings, path);
             EXPECT_EQ(settings.DefaultWindowWidth, 123);
             return read;
         },
         [server](const QString& path) {
             GeneralSettings settings;
             settings.Servers = {server};
             return SettingsManager::WriteSettings(settings, path);
         }},
        {"map",
         [](const QString& path) {
             MapData map;
             map.Version = 7;
             const bool read = SettingsManager::ReadMap(&map, path);
             EXPECT_EQ(map.Version, 7);
             return read;
         },
         [server](const QString& path) {
             MapData map;
             map.Source = MapData::kSourceMapServer;
             map.Servers = {server};
             return SettingsManager::WriteMap(&map, path);
         }},
    };
}

// Every file under a folder with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    // Folders are recorded too, with a marker in place of bytes, so one that a failed write made
    // or removed shows in the comparison. Hidden entries count because a leftover temporary file
    // may be hidden.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // next() moves to the entry that fileInfo() then describes, so it has to come first.
        const QString path = it.next();
        files.insert(path, it.fileInfo().isFile() ? TempFolder::Read(path) : QByteArray("<folder>"));
    }
    return files;
}

// Captures the debug traces of one scope, switched on for it.
class ScopedTraceCapture
{
public:
    // Keeps the handler that was in force, so that the destructor can put it back.
    ScopedTraceCapture()
    {
        previous_ = qInstallMessageHandler(&Capture);
        QLoggingCategory::setFilterRules(QStringLiteral("quvmap.trace.debug=true"));
    }
    // Sets the filter rules to none instead of to earlier ones, and empties the shared list so
    // that the next capture starts from nothing.
    ~ScopedTraceCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
        Captured().clear();
    }
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

    // Static because a Qt message handler is a plain function with no object to hand the text to.
    // Captures therefore share one list and must not overlap: the first to end would clear it for
    // the other.
    static QStringList& Captured()
    {
        static QStringList messages;
        return messages;
    }

private:
    // Takes every message that reaches the handler, whatever its type or category, and does not
    // pass it on to the previous handler.
    static void Capture(QtMsgType, const QMessageLogContext&, const QString& message) { Captured().append(message); }

    QtMessageHandler previous_;
};

TEST(XmlFileTest, UnreadableFilesLeaveTheRecord)
{
    struct Case
    {
        const char* name;
        const char* text; // nullptr: no file at all
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"malformed", "<GeneralSettings><Servers>"},
        {"declaration only", "<?xml version=\"1.0\" ?>"},
        {"comment only", "<!-- no root -->"},
    };
    ScopedSecretKey key;
    TempFolder folder;
    for (const Format& format : Formats()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.name);
            const QString path = folder.File("file.xml");
            // The folder serves all cases, so the file of the case before must go. Otherwise
            // "missing" would find the "comment only" file when the second format starts.
            QFile::remove(path);
            if (c.text)
                folder.Write("file.xml", c.text);
            EXPECT_FALSE(format.read(path));
        }
    }
}

TEST(XmlFileTest, BothReadersTraceTheLoadResult)
{
    ScopedSecretKey key;
    TempFolder folder;
    const QString good = folder.Write("good.xml", "<Root/>");
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        ScopedTraceCapture traces;
        EXPECT_TRUE(format.read(good));
        EXPECT_FALSE(format.read(folder.File("missing.xml")));
        // The map reader is expected to trace under the ReadSettings name too, so one list serves
        // both formats. The whole list is compared, so any other message in this scope fails the
        // test as well.
        EXPECT_EQ(ScopedTraceCapture::Captured(), QStringList({"SettingsManager::ReadSettings load result true",
                                                               "SettingsManager::ReadSettings load result false"}));
    }
}

TEST(XmlFileTest, DeepOrHugeFilesAreRefusedBeforeTheParserSeesThem)
{
    // The largest size still read, 67108864 bytes; the last two cases stand on either side of this
    // limit.
    constexpr qint64 kMaxBytes = qint64(64) * 1024 * 1024;
    struct Case
    {
        const char* name;
        std::string text;
        qint64 size; // 0: as the text is; else padded with zero bytes, which the parser never reaches
        bool read;
    };
    // Root adds one level of its own: NestedElements(255) inside it makes 256, the deepest that is
    // read, and NestedElements(256) makes 257, which is refused.
    const Case cases[] = {
        {"nested 256 deep", "<Root>" + NestedElements(255) + "</Root>", 0, true},
        {"nested 257 deep", "<Root>" + NestedElements(256) + "</Root>", 0, false},
        {"nested 50000 deep", "<Root>" + NestedElements(50000) + "</Root>", 0, false},
        {"deep tags inside a comment", "<Root><!--" + NestedElements(50000) + "--></Root>", 0, true},
        {"64 MiB", "<Root/>", kMaxBytes, true},
        {"64 MiB and one byte", "<Root/>", kMaxBytes + 1, false},
    };
    ScopedSecretKey key;
    TempFolder folder;
    for (const Format& format : Formats()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.name);
            const QString path = folder.Write("file.xml", QByteArray::fromStdString(c.text));
            if (c.size) {
                // Grows the small file on disk, so no text of 64 MiB has to be built. Without the
                // intended size the case would test nothing, hence the assertion.
                ASSERT_TRUE(QFile::resize(path, c.size));
            }
            ScopedTraceCapture traces;
            EXPECT_EQ(format.read(path), c.read);
            // The return value alone would not show a refusal, since a malformed file gives false
            // as well. One trace with this phrase is expected for a refused file and none for one
            // that is read.
            const QStringList refusals = ScopedTraceCapture::Captured().filter(" is not read: ");
            EXPECT_EQ(refusals.size(), c.read ? 0 : 1) << refusals.join('\n').toStdString();
        }
    }
}

TEST(XmlFileTest, FailedWritesLeaveEverythingAsItWas)
{
    // Each failure holds for root too: file permissions alone would not.
    struct Case
    {
        const char* name;
        // Prepares the folder and returns the path to write.
        std::function<QString(const TempFolder&)> prepare;
        bool diskFull;
        SaveResult::Problem problem;
    };
    using Problem = SaveResult::Problem;
    // The lambdas below hold this by reference, which works because they are called only within
    // this test.
    const auto oldFile = [](const TempFolder& folder) { return folder.Write("file.xml", "<old>kept</old>"); };
    const Case cases[] = {
        {"disk full",
         [&oldFile](const TempFolder& folder) {
             // Sealing needs a key, and making one under the size limit could fail first and give
             // another reason than the write error expected here.
             EXPECT_TRUE(secret_protection::Protect("makes the key before the disk fills").has_value());
             return oldFile(folder);
         },
         // Qt does not tell a write cut short by the size limit from another error.
         true, Problem::kWriteError},
        {"password cannot be sealed",
         [&oldFile](const TempFolder& folder) {
             // The key path leads through a regular file, so no key can be read or created there,
             // while file.xml itself stays writable.
             secret_protection::SetKeyFilePath(folder.Write("not-a-folder", "x") + "/secret.key");
             return oldFile(folder);
         },
         false, Problem::kNotSealed},
        {"path is a folder",
         [](const TempFolder& folder) {
             // A folder stands where the file should go. The file inside it would be missing from
             // the second snapshot if a save cleared the folder away.
             QDir(folder.Path()).mkpath("file.xml");
             folder.Write("file.xml/inside.txt", "kept");
             return folder.File("file.xml");
         },
         false, Problem::kWriteError},
        {"parent is a file", [](const TempFolder& folder) { return folder.Write("parent", "kept") + "/file.xml"; },
         false, Problem::kFolderNotWritable},
    };
    for (const Format& format : Formats()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.name);
            // New for each case, as one case changes the key file path and each leaves different
            // files behind.
            ScopedSecretKey key;
            TempFolder folder;
            const QString path = c.prepare(folder);
            // Taken after the preparation, so that the files it made belong to the state that must
            // survive.
            const QMap<QString, QByteArray> before = Snapshot(folder.Path());
            SaveResult written;
            if (c.diskFull) {
                // The limit ends with this block, so it bears on the write and not on the checks
                // after it.
                ScopedFileSizeLimit fullDisk;
                written = format.write(path);
            } else {
                written = format.write(path);
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(written.Reason, c.problem);
            // Equal snapshots mean that the old bytes are intact and that no partial or temporary
            // file stayed behind.
            EXPECT_EQ(Snapshot(folder.Path()), before);
        }
    }
}

} // namespace
