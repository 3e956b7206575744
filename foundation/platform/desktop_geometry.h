#pragma once

#include <QRect>

#include <optional>

namespace platform {

// The available area of the primary screen (the desktop without task bars);
// an empty rectangle when there is no screen. GUI thread only.
QRect AvailableDesktopGeometry();

// Tests fix the desktop the windows are placed on; std::nullopt goes back to
// the real screen. GUI thread only.
void OverrideAvailableDesktopGeometry(std::optional<QRect> geometry);

} // namespace platform
