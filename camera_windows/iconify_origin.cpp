#include "camera_windows/iconify_origin.h"

#include <QPoint>
#include <QWidget>

namespace {

// Whether `window` is `owned` or owns it, its panel, through the parents.
bool Owns(const QWidget& window, const QWidget* owned)
{
    for (const QWidget* owner = owned; owner; owner = owner->parentWidget()) {
        if (owner == &window)
            return true;
    }
    return false;
}

} // namespace

bool IconifyStartedOn(const QWidget& window, const QWidget* requested, const QWidget* active, const QPoint& pointer)
{
    if (requested)
        return Owns(window, requested);
    if (active)
        return Owns(window, active);
    return window.frameGeometry().contains(pointer) && !window.geometry().contains(pointer);
}
