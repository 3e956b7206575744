#pragma once

#include <QString>

// Removes the files of folder whose complete base name (the file name without
// its last suffix) is exactly baseName: "Plan" takes Plan.xml and Plan.png and
// leaves Plan.v2.xml, Plan2.xml and plan.png. The name is compared, never used
// as a pattern, so a map called "P*" takes only its own files. Sub-folders
// stay; a file that cannot be removed stays too and is listed again with the
// maps. GUI thread.
void RemoveFilesWithBaseName(const QString& folder, const QString& baseName);
