#pragma once

#include "server_client/client_link_type.h"
#include "server_manager/i_quv_server_manager.h"

#include <cstdint>
#include <memory>

// The server manager over the client of a link type (client_link):
// the maker's library, the built-in entries or the class-form client; null for
// any other type. noExApi keeps the manager off the client's extended entries.
std::unique_ptr<IQuvServerManager> CreateServerManager(std::int32_t moduleType, bool noExApi);
