#include "map_scene/gi_provider_raster.h"

#include "map_scene/detail/jpeg_background.h"
#include "map_scene/detail/unreadable_background.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>

namespace scene_provider {

namespace {

bool IsJpegName(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpg");
}

} // namespace

GIProviderRaster::GIProviderRaster(QString file)
{
    if (!IsJpegName(file)) {
        if (!picture_.load(file))
            problem_ = detail::ReportUnreadableBackground(file, detail::kBackgroundNotDecoded);
        item_ = new QGraphicsPixmapItem(picture_);
        return;
    }
    QString whyNot;
    const QImage image = detail::ReadJpegBackground(file, whyNot);
    if (image.isNull()) {
        problem_ = detail::ReportUnreadableBackground(file, whyNot);
        return;
    }
    picture_ = QPixmap::fromImage(image);
    item_ = new QGraphicsPixmapItem(picture_);
}

QGraphicsItem* GIProviderRaster::GetGraphicsItem()
{
    return item_;
}

QString GIProviderRaster::Problem() const
{
    return problem_;
}

} // namespace scene_provider
