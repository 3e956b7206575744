/*
 * Settles a stored window rectangle in two stages. When the piece to grab lies wholly in the union
 * of the screens, the position stays and the size is cut to the screen holding the corner.
 * Otherwise the rectangle is clamped onto the screen it overlaps most, or onto the first one.
 */
#include "camera_windows/remembered_place.h"

#include <QRegion>

#include <algorithm>

namespace {

constexpr int kGrabPartAtMost = 100;

QSize GrabPart(const QSize& window)
{
    return QSize(std::min(window.width(), kGrabPartAtMost), std::min(window.height(), kGrabPartAtMost));
}

qint64 Area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// The screen with the largest part of the window; the primary one when the
// window meets none.
const QRect& ScreenHolding(const QRect& window, const std::vector<QRect>& screens)
{
    const auto most = std::max_element(screens.begin(), screens.end(), [&window](const QRect& a, const QRect& b) {
        return Area(a.intersected(window)) < Area(b.intersected(window));
    });
    return Area(most->intersected(window)) > 0 ? *most : screens.front();
}

QRect MovedOnto(const QRect& screen, const QRect& stored)
{
    const QSize size = stored.size().boundedTo(screen.size());
    const QSize grab = GrabPart(size);
    // On a screen from 0 to 1919 a 400 wide window may go to 1920 - 100 = 1820, so a stored 3000
    // becomes 1820. The size is bounded first, so the upper limit never falls below the lower one,
    // as std::clamp requires.
    const int x = std::clamp(stored.x(), screen.left(), screen.left() + screen.width() - grab.width());
    const int y = std::clamp(stored.y(), screen.top(), screen.top() + screen.height() - grab.height());
    return QRect(QPoint(x, y), size);
}

} // namespace

QRect RememberedPlace(const QRect& stored, const std::vector<QRect>& screens)
{
    QRegion desktop;
    for (const QRect& screen : screens)
        desktop += screen;
    const auto own = std::find_if(screens.begin(), screens.end(),
                                  [&stored](const QRect& screen) { return screen.contains(stored.topLeft()); });
    // Straddling two monitors, the part to grab may lie on both.
    if (own != screens.end() && QRegion(QRect(stored.topLeft(), GrabPart(stored.size()))).subtracted(desktop).isEmpty())
        return QRect(stored.topLeft(), stored.size().boundedTo(own->size()));
    // ScreenHolding needs at least one screen, and an empty one could shrink the window to
    // nothing.
    if (screens.empty() || screens.front().isEmpty())
        return stored;
    return MovedOnto(ScreenHolding(stored, screens), stored);
}
