#pragma once

class QWidget;

// Who brings a camera window up. The operator, by an icon or a menu, means to
// use it; an alarm or a number plate comes while he may be typing elsewhere,
// in another program, a menu or a dialog of ours.
enum class ShowCause
{
    kOperator,
    kAlert
};

// When a camera window may take the keyboard: shown for the operator, it is
// raised and made active; shown for an alert, it is raised and the keyboard
// stays where it is. While a modal dialog is open neither takes it, and the
// dialog stays above the window: covered, its buttons could not be reached.
// GUI thread.
class WindowActivationRule
{
public:
    static void Show(QWidget& window, ShowCause cause);
};
