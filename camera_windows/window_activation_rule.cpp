#include "camera_windows/window_activation_rule.h"

#include <QApplication>
#include <QWidget>

void WindowActivationRule::Show(QWidget& window, ShowCause cause)
{
    QWidget* const dialog = QApplication::activeModalWidget();
    const bool activate = cause == ShowCause::kOperator && dialog == nullptr;
    // Mapped without a user time, a window manager leaves the keyboard alone.
    window.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    window.show();
    if (dialog) {
        // A window manager stacks a window it maps on top.
        dialog->raise();
        return;
    }
    window.raise();
    if (activate)
        window.activateWindow();
}
