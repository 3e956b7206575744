#pragma once

#include <QRect>
#include <QSize>

// The size of a main window that is not maximised: its form's, but no larger
// than the desktop holds with a window manager's frame around it, which is
// not known before the window is shown. The form's size where no desktop is
// known.
QSize NormalWindowSize(const QSize& formSize, const QRect& desktop);
