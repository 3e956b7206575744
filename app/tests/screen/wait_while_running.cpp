#include "app/tests/screen/wait_while_running.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A sanitizer's reports can run long; why the program ended is at the end.
constexpr qint64 kOutputTail = 8192;

} // namespace

std::string ProgramEnd(QProcess& program, const QString& outputPath)
{
    // The tests run no event loop: only a wait on the process sees it end.
    if (program.state() != QProcess::NotRunning && !program.waitForFinished(0))
        return {};
    const QString how = program.exitStatus() == QProcess::CrashExit
                            ? QStringLiteral("crashed")
                            : QStringLiteral("ended with exit code %1").arg(program.exitCode());
    const QString name = QFileInfo(program.program()).fileName();
    QFile output(outputPath);
    QByteArray tail;
    if (output.open(QIODevice::ReadOnly) && output.seek(std::max<qint64>(0, output.size() - kOutputTail)))
        tail = output.readAll();
    return QStringLiteral("%1 %2; its output:\n").arg(name, how).toStdString() + tail.toStdString();
}
