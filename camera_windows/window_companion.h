#pragma once

#include <QObject>

class QEvent;
class QWidget;

// A window that belongs to another, as a camera window's pan/tilt panel does:
// it goes whenever the program hides its owner (minimised, withdrawn, all
// windows hidden) and comes back with it, so it is never shown alone. What
// the window manager does to the owner (iconify, raise) reaches a companion
// that is a dialog by itself: it is transient for its owner. It has no entry
// of its own on task bars and pagers; a window manager that iconifies one
// window alone may still iconify it alone (a window list or another program
// naming it), and then the owner goes with it. GUI thread only.
class WindowCompanion : public QObject
{
    Q_OBJECT

public:
    // Follows the owner from now on; a child of the companion, so it goes with it.
    WindowCompanion(QWidget* owner, QWidget* companion);

signals:
    // The window manager iconified the companion and left its owner shown:
    // the owner goes as if it had been asked for, and brings the companion
    // back when it comes back.
    void IconifiedAlone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeOwnerAlong();

    QWidget* const owner_;
    QWidget* const companion_;
};
