#include "app/file_write_problem.h"

#include <QDir>
#include <QFileInfo>

QString FileWriteProblem(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return QStringLiteral("папка %1 недоступна для записи")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (file.exists() && !file.isWritable())
        return QStringLiteral("файл доступен только для чтения");
    return {};
}

QString FailedSaveText(const QString& path)
{
    QString why = FileWriteProblem(path);
    if (why.isEmpty())
        why = QStringLiteral("ошибка записи или пароль не удалось зашифровать");
    return QStringLiteral("Не сохранён файл %1: %2").arg(QDir::toNativeSeparators(path), why);
}
