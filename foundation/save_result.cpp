#include "foundation/save_result.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

SaveResult SaveResult::OfFailedFile(const QFileDevice& file, const QString& path, qint64 bytes)
{
    if (const Problem obstacle = SaveObstacle(path); obstacle != Problem::kNone)
        return {obstacle, {}};
    // Qt tells a full disk apart only when a write stores nothing at all; one
    // cut short reads as an unknown error.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (file.error() == QFileDevice::ResourceError || (storage.isValid() && storage.bytesAvailable() < bytes))
        return {Problem::kNoSpace, {}};
    return {Problem::kWriteError, file.errorString()};
}

SaveResult::Problem SaveObstacle(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return SaveResult::Problem::kFolderNotWritable;
    if (file.exists() && !file.isWritable())
        return SaveResult::Problem::kFileNotWritable;
    return SaveResult::Problem::kNone;
}
