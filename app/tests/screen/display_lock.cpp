#include "app/tests/screen/display_lock.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

// The X server's lock: its owner's pid, right-aligned, and a new line.
constexpr int kPidWidth = 10;
// As the X server: a lock found stale is removed and the link tried again,
// at most this often.
constexpr int kAttempts = 3;

bool Link(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The pid the lock names: 0 when it names none, nothing when it cannot be read.
std::optional<pid_t> Owner(const QString& path)
{
    QFile lock(path);
    if (!lock.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool number = false;
    const qint64 pid = lock.read(kPidWidth + 1).trimmed().toLongLong(&number);
    return number && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

bool Stale(const QString& path)
{
    const std::optional<pid_t> owner = Owner(path);
    return owner && (*owner == 0 || (::kill(*owner, 0) == -1 && errno == ESRCH));
}

} // namespace

QString DisplayLock::PathOf(int display)
{
    return QStringLiteral("/tmp/.X%1-lock").arg(display);
}

DisplayLock::DisplayLock(const QString& path) : path_(path)
{
    QTemporaryFile pending(path_ + QStringLiteral("-XXXXXX"));
    if (!pending.open())
        return;
    pending.write(QByteArray::number(static_cast<qint64>(::getpid())).rightJustified(kPidWidth) + '\n');
    // Servers of any user read it to tell a live lock from a stale one.
    pending.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!pending.flush())
        return;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Link(pending.fileName(), path_)) {
            held_ = true;
            return;
        }
        if (errno != EEXIST || !Stale(path_))
            return;
        QFile::remove(path_);
    }
}

DisplayLock::~DisplayLock()
{
    // A taker that found our lock stale in a race may have put its own there.
    if (held_ && Owner(path_) == ::getpid())
        QFile::remove(path_);
}
