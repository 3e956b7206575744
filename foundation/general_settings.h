#pragma once

#include "foundation/camera_window_settings.h"
#include "foundation/server_entry.h"
#include "foundation/window_on_screen.h"

#include <string>
#include <vector>

// The settings block of settings.xml. The defaults are those a first run
// starts with; the reader overwrites only what the file holds.
struct GeneralSettings
{
    int ServersImportDone = 0;
    int TopToolbarShow = 1;
    // 0 a ring in the state colour, 1 the icon tinted, 2 no indication.
    int CameraStateIndicationType = 0;
    int DefaultWindowWidth = 400;
    int DefaultWindowHeight = 300;
    int EnableArchiveControls = 1;
    int RemoveOnMapChange = 0;
    int LoadLatestMap = 1;
    std::vector<ServerEntry> Servers;
    std::vector<CameraWindowSettings> CameraWindows;
    std::string LatestMapName;
    std::vector<WindowOnScreen> WindowsOnScreen;
};
