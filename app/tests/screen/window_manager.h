#pragma once

#include "app/tests/screen/child_process.h"
#include "tests/support/temp_folder.h"

#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

class XDisplay;

// A window manager on a test's X display, started before the program it
// manages, and what it tells of its work: the stacking of its windows
// (_NET_CLIENT_LIST_STACKING, read with xprop), which of them are iconified,
// their states and their frames. openbox iconifies a window's whole group,
// whichever window is asked for; icewm and xfwm4 iconify a window with the
// windows it owns only. Each is configured to keep the title bar's iconify
// button at its left end, where a test clicks it, and to focus and raise a
// window on a click into it; openbox also focuses a window on a press on
// that button and maximises or restores it on a double click on its title
// bar, as desktops do. xfwm4 runs on a session bus of its own, compositor off.
class WindowManager
{
public:
    struct Managed
    {
        QString Id;
        QString Title;
    };

    enum class Kind
    {
        kOpenbox,
        kIcewm,
        kXfwm4
    };

    static const char* Name(Kind kind);
    // The programs it needs, missing from PATH; empty when all are there.
    static QStringList MissingTools(Kind kind = Kind::kOpenbox);

    // Starts the window manager and waits until it manages the display, or
    // until it has ended, which it does at once when it cannot open the
    // display.
    explicit WindowManager(const XDisplay& display, Kind kind = Kind::kOpenbox);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Empty once it manages the display, else why it does not: how it ended
    // and what it printed, or that it never announced itself.
    const std::string& Problem() const { return problem_; }
    // The managed windows, bottom to top.
    std::vector<Managed> Stacking() const;
    bool IsIconified(const QString& id) const;
    // Whether the window's _NET_WM_STATE holds the state ("_NET_WM_STATE_SKIP_TASKBAR").
    bool HasState(const QString& id, const char* state) const;
    // The title of the window that has the keyboard.
    QString ActiveTitle() const;
    // The frame around the window's client area.
    QMargins FrameExtents(const QString& id) const;
    // Where the window's client area is on the screen (xwininfo).
    QRect ClientArea(const QString& id) const;

private:
    // It announced itself on the root window.
    bool Announced() const;
    QByteArray Property(const QString& id, const char* name) const;
    // The program and its arguments, its configuration written.
    QStringList Command(Kind kind);
    // xfwm4's session bus, its services run in the environment; its address,
    // empty when it did not start.
    QString StartSessionBus(const QProcessEnvironment& environment);

    const XDisplay& display_;
    test_support::TempFolder folder_;
    // Its standard output and error: it says there why it ends.
    const QString output_;
    ChildProcess sessionBus_;
    ChildProcess manager_;
    std::string problem_;
};
