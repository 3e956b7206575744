#include "camera_windows/popup_wait.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

PopupWait::PopupWait(Show show, QObject* parent) : QObject(parent), show_(std::move(show))
{
}

bool PopupWait::Hold(int camera, QWidget* parent)
{
    QWidget* const popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    // Every refresh tick asks again while the motion lasts: one show will do.
    const bool held = std::any_of(held_.begin(), held_.end(), [camera](const auto& h) { return h.first == camera; });
    if (!held)
        held_.emplace_back(camera, parent);
    Watch(popup);
    return true;
}

bool PopupWait::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watched_ && event->type() == QEvent::Hide) {
        watched_->removeEventFilter(this);
        watched_ = nullptr;
        // Queued: a menu hides before its chosen action runs, and a dialog
        // that action opens must be open before the windows come.
        QMetaObject::invokeMethod(this, &PopupWait::Release, Qt::QueuedConnection);
    }
    return false;
}

void PopupWait::Watch(QWidget* popup)
{
    if (watched_ == popup)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = popup;
    popup->installEventFilter(this);
}

void PopupWait::Release()
{
    // A submenu closed, its parent menu is still open.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        Watch(popup);
        return;
    }
    const auto held = std::move(held_);
    held_.clear();
    for (const auto& [camera, parent] : held) {
        if (parent)
            show_(camera, parent);
    }
}
