#include "camera_windows/iconify_origin.h"

#include <QPoint>
#include <QWidget>

bool IconifyStartedOn(const QWidget& window, const QWidget* active, const QPoint& pointer)
{
    if (active) {
        for (const QWidget* owner = active; owner; owner = owner->parentWidget()) {
            if (owner == &window)
                return true;
        }
        return false;
    }
    return window.frameGeometry().contains(pointer) && !window.geometry().contains(pointer);
}
