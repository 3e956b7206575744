#include "camera_windows/window_companion.h"

#include "camera_windows/skip_taskbar_and_pager.h"

#include <QEvent>
#include <QWidget>

WindowCompanion::WindowCompanion(QWidget* owner, QWidget* companion)
    : QObject(companion), owner_(owner), companion_(companion)
{
    owner_->installEventFilter(this);
    companion_->installEventFilter(this);
}

bool WindowCompanion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == companion_) {
        // Sent before each map; the window manager forgets the state at each
        // withdrawal. A task-bar button of its own would minimise it alone.
        if (event->type() == QEvent::Show && !event->spontaneous())
            SkipTaskbarAndPager(*companion_);
        if (event->type() == QEvent::WindowStateChange && companion_->isMinimized() && owner_->isVisible())
            emit Iconified();
        return false;
    }
    if (watched != owner_)
        return false;
    // Sent once the owner is mapped or withdrawn: mapped before its owner, the
    // companion would find no window to be transient for.
    if (event->type() == QEvent::HideToParent) {
        companion_->hide();
    } else if (event->type() == QEvent::ShowToParent) {
        // Iconified with the owner before the owner was withdrawn: a window
        // shown minimised would come back iconified. Taking that state away
        // maps it at once, before any show event: its states go first.
        if (companion_->windowState().testFlag(Qt::WindowMinimized))
            SkipTaskbarAndPager(*companion_);
        companion_->setWindowState(companion_->windowState() & ~Qt::WindowMinimized);
        // Back without the keyboard when its owner comes back without it.
        companion_->setAttribute(Qt::WA_ShowWithoutActivating, owner_->testAttribute(Qt::WA_ShowWithoutActivating));
        companion_->show();
    }
    return false;
}
