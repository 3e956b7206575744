#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class IconifyRequestX11Source;

// Which of the program's windows the latest iconify request named. A task
// bar, a pager or any other program asks the window manager to iconify a
// window by a message to the root window that names it, which clients
// listening there hear too; the window manager's own controls send none. A
// request decides the iconify it asked for and nothing after it. Some window
// managers iconify the window's whole group: the request holds until a window
// of the program with a frame is mapped again, so every window of that
// iconify hears it, and none of a later one. Others iconify the window it
// names alone (with the windows it owns): then no window need be mapped
// again, and the request goes once its window has left the screen with the
// main window still shown. GUI thread only.
class IconifyRequests : public QObject
{
public:
    IconifyRequests();
    ~IconifyRequests() override;
    IconifyRequests(const IconifyRequests&) = delete;
    IconifyRequests& operator=(const IconifyRequests&) = delete;

    // Under X11, hears the requests sent from now on; elsewhere it hears only
    // what Requested is told.
    void Listen();
    // A request named the native window `id`. Only one of the program's shown
    // windows counts: the window manager ignores one for a withdrawn window,
    // and one for another program's window takes none of ours.
    void Requested(WId id);
    // A window of the program was mapped: the iconify asked for is over.
    void Forget();
    // The window the latest request named, every request sent so far heard;
    // null when none holds.
    const QWidget* Latest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> requested_;
    std::unique_ptr<IconifyRequestX11Source> x11_;
};
