/*
 * Runs a private X server for screen tests and drives it from outside, as a user at the mouse and
 * keyboard would. Construction starts the server and reads its display number into name_, which
 * stays empty when the start fails. Environment() then carries that name to the command-line
 * tools, which go through Run(), and to programs a test starts itself. GrabArea() is the
 * exception: it talks to the server over its own xcb connection.
 */
#include "app/tests/screen/x_display.h"

#include "app/tests/screen/xcb_handles.h"

#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The private display gives the server on a number 20 s to start: time for
// more than one number.
constexpr int kStartMs = 60000;
constexpr int kToolMs = 20000;
// Bounds the wait for the server process to launch as well as each wait for a process to end.
constexpr int kStopMs = 5000;
constexpr int kLeftButton = 1;
constexpr std::uint8_t kTrueColourDepth = 24;
constexpr std::uint8_t kTrueColourBitsPerPixel = 32;
constexpr std::uint32_t kAllPlanes = ~std::uint32_t {0};
constexpr QRgb kOpaque = 0xff000000;

// Whether the server lays a 24-bit pixel out in 32 bits, as QImage's RGB32.
bool PixelsAreRgb32(const xcb_setup_t* setup)
{
    // GrabArea copies rows byte for byte into QRgb values, which fits blue in the lowest byte and
    // red in the third.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // The setup lists a format for each depth, so the entry for depth 24 decides; a server without
    // one gives false.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == kTrueColourDepth)
            return f.data->bits_per_pixel == kTrueColourBitsPerPixel;
    }
    return false;
}

} // namespace

// An empty result means that everything needed is on the PATH; Xephyr counts only for more than
// one monitor.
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

// size_ is the whole desktop: two monitors of 800 x 600 make it 1600 x 600. Every early return
// leaves name_ empty, which is how a caller learns that there is no display.
XDisplay::XDisplay(int width, int height, int monitors) : size_(width * monitors, height)
{
    QStringList options;
    if (monitors > 1) {
        // Xvfb puts all its screens at the origin; Xephyr lays them side by
        // side. Without RandR, Qt takes Xinerama's monitors for its screens.
        host_ = std::make_unique<XDisplay>(size_.width(), height);
        if (host_->Name().isEmpty())
            return;
        // Xephyr is itself an X client, so its window needs the host display in DISPLAY.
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
    // Only the error stream is passed on; standard output stays readable here, as the display
    // number arrives on it.
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(QStringLiteral(QUVMAP_PRIVATE_DISPLAY), options);
    if (!server_.waitForStarted(kStopMs))
        return;
    // A read may bring only part of a line, so this waits on until a whole one is there. It ends
    // without a line when the output closes or nothing comes for kStartMs.
    while (!server_.canReadLine() && server_.waitForReadyRead(kStartMs)) {
    }
    if (server_.canReadLine())
        name_ = QLatin1Char(':') + QString::fromLatin1(server_.readLine().trimmed());
    else
        StopServer();
}

// The server stops before the members are destroyed, so a Xephyr is gone before the host display
// it is shown on.
XDisplay::~XDisplay()
{
    StopServer();
}

void XDisplay::StopServer()
{
    server_.terminate();
    if (!server_.waitForFinished(kStopMs))
        server_.kill();
    // After a kill this collects the process; if it has already ended, the call returns at once.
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

// Gives the tool's standard output, or nothing on a timeout or a non-zero exit code, so a caller
// can't tell a failure from a tool that printed nothing.
QByteArray XDisplay::Run(const QString& program, const QStringList& arguments) const
{
    ChildProcess process;
    process.setProcessEnvironment(Environment());
    process.start(program, arguments);
    if (!process.waitForFinished(kToolMs)) {
        // Said, as the step it stood for did not happen.
        std::fprintf(stderr, "%s %s did not finish in %d ms\n", qPrintable(program), qPrintable(arguments.join(' ')),
                     kToolMs);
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
    // Title and geometry come from separate xdotool runs, and a window may close in between; one
    // that lacks either is passed over for the next match.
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

// Parses lines such as WIDTH=800 and ignores other keys. If the tool fails, all four values stay 0
// and the rectangle is empty, which FindWindow relies on.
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
    // The pointer doesn't stay where it clicked; MoveTo leaves it in place.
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
    // One chained xdotool command: the search hands the window it finds to windowsize, and the
    // limit keeps that to a single window.
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--limit"), QStringLiteral("1"),
         QStringLiteral("--name"), titlePattern, QStringLiteral("windowsize"), QString::number(size.width()),
         QString::number(size.height())});
}

void XDisplay::ParkPointer() const
{
    // The last pixel of the desktop: 1023, 767 on one of 1024 x 768.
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

QImage XDisplay::GrabArea(const QRect& area) const
{
    // xcb_connect returns an object even when it fails, hence the error check below. The setup and
    // screen pointers belong to the connection and are valid only while it lives.
    const std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(
        xcb_connect(name_.toLatin1().constData(), nullptr));
    xcb_connection_t* const x = connection.get();
    if (xcb_connection_has_error(x) || !PixelsAreRgb32(xcb_get_setup(x)))
        return {};
    const xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    // The server refuses an image reaching beyond the root window, so the area is clipped: 50 x 20
    // at -10, 0 becomes 40 x 20 at 0, 0. The result may thus be smaller than asked for.
    const QRect inside = area & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (inside.isEmpty() || screen->root_depth != kTrueColourDepth)
        return {};
    const std::unique_ptr<xcb_get_image_reply_t, XcbFree> reply(xcb_get_image_reply(
        x,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(inside.x()),
                      static_cast<std::int16_t>(inside.y()), static_cast<std::uint16_t>(inside.width()),
                      static_cast<std::uint16_t>(inside.height()), kAllPlanes),
        nullptr));
    // Pixels of 32 bits need no padding at the row's end: 100 pixels take 400 bytes, and 50 such
    // rows 20000. A shorter reply is rejected, as the copy below would read past it.
    const int bytesPerLine = inside.width() * kTrueColourBitsPerPixel / 8;
    if (!reply || xcb_get_image_data_length(reply.get()) < bytesPerLine * inside.height())
        return {};
    QImage image(inside.size(), QImage::Format_RGB32);
    for (int y = 0; y < inside.height(); ++y) {
        auto* const line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::memcpy(line, xcb_get_image_data(reply.get()) + y * bytesPerLine, static_cast<std::size_t>(bytesPerLine));
        // The server leaves the byte above the colour undefined.
        for (int i = 0; i < inside.width(); ++i)
            line[i] |= kOpaque;
    }
    return image;
}

// Empty or unreadable data gives a null image; otherwise the format is the same as GrabArea's.
QImage XDisplay::Picture(const QByteArray& png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

QByteArray XDisplay::Tool(const QString& program, const QStringList& arguments) const
{
    return Run(program, arguments);
}
