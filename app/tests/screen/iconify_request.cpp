/*
 * Opens a connection of its own to the display, looks up the message's atom, sends one client
 * message to the root window and waits for the server's answer before it disconnects. A step that
 * fails ends it with false.
 */
#include "app/tests/screen/iconify_request.h"

#include "app/tests/screen/x_display.h"
#include "app/tests/screen/xcb_handles.h"

#include <cstring>
#include <memory>

namespace {

constexpr char kChangeState[] = "WM_CHANGE_STATE";
constexpr std::uint32_t kIconicState = 3;
constexpr std::uint8_t kLongFormat = 32;

} // namespace

bool SendIconifyRequest(const XDisplay& display, std::uint32_t window)
{
    const std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(
        xcb_connect(display.Name().toLatin1().constData(), nullptr));
    xcb_connection_t* const x = connection.get();
    // xcb_connect returns an object even when it fails, so the error state is asked for instead of
    // null.
    if (xcb_connection_has_error(x))
        return false;
    // The 0 (only_if_exists) has the server create the atom when no client has named it yet.
    const std::unique_ptr<xcb_intern_atom_reply_t, XcbFree> atom(xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(kChangeState)), kChangeState), nullptr));
    if (!atom)
        return false;
    // Zeroed, so the four data words after the state go out as 0.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = kLongFormat;
    message.window = window;
    message.type = atom->atom;
    message.data.data32[0] = kIconicState;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // Checked: the reply comes once the display has sent it on.
    const std::unique_ptr<xcb_generic_error_t, XcbFree> error(xcb_request_check(
        x, xcb_send_event_checked(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                  reinterpret_cast<const char*>(&message))));
    return !error;
}
