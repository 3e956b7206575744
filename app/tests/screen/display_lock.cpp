#include "app/tests/screen/display_lock.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The X server's lock: its owner's pid, right-aligned, and a new line.
constexpr int kPidWidth = 10;
// A lock found stale is removed and the link tried again, at most this often.
constexpr int kAttempts = 3;

QByteArray Name(const QString& path)
{
    return QFile::encodeName(path);
}

bool Link(const QString& from, const QString& to)
{
    return ::link(Name(from).constData(), Name(to).constData()) == 0;
}

// The pid a lock's text names: 0 when it names none.
pid_t Owner(const QByteArray& text)
{
    bool number = false;
    const qint64 pid = text.left(kPidWidth + 1).trimmed().toLongLong(&number);
    return number && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// The pid the lock names: 0 when it names none, nothing when it cannot be read.
std::optional<pid_t> Owner(const QString& path)
{
    QFile lock(path);
    if (!lock.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Owner(lock.read(kPidWidth + 1));
}

bool Gone(pid_t owner)
{
    return owner == 0 || (::kill(owner, 0) == -1 && errno == ESRCH);
}

using FileStatus = struct stat;

bool SameFile(const FileStatus& a, const FileStatus& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the link is worth another try: the lock was stale and is removed
// here, with its dead server's socket, or it went or was replaced meanwhile.
// Takers that found one stale lock hold it in turn while they look at it; the
// first removes it, the others then find the path no longer names the file
// they hold. The file stays open while they wait, so its inode cannot come
// back as another's lock.
bool RemoveIfStale(const QString& path, const QString& socket)
{
    const int lock = ::open(Name(path).constData(), O_RDONLY | O_CLOEXEC);
    if (lock < 0)
        return errno == ENOENT;
    bool again = false;
    FileStatus held {};
    FileStatus named {};
    if (::flock(lock, LOCK_EX) == 0 && ::fstat(lock, &held) == 0) {
        if (::stat(Name(path).constData(), &named) != 0 || !SameFile(held, named)) {
            again = true;
        } else {
            char text[kPidWidth + 1];
            const ssize_t length = ::pread(lock, text, sizeof text, 0);
            if (length >= 0 && Gone(Owner(QByteArray(text, static_cast<int>(length))))) {
                ::unlink(Name(socket).constData());
                again = ::unlink(Name(path).constData()) == 0;
            }
        }
    }
    ::close(lock);
    return again;
}

} // namespace

QString DisplayLock::LockPath(int display, const QString& root)
{
    return QStringLiteral("%1/.X%2-lock").arg(root).arg(display);
}

QString DisplayLock::SocketPath(int display, const QString& root)
{
    return QStringLiteral("%1/.X11-unix/X%2").arg(root).arg(display);
}

DisplayLock::DisplayLock(int display, const QString& root)
    : path_(LockPath(display, root)), socket_(SocketPath(display, root))
{
    QTemporaryFile pending(path_ + QStringLiteral("-XXXXXX"));
    if (!pending.open())
        return;
    pending.write(QByteArray::number(static_cast<qint64>(::getpid())).rightJustified(kPidWidth) + '\n');
    // Servers of any user read it to tell a live lock from a stale one.
    pending.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!pending.flush())
        return;
    for (int attempt = 0;; ++attempt) {
        if (Link(pending.fileName(), path_)) {
            held_ = true;
            return;
        }
        if (errno != EEXIST || attempt == kAttempts || !RemoveIfStale(path_, socket_))
            return;
    }
}

DisplayLock::~DisplayLock()
{
    // A server that cannot see us (another pid namespace over the same /tmp)
    // may have taken it over.
    if (held_ && Owner(path_) == ::getpid()) {
        QFile::remove(socket_);
        QFile::remove(path_);
    }
}
