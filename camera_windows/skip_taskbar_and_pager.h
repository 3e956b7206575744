#pragma once

class QWidget;

// Asks the window manager to keep a window off task bars and pagers, as one
// that belongs to another window: under X11 its _NET_WM_STATE gets
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, kept with what the
// state holds. For a window about to be mapped: the window manager reads the
// state when the window is mapped and drops it when the window is withdrawn.
// Does nothing on other platforms. GUI thread only.
void SkipTaskbarAndPager(QWidget& window);
