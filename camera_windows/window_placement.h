#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The four desktop places where a camera window seen for the first time
// opens, and which of them an open window takes. A place is where the
// window's frame is put, measured from the desktop's origin for the window's
// inner size. A window manager that keeps frames whole on the desktop moves a
// frame put at a right-hand place in by the frame's borders, and the window
// is stored and reopened there: a window takes a place when its frame stands
// where it was put or where such a window manager keeps it, frame positions
// compared with frame positions.
class WindowPlacement
{
public:
    static constexpr int kPlaceCount = 4;
    static constexpr int kNoPlace = -1;

    explicit WindowPlacement(const QRect& desktop);

    // Where the frame of a window of that inner size is put.
    QPoint Place(int place, const QSize& size) const;
    // The place of a window of that inner size whose frame stands there, or
    // kNoPlace.
    int PlaceOf(const QRect& frame, const QSize& size) const;

private:
    // The frame put there, moved whole onto the desktop.
    QPoint KeptOnDesktop(const QPoint& put, const QSize& frame) const;

    const QRect desktop_;
};
