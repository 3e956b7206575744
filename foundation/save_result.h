#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;

// How a save ended: committed, or the one reason it was not, so that the
// operator is told what happened and nothing else.
struct SaveResult
{
    enum class Problem
    {
        kNone,
        kNotSealed,
        kFolderNotWritable,
        kFileNotWritable,
        kNoSpace,
        kWriteError,
    };

    Problem Reason = Problem::kNone;
    // The system's own words, for kWriteError.
    QString SystemText;

    explicit operator bool() const { return Reason == Problem::kNone; }

    // Why file, opened (or not) to write bytes to path, failed.
    static SaveResult OfFailedFile(const QFileDevice& file, const QString& path, qint64 bytes);
};

// What keeps a file at path from being written that can be seen beforehand:
// its folder or the file itself not writable; kNone otherwise.
SaveResult::Problem SaveObstacle(const QString& path);
