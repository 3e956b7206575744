/*
 * Orders a server list and thins out its repeats in place.
 */
#include "app/server_list_order.h"

#include <algorithm>

void SortServersDroppingDuplicates(std::vector<ServerEntry>& servers)
{
    std::stable_sort(servers.begin(), servers.end(), [](const ServerEntry& a, const ServerEntry& b) {
        if (a.Address != b.Address)
            return a.Address < b.Address;
        return a.Port < b.Port;
    });
    // Only neighbours are compared, so this needs the sort by the same two fields just before it.
    const auto end = std::unique(servers.begin(), servers.end(), [](const ServerEntry& a, const ServerEntry& b) {
        return a.Address == b.Address && a.Port == b.Port;
    });
    servers.erase(end, servers.end());
}
