#include "camera_windows/iconify_requests.h"

#include "camera_windows/iconify_request_x11_source.h"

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
    if (window && window->isVisible())
        requested_ = window;
}

void IconifyRequests::Forget()
{
    requested_.clear();
}

const QWidget* IconifyRequests::Latest()
{
    if (x11_)
        x11_->CatchUp();
    return requested_;
}
