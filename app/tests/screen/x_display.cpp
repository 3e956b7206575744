#include "app/tests/screen/x_display.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

namespace {

constexpr int kStartMs = 20000;
constexpr int kToolMs = 20000;
constexpr int kStopMs = 5000;
constexpr int kLeftButton = 1;
// Servers started with -displayfd alone take no lock and count up from 0,
// xvfb-run counts up from 99: ours take the numbers between.
constexpr int kFirstDisplay = 20;
constexpr int kLastDisplay = 98;
// The X server's lock: its owner's pid, right-aligned, and a new line.
constexpr int kLockPidWidth = 10;

QString LockPath(int display)
{
    return QStringLiteral("/tmp/.X%1-lock").arg(display);
}

// Takes a display's lock as the X server takes its own: written whole to a
// file of ours, then linked into place, so that nobody reads a half-written
// lock as a stale one, and so that of two takers exactly one wins.
bool TakeLock(const QString& path)
{
    QTemporaryFile pending(QStringLiteral("/tmp/.tX-lock-XXXXXX"));
    if (!pending.open())
        return false;
    pending.write(QByteArray::number(static_cast<qint64>(::getpid())).rightJustified(kLockPidWidth) + '\n');
    // Servers of any user read it to tell a live lock from a stale one.
    pending.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    return pending.flush()
           && ::link(QFile::encodeName(pending.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace

QStringList XDisplay::MissingTools()
{
    QStringList missing;
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing.append(QLatin1String(tool));
    }
    return missing;
}

XDisplay::XDisplay(int width, int height) : size_(width, height)
{
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd alone leaves no lock: its number is then guarded by its
    // abstract socket only, which whoever goes by the lock files, or a server
    // in another network namespace over the same /tmp, does not see.
    for (int display = kFirstDisplay; display <= kLastDisplay && name_.isEmpty(); ++display) {
        const QString lock = LockPath(display);
        if (!TakeLock(lock))
            continue;
        if (StartServer(display)) {
            name_ = QStringLiteral(":%1").arg(display);
            lockPath_ = lock;
        } else {
            QFile::remove(lock);
        }
    }
}

XDisplay::~XDisplay()
{
    StopServer();
    if (!lockPath_.isEmpty())
        QFile::remove(lockPath_);
}

// The number given, -displayfd only says when the server accepts; the server
// ends at once when one that took no lock listens on that number.
bool XDisplay::StartServer(int display)
{
    // We hold the lock ourselves.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral(":%1").arg(display), QStringLiteral("-nolock"), QStringLiteral("-displayfd"),
                   QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(size_.width()).arg(size_.height()), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    if (!server_.waitForStarted(kStartMs))
        return false;
    while (!server_.canReadLine() && server_.waitForReadyRead(kStartMs)) {
    }
    if (server_.canReadLine())
        return true;
    StopServer();
    return false;
}

void XDisplay::StopServer()
{
    server_.terminate();
    if (!server_.waitForFinished(kStopMs))
        server_.kill();
    server_.waitForFinished(kStopMs);
}

QProcessEnvironment XDisplay::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    // The tests' own processes run on the offscreen platform; this one must not.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

QByteArray XDisplay::Run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(program, arguments);
    if (!process.waitForFinished(kToolMs)) {
        process.kill();
        process.waitForFinished(kStopMs);
        return {};
    }
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

std::optional<XDisplay::Window> XDisplay::FindWindow(const QString& titlePattern) const
{
    const QByteArray ids = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                           QStringLiteral("--name"), titlePattern});
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const QString window = QString::fromLatin1(id.trimmed());
        Window found;
        found.Title
            = QString::fromUtf8(Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}).trimmed());
        int x = 0, y = 0, width = 0, height = 0;
        const QByteArray shell
            = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QByteArray& entry : shell.split('\n')) {
            const int equals = entry.indexOf('=');
            const QByteArray key = entry.left(equals);
            const int value = entry.mid(equals + 1).toInt();
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                width = value;
            else if (key == "HEIGHT")
                height = value;
        }
        found.Geometry = QRect(x, y, width, height);
        if (!found.Title.isEmpty() && !found.Geometry.isEmpty())
            return found;
    }
    return std::nullopt;
}

void XDisplay::Click(QPoint point) const
{
    Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("click"), QString::number(kLeftButton)});
    ParkPointer();
}

void XDisplay::MoveTo(QPoint point) const
{
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

void XDisplay::PressKey(const QString& key) const
{
    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

void XDisplay::ResizeWindow(const QString& titlePattern, QSize size) const
{
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--limit"), QStringLiteral("1"),
         QStringLiteral("--name"), titlePattern, QStringLiteral("windowsize"), QString::number(size.width()),
         QString::number(size.height())});
}

void XDisplay::ParkPointer() const
{
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(size_.width() - 1), QString::number(size_.height() - 1)});
}

QImage XDisplay::Grab() const
{
    const QByteArray png
        = Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

QByteArray XDisplay::Tool(const QString& program, const QStringList& arguments) const
{
    return Run(program, arguments);
}
