#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QEvent;

// Alarm and plate windows held back while a menu or another popup of ours is
// open: Qt closes every open popup as soon as a window is shown, so the
// operator's choice in it would be lost. Each held camera is shown once, as
// soon as no popup is open any more, with the latest text sent for it
// meanwhile. A menu left open holds them for the limit at most: an alarm
// matters more than the menu. GUI thread only.
class PopupWait : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLimit {3000};

    // text is empty when none came for the window while it was held.
    using Show = std::function<void(int camera, QWidget* parent, const QString& text, unsigned int durationMs)>;

    explicit PopupWait(Show show, std::chrono::milliseconds limit = kLimit, QObject* parent = nullptr);

    // False when no popup is open: the caller shows the window now.
    bool Hold(int camera, QWidget* parent);
    // False when the camera's window is not held: the caller shows the text
    // now. A held one shows it for its whole duration once it appears.
    bool HoldText(int camera, const QString& text, unsigned int durationMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldWindow
    {
        int Camera = 0;
        QPointer<QWidget> Parent;
        QString Text;
        unsigned int DurationMs = 0;
    };

    void Watch(QWidget* popup);
    void Release();
    void ShowHeld();

    Show show_;
    std::vector<HeldWindow> held_;
    QPointer<QWidget> watched_;
    QTimer limit_;
};
