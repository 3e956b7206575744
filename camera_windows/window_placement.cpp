/*
 * Computes the four opening places from the desktop and window sizes, and finds a place again by
 * comparing a frame's corner with each place, both as put and as moved onto the desktop.
 */
#include "camera_windows/window_placement.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kPlaceLeftX = 160;
constexpr int kPlaceBottomMargin = 100;

} // namespace

WindowPlacement::WindowPlacement(const QRect& desktop) : desktop_(desktop)
{
}

// The index is not checked: place must be 0 to kPlaceCount - 1, so kNoPlace must not be passed.
QPoint WindowPlacement::Place(int place, const QSize& size) const
{
    const int left = kPlaceLeftX;
    const int right = desktop_.width() - size.width();
    const int top = 0;
    const int bottom = desktop_.height() - size.height() - kPlaceBottomMargin;
    const std::array<QPoint, kPlaceCount> places {{{left, top}, {left, bottom}, {right, top}, {right, bottom}}};
    return places[static_cast<std::size_t>(place)];
}

int WindowPlacement::PlaceOf(const QRect& frame, const QSize& size) const
{
    // The lowest index wins where places coincide: on a desktop 640 wide, a window 480 wide has
    // both left and right at 160.
    for (int place = 0; place < kPlaceCount; ++place) {
        const QPoint put = Place(place, size);
        if (frame.topLeft() == put || frame.topLeft() == KeptOnDesktop(put, frame.size()))
            return place;
    }
    return kNoPlace;
}

QPoint WindowPlacement::KeptOnDesktop(const QPoint& put, const QSize& frame) const
{
    // As a window manager does: the far edges first, so a frame larger than
    // the desktop keeps its top-left corner on it.
    const int x = std::max(desktop_.left(), std::min(put.x(), desktop_.left() + desktop_.width() - frame.width()));
    // Built from top and height because QRect::bottom() is one less than their sum.
    const int y = std::max(desktop_.top(), std::min(put.y(), desktop_.top() + desktop_.height() - frame.height()));
    return QPoint(x, y);
}
