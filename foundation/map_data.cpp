#include "foundation/map_data.h"

#include "foundation/map_server_defaults.h"

MapData::MapData() : MapServerHost(map_server_defaults::DefaultHost()), MapServerKey(map_server_defaults::DefaultKey())
{
}
