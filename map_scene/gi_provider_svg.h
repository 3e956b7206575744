#pragma once

#include "map_scene/i_graphics_item_provider.h"

#include <QString>

class QGraphicsSvgItem;

namespace scene_provider {

// A drawing as the background, without the images it would take from other
// files. A file that cannot be read still gives an item, which draws nothing
// and has an empty rectangle.
class GIProviderSVG : public IGraphicsItemProvider
{
public:
    explicit GIProviderSVG(QString file);

    QGraphicsItem* GetGraphicsItem() override;
    // Why the drawing shows nothing, for the status bar; empty when it was read.
    QString Problem() const;

private:
    QGraphicsSvgItem* item_; // owned by the scene that shows it
    QString problem_;
};

} // namespace scene_provider
