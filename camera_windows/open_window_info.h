#pragma once

#include "foundation/server_entry.h"

#include <string>

// One open camera window with its server, for the remembered window list.
struct OpenWindowInfo
{
    int Camera = 0;
    std::string Info;
    std::string Address;
    std::string Username;
    int Port = ServerEntry::kDefaultPort;
    int Traffic = ServerEntry::kDefaultTraffic;
    int Status = 0;
};
