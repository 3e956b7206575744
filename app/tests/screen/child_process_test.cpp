/*
 * Kills a holder process with SIGKILL and checks that the children it started end as well. Each
 * case waits for the line the holder prints once it is ready, lists its children from /proc while
 * it still lives, then kills it and polls them. For a display, the printed line is also the number
 * whose lock and socket are checked afterwards.
 */
#include "app/tests/screen/child_process.h"
#include "app/tests/screen/display_lock.h"
#include "tests/support/test_time_scale.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ostream>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kStartMs = 60000 * kTestTimeScale;
constexpr auto kEndTimeout = 10s;

// The children of a process's main thread, which starts them.
std::vector<pid_t> Children(qint64 pid)
{
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    std::vector<pid_t> children;
    if (!list.open(QIODevice::ReadOnly))
        return children;
    // The kernel puts a space after each pid, so "12 15 " splits into three pieces, the last one
    // empty.
    for (const QByteArray& child : list.readAll().split(' ')) {
        if (!child.trimmed().isEmpty())
            children.push_back(static_cast<pid_t>(child.trimmed().toLongLong()));
    }
    return children;
}

// Gone, or a zombie that nobody has reaped yet.
bool Ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    // The process name may itself hold spaces or ')', so the last ')' counts: in "42 (a b) Z 1" it
    // is at 7 and the state at 9. Without one, -1 + 2 gives 1, which the check below refuses.
    const int afterName = fields.lastIndexOf(')') + 2;
    return afterName >= 2 && afterName < fields.size() && (fields[afterName] == 'Z' || fields[afterName] == 'X');
}

struct HolderCase
{
    // Ends the test's name too, so only letters, digits and underscores fit.
    const char* Name;
    const char* Program;
    // Xvfb options, for the private display.
    const char* Options;
};

void PrintTo(const HolderCase& holder, std::ostream* out)
{
    *out << holder.Name;
}

class KilledHolderTest : public testing::TestWithParam<HolderCase>
{
};

// A holder stands in for a test that starts processes and is killed.
TEST_P(KilledHolderTest, ItsChildrenEndWithIt)
{
    const HolderCase& c = GetParam();
    const bool display = c.Options != nullptr;
    if (display && QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb here (scripts/install-deps installs it)";
    ChildProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QLatin1String(c.Program),
                 display ? QString::fromLatin1(c.Options).split(QLatin1Char(' ')) : QStringList());
    ASSERT_TRUE(holder.waitForStarted());
    // Output may come before its newline does, hence the loop; a timeout or the holder's end
    // leaves it, and the next check fails.
    while (!holder.canReadLine() && holder.waitForReadyRead(kStartMs)) {
    }
    ASSERT_TRUE(holder.canReadLine()) << "the holder did not start its child";
    const QByteArray said = holder.readLine().trimmed();
    // Must come before the kill, as a dead holder no longer lists its children.
    const std::vector<pid_t> children = Children(holder.processId());
    ASSERT_FALSE(children.empty());

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    holder.waitForFinished();
    EXPECT_TRUE(WaitUntil([&] { return std::all_of(children.begin(), children.end(), Ended); }, kEndTimeout))
        << "a child of the killed holder runs on";
    for (const pid_t child : children) {
        if (!Ended(child))
            ::kill(child, SIGKILL);
    }
    // The number the killed display left: taken over and freed, with the
    // socket its server could not remove.
    if (display) {
        {
            // The destructor does the freeing, so this scope has to close before the files are
            // looked for.
            const DisplayLock freed(said.toInt());
        }
        EXPECT_FALSE(QFile::exists(DisplayLock::LockPath(said.toInt())));
        EXPECT_FALSE(QFile::exists(DisplayLock::SocketPath(said.toInt()))) << "the killed display's socket is left";
    }
}

const HolderCase kHolders[] = {
    {"ChildProcess", QUVMAP_CHILD_PROCESS_HOLDER, nullptr},
    {"PrivateDisplay", QUVMAP_PRIVATE_DISPLAY, "-screen 0 320x240x24 -nolisten tcp"},
};

INSTANTIATE_TEST_SUITE_P(Holder, KilledHolderTest, testing::ValuesIn(kHolders),
                         [](const testing::TestParamInfo<HolderCase>& info) { return info.param.Name; });

} // namespace
