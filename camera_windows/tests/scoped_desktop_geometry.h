#pragma once

#include "foundation/platform/desktop_geometry.h"

// Fixes the desktop the windows are placed on for one test.
class ScopedDesktopGeometry
{
public:
    explicit ScopedDesktopGeometry(const QRect& geometry) { platform::OverrideAvailableDesktopGeometry(geometry); }
    ~ScopedDesktopGeometry() { platform::OverrideAvailableDesktopGeometry(std::nullopt); }
    ScopedDesktopGeometry(const ScopedDesktopGeometry&) = delete;
    ScopedDesktopGeometry& operator=(const ScopedDesktopGeometry&) = delete;
};
