/*
 * Puts the reasons for a failed or hopeless save into Russian text for the operator.
 * FileWriteProblem asks before any writing, FailedSaveText reports afterwards, and both take their
 * wording from ProblemText.
 */
#include "app/file_write_problem.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString ProblemText(const QString& path, const SaveResult& result)
{
    using Problem = SaveResult::Problem;
    switch (result.Reason) {
    case Problem::kNone:
        return {};
    case Problem::kNotSealed:
        return QStringLiteral("пароль не удалось зашифровать");
    case Problem::kFolderNotWritable:
        return FolderNotWritableText(QFileInfo(path).absolutePath());
    case Problem::kFileNotWritable:
        return QStringLiteral("файл доступен только для чтения");
    case Problem::kNoSpace:
        return QStringLiteral("на диске нет места");
    case Problem::kWriteError:
        break;
    }
    // Only a write error carries the system's own text, and it may be absent.
    if (result.SystemText.isEmpty())
        return QStringLiteral("ошибка записи");
    return QStringLiteral("ошибка записи (%1)").arg(result.SystemText);
}

} // namespace

QString FolderNotWritableText(const QString& folder)
{
    // cleanPath drops the closing slash, so "/srv/maps/" is shown as "/srv/maps".
    return QStringLiteral("папка %1 недоступна для записи")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())));
}

QString FileWriteProblem(const QString& path)
{
    return ProblemText(path, {SaveObstacle(path), {}});
}

QString FailedSaveText(const QString& path, const SaveResult& result)
{
    // Both values go into one arg call, so a "%2" inside the path is not taken for a place marker.
    return QStringLiteral("Не сохранён файл %1: %2").arg(QDir::toNativeSeparators(path), ProblemText(path, result));
}
