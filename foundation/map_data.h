#pragma once

#include "foundation/map_camera.h"
#include "foundation/server_entry.h"

#include <string>
#include <vector>

// The contents of one map file.
struct MapData
{
    enum SourceKind
    {
        kSourceNone = 0,
        kSourceSvgFile = 1,
        kSourceImageFile = 2,
        kSourceMapServer = 3
    };
    enum CoordKind
    {
        kCoordNone = 0,
        kCoordPixels = 1,
        kCoordGeo = 2
    };
    static constexpr int kDefaultMapServerPort = 5588;

    MapData();

    std::string Name;
    int CoordType = kCoordNone;
    double Lon1 = 0.0;
    double Lat1 = 0.0;
    double Lon2 = 0.0;
    double Lat2 = 0.0;
    int Source = kSourceNone;
    // A name inside the map file's folder.
    std::string FilePath;
    std::string MapServerHost;
    std::string MapServerKey;
    int MapServerPort = kDefaultMapServerPort;
    int ShowAlarmsDM = 0;
    std::vector<ServerEntry> Servers;
    std::vector<MapCamera> Cameras;
    int Version = 1;
    // A sealed key from the file that does not open here, kept as read while
    // MapServerKey is empty, so that a save writes it back unless a key is set
    // anew.
    std::string UnopenedMapServerKey;
};
