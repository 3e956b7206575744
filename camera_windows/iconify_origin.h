#pragma once

class QPoint;
class QWidget;

// A window manager iconifies a transient window with its whole group, from
// the main window down, so every camera window sees the same iconify whichever
// window it was asked for.
//
// A task bar, a pager or any other program asks for it by naming the window
// (IconifyRequests hears which): the iconify started on the camera window it
// named, or whose own window (its pan/tilt panel) it named, whichever window
// is active and wherever the pointer is.
//
// The window manager's own controls send no request. It focuses a window
// before its button, menu entry or key acts on it: the iconify started on the
// camera window that was active when it came, or whose panel was. With no
// window of the program active, a window manager that does not focus on a
// button press leaves the pointer on the frame of the window it came from.
// The pointer alone is no witness: a key may minimise the map while it rests
// on a camera window's title bar.
//
// Whether the iconify that reached `window` started on it; `requested` is the
// window the request behind it named (null for the window manager's own
// controls), `active` the program's active window when it came (null for
// none), `pointer` where the pointer was, in screen coordinates.
bool IconifyStartedOn(const QWidget& window, const QWidget* requested, const QWidget* active, const QPoint& pointer);
