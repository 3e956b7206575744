/*
 * Forks a child joined to the parent by two pipes; the constructor blocks until the child reports
 * its port or ends without one.
 */
#include "bench/server_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFirstFreeFd = 3;
constexpr int kFdsClosedInChild = 1024;

} // namespace

ServerProcess::ServerProcess(const ChildMain& runChild)
{
    int toParent[2] = {-1, -1};
    int toChild[2] = {-1, -1};
    if (pipe(toParent) != 0 || pipe(toChild) != 0)
        return;
    child_ = fork();
    if (child_ == 0) {
        for (int fd = kFirstFreeFd; fd < kFdsClosedInChild; ++fd) {
            if (fd != toParent[1] && fd != toChild[0])
                close(fd);
        }
        runChild(toParent[1], toChild[0]);
        _exit(0);
    }
    // While the parent held its own copy of this write end, the read below would never see the end
    // of a child that died silently.
    close(toParent[1]);
    close(toChild[0]);
    keepAlive_ = toChild[1];
    unsigned short port = 0;
    if (child_ > 0 && read(toParent[0], &port, sizeof(port)) == static_cast<ssize_t>(sizeof(port)))
        port_ = port;
    close(toParent[0]);
}

ServerProcess::~ServerProcess()
{
    // Must come before waitpid: the child sits in ReportPortAndWait until this close.
    if (keepAlive_ >= 0)
        close(keepAlive_);
    if (child_ > 0)
        waitpid(child_, nullptr, 0);
}

void ReportPortAndWait(unsigned short port, int portOut, int keepAlive)
{
    (void)!write(portOut, &port, sizeof(port));
    close(portOut);
    char byte = 0;
    while (read(keepAlive, &byte, 1) > 0) {
    }
}
