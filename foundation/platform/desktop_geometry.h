#pragma once

#include <QRect>

#include <optional>
#include <vector>

namespace platform {

// The available area of the primary screen (the desktop without task bars);
// an empty rectangle when there is no screen. GUI thread only.
QRect AvailableDesktopGeometry();

// The available areas of the screens of the primary screen's desktop (the
// monitors a window can be moved to), the primary one first; none when there
// is no screen. GUI thread only.
std::vector<QRect> AvailableScreenGeometries();

// Tests fix the screens the windows are placed on, the primary one first;
// std::nullopt goes back to the real screens. GUI thread only.
void OverrideAvailableScreenGeometries(std::optional<std::vector<QRect>> screens);

} // namespace platform
