// Stands in for a test process in child_process_test.cpp: starts a
// ChildProcess that would run for ten minutes, says so, and waits for it.
#include "app/tests/screen/child_process.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ChildProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    if (!sleeper.waitForStarted())
        return 1;
    std::printf("started\n");
    std::fflush(stdout);
    sleeper.waitForFinished(-1);
    return 0;
}
