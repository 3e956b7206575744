#include "app/normal_window_size.h"

namespace {

// What a window manager's title bar and borders may take of the desktop each
// way; openbox takes 26 of 768 pixels in height.
constexpr int kFramePercent = 10;
constexpr int kPercent = 100;

} // namespace

QSize NormalWindowSize(const QSize& formSize, const QRect& desktop)
{
    if (desktop.isEmpty())
        return formSize;
    const QSize room(desktop.width() * (kPercent - kFramePercent) / kPercent,
                     desktop.height() * (kPercent - kFramePercent) / kPercent);
    return formSize.boundedTo(room);
}
