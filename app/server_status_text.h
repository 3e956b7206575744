#pragma once

#include "server_manager/i_quv_server_manager.h"

#include <QString>
#include <vector>

// The status-bar line of the servers: "host:port - " and the word of the
// connection state for each, joined by " | ". An unknown state adds no word.
// The spaces inside an entry and before its bar are no-break spaces: a
// wrapped line breaks between servers only.
QString ServerStatusText(const std::vector<ServerInfo>& servers);

// The line of the manager's server list; empty when the list cannot be had.
// Any thread.
QString BuildServerStatusText(IQuvServerManager& serverManager);
