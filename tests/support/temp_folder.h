#pragma once

#include <QString>
#include <QTemporaryDir>

namespace test_support {

// A folder that lives as long as the test and is removed with everything in it.
class TempFolder
{
public:
    TempFolder();

    QString Path() const;
    QString File(const QString& name) const;

    // Writes bytes into a file of the folder and returns its path.
    QString Write(const QString& name, const QByteArray& bytes) const;
    static QByteArray Read(const QString& path);

private:
    QTemporaryDir dir_;
};

} // namespace test_support
