#pragma once

#include "app/tests/screen/child_process.h"

#include <QRect>
#include <QString>

class XDisplay;

// A stand-in task bar: a small X client (xmessage) along the screen's bottom,
// made a dock (_NET_WM_WINDOW_TYPE) that reserves its strip of the screen
// (_NET_WM_STRUT, _NET_WM_STRUT_PARTIAL) before a window manager starts, which
// reads both when it takes over the windows already shown. Tests send the
// requests a task bar sends with xdotool.
class TaskBar
{
public:
    // Along the strip, which spans the screen's width at its bottom.
    TaskBar(const XDisplay& display, const QRect& strip);
    ~TaskBar();
    TaskBar(const TaskBar&) = delete;
    TaskBar& operator=(const TaskBar&) = delete;

    // Shown and marked a dock; empty when it is not.
    const QRect& Area() const { return area_; }
    // Whether the window manager keeps the strip free: the desktop's work
    // area ends above it.
    bool Reserved() const;

private:
    const XDisplay& display_;
    ChildProcess client_;
    QRect area_;
};
