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
// naming it), and the owner then decides, as for an iconify of its own,
// whether it goes with it. GUI thread only.
class WindowCompanion : public QObject
{
    Q_OBJECT

public:
    // Follows the owner from now on; a child of the companion, so it goes with it.
    WindowCompanion(QWidget* owner, QWidget* companion);

signals:
    // The window manager iconified the companion, its owner still shown. Told
    // at once: a window manager may iconify the windows a window owns before
    // it, and their states need not reach the program together, so the
    // owner's state says nothing yet about whether it goes too.
    void Iconified();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* const owner_;
    QWidget* const companion_;
};
