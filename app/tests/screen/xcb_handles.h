#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

// Owners of what xcb hands the screen tests: a connection, and a reply or
// error, which the caller frees.
struct XcbDisconnect
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct XcbFree
{
    void operator()(void* reply) const { std::free(reply); }
};
