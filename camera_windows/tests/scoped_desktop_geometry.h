#pragma once

#include "foundation/platform/desktop_geometry.h"

#include <vector>

// Fixes the screens the windows are placed on for one test: the desktop of
// one screen, or several screens, the primary one first.
class ScopedDesktopGeometry
{
public:
    explicit ScopedDesktopGeometry(const QRect& geometry) : ScopedDesktopGeometry(std::vector<QRect> {geometry}) { }
    explicit ScopedDesktopGeometry(std::vector<QRect> screens)
    {
        platform::OverrideAvailableScreenGeometries(std::move(screens));
    }
    ~ScopedDesktopGeometry() { platform::OverrideAvailableScreenGeometries(std::nullopt); }
    ScopedDesktopGeometry(const ScopedDesktopGeometry&) = delete;
    ScopedDesktopGeometry& operator=(const ScopedDesktopGeometry&) = delete;
};
