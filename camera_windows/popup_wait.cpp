#include "camera_windows/popup_wait.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

PopupWait::PopupWait(Show show, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), show_(std::move(show))
{
    limit_.setSingleShot(true);
    limit_.setInterval(limit);
    connect(&limit_, &QTimer::timeout, this, &PopupWait::ShowHeld);
}

bool PopupWait::Hold(int camera, QWidget* parent)
{
    QWidget* const popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    // Every refresh tick asks again while the motion lasts: one show will do.
    const bool held = std::any_of(held_.begin(), held_.end(), [camera](const auto& h) { return h.Camera == camera; });
    if (!held)
        held_.push_back({camera, parent, QString(), 0});
    // Counted from the first window held: none waits longer.
    if (!limit_.isActive())
        limit_.start();
    Watch(popup);
    return true;
}

bool PopupWait::HoldText(int camera, const QString& text, unsigned int durationMs)
{
    const auto found = std::find_if(held_.begin(), held_.end(), [camera](const auto& h) { return h.Camera == camera; });
    if (found == held_.end())
        return false;
    // The window would have shown only the latest one too.
    found->Text = text;
    found->DurationMs = durationMs;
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
    ShowHeld();
}

void PopupWait::ShowHeld()
{
    limit_.stop();
    const auto held = std::move(held_);
    held_.clear();
    for (const HeldWindow& window : held) {
        if (window.Parent)
            show_(window.Camera, window.Parent, window.Text, window.DurationMs);
    }
}
