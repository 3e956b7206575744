/*
 * Scans each row for unbroken stretches of floor colour and grows one box around those that are
 * long enough.
 */
#include "app/tests/screen/floor_runs_box.h"

#include <algorithm>

QRect FloorRunsBox(const QImage& shot, const std::function<bool(QRgb)>& isFloor)
{
    // Inverted at first, so the first run sets all four sides; a right still at -1 means no run
    // and gives a null QRect.
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        // Read as four bytes a pixel, so the grab must be in a 32-bit format.
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width();) {
            int end = x;
            while (end < shot.width() && isFloor(line[end]))
                ++end;
            if (end - x >= kFloorRunMin) {
                left = std::min(left, x);
                right = std::max(right, end - 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            x = end + 1;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
