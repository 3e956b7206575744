#pragma once

#include "foundation/server_entry.h"

#include <vector>

// Sorts by Address (byte order, capitals first), then Port, and keeps the
// first of each run of equal address and port. The sort is stable, so of two
// entries for one server the one listed first wins: the settings' own entry
// and its password before those the maps bring in.
void SortServersDroppingDuplicates(std::vector<ServerEntry>& servers);
