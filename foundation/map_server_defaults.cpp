#include "foundation/map_server_defaults.h"

#include "foundation/local_codepage.h"

#include <QSysInfo>

namespace map_server_defaults {

std::string DefaultHost()
{
    return local_codepage::FromQString(QSysInfo::machineHostName());
}

std::string DefaultKey()
{
    return QUVMAP_MAP_SERVER_KEY;
}

} // namespace map_server_defaults
