#pragma once

#include "app/tests/screen/child_process.h"
#include "tests/support/temp_folder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The demo as scripts/run sets it up, in a temporary folder: our fake video
// server on a free port of 127.0.0.1 (scripts/demo-server), the program folder
// (scripts/demo-folder) and the program itself on the given display.
class DemoSession
{
public:
    // The demo's alarms open windows over the plan at times of their own, so
    // a test that clicks icons runs the server without them.
    enum class Events
    {
        kScenario,
        kNone
    };

    explicit DemoSession(Events events);
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // Empty when all went well, else what did not.
    const QString& Problem() const { return problem_; }
    const QString& Folder() const { return folderPath_; }
    unsigned short Port() const { return port_; }
    // The program's standard output and error.
    QString LogPath() const;

    bool StartProgram(const QProcessEnvironment& environment, const QStringList& arguments = {});
    // Asks the program to close (SIGTERM, as a desktop's log-out would) and
    // waits for it; false when it has not ended in time.
    bool StopProgram(int timeoutMs);
    QProcess& Program() { return program_; }
    QProcess& Server() { return server_; }

private:
    test_support::TempFolder folder_;
    QString folderPath_;
    ChildProcess server_;
    ChildProcess program_;
    unsigned short port_ = 0;
    QString problem_;
};
