#pragma once

#include "foundation/server_entry.h"
#include "server_client/client_limits.h"
#include "server_client/t_cam_alarm_data.h"
#include "server_client/t_cam_status_data.h"
#include "server_client/t_server_data.h"
#include "server_manager/server_camera_range.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One listed video server with what it has told about itself. The camera
// range comes from the network: every look-up goes through Position and
// TableCameraCount, which keep indices inside the 128-entry tables and the
// 2048 global cameras.
struct ServerRecord
{
    static constexpr std::int32_t kDefaultBufferSize = 524288;
    static constexpr std::int32_t kDefaultPort = ServerEntry::kDefaultPort;
    static constexpr std::int32_t kPortMax = 65535;
    static constexpr int kTableSize = TServerData::kPresenceSize;
    static constexpr int kCamerasMax = client_limits::kCamerasMax;

    std::int32_t Handle = 0; // 0 or below: not opened
    std::string LoginPassword;
    std::string Password; // as AddServer received it
    std::string Host;
    std::int32_t BufferSize = kDefaultBufferSize;
    std::int32_t Port = kDefaultPort;
    std::int32_t Extra = 0;
    bool InfoRead = false; // described since it last reached state 3
    std::vector<std::string> CameraNames;
    std::int32_t State = 0;
    TServerData Description {};
    std::array<TCamStatusData, kTableSize> StatusTable {};
    std::array<TCamAlarmData, kTableSize> AlarmTable {};

    // The camera's place in this server's tables, or -1 when the server is
    // not described or does not hold the 0-based camera.
    int Position(int cam0) const;
    // How many cameras from the first fit the tables and the global range.
    int TableCameraCount() const;
    bool IsPresent(int position) const { return Description.Present[position] != 0; }
    // The 1-based cameras this server serves; zeros when it serves none.
    ServerCameraRange ServedRange() const;

    // A port outside 1..65535 is taken as no port: the address resolver would
    // wrap it to another one (70000 to 4464).
    static std::int32_t PortOrDefault(std::int32_t port) { return port < 1 || port > kPortMax ? kDefaultPort : port; }
};
