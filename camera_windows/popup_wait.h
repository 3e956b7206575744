#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QEvent;

// Alarm and plate windows held back while a menu or another popup of ours is
// open: Qt closes every open popup as soon as a window is shown, so the
// operator's choice in it would be lost. Each held camera is shown once, as
// soon as no popup is open any more. GUI thread only.
class PopupWait : public QObject
{
    Q_OBJECT

public:
    using Show = std::function<void(int camera, QWidget* parent)>;

    explicit PopupWait(Show show, QObject* parent = nullptr);

    // False when no popup is open: the caller shows the window now.
    bool Hold(int camera, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QWidget* popup);
    void Release();

    Show show_;
    std::vector<std::pair<int, QPointer<QWidget>>> held_;
    QPointer<QWidget> watched_;
};
