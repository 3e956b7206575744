#pragma once

#include <string>

// One video server as listed in the settings and in map files. Texts are bytes
// in the local 8-bit code page (see local_codepage.h).
struct ServerEntry
{
    static constexpr int kDefaultPort = 5001;
    static constexpr int kDefaultTraffic = 500000;

    std::string Address;
    // The server's password as typed; the file attribute carries this name too.
    std::string Username;
    int Port = kDefaultPort;
    int Traffic = kDefaultTraffic;
    // Carried with the entry, never read from or written to a file.
    int Status = 0;
    // A sealed password from the file that does not open here (another user's
    // key, a damaged text), kept as read while Username is empty, so that a
    // save writes it back unless a password is set anew.
    std::string UnopenedUsername;
};
