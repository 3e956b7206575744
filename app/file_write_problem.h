#pragma once

#include <QString>

// Why a file cannot be written at path, in the user's words; empty when
// nothing stands in the way that can be seen beforehand.
QString FileWriteProblem(const QString& path);

// The status-bar text for a save of path that failed.
QString FailedSaveText(const QString& path);
