#pragma once

#include <QString>

// A map's name becomes the name of its file and its picture in the maps
// folder, on Linux and on Windows alike, and is stored in the files' code
// page: no folder parts, no control characters, none of the characters or
// device names Windows refuses, no leading dot (a hidden file that is never
// listed), no trailing dot or space, nothing the code page cannot hold, not
// empty.
bool IsAcceptableMapName(const QString& name);

// Why name cannot be a map's name, in a few words for the operator (it names
// the offending character); empty when it can.
QString MapNameProblem(const QString& name);

// Whether a map file named after name lies in the maps folder itself: the
// test for a name read from a file rather than typed, so that maps named
// before the rule above was this strict still open.
bool StaysInMapsFolder(const QString& name);
