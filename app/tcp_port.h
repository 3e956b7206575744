#pragma once

// The ports the dialogs take; anything else is no port, as in the files
// (a larger number would be wrapped into some other port by the resolver).
namespace tcp_port {

constexpr int kMin = 1;
constexpr int kMax = 65535;

constexpr bool IsPort(int port)
{
    return port >= kMin && port <= kMax;
}

} // namespace tcp_port
