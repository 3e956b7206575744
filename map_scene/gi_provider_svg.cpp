#include "map_scene/gi_provider_svg.h"

#include "map_scene/detail/unreadable_background.h"

#include <QGraphicsSvgItem>
#include <QSvgRenderer>

namespace scene_provider {

GIProviderSVG::GIProviderSVG(QString file) : item_(new QGraphicsSvgItem(file))
{
    if (!item_->renderer()->isValid())
        problem_ = detail::ReportUnreadableBackground(file, detail::kBackgroundNotDecoded);
}

QGraphicsItem* GIProviderSVG::GetGraphicsItem()
{
    return item_;
}

QString GIProviderSVG::Problem() const
{
    return problem_;
}

} // namespace scene_provider
