#include "camera_windows/remembered_place.h"

#include <QRegion>

#include <algorithm>

namespace {

constexpr int kGrabPartAtMost = 100;

QSize GrabPart(const QSize& window)
{
    return QSize(std::min(window.width(), kGrabPartAtMost), std::min(window.height(), kGrabPartAtMost));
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
    if (screens.empty() || screens.front().isEmpty())
        return stored;
    const QRect& primary = screens.front();
    const QSize size = stored.size().boundedTo(primary.size());
    const QSize grab = GrabPart(size);
    const int x = std::clamp(stored.x(), primary.left(), primary.left() + primary.width() - grab.width());
    const int y = std::clamp(stored.y(), primary.top(), primary.top() + primary.height() - grab.height());
    return QRect(QPoint(x, y), size);
}
