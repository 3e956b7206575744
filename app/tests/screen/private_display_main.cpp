// A private X server for a test or a measurement: Xvfb on the first display
// number whose lock it can take (DisplayLock), with the Xvfb options given.
// It prints that number once the server accepts connections, as Xvfb's
// -displayfd does, and runs until SIGTERM, SIGINT or SIGHUP, when it stops
// the server and frees the lock. The server never resets, and it ends with
// private_display, even when that is killed. With --server, another X server
// of the same options runs instead (Xephyr, shown on the display DISPLAY
// names).
//   private_display [--server PROGRAM] [server options...]
#include "app/tests/screen/display_lock.h"
#include "app/tests/screen/end_with_parent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Servers started with -displayfd alone take no lock and count up from 0,
// xvfb-run counts up from 99: ours take the numbers between.
constexpr int kFirstDisplay = 20;
constexpr int kLastDisplay = 98;
constexpr std::chrono::milliseconds kStartTimeout {20000};
constexpr std::chrono::milliseconds kStopTimeout {5000};
constexpr int kExecFailed = 127;

enum class Start
{
    kAccepts,
    kFailed,
    kStopped
};

// The number given, -displayfd only says when the server accepts; the server
// ends at once when one that took no lock listens on that number. Its pid,
// -1 when it could not be started.
pid_t StartServer(const char* program, int display, char** options, const sigset_t& signalMask, int& ready)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return -1;
    const std::string name = ":" + std::to_string(display);
    const std::string readyFd = std::to_string(channel[1]);
    // We hold the lock ourselves. A server that resets, as one does when
    // its last client leaves, drops whoever connects meanwhile: a test's
    // program or window manager, while the test's short-lived tools come
    // and go.
    std::vector<const char*> arguments {program, name.c_str(), "-nolock", "-noreset", "-displayfd", readyFd.c_str()};
    for (char** option = options; *option != nullptr; ++option)
        arguments.push_back(*option);
    arguments.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t server = ::fork();
    if (server == 0) {
        EndWithParent(parent);
        ::sigprocmask(SIG_SETMASK, &signalMask, nullptr);
        ::fcntl(channel[1], F_SETFD, 0);
        ::execvp(arguments[0], const_cast<char* const*>(arguments.data()));
        ::_exit(kExecFailed);
    }
    ::close(channel[1]);
    if (server < 0) {
        ::close(channel[0]);
        return -1;
    }
    ready = channel[0];
    return server;
}

// A signal that stops us, or 0 for the end of a child.
int TakeSignal(int signals)
{
    signalfd_siginfo info {};
    if (::read(signals, &info, sizeof info) != sizeof info)
        return 0;
    return info.ssi_signo == SIGCHLD ? 0 : static_cast<int>(info.ssi_signo);
}

// Reads the server's display number, its sign that it accepts.
Start AwaitServer(int ready, int signals)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waits[] = {{ready, POLLIN, 0}, {signals, POLLIN, 0}};
        if (left.count() <= 0 || ::poll(waits, 2, static_cast<int>(left.count())) == 0)
            return Start::kFailed;
        if ((waits[1].revents & POLLIN) != 0 && TakeSignal(signals) != 0)
            return Start::kStopped;
        if (waits[0].revents != 0) {
            char text[16];
            const ssize_t length = ::read(ready, text, sizeof text);
            if (length <= 0)
                return Start::kFailed;
            if (std::string(text, static_cast<std::size_t>(length)).find('\n') != std::string::npos)
                return Start::kAccepts;
        }
    }
}

void StopServer(pid_t server, int signals)
{
    ::kill(server, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (::waitpid(server, nullptr, WNOHANG) == 0) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait {signals, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) {
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
            return;
        }
        TakeSignal(signals);
    }
}

// Until a signal stops us (0) or the server ends by itself (1).
int RunServer(pid_t server, int signals)
{
    for (;;) {
        if (TakeSignal(signals) != 0) {
            StopServer(server, signals);
            return 0;
        }
        if (::waitpid(server, nullptr, WNOHANG) == server)
            return 1;
    }
}

} // namespace

int main(int, char** argv)
{
    // The signals that stop us come through a descriptor, so that a stop
    // during the server's start still stops it and frees the lock.
    sigset_t stopping, previous;
    sigemptyset(&stopping);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&stopping, signal);
    ::sigprocmask(SIG_BLOCK, &stopping, &previous);
    const int signals = ::signalfd(-1, &stopping, SFD_CLOEXEC);
    if (signals < 0)
        return 1;
    const char* program = "Xvfb";
    char** options = argv + 1;
    if (options[0] != nullptr && std::string(options[0]) == "--server" && options[1] != nullptr) {
        program = options[1];
        options += 2;
    }
    // -displayfd alone leaves no lock: its number is then guarded by its
    // abstract socket only, which whoever goes by the lock files, or a server
    // in another network namespace over the same /tmp, does not see.
    for (int display = kFirstDisplay; display <= kLastDisplay; ++display) {
        const DisplayLock lock(display);
        if (!lock.Held())
            continue;
        int ready = -1;
        const pid_t server = StartServer(program, display, options, previous, ready);
        if (server < 0)
            return 1;
        const Start start = AwaitServer(ready, signals);
        ::close(ready);
        if (start != Start::kAccepts) {
            StopServer(server, signals);
            if (start == Start::kStopped)
                return 0;
            continue;
        }
        std::printf("%d\n", display);
        std::fflush(stdout);
        return RunServer(server, signals);
    }
    std::fprintf(stderr, "private_display: no X display from :%d to :%d could be had\n", kFirstDisplay, kLastDisplay);
    return 1;
}
