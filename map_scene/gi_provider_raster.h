#pragma once

#include "map_scene/i_graphics_item_provider.h"

#include <QPixmap>
#include <QString>

class QGraphicsPixmapItem;

namespace scene_provider {

// A raster image as the background. JPEG files go through our decoder and give
// no item when they cannot be read; other files go through Qt's readers and
// give an empty item when they cannot.
class GIProviderRaster : public IGraphicsItemProvider
{
public:
    explicit GIProviderRaster(QString file);

    QGraphicsItem* GetGraphicsItem() override;
    // Why the picture shows nothing, for the status bar; empty when it was read.
    QString Problem() const;

private:
    QPixmap picture_;
    QGraphicsPixmapItem* item_ = nullptr; // owned by the scene that shows it
    QString problem_;
};

} // namespace scene_provider
