#include "camera_windows/iconify_requests.h"

#include "camera_windows/iconify_request_x11_source.h"

#include <QEvent>

IconifyRequests::IconifyRequests() = default;

IconifyRequests::~IconifyRequests() = default;

void IconifyRequests::Listen()
{
    if (!x11_)
        x11_ = IconifyRequestX11Source::Open(*this);
}

void IconifyRequests::Requested(WId id)
{
    QWidget* window = QWidget::find(id);
    if (!window || !window->isVisible())
        return;
    if (requested_)
        requested_->removeEventFilter(this);
    requested_ = window;
    window->installEventFilter(this);
}

void IconifyRequests::Forget()
{
    if (requested_)
        requested_->removeEventFilter(this);
    requested_.clear();
}

const QWidget* IconifyRequests::Latest()
{
    if (x11_)
        x11_->CatchUp();
    return requested_;
}

bool IconifyRequests::eventFilter(QObject* watched, QEvent* event)
{
    // Iconified, or withdrawn by the program once it was.
    if (watched != requested_ || event->type() != QEvent::Hide)
        return false;
    // Qt hands the windows their new states once it has read the whole batch
    // of events this one came in: a window iconified with it still decides by
    // the request. Taken alone, its group's first window still shown, no
    // other window of the program takes part in that iconify; with the group,
    // the request holds until the group comes back.
    QMetaObject::invokeMethod(
        this,
        [this, window = QPointer<QWidget>(requested_)] {
            if (!window || window != requested_)
                return;
            const QWidget* group = window;
            while (group->parentWidget())
                group = group->parentWidget()->window();
            if (group != window && !group->isMinimized())
                Forget();
        },
        Qt::QueuedConnection);
    return false;
}
