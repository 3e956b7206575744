#pragma once

#include "map_scene/i_graphics_item_provider.h"

#include <QString>

namespace scene_provider {

// A map-server background: no picture is drawn, so there is never an item.
class GIProviderHR5 : public IGraphicsItemProvider
{
public:
    GIProviderHR5(QString host, QString key, int port, double lon1, double lat1, double lon2, double lat2);

    QGraphicsItem* GetGraphicsItem() override;
};

} // namespace scene_provider
