#pragma once

#include "camera_windows/camera_server_info.h"

#include <string>

// One open camera window with its server, for the remembered window list.
struct OpenWindowInfo
{
    int Camera = 0;
    std::string Info;
    std::string Address;
    std::string Username;
    int Port = CameraServerInfo::kDefaultPort;
    int Traffic = CameraServerInfo::kDefaultTraffic;
    int Status = 0;
};
