/*
 * Accepts the map-server settings, keeps none of them and hands out null.
 */
#include "map_scene/gi_provider_hr5.h"

namespace scene_provider {

GIProviderHR5::GIProviderHR5(QString, QString, int, double, double, double, double)
{
}

QGraphicsItem* GIProviderHR5::GetGraphicsItem()
{
    return nullptr;
}

} // namespace scene_provider
