#include "camera_windows/skip_taskbar_and_pager.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// More states than the window manager and Qt ever set together.
constexpr std::uint32_t kStatesMax = 64;
constexpr std::uint8_t kAtomBits = 32;

struct Disconnect
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyHolder = std::unique_ptr<Reply, FreeReply>;

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* connection, const char* name)
{
    return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

xcb_atom_t TakeAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    const ReplyHolder<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
}

std::vector<xcb_atom_t> States(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const ReplyHolder<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, kStatesMax), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != kAtomBits)
        return {};
    const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
    return std::vector<xcb_atom_t>(first, first + std::max(count, 0));
}

} // namespace

void SkipTaskbarAndPager(QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // A connection of its own, on the display DISPLAY names, as Qt has no
    // public call for its own.
    const Connection connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* const x = connection.get();
    if (xcb_connection_has_error(x))
        return;
    // Asked together, answered in one round trip.
    const xcb_intern_atom_cookie_t stateAsked = AskAtom(x, "_NET_WM_STATE");
    const xcb_intern_atom_cookie_t taskbarAsked = AskAtom(x, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_intern_atom_cookie_t pagerAsked = AskAtom(x, "_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t state = TakeAtom(x, stateAsked);
    const xcb_atom_t skips[] = {TakeAtom(x, taskbarAsked), TakeAtom(x, pagerAsked)};
    if (state == XCB_ATOM_NONE || std::count(std::begin(skips), std::end(skips), XCB_ATOM_NONE) > 0)
        return;

    // Qt merges its own states into what it finds here when it maps the window.
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::vector<xcb_atom_t> states = States(x, id, state);
    for (const xcb_atom_t skip : skips) {
        if (std::find(states.begin(), states.end(), skip) == states.end())
            states.push_back(skip);
    }
    // Checked, so the server has taken the states before Qt, on its own
    // connection, asks it to map the window.
    const ReplyHolder<xcb_generic_error_t> error(
        xcb_request_check(x, xcb_change_property_checked(x, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, kAtomBits,
                                                         static_cast<std::uint32_t>(states.size()), states.data())));
}
