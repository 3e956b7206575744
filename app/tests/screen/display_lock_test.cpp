#include "app/tests/screen/display_lock.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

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

constexpr int kDisplay = 20;

// The files of display 20 under a folder, as a killed server leaves them.
class DisplayFiles
{
public:
    DisplayFiles() { QDir(folder_.Path()).mkpath(QStringLiteral(".X11-unix")); }

    const QString& Lock() const { return lock_; }
    const QString& Socket() const { return socket_; }
    const QString& Root() const { return root_; }
    void LeaveLock(const QByteArray& text) const { Write(lock_, text); }
    void LeaveSocket() const { Write(socket_, QByteArray()); }

private:
    static void Write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    test_support::TempFolder folder_;
    const QString root_ = folder_.Path();
    const QString lock_ = DisplayLock::LockPath(kDisplay, root_);
    const QString socket_ = DisplayLock::SocketPath(kDisplay, root_);
};

TEST(DisplayLockTest, IsTakenWhenFreeOrItsOwnerIsGoneAndFreedAfterWithItsSocket)
{
    const LockCase cases[] = {
        {"no lock", Found::kNothing, true},
        {"its owner is gone (a killed test)", Found::kOwnerGone, true},
        {"it names nobody", Found::kNamesNobody, true},
        {"its owner runs", Found::kOwnerRuns, false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const DisplayFiles files;
        const std::optional<QByteArray> left = Left(c.Before);
        if (left)
            files.LeaveLock(*left);
        files.LeaveSocket();
        {
            const DisplayLock lock(kDisplay, files.Root());
            EXPECT_EQ(lock.Held(), c.Taken);
            EXPECT_EQ(Read(files.Lock()), c.Taken ? LockOf(::getpid()) : left.value_or(QByteArray()));
        }
        EXPECT_EQ(QFile::exists(files.Lock()), !c.Taken);
        // A live server's socket stays.
        EXPECT_EQ(QFile::exists(files.Socket()), !c.Taken);
    }
}

// Takers that start together all find the same stale lock; without turns on
// it, a late one would remove the first one's fresh lock and both would hold
// the number.
TEST(DisplayLockTest, OfTakersRacingForOneStaleLockExactlyOneHoldsIt)
{
    constexpr int kTakers = 8;
    constexpr int kRounds = 50;
    const DisplayFiles files;
    const QByteArray stale = LockOf(GonePid());
    for (int round = 0; round < kRounds; ++round) {
        files.LeaveLock(stale);
        std::atomic<int> started {0};
        std::atomic<int> tried {0};
        std::atomic<int> held {0};
        std::vector<std::thread> takers;
        for (int taker = 0; taker < kTakers; ++taker) {
            takers.emplace_back([&] {
                for (++started; started < kTakers;)
                    std::this_thread::yield();
                const DisplayLock lock(kDisplay, files.Root());
                held += lock.Held() ? 1 : 0;
                // Nobody frees the number before all have tried.
                for (++tried; tried < kTakers;)
                    std::this_thread::yield();
            });
        }
        for (std::thread& taker : takers)
            taker.join();
        ASSERT_EQ(held, 1) << "round " << round;
        ASSERT_FALSE(QFile::exists(files.Lock())) << "round " << round;
    }
}

// A server that could not see us (another pid namespace) took it over.
TEST(DisplayLockTest, LeavesALockThatNoLongerNamesUs)
{
    const DisplayFiles files;
    {
        const DisplayLock lock(kDisplay, files.Root());
        ASSERT_TRUE(lock.Held());
        QFile::remove(files.Lock());
        files.LeaveLock(LockOf(1));
    }
    EXPECT_EQ(Read(files.Lock()), LockOf(1));
}

} // namespace
