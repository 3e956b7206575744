#include "app/tests/screen/demo_session.h"

#include "tests/support/test_time_scale.h"

#include <csignal>

#ifdef __SANITIZE_THREAD__
// The test mains' list (tests/support/qt_thread_suppressions.h).
extern "C" const char* __tsan_default_suppressions();
#endif

namespace {

// The server encodes its H.264 and MPEG-4 video before it listens: 11-15 s
// in a thread-sanitized build on a quiet machine.
constexpr int kServerStartMs = 60000 * kTestTimeScale;
constexpr int kScriptMs = 60000;
constexpr int kStopMs = 15000;
#ifdef __SANITIZE_THREAD__
// Besides the test mains' list, what only the program on a real X server
// meets: Qt's X event reader thread hands the main thread the events libxcb
// allocated, through a queue of its own; glib, whose main loop runs the event
// loops of Qt's threads, hands its memory between them; and the dynamic
// loader frees an ended thread's table of thread-local storage, which it grew
// under its own lock as a library was opened. Where a session bus is to be
// had (libdbus starts one for the display when none is named), Qt's D-Bus
// thread hands the main thread its messages, and libdbus shares a connection
// between them under locks it takes in either order. Each named by frames of
// its own: passed over whole (called_from_lib), glib and libxcb would hide
// the wake-ups that order Qt's posted events for the detector.
constexpr char kProgramSuppressions[]
    = "race:libQt5XcbQpa.so\nrace:libxcb.so\nrace:libglib-2.0.so\nrace:_dl_deallocate_tls\n"
      "race:libQt5DBus.so\nrace:libdbus-1.so\ndeadlock:libdbus-1.so\n";
#endif

#ifdef __SANITIZE_ADDRESS__
// What the program's libraries keep to its end, which the leak count finds
// unreferenced: libdbus's read buffer in Qt's D-Bus thread, and what the
// libraries it opens (the decoder and libav under it) allocate as they load,
// held by them until they are unloaded before the count.
constexpr char kLeakSuppressions[] = "leak:libdbus-1.so\nleak:_dl_init\n";
#endif

// Adds to a sanitizer's options, after those the tests were given.
[[maybe_unused]] void AddOptions(QProcessEnvironment& environment, const char* name, const QString& options)
{
    const QString variable = QLatin1String(name);
    environment.insert(variable, environment.value(variable) + QLatin1Char(' ') + options);
}

QString Script(const char* name)
{
    return QStringLiteral(QUVMAP_SOURCE_DIR "/scripts/") + QLatin1String(name);
}

void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(kStopMs)) {
        process.kill();
        process.waitForFinished(kStopMs);
    }
}

} // namespace

DemoSession::DemoSession(Events events) : folderPath_(folder_.File(QStringLiteral("demo")))
{
    QStringList arguments {QStringLiteral("0"), QStringLiteral(QUVMAP_BUILD_DIR)};
    if (events == Events::kNone)
        arguments.append(QStringLiteral("none"));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(Script("demo-server"), arguments);
    while (server_.waitForStarted(kServerStartMs) && !server_.canReadLine()
           && server_.waitForReadyRead(kServerStartMs)) {
    }
    port_ = static_cast<unsigned short>(server_.readLine().trimmed().toUInt());
    if (port_ == 0) {
        problem_ = QStringLiteral("the fake video server did not start");
        return;
    }
    ChildProcess layout;
    layout.setProcessChannelMode(QProcess::ForwardedChannels);
    layout.start(Script("demo-folder"), {folderPath_, QString::number(port_), QStringLiteral(QUVMAP_BUILD_DIR)});
    if (!layout.waitForFinished(kScriptMs) || layout.exitCode() != 0)
        problem_ = QStringLiteral("scripts/demo-folder failed");
}

DemoSession::~DemoSession()
{
    StopProgram(kStopMs);
    Stop(program_);
    Stop(server_);
}

bool DemoSession::StartProgram(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcessEnvironment programEnvironment = environment;
    // The key file of sealed passwords stays in the test's folder.
    programEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.File(QStringLiteral("config")));
#ifdef __SANITIZE_THREAD__
    // The races the test programs pass over inside Qt, whose threads are
    // not built with the sanitizer. The program goes on after a report left,
    // which the test finds in its log at its end (SanitizerReports).
    AddOptions(programEnvironment, "TSAN_OPTIONS",
               QStringLiteral("halt_on_error=0 suppressions=")
                   + folder_.Write(QStringLiteral("tsan-suppressions.txt"),
                                   QByteArray(__tsan_default_suppressions()) + kProgramSuppressions));
#endif
#ifdef __SANITIZE_ADDRESS__
    // Whole stacks for each allocation, so that the leaks below are known by
    // their frames.
    AddOptions(programEnvironment, "ASAN_OPTIONS", QStringLiteral("fast_unwind_on_malloc=0"));
    AddOptions(programEnvironment, "LSAN_OPTIONS",
               QStringLiteral("suppressions=")
                   + folder_.Write(QStringLiteral("lsan-suppressions.txt"), QByteArray(kLeakSuppressions)));
#endif
    program_.setProcessEnvironment(programEnvironment);
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.setStandardOutputFile(LogPath());
    program_.setWorkingDirectory(folderPath_);
    program_.start(folderPath_ + QStringLiteral("/quvmap"), arguments);
    return program_.waitForStarted(kStopMs);
}

QString DemoSession::LogPath() const
{
    return folder_.File(QStringLiteral("quvmap.log"));
}

bool DemoSession::StopProgram(int timeoutMs)
{
    if (program_.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
    return program_.waitForFinished(timeoutMs);
}
