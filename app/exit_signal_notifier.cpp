/*
 * Carries a signal from its handler, where few calls are allowed, into the event loop. The
 * handler's byte wakes the notifier, and SlotReadSignal then takes one byte per activation,
 * records it and closes the window. The socket pair is file-wide because a handler receives no
 * object pointer.
 */
#include "app/exit_signal_notifier.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] written by the handler, [1] read by the event loop.
int signalSockets[2] = {-1, -1};

} // namespace

const std::array<int, 3> ExitSignalNotifier::kSignals = {SIGTERM, SIGINT, SIGHUP};

ExitSignalNotifier::ExitSignalNotifier(QWidget* window) : window_(window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning("Exit signals are not caught: no socket pair (errno %d)", errno);
        return;
    }
    // A full socket must not block the handler; the loop has the news already.
    ::fcntl(signalSockets[0], F_SETFL, ::fcntl(signalSockets[0], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, SIGNAL(activated(int)), this, SLOT(SlotReadSignal()));

    struct sigaction action
    {
    };
    action.sa_handler = &ExitSignalNotifier::Handler;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by a signal are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

ExitSignalNotifier::~ExitSignalNotifier()
{
    StopCatching();
}

void ExitSignalNotifier::StopCatching()
{
    // The handlers go first: once the sockets are closed, a late signal would otherwise write to a
    // descriptor that may already belong to something else.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    for (int& socket : signalSockets) {
        if (socket >= 0)
            ::close(socket);
        // With -1 here and notifier_ null, the destructor may run this again after an explicit
        // call.
        socket = -1;
    }
}

void ExitSignalNotifier::Handler(int signal)
{
    // The interrupted code may be about to read errno after a failed call of its own.
    const int savedErrno = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &number, sizeof number);
    errno = savedErrno;
}

void ExitSignalNotifier::SlotReadSignal()
{
    char number = 0;
    if (::read(signalSockets[1], &number, sizeof number) != sizeof number)
        return;
    received_ = true;
    emit SignalReceived(number);
    if (window_)
        window_->close();
}
