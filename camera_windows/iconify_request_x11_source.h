#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "camera_windows/detail/xcb_client.h"

#include <memory>

class IconifyRequests;
class QSocketNotifier;

// Hears on X11 the iconify requests of ICCCM 4.1.4 (WM_CHANGE_STATE,
// IconicState, sent to the root window for the window manager) that any
// program sends, and tells IconifyRequests which window each named. It
// listens on the root windows (SubstructureNotify) over a connection of its
// own, on the display Qt opened: on Qt's connection, Qt would take every
// request meant for the window manager, and every move of any window, for
// events of its own windows and screens. The program's windows being mapped
// again it reads as a native event filter on Qt's connection, which hears
// them already. GUI thread only.
class IconifyRequestX11Source : public QObject, public QAbstractNativeEventFilter
{
public:
    // Null when the program does not run on X11 or the display cannot be
    // reached: then no request is heard.
    static std::unique_ptr<IconifyRequestX11Source> Open(IconifyRequests& requests);
    ~IconifyRequestX11Source() override;
    IconifyRequestX11Source(const IconifyRequestX11Source&) = delete;
    IconifyRequestX11Source& operator=(const IconifyRequestX11Source&) = delete;

    // Takes in every request the display has sent so far.
    void CatchUp();
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    using Connection = xcb_client::Connection;

    IconifyRequestX11Source(IconifyRequests& requests, Connection connection, xcb_atom_t changeState);

    IconifyRequests& requests_;
    const Connection connection_;
    const xcb_atom_t changeState_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
