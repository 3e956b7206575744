/*
 * Plays the operator of the map edit dialog and checks the MapData record, the messages and the
 * files in a temporary maps folder. A scripted subclass picks the picture, answers the questions
 * and stands in for the nested settings dialog, while the fixture supplies folders, settings and
 * the record. A successful Save updates the record and ends the dialog but leaves the picture out
 * of the folder until CommitPicture is called, so several tests look at the disk on both sides of
 * that call. A refused Save shows in the finished signal, which has to be watched from before the
 * click.
 */
#include "app/dialog_map_edit.h"

#include "tests/support/dialog_children.h"
#include "tests/support/form_text_fit.h"
#include "tests/support/temp_folder.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using test_support::TempFolder;

// The operator's side of the dialog: the chosen picture, the answers to the
// questions, the messages shown and the nested settings dialog.
class ScriptedDialogMapEdit : public DialogMapEdit
{
public:
    using DialogMapEdit::DialogMapEdit;

    // Handed out whenever the dialog asks for a picture, so it must be set before buttonChooseFile
    // is clicked.
    QString imageFile;
    // Used up from the front, one for each question, in the order the dialog asks them.
    std::deque<bool> answers;
    QStringList questions;
    QStringList messages;
    // Must be set before pushButtonAppSettings is clicked: calling an empty std::function throws.
    // It gets the settings the dialog passes on and may change them, and its return value is taken
    // as the nested dialog's result.
    std::function<int(GeneralSettings*)> serverSettings;

protected:
    QString AskImageFile() override { return imageFile; }
    // A question beyond the scripted answers fails the test and is answered with no, because
    // front() and pop_front() on an empty deque are undefined. The check is an EXPECT, as a fatal
    // ASSERT can't be used in a function that returns a value.
    bool AskYes(const QString& question) override
    {
        questions << question;
        EXPECT_FALSE(answers.empty()) << question.toStdString();
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void ShowMessage(const QString& message) override { messages << message; }
    int RunServerSettings(GeneralSettings* settings) override { return serverSettings(settings); }
};

ServerEntry Server(const std::string& address, int port)
{
    ServerEntry server;
    server.Address = address;
    server.Port = port;
    server.Username = "pw";
    return server;
}

// The old text is selected and deleted first, since insert() puts the new text at the cursor. With
// an empty text the edit simply ends up empty.
void Type(const QDialog& dialog, const char* edit, const QString& text)
{
    auto* lineEdit = Child<QLineEdit>(dialog, edit);
    lineEdit->selectAll();
    lineEdit->del();
    // Key clicks know only Latin letters; the rest goes in as typed text.
    lineEdit->insert(text);
}

// Identifies the file itself and not its content: a file replaced by another with the same bytes
// gets a different inode. stat() follows links, so a link reports the inode of its target.
ino_t Inode(const QString& path)
{
    // The word struct is needed because stat is also the name of the function called below.
    struct stat status
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_ino;
}

// Each test gets its own fixture and with it empty folders, three known servers and a default map
// record.
class DialogMapEditTest : public testing::Test
{
protected:
    DialogMapEditTest()
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QDir(root.Path()).mkdir(QStringLiteral("maps")));
        settings.Servers = {Server("10.0.0.1", 5001), Server("10.0.0.2", 5001), Server("10.0.0.3", 5001)};
    }

    // An existing map Plan with its picture Plan.png in the maps folder.
    void MakeExistingMap(const QByteArray& picture = "old picture")
    {
        // Sets record and files so that they agree: name, picture and map file all say Plan. Tests
        // that loop over cases call this again to undo what an earlier save did to the record.
        map.Name = "Plan";
        map.FilePath = "Plan.png";
        map.Source = MapData::kSourceImageFile;
        map.CoordType = MapData::kCoordPixels;
        // Only the second of the three servers belongs to the map, so the dialog should open with
        // item 1 checked and items 0 and 2 unchecked.
        map.Servers = {settings.Servers[1]};
        Write(QStringLiteral("Plan.png"), picture);
        Write(QStringLiteral("Plan.xml"), "<map/>");
    }

    void Write(const QString& name, const QByteArray& bytes) { root.Write(QStringLiteral("maps/") + name, bytes); }
    // Hidden files are listed too, so a temporary file left by a copy would be seen. Sorting by
    // name lets two listings be compared directly, and leaving out "." and ".." makes an empty
    // folder give an empty list.
    QStringList MapsFolderFiles() const
    {
        return QDir(maps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The finished signal, taken before the clicks.
    std::unique_ptr<QSignalSpy> Finished(const QDialog& dialog) const
    {
        // Returned by pointer because a QSignalSpy, being a QObject, can be neither copied nor
        // moved. It counts only what is emitted after it was made.
        return std::make_unique<QSignalSpy>(&dialog, &QDialog::finished);
    }

    // Has to stay declared above maps, whose initializer asks it for a path; members are
    // initialized in the order of declaration.
    TempFolder root;
    TempFolder pictures;
    // Ends in a slash, so a file name can be appended as it is.
    const QString maps = root.File(QStringLiteral("maps")) + QLatin1Char('/');
    GeneralSettings settings;
    MapData map;
};

TEST_F(DialogMapEditTest, ThePictureIsCopiedUnderTheMapNameAndItsSuffixGivesTheSource)
{
    struct Case
    {
        const char* picture;
        const char* filePath;
        int source;
    };
    // The suffix is carried over as spelled, and only the exact lower-case "svg" gives the SVG
    // source: "site.SVG" becomes "Plan.SVG" but counts as an image file.
    const Case cases[] = {
        {"site.PNG", "Plan.PNG", MapData::kSourceImageFile},
        {"site.svg", "Plan.svg", MapData::kSourceSvgFile},
        {"site.SVG", "Plan.SVG", MapData::kSourceImageFile},
        {"site.Svg", "Plan.Svg", MapData::kSourceImageFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        MapData added;
        ScriptedDialogMapEdit dialog(&added, &settings, maps, true, nullptr);
        // The file's content is its own name, so reading the copy later proves which picture was
        // taken.
        dialog.imageFile = pictures.Write(QString::fromLatin1(c.picture), c.picture);
        Type(dialog, "editMapName", QStringLiteral("Plan"));
        Click(dialog, "buttonChooseFile");
        // The edit shows the bare file name, not the folder it was chosen from.
        EXPECT_EQ(Child<QLineEdit>(dialog, "editFilePath")->text(), QString::fromLatin1(c.picture));
        Click(dialog, "buttonSaveData");

        EXPECT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
        EXPECT_TRUE(dialog.messages.isEmpty());
        EXPECT_EQ(added.Name, "Plan");
        EXPECT_EQ(added.FilePath, c.filePath);
        EXPECT_EQ(added.Source, c.source);
        EXPECT_EQ(added.CoordType, MapData::kCoordPixels);
        // In place only once the caller has written the map's file.
        EXPECT_FALSE(QFileInfo::exists(maps + QString::fromLatin1(c.filePath)));
        // Names the place the picture will take, although no file is there yet.
        EXPECT_EQ(dialog.PictureFile(), maps + QString::fromLatin1(c.filePath));
        EXPECT_TRUE(dialog.CommitPicture());
        EXPECT_EQ(TempFolder::Read(maps + QString::fromLatin1(c.filePath)), QByteArray(c.picture));
        // Clears the folder for the next case, which again checks that nothing stands there before
        // the commit.
        QFile::remove(maps + QString::fromLatin1(c.filePath));
    }
}

TEST_F(DialogMapEditTest, ThePictureInPlaceIsNotCopiedOntoItself)
{
    struct Case
    {
        const char* what;
        bool chooseThroughLink;
    };
    // The link case gives the picture in place a second path, so comparing path strings would not
    // reveal that source and target are one file.
    const Case cases[] = {{"name and picture kept", false}, {"the same picture chosen through a link", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeExistingMap();
        // Taken after the picture is written and before the dialog is made, so it identifies the
        // file the dialog finds.
        const ino_t before = Inode(maps + QStringLiteral("Plan.png"));
        ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
        if (c.chooseThroughLink) {
            dialog.imageFile = pictures.File(QStringLiteral("link.png"));
            // QFile::link() fails when the name is already taken.
            QFile::remove(dialog.imageFile);
            ASSERT_TRUE(QFile::link(maps + QStringLiteral("Plan.png"), dialog.imageFile));
            Click(dialog, "buttonChooseFile");
        }
        Click(dialog, "buttonSaveData");

        EXPECT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
        EXPECT_EQ(map.FilePath, "Plan.png");
        EXPECT_EQ(Inode(maps + QStringLiteral("Plan.png")), before);
        EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")), QByteArray("old picture"));
    }
}

TEST_F(DialogMapEditTest, ARenameCopiesThePictureUnlessTheNameIsTaken)
{
    MakeExistingMap();
    {
        ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
        // Another map's file is enough to take the name; there is no picture called Plan2.png.
        Write(QStringLiteral("Plan2.xml"), "<map/>");
        const auto finished = Finished(dialog);
        Type(dialog, "editMapName", QStringLiteral("Plan2"));
        Click(dialog, "buttonSaveData");
        EXPECT_EQ(dialog.messages, QStringList {QStringLiteral("Карта с именем \"Plan2\" уже существует.")});
        EXPECT_EQ(finished->count(), 0);
        // A refused save must leave the record alone too, which is why the next dialog can start
        // from the same map.
        EXPECT_EQ(map.Name, "Plan");
        EXPECT_FALSE(QFileInfo::exists(maps + QStringLiteral("Plan2.png")));
        // Frees the name, so the same rename is accepted by the second dialog.
        QFile::remove(maps + QStringLiteral("Plan2.xml"));
    }
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    Type(dialog, "editMapName", QStringLiteral("Plan2"));
    Click(dialog, "buttonSaveData");
    EXPECT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
    EXPECT_EQ(map.Name, "Plan2");
    EXPECT_EQ(map.FilePath, "Plan2.png");
    EXPECT_TRUE(dialog.CommitPicture());
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan2.png")), QByteArray("old picture"));
    // The rename copies the picture and does not move it: the old Plan.png is still there after
    // the commit.
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")), QByteArray("old picture"));
}

TEST_F(DialogMapEditTest, ANewMapMayNotTakeTheNameOfAMapFile)
{
    Write(QStringLiteral("Plan.xml"), "<map/>");
    MapData added;
    // The fourth argument is true for a map being added and false for one being edited.
    ScriptedDialogMapEdit dialog(&added, &settings, maps, true, nullptr);
    const auto finished = Finished(dialog);
    Type(dialog, "editMapName", QStringLiteral("Plan"));
    Click(dialog, "buttonSaveData");
    EXPECT_EQ(dialog.messages, QStringList {QStringLiteral("Карта с именем \"Plan\" уже существует.")});
    EXPECT_EQ(finished->count(), 0);
    // The record was empty before, so a name in it would mean the refused save had already begun
    // to write.
    EXPECT_TRUE(added.Name.empty());
}

// The maps folder itself stands as the picture of a new map without one; it
// is no file to copy.
TEST_F(DialogMapEditTest, ANewMapWithoutAPictureIsSavedAtOnceAndCreatesNoFile)
{
    MapData added;
    ScriptedDialogMapEdit dialog(&added, &settings, maps, true, nullptr);
    // The dialog is never shown, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the button would appear together with the dialog.
    EXPECT_FALSE(Child(dialog, "buttonDeleteMap")->isVisibleTo(&dialog));
    EXPECT_FALSE(Child(dialog, "buttonDeleteMap")->isEnabled());
    Type(dialog, "editMapName", QStringLiteral("Plan"));
    Click(dialog, "buttonSaveData");
    EXPECT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
    EXPECT_TRUE(dialog.messages.isEmpty());
    // The file path is the name, a dot and the suffix; without a picture the suffix is empty and
    // the dot remains.
    EXPECT_EQ(added.FilePath, "Plan.");
    EXPECT_EQ(added.Source, MapData::kSourceImageFile);
    EXPECT_EQ(added.CoordType, MapData::kCoordPixels);
    EXPECT_TRUE(MapsFolderFiles().isEmpty()) << MapsFolderFiles().join(' ').toStdString();
}

TEST_F(DialogMapEditTest, AnEmptyNameSavesNothingAndSaysNothing)
{
    MakeExistingMap();
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    // The silence has to be checked with the signal as well as the messages, or a dialog that
    // closed without a word would pass.
    const auto finished = Finished(dialog);
    Child<QLineEdit>(dialog, "editMapName")->clear();
    Click(dialog, "buttonSaveData");
    EXPECT_EQ(finished->count(), 0);
    EXPECT_TRUE(dialog.messages.isEmpty());
}

// A map name that is no plain file name would put the map's files outside
// the maps folder, hide them, fail to be written on Windows or be stored as
// another name ("?" for what the code page lacks); nothing is copied under it.
TEST_F(DialogMapEditTest, ANameThatIsNoFileNameIsRefusedWithAMessage)
{
    // The message has to contain both the rejected name and the fragment in said, which names the
    // reason.
    struct Case
    {
        QString name;
        QString said;
    };
    // Device names reserved by Windows are found in either case and with a suffix, so "Com7.plan"
    // is refused as COM7. In "Этаж №1 ✗" the sign № exists in Windows-1251, so the message has to
    // name ✗ and not the first unusual character.
    const Case cases[] = {
        {QStringLiteral("../x"), QStringLiteral("\"/\"")},
        {QStringLiteral("a/b"), QStringLiteral("\"/\"")},
        {QStringLiteral(".."), QStringLiteral("точки")},
        {QStringLiteral("plan?"), QStringLiteral("\"?\"")},
        {QStringLiteral("a:b"), QStringLiteral("\":\"")},
        {QStringLiteral("Зона ✓"), QStringLiteral("символа \"✓\" нет в кодировке Windows-1251")},
        {QStringLiteral("Этаж №1 ✗"), QStringLiteral("символа \"✗\" нет в кодировке Windows-1251")},
        {QStringLiteral(".hidden"), QStringLiteral("начинается с точки")},
        {QStringLiteral("Plan."), QStringLiteral("оканчивается точкой или пробелом")},
        {QStringLiteral("Plan "), QStringLiteral("оканчивается точкой или пробелом")},
        {QStringLiteral("con"), QStringLiteral("CON")},
        {QStringLiteral("Com7.plan"), QStringLiteral("COM7")},
        {QStringLiteral("LPT2"), QStringLiteral("LPT2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        MakeExistingMap();
        ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
        // A save that went through would leave the picture under the name.
        dialog.imageFile = pictures.Write(QStringLiteral("site.png"), "new picture");
        const auto finished = Finished(dialog);
        Click(dialog, "buttonChooseFile");
        Type(dialog, "editMapName", c.name);
        Click(dialog, "buttonSaveData");
        // Fatal, because the lines below read messages[0].
        ASSERT_EQ(dialog.messages.size(), 1);
        EXPECT_TRUE(dialog.messages[0].contains(c.name)) << dialog.messages[0].toStdString();
        EXPECT_TRUE(dialog.messages[0].contains(c.said)) << dialog.messages[0].toStdString();
        EXPECT_EQ(finished->count(), 0);
        EXPECT_EQ(map.Name, "Plan");
        // After a refused save there is nothing to put in place, yet the call reports success and
        // changes no file, although a new picture had been chosen.
        EXPECT_TRUE(dialog.CommitPicture());
        EXPECT_EQ(MapsFolderFiles(), (QStringList {"Plan.png", "Plan.xml"}));
        EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")), QByteArray("old picture"));
        // The name "../x" appended to the maps folder would lead to x.png beside it, where the
        // folder listing does not look.
        EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral("x.png"))));
    }
}

// A map file copied by hand keeps the record's name of its original. Keeping
// that name would take the original's file and picture: refused before the
// picture is copied.
TEST_F(DialogMapEditTest, ANameIsTakenByAnotherMapsFileWhateverTheRecordSays)
{
    MakeExistingMap("plan picture");
    Write(QStringLiteral("Copy.png"), "copy picture");
    Write(QStringLiteral("Copy.xml"), "<map/>");
    // Only the picture path is changed. The copy's record still says Plan, while its file is
    // Copy.xml.
    MapData copy = map;
    copy.FilePath = "Copy.png";
    const QStringList before = MapsFolderFiles();
    // The last argument is the file this map was read from. It decides which name is the map's
    // own: Copy, not the Plan of the record.
    ScriptedDialogMapEdit dialog(&copy, &settings, maps, false, nullptr, maps + QStringLiteral("Copy.xml"));
    const auto finished = Finished(dialog);
    EXPECT_EQ(Child<QLineEdit>(dialog, "editMapName")->text(), QStringLiteral("Plan"));
    // Saved without any edit, so the refusal comes from the name the dialog itself filled in.
    Click(dialog, "buttonSaveData");

    EXPECT_EQ(dialog.messages, QStringList {QStringLiteral("Карта с именем \"Plan\" уже существует.")});
    EXPECT_EQ(finished->count(), 0);
    EXPECT_TRUE(dialog.CommitPicture());
    EXPECT_EQ(MapsFolderFiles(), before);
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")), QByteArray("plan picture"));
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Copy.png")), QByteArray("copy picture"));

    // Its own file's name is the copy's to keep.
    Type(dialog, "editMapName", QStringLiteral("Copy"));
    // The same dialog is used after the refusal. Copy.xml exists but is this map's own file, so it
    // does not block the name, and the picture already has the right place.
    Click(dialog, "buttonSaveData");
    EXPECT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
    EXPECT_EQ(copy.Name, "Copy");
    EXPECT_EQ(copy.FilePath, "Copy.png");
    EXPECT_TRUE(dialog.CommitPicture());
    EXPECT_EQ(MapsFolderFiles(), before);
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Copy.png")), QByteArray("copy picture"));
}

// The picture waits for the caller: a dialog dropped after Save, as when the
// map's file could not be written, leaves the folder as it was.
TEST_F(DialogMapEditTest, APictureNotCommittedLeavesNoFile)
{
    MakeExistingMap();
    // Taken before the dialog exists, so anything it leaves behind shows as a difference.
    const QStringList before = MapsFolderFiles();
    {
        ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
        dialog.imageFile = pictures.Write(QStringLiteral("site.png"), "new picture");
        Click(dialog, "buttonChooseFile");
        Click(dialog, "buttonSaveData");
        ASSERT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
        // Save has succeeded and the new picture is known, yet the old one is still in its place.
        EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")), QByteArray("old picture"));
    }
    // Compared after the block has destroyed the dialog, so whatever it had prepared for the
    // commit must be gone by now, hidden files included.
    EXPECT_EQ(MapsFolderFiles(), before);
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")), QByteArray("old picture"));
}

// Holds the size of files this process may write; writes past it fail, for
// the super-user too.
class ScopedFileSizeLimit
{
public:
    // A write past the limit raises SIGXFSZ, which by default ends the process; once ignored, the
    // write fails with an error the dialog can report. The signal is therefore ignored before the
    // limit is lowered. Only the soft limit changes, because an ordinary process may raise that
    // one again but not the hard limit.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undone in reverse order: the limit goes back first, so the default handler is never active
    // while the low limit holds.
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps in the middle of
    // another object's life.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    sighandler_t oldHandler_ = SIG_DFL;
};

TEST_F(DialogMapEditTest, AFailedCopyKeepsTheOldPictureAndTheDialogOpen)
{
    constexpr rlim_t kLimit = 4096;
    MakeExistingMap();
    const MapData before = map;
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    // Four times the limit, 16384 bytes, so the copy fails part of the way through and not at its
    // start. The source is written here, before the limit applies.
    dialog.imageFile = pictures.Write(QStringLiteral("big.png"), QByteArray(4 * kLimit, 'n'));
    const auto finished = Finished(dialog);
    Click(dialog, "buttonChooseFile");
    {
        // Held for this one click only, since it applies to every file the process writes.
        ScopedFileSizeLimit limit(kLimit);
        Click(dialog, "buttonSaveData");
    }
    EXPECT_EQ(dialog.messages,
              QStringList {QStringLiteral("Не удалось скопировать изображение карты в каталог 'maps'.")});
    EXPECT_EQ(finished->count(), 0);
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")), QByteArray("old picture"));
    // No partial copy may remain, under the picture's name or any other.
    EXPECT_EQ(MapsFolderFiles(), (QStringList {"Plan.png", "Plan.xml"}));
    // The record must not be half saved either: path and servers are those from before the click.
    EXPECT_EQ(map.FilePath, before.FilePath);
    EXPECT_EQ(map.Servers.size(), before.Servers.size());

    // Once the picture fits, the same dialog saves.
    Click(dialog, "buttonSaveData");
    EXPECT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
    EXPECT_TRUE(dialog.CommitPicture());
    EXPECT_EQ(TempFolder::Read(maps + QStringLiteral("Plan.png")).size(), static_cast<int>(4 * kLimit));
}

TEST_F(DialogMapEditTest, AMapServerSourceShowsSixDigitsAndSavesWhatIsShown)
{
    map.Name = "Geo";
    map.Source = MapData::kSourceMapServer;
    map.CoordType = MapData::kCoordGeo;
    // Has more digits than the dialog shows. Six significant digits turn 55.755826 into 55.7558
    // and 37.617345 into 37.6173; 1e6 needs seven digits, so it appears as 1e+06.
    map.Lat1 = 55.755826;
    map.Lon1 = 37.617345;
    map.Lat2 = 1e6;
    map.Lon2 = -0.5;
    map.MapServerHost = "maps.local";
    map.MapServerKey = "key";
    map.MapServerPort = 5588;
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);

    EXPECT_TRUE(Child<QRadioButton>(dialog, "radioHR5")->isChecked());
    // The source is shown as chosen, but its radio button can't be picked by the operator.
    EXPECT_FALSE(Child(dialog, "radioHR5")->isEnabled());
    for (const char* name :
         {"editHR5Server", "editHR5Port", "editLat1", "editLat2", "editLon1", "editLon2", "buttonHR5Coodrinates"})
        EXPECT_TRUE(Child(dialog, name)->isEnabled()) << name;
    for (const char* name : {"buttonChooseFile", "editFilePath", "labelHR5Server", "labelLat1"})
        EXPECT_FALSE(Child(dialog, name)->isEnabled()) << name;
    const std::pair<const char*, const char*> shown[]
        = {{"editLat1", "55.7558"}, {"editLon1", "37.6173"},         {"editLat2", "1e+06"},
           {"editLon2", "-0.5"},    {"editHR5Server", "maps.local"}, {"editHR5Port", "5588"}};
    for (const auto& [name, text] : shown)
        EXPECT_EQ(Child<QLineEdit>(dialog, name)->text(), QString::fromLatin1(text)) << name;

    Click(dialog, "buttonSaveData");
    EXPECT_EQ(dialog.result(), DialogMapEdit::kResultSaved);
    EXPECT_EQ(map.Source, MapData::kSourceMapServer);
    EXPECT_EQ(map.CoordType, MapData::kCoordGeo);
    // The save reads the edits and not the old record, so the digits that were not shown are lost
    // even though nothing was edited.
    EXPECT_DOUBLE_EQ(map.Lat1, 55.7558);
    EXPECT_DOUBLE_EQ(map.Lon1, 37.6173);
    EXPECT_DOUBLE_EQ(map.Lat2, 1e6);
    EXPECT_EQ(map.MapServerPort, 5588);
    // This test touches no widget for the key; the save has to carry it over from the record.
    EXPECT_EQ(map.MapServerKey, "key");
    // No picture file belongs to this source, so the path again ends in the bare dot.
    EXPECT_EQ(map.FilePath, "Geo.");
}

TEST_F(DialogMapEditTest, AMapServerPortPastTheLastTcpPortIsNoPort)
{
    struct Case
    {
        const char* text;
        int port;
    };
    // Each case opens with the port the one before it saved. The 0 after 65535 therefore shows
    // that 70000 was stored as no port and not ignored in favour of the old value.
    const Case cases[] = {{"5589", 5589}, {"65535", 65535}, {"70000", 0}, {"0", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        map.Name = "Geo";
        map.Source = MapData::kSourceMapServer;
        ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
        Type(dialog, "editHR5Port", QString::fromLatin1(c.text));
        Click(dialog, "buttonSaveData");
        EXPECT_EQ(map.MapServerPort, c.port);
    }
}

TEST_F(DialogMapEditTest, TheSourceRadiosSwitchTheControls)
{
    map.Name = "Geo";
    map.Source = MapData::kSourceMapServer;
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    // Leaving the map server for a file must swap the enabled controls at once and, on saving,
    // change the coordinates to pixels along with the source.
    Click(dialog, "radioFile");
    EXPECT_TRUE(Child(dialog, "buttonChooseFile")->isEnabled());
    EXPECT_FALSE(Child(dialog, "editLat1")->isEnabled());
    Click(dialog, "buttonSaveData");
    EXPECT_EQ(map.Source, MapData::kSourceImageFile);
    EXPECT_EQ(map.CoordType, MapData::kCoordPixels);
}

TEST_F(DialogMapEditTest, CancelLeavesTheRecordAsItWas)
{
    MakeExistingMap();
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    Type(dialog, "editMapName", QStringLiteral("Other"));
    Click(dialog, "checkBoxShowAlarmsDM");
    // Item 0 is not among the map's servers, so a check that leaked into the record would bring
    // its count to two.
    Child<QListWidget>(dialog, "listWidgetQuvServers")->item(0)->setCheckState(Qt::Checked);
    Click(dialog, "buttonCancel");
    EXPECT_EQ(dialog.result(), DialogMapEdit::kResultCancelled);
    EXPECT_EQ(map.Name, "Plan");
    EXPECT_EQ(map.ShowAlarmsDM, 0);
    ASSERT_EQ(map.Servers.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(maps + QStringLiteral("Other.png")));
}

TEST_F(DialogMapEditTest, TheCheckedServersAndTheAlarmChoiceAreSaved)
{
    MakeExistingMap();
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    auto* list = Child<QListWidget>(dialog, "listWidgetQuvServers");
    // The list holds the servers of the settings, not just those of the map; the map only decides
    // which are checked.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("10.0.0.1:5001"));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // Moves the check from the second server to the third. The count stays at one, so the address
    // is what proves that the record was rewritten.
    list->item(1)->setCheckState(Qt::Unchecked);
    list->item(2)->setCheckState(Qt::Checked);
    Click(dialog, "checkBoxShowAlarmsDM");
    Click(dialog, "buttonSaveData");
    ASSERT_EQ(map.Servers.size(), 1u);
    EXPECT_EQ(map.Servers[0].Address, "10.0.0.3");
    EXPECT_EQ(map.ShowAlarmsDM, 1);
}

TEST_F(DialogMapEditTest, OfThreeHundredServersOnlyTheFirst256CanBeChecked)
{
    constexpr int kServers = 300;
    constexpr int kCheckable = 256;
    settings.Servers.clear();
    for (int i = 0; i < kServers; ++i)
        settings.Servers.push_back(Server("10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100), 5001));
    map.Name = "Plan";
    // The record names all 300, so the last 44 are unchecked because of their position and not
    // because the map lacks them.
    map.Servers = settings.Servers;
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    auto* list = Child<QListWidget>(dialog, "listWidgetQuvServers");
    ASSERT_EQ(list->count(), kServers);
    for (int i = 0; i < kServers; ++i) {
        const bool checkable = i < kCheckable;
        SCOPED_TRACE(i);
        EXPECT_EQ(list->item(i)->flags().testFlag(Qt::ItemIsUserCheckable), checkable);
        EXPECT_EQ(list->item(i)->checkState(), checkable ? Qt::Checked : Qt::Unchecked);
    }
    Click(dialog, "buttonSaveData");
    // Saving drops those 44 from the record. The last one kept is index 255.
    ASSERT_EQ(map.Servers.size(), static_cast<std::size_t>(kCheckable));
    EXPECT_EQ(map.Servers.back().Address, settings.Servers[kCheckable - 1].Address);
}

TEST_F(DialogMapEditTest, TheServerListFollowsTheSettingsAndKeepsItsChecks)
{
    MakeExistingMap();
    ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
    auto* list = Child<QListWidget>(dialog, "listWidgetQuvServers");
    // Makes the checks differ from the record, which still names only the second server. A list
    // rebuilt from the record would bring the old check back.
    list->item(1)->setCheckState(Qt::Unchecked);
    list->item(2)->setCheckState(Qt::Checked);
    struct Run
    {
        int result;
        int count;
    };
    // Checks made before the settings run survive the rebuilt list.
    for (const Run& run : {Run {QDialog::Rejected, 3}, Run {QDialog::Accepted, 2}}) {
        SCOPED_TRACE(run.result);
        // Takes run by reference, which holds because the click that calls it comes in the same
        // pass of the loop. Only the accepted run removes the first server, 10.0.0.1.
        dialog.serverSettings = [&run](GeneralSettings* shown) {
            if (run.result == QDialog::Accepted)
                shown->Servers.erase(shown->Servers.begin());
            return run.result;
        };
        Click(dialog, "pushButtonAppSettings");
        // Fatal, because the items are read by index after the loop.
        ASSERT_EQ(list->count(), run.count);
    }
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("10.0.0.2:5001"));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("10.0.0.3:5001"));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // Accepting the settings does not save the map; its record changes only with buttonSaveData.
    EXPECT_EQ(map.Servers.size(), 1u);
}

TEST_F(DialogMapEditTest, DeletionIsAskedTwiceAndLeavesTheRecord)
{
    struct Case
    {
        const char* what;
        std::deque<bool> answers;
        int questions;
        int result; // -1: the dialog stays open
    };
    // A no to the first question ends the matter, so the second is never asked. A no to the second
    // still deletes the map and only spares the picture.
    const Case cases[] = {
        {"cancelled", {false}, 1, -1},
        {"keep the picture", {true, false}, 2, DialogMapEdit::kResultDeleteKeepPicture},
        {"with the picture", {true, true}, 2, DialogMapEdit::kResultDeleteWithPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeExistingMap();
        ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
        // Tells an open dialog from a closed one; result() alone could not, since it is also 0
        // before a dialog has finished.
        const auto finished = Finished(dialog);
        dialog.answers = c.answers;
        Click(dialog, "buttonDeleteMap");
        ASSERT_EQ(dialog.questions.size(), c.questions);
        EXPECT_EQ(dialog.questions[0], QStringLiteral("Удалить эту карту?"));
        if (c.questions > 1) {
            EXPECT_EQ(dialog.questions[1], QStringLiteral("Удалить изображение карты из каталога 'maps'?"));
        }
        if (c.result < 0) {
            EXPECT_EQ(finished->count(), 0);
        } else {
            // Exactly one finished signal is expected, and its only argument is the result code
            // that tells the caller what to delete.
            ASSERT_EQ(finished->count(), 1);
            EXPECT_EQ(finished->at(0).at(0).toInt(), c.result);
        }
        EXPECT_EQ(map.Name, "Plan");
        // The dialog only reports the choice. Even after "with the picture" both record and file
        // are still there when it closes.
        EXPECT_TRUE(QFileInfo::exists(maps + QStringLiteral("Plan.png")));
    }
}

} // namespace

// The fixed geometry cut "Название карты", "Сервер ГЕЛИОРАМА 5", "Долгота 1"
// and "Настройка списка серверов" at the fonts Debian has.
TEST_F(DialogMapEditTest, EveryTextShowsWholeAndTheDialogFitsASmallScreen)
{
    // Done once for all scales, since this test never saves and so leaves the record and the files
    // unchanged.
    MakeExistingMap();
    form_text_fit::ForEachFontSize([this](double scale) {
        ScriptedDialogMapEdit dialog(&map, &settings, maps, false, nullptr);
        // The expected order runs through both sources, file controls first, including the
        // controls that are disabled for the source in use.
        const QStringList tabs = {"editMapName",
                                  "radioFile",
                                  "editFilePath",
                                  "buttonChooseFile",
                                  "radioHR5",
                                  "editHR5Server",
                                  "editHR5Port",
                                  "editLat1",
                                  "editLon1",
                                  "editLat2",
                                  "editLon2",
                                  "buttonHR5Coodrinates",
                                  "checkBoxShowAlarmsDM",
                                  "listWidgetQuvServers",
                                  "pushButtonAppSettings",
                                  "buttonSaveData",
                                  "buttonCancel",
                                  "buttonDeleteMap"};
        EXPECT_EQ(TabOrder(dialog, tabs), tabs);
        form_text_fit::ExpectTextsWhole(&dialog, scale);
        EXPECT_TRUE(form_text_fit::FitsSmallScreen(dialog.size())) << dialog.width() << " x " << dialog.height();
    });
}
