/*
 * Reads a drawing's file, filters its bytes and gives the result to a renderer attached to a
 * graphics item. The item is created before anything can fail, so each way out of the constructor
 * leaves one to hand out, with the reason in problem_ when nothing can be drawn.
 */
#include "map_scene/gi_provider_svg.h"

#include "map_scene/detail/background_file.h"
#include "map_scene/detail/drawing_filter.h"
#include "map_scene/detail/unreadable_background.h"

#include <QDebug>
#include <QGraphicsSvgItem>
#include <QSvgRenderer>

namespace scene_provider {

GIProviderSVG::GIProviderSVG(QString file) : item_(new QGraphicsSvgItem())
{
    QByteArray bytes;
    const QString whyNot = detail::ReadBackgroundFile(file, bytes);
    if (!whyNot.isEmpty()) {
        problem_ = detail::ReportUnreadableBackground(file, whyNot);
        return;
    }
    int dropped = 0;
    const std::optional<QByteArray> drawing = detail::FilterDrawing(bytes, dropped);
    if (dropped > 0)
        qDebug().noquote() << QStringLiteral("Рисунок карты показан без того, что берёт из других файлов, и без "
                                             "картинок сверх предела (%1): %2")
                                  .arg(dropped)
                                  .arg(file);
    if (drawing) {
        // The item's child: it lives as long as the item, which the scene owns.
        auto* renderer = new QSvgRenderer(*drawing, item_);
        item_->setSharedRenderer(renderer);
    }
    // Without a filtered drawing the item still has its own renderer, which has loaded nothing and
    // is not valid. One check thus covers a failed filter and a drawing the renderer refuses.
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
