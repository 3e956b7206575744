#pragma once

#include "foundation/save_result.h"

#include <QString>

// Why a file cannot be written at path, in the user's words; empty when
// nothing stands in the way that can be seen beforehand.
QString FileWriteProblem(const QString& path);

// That nothing can be written into folder, the folder written as every note
// writes one: whole, without a slash at the end.
QString FolderNotWritableText(const QString& folder);

// The status-bar text for a save of path that failed: which file, and the one
// reason the writer gave.
QString FailedSaveText(const QString& path, const SaveResult& result);
