#pragma once

#include "foundation/general_settings.h"
#include "foundation/map_data.h"
#include "foundation/save_result.h"

#include <QString>

// Reading and writing settings.xml and the map files. Readers change only what
// the file holds (lists are replaced); writers replace the file atomically and
// say whether it was committed or why not, leaving the old file intact on
// failure.
namespace SettingsManager {

bool ReadSettings(GeneralSettings& settings, const QString& path);
SaveResult WriteSettings(const GeneralSettings& settings, const QString& path);

bool ReadMap(MapData* map, const QString& path);
SaveResult WriteMap(const MapData* map, const QString& path);

} // namespace SettingsManager
