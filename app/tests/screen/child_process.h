#pragma once

#include <QProcess>

#include <sys/types.h>

// A QProcess that ends with the process that started it (EndWithParent),
// also when that one is killed. Start it from the main thread.
class ChildProcess : public QProcess
{
public:
    ChildProcess();

protected:
    void setupChildProcess() override;

private:
    const pid_t parent_;
};
