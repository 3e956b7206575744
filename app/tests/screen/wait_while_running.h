#pragma once

#include "tests/support/wait_until.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

// How the program ended, by its name, and the end of its output (the file
// its standard output and error go to); empty while it runs.
std::string ProgramEnd(QProcess& program, const QString& outputPath);

// WaitUntil for what only the running program can bring about: once the
// program has ended the wait fails at once, saying how it ended and what it
// wrote, rather than sitting out its time-out.
template <typename Condition>
testing::AssertionResult WaitWhileRunning(QProcess& program, const QString& outputPath, Condition condition,
                                          std::chrono::milliseconds timeout)
{
    std::string end;
    const bool held
        = WaitUntil([&] { return !(end = ProgramEnd(program, outputPath)).empty() || condition(); }, timeout);
    if (!end.empty())
        return testing::AssertionFailure() << end;
    if (!held)
        return testing::AssertionFailure() << "not so within " << timeout.count() << " ms";
    return testing::AssertionSuccess();
}
