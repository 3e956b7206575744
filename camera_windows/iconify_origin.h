#pragma once

class QPoint;
class QWidget;

// A window manager iconifies a transient window with its whole group, from
// the main window down, so every camera window sees the same iconify whichever
// window the operator minimised. It focuses a window before its button, menu
// entry or key acts on it: the iconify started on the camera window that was
// active when it came, or whose own window (its pan/tilt panel) was. With no
// window of the program active, a window manager that does not focus on a
// button press leaves the pointer on the frame of the window it came from.
// The pointer alone is no witness: a key may minimise the map while it rests
// on a camera window's title bar.
//
// Whether the iconify that reached `window` started on it; `active` is the
// program's active window when it came (null for none), `pointer` where the
// pointer was, in screen coordinates.
bool IconifyStartedOn(const QWidget& window, const QWidget* active, const QPoint& pointer);
