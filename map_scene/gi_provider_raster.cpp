#include "map_scene/gi_provider_raster.h"

#include "map_scene/detail/background_file.h"
#include "map_scene/detail/decoded_size.h"
#include "map_scene/detail/drawing_format.h"
#include "map_scene/detail/jpeg_background.h"
#include "map_scene/detail/reader_allocation_limit.h"
#include "map_scene/detail/unreadable_background.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QImageReader>

namespace scene_provider {

namespace {

bool IsJpegName(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpg");
}

// Qt's readers, within the limit that JPEG backgrounds keep: the size comes
// from the header, before anything is decoded. A reader that cannot tell the
// size is not trusted to read. Drawings are shown only by the drawing
// provider, without the images they take from other files. The readers go by
// the content, as they do where the name does not fit it.
QString ReadOtherFormat(const QString& file, QPixmap& picture)
{
    QByteArray bytes;
    const QString whyNot = detail::ReadBackgroundFile(file, bytes);
    if (!whyNot.isEmpty())
        return whyNot;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (detail::IsDrawing(reader))
        return detail::kBackgroundNotDecoded;
    const QSize size = detail::DecodedSize(reader, bytes);
    if (!size.isValid())
        return detail::kBackgroundNotDecoded;
    if (!detail::WithinReaderAllocationLimit(size))
        return detail::kBackgroundTooLarge;
    const QImage image = reader.read();
    if (image.isNull())
        return detail::kBackgroundNotDecoded;
    picture = QPixmap::fromImage(image);
    return {};
}

} // namespace

GIProviderRaster::GIProviderRaster(QString file)
{
    if (!IsJpegName(file)) {
        const QString whyNot = ReadOtherFormat(file, picture_);
        if (!whyNot.isEmpty())
            problem_ = detail::ReportUnreadableBackground(file, whyNot);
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
