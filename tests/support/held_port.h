#pragma once

// Keeps a port of 127.0.0.1 taken while no server listens on it: a socket
// bound to it without listening, so connects to the port are refused and the
// system hands the port to no one else, not even as the source port of a
// connect to itself. A fake video server started on the port meanwhile
// shares it (both sockets reuse the port), and the hold can go once it listens.
class HeldPort
{
public:
    explicit HeldPort(unsigned short port);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool IsHeld() const { return socket_ >= 0; }

private:
    int socket_ = -1;
};
