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
// has: Qt's thread that reads the X server's events frees what libxcb
// allocated on the main thread, and glib, whose main loop runs the event
// loops of Qt's threads, hands its memory between them.
constexpr char kProgramSuppressions[] = "called_from_lib:libQt5XcbQpa.so\ncalled_from_lib:libglib-2.0.so\n";
#endif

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

bool DemoSession::StartProgram(const QProcessEnvironment& environment)
{
    QProcessEnvironment programEnvironment = environment;
    // The key file of sealed passwords stays in the test's folder.
    programEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.File(QStringLiteral("config")));
#ifdef __SANITIZE_THREAD__
    // The races the test programs pass over inside Qt, whose threads are
    // not built with the sanitizer. The program goes on after a report left,
    // which the test finds in its log at its end (SanitizerReports).
    const QString suppressions = folder_.Write(QStringLiteral("tsan-suppressions.txt"),
                                               QByteArray(__tsan_default_suppressions()) + kProgramSuppressions);
    programEnvironment.insert(QStringLiteral("TSAN_OPTIONS"), programEnvironment.value(QStringLiteral("TSAN_OPTIONS"))
                                                                  + QStringLiteral(" halt_on_error=0 suppressions=")
                                                                  + suppressions);
#endif
    program_.setProcessEnvironment(programEnvironment);
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.setStandardOutputFile(LogPath());
    program_.setWorkingDirectory(folderPath_);
    program_.start(folderPath_ + QStringLiteral("/quvmap"), QStringList());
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
