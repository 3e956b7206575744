#include "app/tests/screen/x_display.h"

#include <QStandardPaths>

namespace {

// The private display gives the server on a number 20 s to start: time for
// more than one number.
constexpr int kStartMs = 60000;
constexpr int kToolMs = 20000;
constexpr int kStopMs = 5000;
constexpr int kLeftButton = 1;

} // namespace

QStringList XDisplay::MissingTools(int monitors)
{
    QStringList tools {QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("import"),
                       QStringLiteral("convert")};
    if (monitors > 1)
        tools.append(QStringLiteral("Xephyr"));
    QStringList missing;
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing.append(tool);
    }
    return missing;
}

XDisplay::XDisplay(int width, int height, int monitors) : size_(width * monitors, height)
{
    QStringList options;
    if (monitors > 1) {
        // Xvfb puts all its screens at the origin; Xephyr lays them side by
        // side. Without RandR, Qt takes Xinerama's monitors for its screens.
        host_ = std::make_unique<XDisplay>(size_.width(), height);
        if (host_->Name().isEmpty())
            return;
        server_.setProcessEnvironment(host_->Environment());
        options << QStringLiteral("--server") << QStringLiteral("Xephyr") << QStringLiteral("-extension")
                << QStringLiteral("RANDR") << QStringLiteral("+xinerama");
        for (int monitor = 0; monitor < monitors; ++monitor)
            options << QStringLiteral("-screen") << QStringLiteral("%1x%2").arg(width).arg(height);
    } else {
        options << QStringLiteral("-screen") << QStringLiteral("0")
                << QStringLiteral("%1x%2x24").arg(width).arg(height);
    }
    options << QStringLiteral("-nolisten") << QStringLiteral("tcp");
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QStringLiteral(QUVMAP_PRIVATE_DISPLAY), options);
    if (!server_.waitForStarted(kStopMs))
        return;
    while (!server_.canReadLine() && server_.waitForReadyRead(kStartMs)) {
    }
    if (server_.canReadLine())
        name_ = QLatin1Char(':') + QString::fromLatin1(server_.readLine().trimmed());
    else
        StopServer();
}

XDisplay::~XDisplay()
{
    StopServer();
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
    ChildProcess process;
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
        found.Geometry = WindowGeometry(window);
        if (!found.Title.isEmpty() && !found.Geometry.isEmpty())
            return found;
    }
    return std::nullopt;
}

QRect XDisplay::WindowGeometry(const QString& id) const
{
    int x = 0, y = 0, width = 0, height = 0;
    const QByteArray shell
        = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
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
    return QRect(x, y, width, height);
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
    return Picture(GrabPng());
}

QByteArray XDisplay::GrabPng() const
{
    return Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
}

QImage XDisplay::Picture(const QByteArray& png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

QByteArray XDisplay::Tool(const QString& program, const QStringList& arguments) const
{
    return Run(program, arguments);
}
