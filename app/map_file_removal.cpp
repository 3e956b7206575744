/*
 * Lists the folder once, hidden files included, and compares each complete base name, case
 * included, before removing the file.
 */
#include "app/map_file_removal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void RemoveFilesWithBaseName(const QString& folder, const QString& baseName)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (file.completeBaseName() == baseName)
            QFile::remove(file.absoluteFilePath());
    }
}
