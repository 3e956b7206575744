#include "app/pending_picture_copy.h"

#include "app/same_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

// A destination that another program holds open gets a second chance for
// about a second.
constexpr int kCopyAttempts = 100;
constexpr unsigned long kCopyRetryPauseMs = 10;
constexpr qint64 kCopyChunk = 64 * 1024;

// The whole source into out, still uncommitted; null when it could not be
// copied.
std::unique_ptr<QSaveFile> CopyIntoTemporary(const QString& source, const QString& destination)
{
    QFile in(source);
    auto out = std::make_unique<QSaveFile>(destination);
    if (!in.open(QIODevice::ReadOnly) || !out->open(QIODevice::WriteOnly))
        return nullptr;
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0)
            return nullptr;
        if (read == 0)
            break;
        if (out->write(buffer.constData(), read) != read)
            return nullptr;
        copied += read;
    }
    // A short write (a full disk, a size limit) passes for a whole one until
    // the buffer is flushed.
    if (!out->flush() || out->size() != copied)
        return nullptr;
    return out;
}

} // namespace

PendingPictureCopy::PendingPictureCopy() = default;

// QSaveFile removes its temporary file when it goes uncommitted.
PendingPictureCopy::~PendingPictureCopy() = default;

bool PendingPictureCopy::Prepare(const QString& source, const QString& destination)
{
    file_.reset();
    destination_ = destination;
    if (!QFileInfo(source).isFile() || SameFile(source, destination))
        return true;
    for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
        file_ = CopyIntoTemporary(source, destination);
        if (file_)
            return true;
        if (attempt < kCopyAttempts)
            QThread::msleep(kCopyRetryPauseMs);
    }
    return false;
}

SaveResult PendingPictureCopy::Commit()
{
    if (!file_)
        return {};
    // Its bytes are written already: what is left is the rename.
    constexpr qint64 kBytesLeft = 0;
    SaveResult result;
    if (!file_->commit())
        result = SaveResult::OfFailedFile(*file_, destination_, kBytesLeft);
    file_.reset();
    return result;
}
