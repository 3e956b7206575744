#pragma once

#include "foundation/server_entry.h"

#include <string>

// The server that delivers one window's camera, as the controller looked it
// up. Texts are bytes in the local code page.
struct CameraServerInfo
{
    // Address and port joined by a colon, as the window title shows them.
    std::string Info;
    std::string Address;
    // The server's password, as the server entry keeps it.
    std::string Username;
    int Port = ServerEntry::kDefaultPort;
    int Traffic = ServerEntry::kDefaultTraffic;
    int Status = 0;

    // "host:port", the form of Info; empty without a host (the server was never learnt).
    static std::string AddressText(const std::string& address, int port)
    {
        return address.empty() ? std::string() : address + ":" + std::to_string(port);
    }
};
