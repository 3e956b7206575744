#include "camera_windows/iconify_request_x11_source.h"

#include "camera_windows/iconify_requests.h"
#include "foundation/trace.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QX11Info>

#include <cstdint>

// Last: its macros (None, Bool, Status) would clash with names in Qt's headers.
#include <X11/Xlib.h>

namespace {

constexpr char kChangeState[] = "WM_CHANGE_STATE";
constexpr std::uint32_t kIconicState = 3;
constexpr std::uint8_t kLongFormat = 32;
// The response type without the bit of an event sent by a client.
constexpr std::uint8_t kEventCode = 0x7f;

} // namespace

std::unique_ptr<IconifyRequestX11Source> IconifyRequestX11Source::Open(IconifyRequests& requests)
{
    if (!QX11Info::isPlatformX11())
        return nullptr;
    // The display Qt opened, which -display may have named instead of
    // DISPLAY; Qt built without Xlib tells none.
    Display* const shown = QX11Info::display();
    if (!shown)
        return nullptr;
    Connection connection(xcb_connect(XDisplayString(shown), nullptr));
    if (xcb_connection_has_error(connection.get())) {
        qCDebug(quvmapTrace) << "iconify requests: the display cannot be reached";
        return nullptr;
    }
    xcb_connection_t* const x = connection.get();
    const xcb_atom_t changeState = xcb_client::TakeAtom(x, xcb_client::AskAtom(x, kChangeState));
    if (changeState == XCB_ATOM_NONE)
        return nullptr;
    // A request goes to the window manager (SubstructureRedirect) and to
    // everyone listening for SubstructureNotify there.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(x)); screen.rem > 0; xcb_screen_next(&screen))
        xcb_change_window_attributes(x, screen.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    std::unique_ptr<IconifyRequestX11Source> source(
        new IconifyRequestX11Source(requests, std::move(connection), changeState));
    QCoreApplication::instance()->installNativeEventFilter(source.get());
    return source;
}

IconifyRequestX11Source::IconifyRequestX11Source(IconifyRequests& requests, Connection connection,
                                                 xcb_atom_t changeState)
    : requests_(requests)
    , connection_(std::move(connection))
    , changeState_(changeState)
    , notifier_(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()), QSocketNotifier::Read))
{
    // Read as they come, or the server would keep every window's moves for us.
    connect(notifier_.get(), &QSocketNotifier::activated, this, &IconifyRequestX11Source::CatchUp);
}

IconifyRequestX11Source::~IconifyRequestX11Source() = default;

void IconifyRequestX11Source::CatchUp()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
        const xcb_client::ReplyHolder<xcb_generic_event_t> owned(event);
        if ((event->response_type & kEventCode) != XCB_CLIENT_MESSAGE)
            continue;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == changeState_ && message->format == kLongFormat && message->data.data32[0] == kIconicState)
            requests_.Requested(message->window);
    }
    if (xcb_connection_has_error(connection_.get()))
        notifier_->setEnabled(false);
}

bool IconifyRequestX11Source::nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & kEventCode) != XCB_MAP_NOTIFY)
        return false;
    // A window of ours with a frame, not a menu or a tool tip.
    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
    if (map->event != map->window || map->override_redirect)
        return false;
    // Qt hands the windows their new states once it has read the whole batch
    // of events this one came in: a window iconified before this map still
    // decides by the request.
    QMetaObject::invokeMethod(
        this, [this] { requests_.Forget(); }, Qt::QueuedConnection);
    return false;
}
