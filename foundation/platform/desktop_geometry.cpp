/*
 * Answers which screen areas windows may use, taken from Qt or from a process-wide override. The
 * primary area is the front of the full list, so an override reaches both queries; one holding an
 * empty list still counts as set and means no screen.
 */
#include "foundation/platform/desktop_geometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {

std::optional<std::vector<QRect>>& Override()
{
    static std::optional<std::vector<QRect>> screens;
    return screens;
}

} // namespace

QRect AvailableDesktopGeometry()
{
    const std::vector<QRect> screens = AvailableScreenGeometries();
    return screens.empty() ? QRect() : screens.front();
}

std::vector<QRect> AvailableScreenGeometries()
{
    if (Override())
        return *Override();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    std::vector<QRect> screens {primary->availableGeometry()};
    // Only the siblings: a window cannot be moved to another X screen.
    for (const QScreen* screen : primary->virtualSiblings()) {
        // virtualSiblings includes the primary screen itself, which already stands first.
        if (screen != primary)
            screens.push_back(screen->availableGeometry());
    }
    return screens;
}

void OverrideAvailableScreenGeometries(std::optional<std::vector<QRect>> screens)
{
    Override() = std::move(screens);
}

} // namespace platform
