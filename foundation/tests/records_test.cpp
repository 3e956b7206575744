/*
 * Pins the default values of the settings and map records by turning each into a tuple and
 * comparing its fields in one step. The defaults matter beyond construction: elements read from a
 * settings file start from them, so a changed default also changes what a missing attribute means.
 */
#include "foundation/general_settings.h"
#include "foundation/local_codepage.h"
#include "foundation/map_data.h"
#include "foundation/map_server_defaults.h"

#include "foundation/tests/file_test_helpers.h"

#include <QSysInfo>
#include <cctype>
#include <gtest/gtest.h>

namespace {

using foundation_tests::Fields;
using foundation_tests::ScalarFields;

constexpr std::size_t kMapServerKeyLength = 15;

TEST(RecordsTest, ServerEntryAndWindowDefaults)
{
    const ServerEntry server;
    const CameraWindowSettings geometry;
    const WindowOnScreen window;
    EXPECT_EQ(Fields(server), std::make_tuple("", "", 5001, 500000, 0, ""));
    EXPECT_EQ(Fields(geometry), std::make_tuple(0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(Fields(window), std::make_tuple(0, "", "", 5001, 500000, 0, ""));
}

TEST(RecordsTest, MapCameraDefaultsAreExactSinglePrecisionValues)
{
    const MapCamera camera;
    EXPECT_EQ(camera.Color, 0x10CC10u);
    EXPECT_EQ(camera.Alpha, 1.0f);
    // The f suffix matters: 0.3 has no exact binary form, and the float 0.3f does not equal the
    // double 0.3.
    EXPECT_EQ(camera.Scale, 0.3f);
    EXPECT_EQ(Fields(camera), std::make_tuple(0, 0.0, 0.0, 0u, 0, 0x10CC10u, 1.0f, 0.3f, "", "", 0, 0));
}

TEST(RecordsTest, GeneralSettingsBeforeAnyFile)
{
    const GeneralSettings settings;
    // Tool bar shown, 400 x 300 windows, archive controls on, latest map loaded.
    EXPECT_EQ(ScalarFields(settings), std::make_tuple(0, 1, 0, 400, 300, 1, 0, 1, ""));
    EXPECT_TRUE(settings.Servers.empty());
    EXPECT_TRUE(settings.CameraWindows.empty());
    EXPECT_TRUE(settings.WindowsOnScreen.empty());
}

TEST(RecordsTest, MapDataDefaultsPointAtTheLocalMapServer)
{
    const MapData map;
    // The host name is asked for at run time and converted to the local code page, so the expected
    // value follows the machine. DefaultKey() must give the same text on each call for this to
    // hold.
    EXPECT_EQ(ScalarFields(map), std::make_tuple("", 0, 0.0, 0.0, 0.0, 0.0, 0, "",
                                                 local_codepage::FromQString(QSysInfo::machineHostName()),
                                                 map_server_defaults::DefaultKey(), 5588, 0, 1, ""));
    EXPECT_TRUE(map.Servers.empty());
    EXPECT_TRUE(map.Cameras.empty());

    // Both sides of the comparison above use DefaultKey(), so it cannot notice a malformed key;
    // length and characters are checked on their own.
    const std::string key = map_server_defaults::DefaultKey();
    EXPECT_EQ(key.size(), kMapServerKeyLength);
    // The cast is needed because std::isalnum is undefined for negative char values.
    for (const char c : key)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << key;
}

} // namespace
