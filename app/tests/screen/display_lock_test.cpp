#include "app/tests/screen/display_lock.h"
#include "tests/support/temp_folder.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

QByteArray LockOf(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10) + '\n';
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pid of a process that has ended.
qint64 GonePid()
{
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

enum class Found
{
    kNothing,
    kOwnerGone,
    kNamesNobody,
    kOwnerRuns
};

struct LockCase
{
    const char* Name;
    Found Before;
    bool Taken;
};

// The lock another holder left, as the X server writes it.
std::optional<QByteArray> Left(Found found)
{
    switch (found) {
    case Found::kNothing:
        return std::nullopt;
    case Found::kOwnerGone:
        return LockOf(GonePid());
    case Found::kNamesNobody:
        return QByteArray("\n");
    case Found::kOwnerRuns:
        // init runs as long as we do.
        return LockOf(1);
    }
    return std::nullopt;
}

TEST(DisplayLockTest, IsTakenWhenFreeOrItsOwnerIsGoneAndFreedAfter)
{
    const LockCase cases[] = {
        {"no lock", Found::kNothing, true},
        {"its owner is gone (a killed test)", Found::kOwnerGone, true},
        {"it names nobody", Found::kNamesNobody, true},
        {"its owner runs", Found::kOwnerRuns, false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test_support::TempFolder folder;
        const QString path = folder.File(QStringLiteral(".X20-lock"));
        const std::optional<QByteArray> left = Left(c.Before);
        if (left)
            folder.Write(QStringLiteral(".X20-lock"), *left);
        {
            const DisplayLock lock(path);
            EXPECT_EQ(lock.Held(), c.Taken);
            EXPECT_EQ(Read(path), c.Taken ? LockOf(::getpid()) : left.value_or(QByteArray()));
        }
        EXPECT_EQ(QFile::exists(path), !c.Taken);
    }
}

// A taker that found our lock stale in a race put its own there.
TEST(DisplayLockTest, LeavesALockThatNoLongerNamesUs)
{
    test_support::TempFolder folder;
    const QString path = folder.File(QStringLiteral(".X20-lock"));
    {
        const DisplayLock lock(path);
        ASSERT_TRUE(lock.Held());
        QFile::remove(path);
        folder.Write(QStringLiteral(".X20-lock"), LockOf(1));
    }
    EXPECT_EQ(Read(path), LockOf(1));
}

} // namespace
