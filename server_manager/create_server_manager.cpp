/*
 * Tries to create the link type's client module first and builds a manager only if that succeeds.
 */
#include "server_manager/create_server_manager.h"

#include "server_manager/detail/quv_linker.h"

std::unique_ptr<IQuvServerManager> CreateServerManager(std::int32_t moduleType, bool noExApi)
{
    if (!QUVLinker::CreateModule(moduleType))
        return nullptr;
    return std::make_unique<QUVLinker>(moduleType, noExApi);
}
