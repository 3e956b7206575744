#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace app_tests {

// A file system mounted for one scope: a small tmpfs (a disk that fills) or
// a read-only bind of one file or folder. Root ignores file permissions but
// not a read-only mount. Mounting needs the right to (root in CI, not in
// every container): Why() says what stood in the way.
class ScopedMount
{
public:
    // A tmpfs of a few pages over folder, read-only or not.
    static constexpr char kSmallTmpfs[] = "size=16k";
    static constexpr char kReadOnlyTmpfs[] = "size=16k,ro";
    ScopedMount(const QString& folder, const char* tmpfsOptions) : target_(QFile::encodeName(folder))
    {
        Mount("tmpfs", "tmpfs", 0, tmpfsOptions);
    }
    // The file or folder as it stands, read-only.
    explicit ScopedMount(const QString& path) : target_(QFile::encodeName(path))
    {
        if (Mount(target_.constData(), nullptr, MS_BIND, nullptr)
            && ::mount(nullptr, target_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            why_ = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~ScopedMount()
    {
        if (mounted_)
            ::umount2(target_.constData(), MNT_DETACH);
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    // Empty once mounted as asked.
    const QString& Why() const { return why_; }

private:
    bool Mount(const char* source, const char* type, unsigned long flags, const char* options)
    {
        mounted_ = ::mount(source, target_.constData(), type, flags, options) == 0;
        if (!mounted_)
            why_ = QStringLiteral("cannot mount here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return mounted_;
    }

    QByteArray target_;
    bool mounted_ = false;
    QString why_;
};

} // namespace app_tests
