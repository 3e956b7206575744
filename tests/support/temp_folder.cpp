/*
 * Wraps a QTemporaryDir for tests; a folder or file that cannot be made is reported as a gtest
 * failure, and the test runs on.
 */
#include "tests/support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace test_support {

TempFolder::TempFolder()
{
    EXPECT_TRUE(dir_.isValid());
}

QString TempFolder::Path() const
{
    return dir_.path();
}

QString TempFolder::File(const QString& name) const
{
    return dir_.filePath(name);
}

QString TempFolder::Write(const QString& name, const QByteArray& bytes) const
{
    const QString path = File(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray TempFolder::Read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace test_support
