#include "foundation/settings_manager.h"

#include "foundation/number_text.h"
#include "foundation/server_entry_xml.h"
#include "foundation/xml_attributes.h"
#include "foundation/xml_file.h"

#include <cstring>

namespace SettingsManager {

namespace {

using namespace xml_attributes;

struct NamedCode
{
    int code;
    const char* text;
};

constexpr NamedCode kSources[] = {
    {MapData::kSourceSvgFile, "svgfile"},
    {MapData::kSourceImageFile, "imagefile"},
    {MapData::kSourceMapServer, "heliorama5"},
};
constexpr NamedCode kCoordTypes[] = {
    {MapData::kCoordPixels, "pixels"},
    {MapData::kCoordGeo, "geo"},
};

template <std::size_t N>
const char* TextOf(const NamedCode (&table)[N], int code)
{
    for (const NamedCode& entry : table) {
        if (entry.code == code)
            return entry.text;
    }
    return "";
}

// Case-sensitive; an unknown text leaves the field unchanged.
template <std::size_t N>
void ReadCode(const NamedCode (&table)[N], const char* text, int& field)
{
    if (!text)
        return;
    for (const NamedCode& entry : table) {
        if (std::strcmp(entry.text, text) == 0)
            field = entry.code;
    }
}

// type and color: present but not a number gives 0; negatives wrap to 32 bits.
void ReadUnsigned32(const TiXmlElement& element, const char* name, std::uint32_t& field)
{
    const char* text = element.Attribute(name);
    if (!text)
        return;
    int value = 0;
    number_text::ParseInt(text, value);
    field = static_cast<std::uint32_t>(value);
}

void ReadFloat(const TiXmlElement& element, const char* name, float& field)
{
    double value = field;
    ReadDouble(element, name, value);
    field = static_cast<float>(value);
}

void ReadMapElement(const TiXmlElement& mapElement, MapData& map)
{
    const char* sourceText = mapElement.Attribute("Source");
    ReadCode(kSources, sourceText, map.Source);
    ReadCode(kCoordTypes, mapElement.Attribute("CoordType"), map.CoordType);
    if (const TiXmlElement* e = mapElement.FirstChildElement("GeoCoordinates")) {
        ReadDouble(*e, "lat1", map.Lat1);
        ReadDouble(*e, "lon1", map.Lon1);
        ReadDouble(*e, "lat2", map.Lat2);
        ReadDouble(*e, "lon2", map.Lon2);
    }
    if (const TiXmlElement* e = mapElement.FirstChildElement("File"))
        ReadText(*e, "Path", map.FilePath);
    if (const TiXmlElement* e = mapElement.FirstChildElement("HelioRama5")) {
        ReadText(*e, "Server", map.MapServerHost);
        ReadSecret(*e, "Key", map.MapServerKey, map.UnopenedMapServerKey);
        ReadPort(*e, "Port", map.MapServerPort);
    }
    if (const TiXmlElement* e = mapElement.FirstChildElement("CamerasSettings"))
        ReadInt(*e, "ShowAlarmsDM", map.ShowAlarmsDM);

    // Older files name the picture on the Map element itself.
    const bool noSourceText = !sourceText || !*sourceText;
    if (map.FilePath.empty() && noSourceText) {
        ReadText(mapElement, "Path", map.FilePath);
        if (!map.FilePath.empty()) {
            map.CoordType = MapData::kCoordPixels;
            map.Source = MapData::kSourceImageFile;
        }
    }
}

MapCamera ReadCamera(const TiXmlElement& element)
{
    MapCamera camera;
    ReadText(element, "Info", camera.Info);
    ReadInt(element, "QuvNumber", camera.QuvNumber);
    ReadDouble(element, "x", camera.X);
    ReadDouble(element, "y", camera.Y);
    ReadUnsigned32(element, "type", camera.Type);
    ReadInt(element, "angle", camera.Angle);
    ReadUnsigned32(element, "color", camera.Color);
    ReadFloat(element, "alpha", camera.Alpha);
    ReadFloat(element, "scale", camera.Scale);
    ReadInt(element, "ShowOnNewAlarm", camera.ShowOnNewAlarm);
    ReadInt(element, "ShowOnNewAutoPlate", camera.ShowOnNewAutoPlate);
    return camera;
}

std::vector<MapCamera> ReadCameras(const TiXmlElement* list)
{
    std::vector<MapCamera> cameras;
    if (!list)
        return cameras;
    for (const TiXmlElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement())
        cameras.push_back(ReadCamera(*child));
    return cameras;
}

bool WriteMapElement(TiXmlElement& root, const MapData& map)
{
    TiXmlElement& mapElement = AddChild(root, "Map");
    WriteText(mapElement, "Source", TextOf(kSources, map.Source));
    WriteText(mapElement, "CoordType", TextOf(kCoordTypes, map.CoordType));

    TiXmlElement& geo = AddChild(mapElement, "GeoCoordinates");
    WriteDouble(geo, "lat1", map.Lat1);
    WriteDouble(geo, "lon1", map.Lon1);
    WriteDouble(geo, "lat2", map.Lat2);
    WriteDouble(geo, "lon2", map.Lon2);

    bool sealed = true;
    if (map.Source == MapData::kSourceSvgFile || map.Source == MapData::kSourceImageFile)
        WriteText(AddChild(mapElement, "File"), "Path", map.FilePath);
    if (map.Source == MapData::kSourceMapServer) {
        TiXmlElement& server = AddChild(mapElement, "HelioRama5");
        WriteText(server, "Server", map.MapServerHost);
        sealed = WriteSecret(server, "Key", map.MapServerKey, map.UnopenedMapServerKey);
        WriteInt(server, "Port", map.MapServerPort);
    }
    WriteInt(AddChild(mapElement, "CamerasSettings"), "ShowAlarmsDM", map.ShowAlarmsDM);
    return sealed;
}

void WriteCamera(TiXmlElement& list, const MapCamera& camera)
{
    TiXmlElement& element = AddChild(list, "Camera");
    WriteInt(element, "QuvNumber", camera.QuvNumber);
    WriteText(element, "Info", camera.Info);
    WriteInt(element, "x", number_text::TruncateToInt(camera.X));
    WriteInt(element, "y", number_text::TruncateToInt(camera.Y));
    WriteInt(element, "type", static_cast<int>(camera.Type));
    WriteInt(element, "angle", camera.Angle);
    WriteInt(element, "color", static_cast<int>(camera.Color));
    WriteDouble(element, "alpha", camera.Alpha);
    WriteDouble(element, "scale", camera.Scale);
    WriteInt(element, "ShowOnNewAlarm", camera.ShowOnNewAlarm);
    WriteInt(element, "ShowOnNewAutoPlate", camera.ShowOnNewAutoPlate);
}

} // namespace

bool ReadMap(MapData* map, const QString& path)
{
    if (!map)
        return false;
    TiXmlDocument document;
    const TiXmlElement* root = xml_file::LoadRoot(path, document);
    if (!root)
        return false;

    ReadInt(*root, "Version", map->Version);
    if (const TiXmlElement* mapElement = root->FirstChildElement("Map"))
        ReadMapElement(*mapElement, *map);
    if (const TiXmlElement* scene = root->FirstChildElement("Scene"))
        ReadText(*scene, "Name", map->Name);
    map->Servers = server_entry_xml::ReadList(root->FirstChildElement("Servers"));
    map->Cameras = ReadCameras(root->FirstChildElement("Cameras"));
    return true;
}

SaveResult WriteMap(const MapData* map, const QString& path)
{
    if (!map || path.isEmpty())
        return {SaveResult::Problem::kWriteError, {}};
    TiXmlDocument document;
    xml_file::AddDeclaration(document);
    TiXmlElement& root = AddChild(document, "QuvMap");
    WriteInt(root, "Version", map->Version);
    bool sealed = WriteMapElement(root, *map);
    WriteText(AddChild(root, "Scene"), "Name", map->Name);
    sealed = server_entry_xml::WriteList(AddChild(root, "Servers"), map->Servers) && sealed;
    TiXmlElement& cameras = AddChild(root, "Cameras");
    for (const MapCamera& camera : map->Cameras)
        WriteCamera(cameras, camera);
    // A secret that could not be sealed is never written in clear.
    if (!sealed)
        return {SaveResult::Problem::kNotSealed, {}};
    return xml_file::Save(document, path);
}

} // namespace SettingsManager
