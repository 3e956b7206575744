#pragma once

#include <cstdint>
#include <string>

// One server of the server manager's list. The camera range is filled only
// for a connected, described server with cameras; otherwise it is 0.
struct ServerInfo
{
    std::int32_t Handle = 0;
    std::string Host;
    std::string Password; // as given to AddServer
    std::int32_t Port = 0;
    std::int32_t State = 0;
    std::int32_t FirstCamera = 0; // 1-based
    std::int32_t LastCamera = 0;  // 1-based
    std::int32_t CameraCount = 0;
};
