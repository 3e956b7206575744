/*
 * Writes MapData records as XML with SettingsManager::WriteMap, reads them with ReadMap, and
 * checks what survives, what is cut and what is hidden. The fixture's Write, ReadBack and ReadText
 * share one plan.xml in a temporary folder, so a read sees whatever was written last. Reads may
 * start from a filled record, which shows which fields a file leaves alone and which it resets.
 * Two values are treated as secrets, the map server key and a server's Username: they are sealed
 * in the file and open only under the key they were sealed with.
 */
#include "foundation/settings_manager.h"

#include "foundation/map_server_defaults.h"
#include "foundation/tests/file_test_helpers.h"
#include "foundation/tests/scoped_secret_key.h"
#include "tests/support/scoped_environment.h"

#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace foundation_tests;
using test_support::TempFolder;

// Sets only these five fields; Type, Angle, Scale, Info and the flags keep the defaults of
// MapCamera.
MapCamera Camera(int number, double x, double y, std::uint32_t color, float alpha)
{
    MapCamera camera;
    camera.QuvNumber = number;
    camera.X = x;
    camera.Y = y;
    camera.Color = color;
    camera.Alpha = alpha;
    return camera;
}

// Every stored field away from its default, for the given background source.
MapData FullMap(int source)
{
    MapData map;
    // The ampersand and angle brackets have to be escaped in XML, so even the plain name exercises
    // the escaping.
    map.Name = "Plan & <1>";
    map.Source = source;
    map.CoordType = MapData::kCoordGeo;
    // Coordinates are stored with six significant digits, so these values are short enough to come
    // back unchanged. The 1e-07 below covers the exponent form.
    map.Lat1 = 55.7512;
    map.Lon1 = 37.6184;
    map.Lat2 = -33.5;
    map.Lon2 = 1e-07;
    // A map server is stored by host and port, the other sources by file path. Only the matching
    // part is filled, because only that part is written and could come back.
    if (source == MapData::kSourceMapServer) {
        map.MapServerHost = "maps.local";
        map.MapServerPort = 6000;
    } else {
        map.FilePath = "plan.png";
    }
    map.ShowAlarmsDM = 1;
    ServerEntry server;
    server.Address = "video-1";
    // Treated as a secret despite the field's name: the file must hold it sealed, never as
    // readable text.
    server.Username = "server pw";
    map.Servers = {server};
    // The fractions of 120.9 and -33.7 are lost on writing, so tests that compare positions expect
    // 120 and -33. The colour 0xFFFFFFFF lies beyond a signed 32-bit integer and checks that the
    // full unsigned range survives.
    map.Cameras = {Camera(12, 120.9, -33.7, MapCamera::kDefaultColor, 0.5f), Camera(2048, 0.0, 7.0, 0xFFFFFFFF, 1.0f)};
    map.Cameras[0].Type = 1;
    map.Cameras[0].Angle = -45;
    map.Cameras[0].Info = "gate \"north\"";
    map.Cameras[0].ShowOnNewAlarm = 1;
    map.Cameras[1].Type = 0xFFFFFFFF;
    map.Cameras[1].Scale = 1.25f;
    map.Cameras[1].ShowOnNewAutoPlate = 1;
    return map;
}

class MapFileTest : public testing::Test
{
protected:
    QString Path() const { return folder_.File("plan.xml"); }

    // Returns the raw bytes so that tests can search the text itself. The check is EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string Write(const MapData& map)
    {
        EXPECT_TRUE(SettingsManager::WriteMap(&map, Path()));
        return FileText(Path());
    }

    // Takes the record by value and reads over that copy, so the caller's record stays as it was
    // and can be compared with the result. Without an argument the read starts from defaults.
    MapData ReadBack(MapData map = MapData())
    {
        EXPECT_TRUE(SettingsManager::ReadMap(&map, Path()));
        return map;
    }

    // Puts the text on disk directly instead of through WriteMap, which allows content that
    // WriteMap would not produce, such as unknown words or missing elements.
    MapData ReadText(const std::string& text, MapData map = MapData())
    {
        folder_.Write("plan.xml", QByteArray::fromStdString(text));
        return ReadBack(map);
    }

    // Stays in force for the whole test, so what Write seals ReadBack can open. Another one
    // created in an inner scope takes over until that scope ends.
    ScopedSecretKey key_;
    TempFolder folder_;
};

TEST_F(MapFileTest, RoundTripKeepsTheStoredFields)
{
    for (const int source : {MapData::kSourceSvgFile, MapData::kSourceImageFile, MapData::kSourceMapServer}) {
        SCOPED_TRACE(source);
        MapData written = FullMap(source);
        written.Name = kCyrillic + kXmlSpecials;
        // FullMap leaves the path empty for a map server, and it must stay empty here, since no
        // file element is written for that source and a path would be lost.
        written.FilePath = written.FilePath.empty() ? "" : kCyrillic + ".png";
        written.Lat1 = 55.7512345;
        written.Servers[0].Address = kCyrillic;
        written.Servers[0].Username = "pw " + kXmlSpecials + kCyrillic;
        // The status and the camera name below belong to the running program. They are set here to
        // show that they do not reach the file.
        written.Servers[0].Status = 3;
        written.Cameras[0].Name = "run-time name";
        written.Cameras[1].Info = kCyrillic + kXmlSpecials;
        const std::string bytes = Write(written);

        // Positions cut to whole numbers, coordinates to six digits, no names or statuses.
        MapData expected = written;
        // 55.7512345 has nine digits, and six significant ones leave 55.7512.
        expected.Lat1 = 55.7512;
        expected.Servers[0].Status = 0;
        expected.Cameras[0].Name.clear();
        expected.Cameras[0].X = 120.0;
        expected.Cameras[0].Y = -33.0;
        const MapData read = ReadBack();
        EXPECT_EQ(ScalarFields(read), ScalarFields(expected));
        EXPECT_EQ(FieldsOf(read.Servers), FieldsOf(expected.Servers));
        EXPECT_EQ(FieldsOf(read.Cameras), FieldsOf(expected.Cameras));

        // The closing quote and Username in the search text also pin the attribute order: the
        // address comes directly before the sealed value.
        EXPECT_NE(bytes.find(kCyrillic + "\" Username"), std::string::npos) << "texts are bytes as they stand";
        // The second text is the start of the password in its XML-escaped form, which a search for
        // the raw password would miss. The default key is included because FullMap sets no key of
        // its own.
        for (const std::string& secret :
             {written.Servers[0].Username, std::string("pw &lt;a &amp; b&gt;"), map_server_defaults::DefaultKey()}) {
            EXPECT_EQ(bytes.find(secret), std::string::npos) << "a secret in clear: " << secret;
        }
    }
}

TEST_F(MapFileTest, WrittenLayoutMatchesTheGoldenFile)
{
    // Sealed values are masked first, so the golden file fixes the elements, the attributes, their
    // order and the number texts, but not the sealed bytes.
    EXPECT_EQ(MaskSealed(Write(FullMap(MapData::kSourceMapServer))), GoldenFile("map_layout.xml"));
}

TEST_F(MapFileTest, SourceAndCoordTypeTextsBothWays)
{
    struct Case
    {
        int source;
        int coordType;
        const char* mapElement;
        bool fileElement;
        bool mapServerElement;
        int sourceRead;
        int coordTypeRead;
    };
    // Values without a text of their own, such as source 9 and coordinate type 7, are written as
    // empty texts and come back as 0. Sources 1 and 2 add a File element, 3 adds a HelioRama5
    // element, and the rest add neither.
    const Case cases[] = {
        {0, 0, "<Map Source=\"\" CoordType=\"\">", false, false, 0, 0},
        {1, 1, "<Map Source=\"svgfile\" CoordType=\"pixels\">", true, false, 1, 1},
        {2, 2, "<Map Source=\"imagefile\" CoordType=\"geo\">", true, false, 2, 2},
        {3, 1, "<Map Source=\"heliorama5\" CoordType=\"pixels\">", false, true, 3, 1},
        {9, 7, "<Map Source=\"\" CoordType=\"\">", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapElement);
        MapData written;
        written.Source = c.source;
        written.CoordType = c.coordType;
        const std::string bytes = Write(written);
        EXPECT_NE(bytes.find(c.mapElement), std::string::npos);
        EXPECT_NE(bytes.find("<GeoCoordinates "), std::string::npos);
        EXPECT_NE(bytes.find("<CamerasSettings "), std::string::npos);
        EXPECT_EQ(bytes.find("<File ") != std::string::npos, c.fileElement);
        EXPECT_EQ(bytes.find("<HelioRama5 ") != std::string::npos, c.mapServerElement);

        // Starts from a new record, so an empty text leaves the default 0 in place.
        const MapData read = ReadBack();
        EXPECT_EQ(read.Source, c.sourceRead);
        EXPECT_EQ(read.CoordType, c.coordTypeRead);
    }
}

TEST_F(MapFileTest, UnknownSourceAndCoordTypeTextsLeaveTheFields)
{
    struct Case
    {
        const char* map;
        int source;
        int coordType;
    };
    // The record holds image file and geographic coordinates before reading.
    const Case cases[] = {
        {"<Map Source=\"heliorama5\" CoordType=\"pixels\"/>", 3, 1},
        {"<Map Source=\"svgfile\"/>", 1, 2},
        {"<Map Source=\"SVGFILE\" CoordType=\"Pixels\"/>", 2, 2},
        {"<Map Source=\"heliorama\" CoordType=\"geo \"/>", 2, 2},
        {"<Map/>", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        MapData prior;
        prior.Source = MapData::kSourceImageFile;
        prior.CoordType = MapData::kCoordGeo;
        const MapData read = ReadText(std::string("<QuvMap>") + c.map + "</QuvMap>", prior);
        EXPECT_EQ(read.Source, c.source);
        EXPECT_EQ(read.CoordType, c.coordType);
    }
}

TEST_F(MapFileTest, OlderFilesNameThePictureOnTheMapElement)
{
    struct Case
    {
        const char* map;
        int source;
        int coordType;
        const char* filePath;
    };
    // The Path on the Map element counts only if it is not empty, Source is missing or empty, and
    // there is no File element. It then makes the source an image file with pixel coordinates,
    // even where the file says "geo". In the fifth case the File element wins: its path is read,
    // and the source stays 0.
    const Case cases[] = {
        {"<Map Path=\"old.png\"/>", 2, 1, "old.png"},
        {"<Map Source=\"\" CoordType=\"geo\" Path=\"old.png\"/>", 2, 1, "old.png"},
        {"<Map Source=\"svgfile\" Path=\"old.png\"><File/></Map>", 1, 0, ""},
        {"<Map Source=\"bogus\" Path=\"old.png\"/>", 0, 0, ""},
        {"<Map Path=\"old.png\"><File Path=\"new.png\"/></Map>", 0, 0, "new.png"},
        {"<Map Path=\"\"/>", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const MapData read = ReadText(std::string("<QuvMap>") + c.map + "</QuvMap>");
        EXPECT_EQ(read.Source, c.source);
        EXPECT_EQ(read.CoordType, c.coordType);
        EXPECT_EQ(read.FilePath, c.filePath);
    }
}

TEST_F(MapFileTest, CameraAttributesStartFromTheDefaults)
{
    struct Case
    {
        const char* attributes;
        // Turns a default camera into the expected one; an empty function states that the
        // attributes change nothing.
        std::function<void(MapCamera&)> change;
    };
    // Integers are read from the front of the text, so "1px" gives 1 and "-90deg" gives -90, and
    // "-1" becomes 0xFFFFFFFF in an unsigned field. Unreadable text is handled in two ways: type
    // and color become 0, while alpha and scale keep their defaults.
    const Case cases[] = {
        {"", [](MapCamera&) {}},
        {"type=\"-1\" color=\"-1\"", [](MapCamera& c) { c.Type = c.Color = 0xFFFFFFFF; }},
        {"type=\"abc\" color=\"abc\"", [](MapCamera& c) { c.Type = c.Color = 0; }},
        {"type=\"1px\" color=\" 255\"",
         [](MapCamera& c) {
             c.Type = 1;
             c.Color = 255;
         }},
        {"alpha=\"0.5\" scale=\"0.3\"",
         [](MapCamera& c) {
             c.Alpha = 0.5f;
             c.Scale = 0.3f;
         }},
        {"alpha=\"x\" scale=\"\"", [](MapCamera&) {}},
        {"x=\"12.7\" y=\"-3.25\"",
         [](MapCamera& c) {
             c.X = 12.7;
             c.Y = -3.25;
         }},
        {"QuvNumber=\" 5\" angle=\"-90deg\" Info=\"a &amp; b\"",
         [](MapCamera& c) {
             c.QuvNumber = 5;
             c.Angle = -90;
             c.Info = "a & b";
         }},
        {"ShowOnNewAlarm=\"1\" ShowOnNewAutoPlate=\"2\"",
         [](MapCamera& c) {
             c.ShowOnNewAlarm = 1;
             c.ShowOnNewAutoPlate = 2;
         }},
        {"Name=\"not stored\"", [](MapCamera&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const MapData read
            = ReadText(std::string("<QuvMap><Cameras><Camera ") + c.attributes + "/></Cameras></QuvMap>");
        MapCamera expected;
        c.change(expected);
        ASSERT_EQ(read.Cameras.size(), 1u);
        EXPECT_EQ(Fields(read.Cameras[0]), Fields(expected));
    }
}

TEST_F(MapFileTest, PortsOutsideTheTcpRangeReadAsZero)
{
    for (const PortCase& c : kPortCases) {
        SCOPED_TRACE(c.text);
        // The same attribute goes into the map server element and into a server entry, so both
        // places have to apply the same range rule.
        const std::string port = std::string("Port=\"") + c.text + "\"";
        const MapData read = ReadText("<QuvMap><Map Source=\"heliorama5\"><HelioRama5 " + port
                                      + "/></Map><Servers><Server " + port + "/></Servers></QuvMap>");
        EXPECT_EQ(read.MapServerPort, c.read);
        EXPECT_EQ(read.Servers.at(0).Port, c.read);
    }
}

TEST_F(MapFileTest, PositionsAreWrittenCutTowardZero)
{
    struct Case
    {
        double position;
        const char* written;
        double read;
    };
    // -0.99 must come out as "0" and not "-0", since the position is cut to an integer before it
    // is printed.
    const Case cases[] = {
        {120.9, "x=\"120\" y=\"120\"", 120.0},
        {-33.7, "x=\"-33\" y=\"-33\"", -33.0},
        {-0.99, "x=\"0\" y=\"0\"", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        MapData written;
        written.Cameras = {Camera(1, c.position, c.position, MapCamera::kDefaultColor, 1.0f)};
        EXPECT_NE(Write(written).find(c.written), std::string::npos);
        const MapData read = ReadBack();
        ASSERT_EQ(read.Cameras.size(), 1u);
        EXPECT_EQ(read.Cameras[0].X, c.read);
        EXPECT_EQ(read.Cameras[0].Y, c.read);
    }
}

TEST_F(MapFileTest, RootVersionAndListReplacement)
{
    struct Case
    {
        const char* text;
        int version;
        const char* name;
        std::size_t servers;
        std::size_t cameras;
    };
    // The record holds version 1, the name "Old", one server and one camera.
    const Case cases[] = {
        {"<QuvMap/>", 1, "Old", 0, 0},
        {"<QuvMap Version=\"3\"><Scene/></QuvMap>", 3, "Old", 0, 0},
        {"<QuvMap Version=\"x\"><Scene Name=\"New\"/></QuvMap>", 1, "New", 0, 0},
        {"<Other Version=\"2\"><Servers><A/><!-- c --><B/></Servers><Cameras>text<C/></Cameras></Other>", 2, "Old", 2,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MapData prior;
        prior.Name = "Old";
        prior.Servers.resize(1);
        prior.Cameras.resize(1);
        const MapData read = ReadText(c.text, prior);
        EXPECT_EQ(read.Version, c.version);
        EXPECT_EQ(read.Name, c.name);
        EXPECT_EQ(read.Servers.size(), c.servers);
        EXPECT_EQ(read.Cameras.size(), c.cameras);
    }
}

TEST_F(MapFileTest, AFileWithAUtf8MarkIsReadAsUtf8AndWrittenAsBefore)
{
    for (const EncodingCase& c : kEncodingCases) {
        SCOPED_TRACE(c.name);
        // The same text stands in four attributes, one of them the map server key, so a wrong
        // decoding would show in each of them.
        const MapData read
            = ReadText(c.mark + "<?xml version=\"1.0\" ?><QuvMap><Map Source=\"heliorama5\">" + "<HelioRama5 Server=\""
                       + c.text + "\" Key=\"" + c.text + "\"/></Map>" + "<Scene Name=\"" + c.text
                       + "\"/><Cameras><Camera Info=\"" + c.text + "\"/></Cameras></QuvMap>");
        EXPECT_EQ(std::tie(read.MapServerHost, read.MapServerKey, read.Name), std::tie(c.read, c.read, c.read));
        ASSERT_EQ(read.Cameras.size(), 1u);
        EXPECT_EQ(read.Cameras[0].Info, c.read);

        const std::string written = Write(read);
        // Searching backwards from position 0 can only match at the very start, so a byte order
        // mark in front of the declaration would fail the check.
        EXPECT_EQ(written.rfind("<?xml", 0), 0u) << "no mark";
        EXPECT_NE(written.find("Name=\"" + c.read + "\""), std::string::npos);
    }
}

TEST_F(MapFileTest, StoredSecretsThatDoNotOpenAreWrittenBackAsTheyWere)
{
    struct Case
    {
        const char* stored;
        const char* secret;
        bool writtenBack; // else sealed anew
    };
    // A value without the "quvsealed1:" prefix is taken as the secret itself and sealed at the
    // next save, so its readable form disappears from the file. A value with the prefix that
    // cannot be opened reads as empty, yet its stored text has to return unchanged, otherwise a
    // plain load and save would destroy the secret.
    const Case cases[] = {
        {"OldKey123456789", "OldKey123456789", false},
        {"quvsealed1:AAAA", "", true},
        {"quvsealed1:", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string key = std::string("Key=\"") + c.stored + "\"";
        const std::string password = std::string("Username=\"") + c.stored + "\"";
        const MapData read = ReadText("<QuvMap><Map Source=\"heliorama5\"><HelioRama5 Server=\"h\" " + key
                                      + "/></Map><Servers><Server Address=\"a\" " + password + "/></Servers></QuvMap>");
        EXPECT_EQ(read.MapServerKey, c.secret);
        EXPECT_EQ(read.Servers.at(0).Username, c.secret);

        const std::string written = Write(read);
        // Counts the whole attribute, so a stored value written twice would fail as surely as one
        // that got lost.
        EXPECT_EQ(Occurrences(written, key), c.writtenBack ? 1u : 0u);
        EXPECT_EQ(Occurrences(written, password), c.writtenBack ? 1u : 0u);
    }
}

TEST_F(MapFileTest, SecretsSealedForAnotherUserSurviveItsSavesUnlessSetAnew)
{
    Write(FullMap(MapData::kSourceMapServer));
    {
        // Replaces the fixture's key until the end of this block, standing for a second user who
        // opens the same file.
        ScopedSecretKey otherUsersKey;
        ASSERT_TRUE(secret_protection::Protect("creates the other user's key").has_value());
        MapData read = ReadBack();
        EXPECT_EQ(read.MapServerHost, "maps.local");
        // Neither secret opens under the other key, so both read as empty, while the host, which
        // is not sealed, is still readable.
        EXPECT_EQ(read.MapServerKey, "");
        EXPECT_EQ(read.Servers.at(0).Username, "");

        // Only the map server key is set anew. The Username stays empty in the record, and the
        // save below must write back its stored form instead of an empty secret.
        read.MapServerKey = "NewKey123456789";
        Write(read);
        const MapData again = ReadBack();
        EXPECT_EQ(again.MapServerKey, "NewKey123456789");
        EXPECT_EQ(again.Servers.at(0).Username, "");
    }
    // The first key is back in force. The Username sealed with it opens again after the other
    // user's save, but the new map server key was sealed with the other key and reads as empty.
    const MapData read = ReadBack();
    EXPECT_EQ(Fields(read.Servers.at(0)), std::make_tuple("video-1", "server pw", 5001, 500000, 0, ""));
    EXPECT_EQ(read.MapServerKey, "") << "set anew under the other user's key";
}

TEST_F(MapFileTest, CommaLocaleChangesNeitherWritingNorReading)
{
    test_support::ScopedCommaLocale commaLocale;
    if (!commaLocale.Available())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";

    const MapData written = FullMap(MapData::kSourceImageFile);
    const std::string bytes = Write(written);
    // Under a comma locale, plain C formatting would print 55,7512, and plain C parsing would stop
    // at the point and read 55.
    EXPECT_NE(bytes.find("lat1=\"55.7512\" lon1=\"37.6184\""), std::string::npos);
    EXPECT_NE(bytes.find("alpha=\"0.5\" scale=\"0.3\""), std::string::npos);
    const MapData read = ReadBack();
    EXPECT_EQ(std::tie(read.Lat1, read.Lon1, read.Lat2, read.Lon2),
              std::tie(written.Lat1, written.Lon1, written.Lat2, written.Lon2));
    ASSERT_EQ(read.Cameras.size(), 2u);
    EXPECT_EQ(read.Cameras[0].Alpha, 0.5f);
    EXPECT_EQ(read.Cameras[1].Scale, 1.25f);
}

TEST_F(MapFileTest, MissingRecordOrPathIsRefused)
{
    MapData map = FullMap(MapData::kSourceSvgFile);
    EXPECT_FALSE(SettingsManager::WriteMap(nullptr, Path()));
    EXPECT_FALSE(SettingsManager::WriteMap(&map, QString()));
    // A refused write must not leave an empty or partial file behind.
    EXPECT_FALSE(QFileInfo::exists(Path()));
    // Puts a valid file in place, so the two refusals below can only come from the missing
    // argument.
    Write(map);
    EXPECT_FALSE(SettingsManager::ReadMap(nullptr, Path()));
    EXPECT_FALSE(SettingsManager::ReadMap(&map, QString()));
}

} // namespace
