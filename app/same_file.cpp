/*
 * Asks the file system, not the path text, whether two names match.
 */
#include "app/same_file.h"

#include <QFile>

#include <filesystem>
#include <system_error>

bool SameFile(const QString& a, const QString& b)
{
    std::error_code error;
    // An error gives false, not an exception.
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error);
}
