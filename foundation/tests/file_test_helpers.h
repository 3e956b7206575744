#pragma once

#include "foundation/general_settings.h"
#include "foundation/map_data.h"
#include "foundation/secret_protection.h"
#include "tests/support/temp_folder.h"

#include <QString>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

// Helpers of the settings and map file tests: records as comparable tuples,
// golden files, and sealed values masked for layout comparisons.
namespace foundation_tests {

// "Склад №1" in Windows-1251: record texts are these bytes, written as they stand.
inline const std::string kCyrillic = "\xD1\xEA\xEB\xE0\xE4 \xB9"
                                     "1";
// The same text in UTF-8, as an editor that re-saved a file writes it, and the
// byte-order mark such an editor puts first.
inline const std::string kCyrillicUtf8 = "\xD0\xA1\xD0\xBA\xD0\xBB\xD0\xB0\xD0\xB4 \xE2\x84\x96"
                                         "1";
inline const std::string kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Files re-saved as UTF-8 (with the mark) and files as written (without):
// the bytes of kCyrillic in the record either way; UTF-8 without the mark is
// taken byte for byte, as any file without the mark.
struct EncodingCase
{
    const char* name;
    std::string mark;
    std::string text;
    std::string read;
};
inline const EncodingCase kEncodingCases[] = {
    {"UTF-8 with the mark", kUtf8ByteOrderMark, kCyrillicUtf8, kCyrillic},
    {"Windows-1251", "", kCyrillic, kCyrillic},
    {"UTF-8 without the mark", "", kCyrillicUtf8, kCyrillicUtf8},
};

// Port texts and how they read: outside 1..65535 as 0, which the resolver
// would otherwise wrap into another port.
struct PortCase
{
    const char* text;
    int read;
};
inline const PortCase kPortCases[] = {
    {"5002", 5002}, {"1", 1},  {"65535", 65535}, {"0", 0},           {"65536", 0},
    {"70000", 0},   {"-1", 0}, {"-65535", 0},    {"99999999999", 0}, {"70000px", 0},
};

// What the XML printer must escape, and a text that looks like a character reference.
inline const std::string kXmlSpecials = "<a & b> \"q\" 'a' &#x41; tab\t";

inline auto Fields(const ServerEntry& s)
{
    return std::tie(s.Address, s.Username, s.Port, s.Traffic, s.Status, s.UnopenedUsername);
}

inline auto Fields(const CameraWindowSettings& w)
{
    return std::tie(w.Camera, w.X, w.Y, w.Width, w.Height, w.Rotate, w.MirrorH, w.MirrorV);
}

inline auto Fields(const WindowOnScreen& w)
{
    return std::tuple_cat(std::tie(w.Camera), Fields(w.Server));
}

inline auto Fields(const MapCamera& c)
{
    return std::tie(c.QuvNumber, c.X, c.Y, c.Type, c.Angle, c.Color, c.Alpha, c.Scale, c.Name, c.Info, c.ShowOnNewAlarm,
                    c.ShowOnNewAutoPlate);
}

template <typename Record>
auto FieldsOf(const std::vector<Record>& records)
{
    std::vector<decltype(Fields(records.front()))> fields;
    for (const Record& record : records)
        fields.push_back(Fields(record));
    return fields;
}

inline auto ScalarFields(const GeneralSettings& s)
{
    return std::tie(s.ServersImportDone, s.TopToolbarShow, s.CameraStateIndicationType, s.DefaultWindowWidth,
                    s.DefaultWindowHeight, s.EnableArchiveControls, s.RemoveOnMapChange, s.LoadLatestMap,
                    s.LatestMapName);
}

inline auto ScalarFields(const MapData& m)
{
    return std::tie(m.Name, m.CoordType, m.Lon1, m.Lat1, m.Lon2, m.Lat2, m.Source, m.FilePath, m.MapServerHost,
                    m.MapServerKey, m.MapServerPort, m.ShowAlarmsDM, m.Version, m.UnopenedMapServerKey);
}

inline std::string FileText(const QString& path)
{
    return test_support::TempFolder::Read(path).toStdString();
}

inline std::string GoldenFile(const char* name)
{
    return FileText(QStringLiteral(QUVMAP_FOUNDATION_TEST_DATA "/") + name);
}

inline std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// depth elements "a", each inside the one before.
inline std::string NestedElements(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Sealed values carry a random nonce; the layout is compared with each one
// replaced by the marker and "MASKED".
inline std::string MaskSealed(const std::string& text)
{
    const std::regex sealed(std::string(secret_protection::kMarker) + "[A-Za-z0-9+/=]+");
    return std::regex_replace(text, sealed, std::string(secret_protection::kMarker) + "MASKED");
}

} // namespace foundation_tests
