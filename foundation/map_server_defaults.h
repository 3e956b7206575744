#pragma once

#include <string>

// Where a new map's map-server source points until the operator changes it.
namespace map_server_defaults {

// The workstation's own host name.
std::string DefaultHost();
// The access key configured for this build (CMake option QUVMAP_MAP_SERVER_KEY).
std::string DefaultKey();

} // namespace map_server_defaults
