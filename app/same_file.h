#pragma once

#include <QString>

// Whether both paths name one existing file (through links, or by case on a
// folder that ignores it); false when either is missing.
bool SameFile(const QString& a, const QString& b);
