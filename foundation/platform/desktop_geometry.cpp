#include "foundation/platform/desktop_geometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {

std::optional<QRect>& Override()
{
    static std::optional<QRect> geometry;
    return geometry;
}

} // namespace

QRect AvailableDesktopGeometry()
{
    if (Override())
        return *Override();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void OverrideAvailableDesktopGeometry(std::optional<QRect> geometry)
{
    Override() = geometry;
}

} // namespace platform
