#pragma once

#include "foundation/general_settings.h"
#include "foundation/map_data.h"

#include <QString>

// Reading and writing settings.xml and the map files. Readers change only what
// the file holds (lists are replaced); writers replace the file atomically and
// return whether it was committed, leaving the old file intact on failure.
namespace SettingsManager {

bool ReadSettings(GeneralSettings& settings, const QString& path);
bool WriteSettings(const GeneralSettings& settings, const QString& path);

bool ReadMap(MapData* map, const QString& path);
bool WriteMap(const MapData* map, const QString& path);

} // namespace SettingsManager
