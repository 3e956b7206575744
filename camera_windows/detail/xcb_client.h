#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// Calls to the X display, on Qt's connection or on one of the program's own
// beside it, and what they hand out.
namespace xcb_client {

struct Disconnect
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Replies and events, which xcb allocates with malloc.
struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyHolder = std::unique_ptr<Reply, FreeReply>;

// Asked first and taken later, so that several atoms take one round trip.
inline xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* connection, const char* name)
{
    return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

// XCB_ATOM_NONE when the display did not answer.
inline xcb_atom_t TakeAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    const ReplyHolder<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
}

} // namespace xcb_client
