#include "camera_windows/skip_taskbar_and_pager.h"

#include "camera_windows/detail/xcb_client.h"

#include <QWidget>
#include <QX11Info>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// More states than the window manager and Qt ever set together.
constexpr std::uint32_t kStatesMax = 64;
constexpr std::uint8_t kAtomBits = 32;

using xcb_client::ReplyHolder;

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
    if (!QX11Info::isPlatformX11())
        return;
    // Qt's own connection: on the display Qt shows the window on, and ahead
    // of the map Qt asks for next.
    xcb_connection_t* const x = QX11Info::connection();
    // Asked together, answered in one round trip.
    const xcb_intern_atom_cookie_t stateAsked = xcb_client::AskAtom(x, "_NET_WM_STATE");
    const xcb_intern_atom_cookie_t taskbarAsked = xcb_client::AskAtom(x, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_intern_atom_cookie_t pagerAsked = xcb_client::AskAtom(x, "_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t state = xcb_client::TakeAtom(x, stateAsked);
    const xcb_atom_t skips[] = {xcb_client::TakeAtom(x, taskbarAsked), xcb_client::TakeAtom(x, pagerAsked)};
    if (state == XCB_ATOM_NONE || std::count(std::begin(skips), std::end(skips), XCB_ATOM_NONE) > 0)
        return;

    // Qt merges its own states into what it finds here when it maps the window.
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::vector<xcb_atom_t> states = States(x, id, state);
    for (const xcb_atom_t skip : skips) {
        if (std::find(states.begin(), states.end(), skip) == states.end())
            states.push_back(skip);
    }
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, kAtomBits,
                        static_cast<std::uint32_t>(states.size()), states.data());
}
