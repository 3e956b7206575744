#pragma once

#include <QString>

// The status-bar text for a map file at path that could not be read: which
// map, and whether its file is missing, cannot be opened or is damaged.
QString UnreadMapText(const QString& path);
