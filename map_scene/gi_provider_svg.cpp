#include "map_scene/gi_provider_svg.h"

#include "map_scene/detail/svg_outside_images.h"
#include "map_scene/detail/unreadable_background.h"

#include <QDebug>
#include <QFile>
#include <QGraphicsSvgItem>
#include <QSvgRenderer>

namespace scene_provider {

GIProviderSVG::GIProviderSVG(QString file) : item_(new QGraphicsSvgItem())
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        problem_ = detail::ReportUnreadableBackground(file, detail::kBackgroundNotOpened);
        return;
    }
    int dropped = 0;
    const std::optional<QByteArray> drawing = detail::WithoutOutsideImages(input.readAll(), dropped);
    if (dropped > 0)
        qDebug().noquote()
            << QStringLiteral("Рисунок карты показан без картинок из других файлов (%1): %2").arg(dropped).arg(file);
    if (drawing) {
        // The item's child: it lives as long as the item, which the scene owns.
        auto* renderer = new QSvgRenderer(*drawing, item_);
        item_->setSharedRenderer(renderer);
    }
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
