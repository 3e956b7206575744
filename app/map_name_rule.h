#pragma once

#include <QString>

// A map's name becomes the name of its file and its picture in the maps
// folder, on Linux and on Windows alike: no folder parts, no control
// characters, none of the characters Windows refuses, not empty.
bool IsAcceptableMapName(const QString& name);
