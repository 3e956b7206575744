#pragma once

#include "app/tests/screen/child_process.h"
#include "tests/support/temp_folder.h"

#include <QMargins>
#include <QProcess>
#include <QString>

#include <string>
#include <vector>

class XDisplay;

// openbox on a test's X display, started before the program it manages, and
// what it tells of its work: the stacking of its windows (_NET_CLIENT_LIST_STACKING,
// read with xprop), which of them are iconified, their states and their
// frames. Its own configuration keeps the title bar's iconify button at its
// left end, where a test clicks it, focuses a window on a press on that
// button, raises a window on a click into it and maximises or restores it on
// a double click on its title bar, as desktops do.
class WindowManager
{
public:
    struct Managed
    {
        QString Id;
        QString Title;
    };

    // The programs it needs, missing from PATH; empty when all are there.
    static QStringList MissingTools();

    // Starts openbox and waits until it manages the display, or until it
    // has ended, which it does at once when it cannot open the display.
    explicit WindowManager(const XDisplay& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Empty once it manages the display, else why it does not: how openbox
    // ended and what it printed, or that it never announced itself.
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

private:
    // It announced itself on the root window.
    bool Announced() const;
    QByteArray Property(const QString& id, const char* name) const;

    const XDisplay& display_;
    test_support::TempFolder folder_;
    // Its standard output and error: it says there why it ends.
    const QString output_;
    ChildProcess openbox_;
    std::string problem_;
};
