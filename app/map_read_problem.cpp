/*
 * Works out the cause by looking at the file again after the failed read: missing first, then
 * unopenable, and damaged when neither holds, so the text describes the file's present state.
 */
#include "app/map_read_problem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString UnreadMapText(const QString& path)
{
    const QFileInfo file(path);
    const QString shown = QDir::toNativeSeparators(file.absoluteFilePath());
    QString why;
    if (!file.exists())
        why = QStringLiteral("файла %1 нет").arg(shown);
    else if (QFile probe(path); !probe.open(QIODevice::ReadOnly))
        why = QStringLiteral("файл %1 не открывается").arg(shown);
    else
        why = QStringLiteral("файл %1 повреждён или это не файл карты").arg(shown);
    return QStringLiteral("Карта \"%1\" не прочитана: %2").arg(file.completeBaseName(), why);
}
