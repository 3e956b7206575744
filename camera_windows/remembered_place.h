#pragma once

#include <QRect>

#include <vector>

// Where a camera window reopens that was stored with that frame place and
// inner size, among the available areas of the screens attached now, the
// primary one first. A place on any of them is kept as it is, its size no
// larger than the screen its top-left corner is on: operators' desks have
// several monitors. A place is on the screens when a part of the window to
// grab, at its top-left corner, is. Otherwise the screen that holds most of
// the window keeps it, moved just enough to bring that part onto it; only a
// place on none (its monitor is gone) comes onto the primary screen.
QRect RememberedPlace(const QRect& stored, const std::vector<QRect>& screens);
