// A tiny stand-in for the maker's client library, built by the tests and
// loaded at run time: a few entries under their export names, one of which
// throws, and many missing.
#include "server_client/t_socket_state.h"

#include <stdexcept>

constexpr int kFakeStateOfEveryHandle = socket_state::kConnected;

int FakeOpenServer(char*, char*, int port, int, int) __asm__("QuvClient_OpenServer$qqspct1iii");
int FakeOpenServer(char*, char*, int port, int, int)
{
    return port + 1;
}

int FakeState(TSocketState* out, int handle) __asm__("QuvClient_State$qqsp12TSocketStatei");
int FakeState(TSocketState* out, int handle)
{
    *out = kFakeStateOfEveryHandle;
    return handle;
}

int FakeWD(int*) __asm__("QuvClient_WD$qqspi");
int FakeWD(int*)
{
    throw std::runtime_error("a fault inside the library");
}
