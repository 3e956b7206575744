/*
 * Checks how SettingsManager writes GeneralSettings to XML and reads them back. Tests go through
 * the fixture: Write stores settings in one file of a temporary folder, and ReadText puts
 * hand-made XML into that same file and reads it over settings that already hold entries. This
 * shows which parts a file replaces and which it leaves alone. Passwords are sealed on writing and
 * opened on reading with the secret key in force at that moment, so the password tests depend on
 * which ScopedSecretKey is alive.
 */
#include "foundation/settings_manager.h"

#include "foundation/tests/file_test_helpers.h"
#include "foundation/tests/scoped_secret_key.h"

#include <gtest/gtest.h>

namespace {

using namespace foundation_tests;
using test_support::TempFolder;

// The password goes into the field called Username, which is where the settings keep it; the tests
// below treat Username as a secret throughout. Status keeps its default.
ServerEntry Server(const std::string& address, const std::string& password, int port, int traffic)
{
    ServerEntry server;
    server.Address = address;
    server.Username = password;
    server.Port = port;
    server.Traffic = traffic;
    return server;
}

// Every field away from its default.
GeneralSettings FullSettings()
{
    GeneralSettings settings;
    settings.ServersImportDone = 1;
    settings.TopToolbarShow = 0;
    settings.CameraStateIndicationType = 2;
    settings.DefaultWindowWidth = 640;
    settings.DefaultWindowHeight = 480;
    settings.EnableArchiveControls = 0;
    settings.RemoveOnMapChange = 1;
    settings.LoadLatestMap = 0;
    settings.LatestMapName = "Plan & <1>";
    // Shares address, port and traffic with the first server but has another password, so mixing
    // up the two entries shows in a comparison.
    settings.WindowsOnScreen = {{7, Server("video-1", "window pw", 5002, 250000)}};
    settings.Servers = {Server("video-1", "server pw", 5002, 250000), Server("video-2", "", 5001, 500000)};
    // The negative number makes sure that a sign survives the file.
    settings.CameraWindows = {{7, 10, -20, 320, 240, 90, 1, 0}};
    return settings;
}

// Gives each test its own key and folder. Write and ReadText use the same file name, so each call
// replaces what the one before left there, and a test that needs the written text must take it
// before the next write.
class SettingsFileTest : public testing::Test
{
protected:
    QString Write(const GeneralSettings& settings)
    {
        const QString path = folder_.File("settings.xml");
        EXPECT_TRUE(SettingsManager::WriteSettings(settings, path));
        return path;
    }

    // Reads into settings that hold the defaults plus one entry in each list.
    GeneralSettings ReadText(const std::string& text)
    {
        GeneralSettings settings = Prior();
        EXPECT_TRUE(
            SettingsManager::ReadSettings(settings, folder_.Write("settings.xml", QByteArray::fromStdString(text))));
        return settings;
    }

    // Differs from the defaults in the three lists and the map name, so a test can tell a value
    // that was left alone ("Old", one entry) from one that was reset or replaced. The other
    // scalars keep their defaults.
    static GeneralSettings Prior()
    {
        GeneralSettings settings;
        settings.LatestMapName = "Old";
        settings.Servers = {Server("old", "", 1, 1)};
        settings.CameraWindows = {{1, 1, 1, 1, 1, 1, 1, 1}};
        settings.WindowsOnScreen = {{1, Server("old", "", 1, 1)}};
        return settings;
    }

    // Lives as long as the test, so that a password sealed by a write can be opened by a later
    // read.
    ScopedSecretKey key_;
    TempFolder folder_;
};

// Status is not kept in the file. It is set to 3 and 5 before writing and expected as 0 after
// reading, while the remaining fields must come back unchanged, including XML special characters
// and bytes outside ASCII.
TEST_F(SettingsFileTest, RoundTripKeepsEveryFieldButStatus)
{
    GeneralSettings written = FullSettings();
    written.LatestMapName = kCyrillic + kXmlSpecials;
    written.Servers[0].Address = kCyrillic + ".local";
    written.Servers[0].Username = "pw " + kXmlSpecials + kCyrillic;
    written.Servers[0].Status = 3;
    written.WindowsOnScreen[0].Server.Username = "\xEF\xE0\xF0\xEE\xEB\xFC";
    written.WindowsOnScreen[0].Server.Status = 5;
    const std::string bytes = FileText(Write(written));

    // Starts from plain defaults, so a field that the file failed to carry cannot match by chance
    // with an old value.
    GeneralSettings read;
    ASSERT_TRUE(SettingsManager::ReadSettings(read, folder_.File("settings.xml")));
    GeneralSettings expected = written;
    expected.Servers[0].Status = 0;
    expected.WindowsOnScreen[0].Server.Status = 0;
    EXPECT_EQ(ScalarFields(read), ScalarFields(expected));
    EXPECT_EQ(FieldsOf(read.Servers), FieldsOf(expected.Servers));
    EXPECT_EQ(FieldsOf(read.CameraWindows), FieldsOf(expected.CameraWindows));
    EXPECT_EQ(FieldsOf(read.WindowsOnScreen), FieldsOf(expected.WindowsOnScreen));

    EXPECT_NE(bytes.find(kCyrillic + ".local"), std::string::npos) << "texts are bytes as they stand";
    // XML writes <, & and > as entities, so a clear password holding them would escape a search
    // for its raw bytes. The last string looks for the escaped form.
    for (const std::string& password : {written.Servers[0].Username, written.WindowsOnScreen[0].Server.Username,
                                        std::string("pw &lt;a &amp; b&gt;")}) {
        EXPECT_EQ(bytes.find(password), std::string::npos) << "a password in clear: " << password;
    }
}

TEST_F(SettingsFileTest, WrittenLayoutMatchesTheGoldenFile)
{
    // Sealing the same password twice gives different text, so the sealed values go through
    // MaskSealed before the comparison with a fixed file.
    EXPECT_EQ(MaskSealed(FileText(Write(FullSettings()))), GoldenFile("settings_layout.xml"));
}

// Without a map name the open windows are dropped on writing: two go in, the LatestMap element
// closes without a Name or a list, and none come back. With the name "m" the list element is
// written even when it is empty.
TEST_F(SettingsFileTest, OpenWindowsAreKeptOnlyWithALatestMapName)
{
    struct Case
    {
        const char* latestMapName;
        std::size_t windowsWritten;
        std::size_t windowsRead;
        const char* written;
    };
    const Case cases[] = {
        {"", 2, 0, "<LatestMap LoadLatestMap=\"1\" />"},
        {"m", 0, 0, "<LatestMap LoadLatestMap=\"1\" Name=\"m\">\n            <WindowsOnScreen />\n"},
        {"m", 2, 2, "<WindowsOnScreen>\n                <Window Camera=\"7\" Address=\"video-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        GeneralSettings written;
        written.LatestMapName = c.latestMapName;
        written.WindowsOnScreen.assign(c.windowsWritten, {7, Server("video-1", "", 5001, 500000)});
        EXPECT_NE(FileText(Write(written)).find(c.written), std::string::npos);

        GeneralSettings read;
        ASSERT_TRUE(SettingsManager::ReadSettings(read, folder_.File("settings.xml")));
        EXPECT_EQ(read.LatestMapName, c.latestMapName);
        EXPECT_EQ(read.WindowsOnScreen.size(), c.windowsRead);
    }
}

TEST_F(SettingsFileTest, ListReplacement)
{
    // Servers and CameraWindows always come from the file; the open windows and
    // the latest map name only when LatestMap is there.
    struct Case
    {
        const char* name;
        const char* text;
        std::size_t servers;
        std::size_t cameraWindows;
        std::size_t windowsOnScreen;
        const char* latestMapName;
    };
    // Each prior list holds one entry. Any child element counts as an entry whatever its name, so
    // Server, Other, Server give three servers, while comments and text do not count. The name of
    // the root does not matter. A LatestMap without windows empties the open windows, but without
    // a Name attribute it leaves "Old" in place.
    const Case cases[] = {
        {"no lists and no LatestMap", "<GeneralSettings><Common/></GeneralSettings>", 0, 0, 1, "Old"},
        {"LatestMap without windows",
         "<GeneralSettings><Common><LatestMap LoadLatestMap=\"0\"/></Common></GeneralSettings>", 0, 0, 0, "Old"},
        {"every list in the file",
         "<GeneralSettings><Common><LatestMap Name=\"New\"><WindowsOnScreen><Window Camera=\"3\"/><Window/>"
         "</WindowsOnScreen></LatestMap></Common><Servers><Server/><Other/><Server/></Servers>"
         "<CameraWindowSettings><CameraWindow/></CameraWindowSettings></GeneralSettings>",
         3, 1, 2, "New"},
        {"root of another name, comments inside lists",
         "<Settings><Servers><!-- c --><Server/></Servers><CameraWindowSettings>text<CameraWindow/>"
         "</CameraWindowSettings></Settings>",
         1, 1, 1, "Old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeneralSettings read = ReadText(c.text);
        EXPECT_EQ(read.Servers.size(), c.servers);
        EXPECT_EQ(read.CameraWindows.size(), c.cameraWindows);
        EXPECT_EQ(read.WindowsOnScreen.size(), c.windowsOnScreen);
        EXPECT_EQ(read.LatestMapName, c.latestMapName);
    }
}

// An entry read from the file begins with the record's defaults and not with values of the prior
// entry: a Window with just Address and Port gets a traffic of 500000, where the prior one had 1.
// Clear text in Username is taken as the password.
TEST_F(SettingsFileTest, ElementsStartFromTheirDefaults)
{
    const GeneralSettings read
        = ReadText("<GeneralSettings><Common><LatestMap Name=\"m\"><WindowsOnScreen>"
                   "<Window Address=\"h\" Port=\"6000\"/></WindowsOnScreen></LatestMap></Common>"
                   "<Servers><Server Address=\"h2\" Username=\"pw\"/></Servers>"
                   "<CameraWindowSettings><CameraWindow X=\"5\"/></CameraWindowSettings></GeneralSettings>");
    // The sizes are asserted first because indexing an empty vector below would be undefined.
    ASSERT_EQ(read.WindowsOnScreen.size(), 1u);
    ASSERT_EQ(read.Servers.size(), 1u);
    ASSERT_EQ(read.CameraWindows.size(), 1u);
    EXPECT_EQ(Fields(read.WindowsOnScreen[0]), std::make_tuple(0, "h", "", 6000, 500000, 0, ""));
    EXPECT_EQ(Fields(read.Servers[0]), std::make_tuple("h2", "pw", 5001, 500000, 0, ""));
    EXPECT_EQ(Fields(read.CameraWindows[0]), std::make_tuple(0, 5, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(ScalarFields(read), std::make_tuple(0, 1, 0, 400, 300, 1, 0, 1, "m"));
}

// The same port text goes into a server and an open window, since both must apply the same range
// rule. An unusable port becomes 0 and does not fall back to the default 5001.
TEST_F(SettingsFileTest, PortsOutsideTheTcpRangeReadAsZero)
{
    for (const PortCase& c : kPortCases) {
        SCOPED_TRACE(c.text);
        const std::string port = std::string("Port=\"") + c.text + "\"";
        const GeneralSettings read = ReadText("<GeneralSettings><Common><LatestMap Name=\"m\"><WindowsOnScreen><Window "
                                              + port + "/></WindowsOnScreen></LatestMap></Common><Servers><Server "
                                              + port + "/></Servers></GeneralSettings>");
        EXPECT_EQ(read.Servers.at(0).Port, c.read);
        EXPECT_EQ(read.WindowsOnScreen.at(0).Server.Port, c.read);
    }
}

// Leading spaces and a sign are accepted and reading stops at the first character that is not a
// digit, so "512px" gives 512. Without any digits the value already held stays: 400 for the width,
// and 300 for the height, whose text is "x".
TEST_F(SettingsFileTest, IntegersAreReadTolerantly)
{
    struct Case
    {
        const char* width;
        int expected;
    };
    const Case cases[] = {
        {"512px", 512}, {"  640", 640}, {"-5", -5}, {"+7", 7}, {"abc", 400}, {"", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const GeneralSettings read = ReadText(std::string("<GeneralSettings><Common><DefaultVideoWindow Width=\"")
                                              + c.width + "\" Height=\"x\"/></Common></GeneralSettings>");
        EXPECT_EQ(read.DefaultWindowWidth, c.expected);
        EXPECT_EQ(read.DefaultWindowHeight, 300);
    }
}

// The mark decides how the texts of the file are decoded; in memory and in the next file they have
// the form given by c.read. Writing adds no mark, so the file must begin directly with the XML
// declaration.
TEST_F(SettingsFileTest, AFileWithAUtf8MarkIsReadAsUtf8AndWrittenAsBefore)
{
    for (const EncodingCase& c : kEncodingCases) {
        SCOPED_TRACE(c.name);
        const GeneralSettings read
            = ReadText(c.mark + "<?xml version=\"1.0\" ?><GeneralSettings><Common><LatestMap Name=\"" + c.text
                       + "\"/></Common><Servers><Server Address=\"" + c.text + "\" Username=\"" + c.text
                       + "\"/></Servers></GeneralSettings>");
        EXPECT_EQ(read.LatestMapName, c.read);
        ASSERT_EQ(read.Servers.size(), 1u);
        EXPECT_EQ(read.Servers[0].Address, c.read);
        EXPECT_EQ(read.Servers[0].Username, c.read);

        const std::string written = FileText(Write(read));
        EXPECT_EQ(written.rfind("<?xml", 0), 0u) << "no mark";
        EXPECT_NE(written.find("Name=\"" + c.read + "\""), std::string::npos);
    }
}

// A marked value that cannot be opened reads as an empty password, yet its stored text is kept and
// written back unchanged. Clear text such as "old pw" is readable, so the next write seals it and
// the clear attribute is gone.
TEST_F(SettingsFileTest, StoredPasswordsThatDoNotOpenAreWrittenBackAsTheyWere)
{
    struct Case
    {
        const char* stored;
        const char* password;
        bool writtenBack; // else sealed anew
    };
    const Case cases[] = {
        {"old pw", "old pw", false},
        {"quvsealed1:AAAA", "", true},
        {"quvsealed1:not base64 !!!", "", true},
        {"quvsealed1:", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The quotes are part of the search text, so a longer value that merely starts the same is
        // not counted. It stands in one server and one window, hence two occurrences.
        const std::string attribute = std::string("Username=\"") + c.stored + "\"";
        const GeneralSettings read = ReadText("<GeneralSettings><Common><LatestMap Name=\"m\"><WindowsOnScreen><Window "
                                              + attribute + "/></WindowsOnScreen></LatestMap></Common><Servers><Server "
                                              + attribute + "/></Servers></GeneralSettings>");
        EXPECT_EQ(read.Servers.at(0).Username, c.password);
        EXPECT_EQ(read.WindowsOnScreen.at(0).Server.Username, c.password);

        EXPECT_EQ(Occurrences(FileText(Write(read)), attribute), c.writtenBack ? 2u : 0u);
    }
}

// Follows one file through two keys. The second user sees empty passwords, sets one anew and
// saves; the other stored values must pass through that save untouched, so that the first user can
// still open them.
TEST_F(SettingsFileTest, PasswordsSealedForAnotherUserSurviveItsSavesUnlessSetAnew)
{
    const QString path = Write(FullSettings());
    {
        ScopedSecretKey otherUsersKey;
        // Creates the key file now, so the read below meets a wrong key and not a missing one.
        ASSERT_TRUE(secret_protection::Protect("creates the other user's key").has_value());
        GeneralSettings read;
        ASSERT_TRUE(SettingsManager::ReadSettings(read, path));
        EXPECT_EQ(read.Servers.at(0).Username, "");
        EXPECT_EQ(read.WindowsOnScreen.at(0).Server.Username, "");

        // Replaces just this password. The window's password stays empty in memory, which must not
        // be taken as a wish to clear the stored one.
        read.Servers.at(0).Username = "new pw";
        Write(read);
        GeneralSettings again;
        ASSERT_TRUE(SettingsManager::ReadSettings(again, path));
        EXPECT_EQ(again.Servers.at(0).Username, "new pw");
        EXPECT_EQ(again.WindowsOnScreen.at(0).Server.Username, "");
    }
    // The first key is in force again here. The window's password opens as before, while the first
    // server's was sealed with the other key and reads as empty. The second server never had a
    // password.
    GeneralSettings read;
    ASSERT_TRUE(SettingsManager::ReadSettings(read, path));
    EXPECT_EQ(Fields(read.WindowsOnScreen.at(0).Server), std::make_tuple("video-1", "window pw", 5002, 250000, 0, ""));
    EXPECT_EQ(read.Servers.at(0).Username, "") << "set anew under the other user's key";
    EXPECT_EQ(read.Servers.at(1).Username, "");
}

// Both calls report failure, and the failed read leaves the settings as they were.
TEST_F(SettingsFileTest, EmptyPathIsRefused)
{
    GeneralSettings settings = Prior();
    EXPECT_FALSE(SettingsManager::ReadSettings(settings, QString()));
    EXPECT_FALSE(SettingsManager::WriteSettings(settings, QString()));
    EXPECT_EQ(settings.LatestMapName, "Old");
}

} // namespace
