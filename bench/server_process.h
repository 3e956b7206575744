#pragma once

#include <functional>
#include <sys/types.h>

// A fake video server run in a child process, so its sockets and threads
// weigh on neither the measured process's CPU nor its memory. The child gets
// a pipe end to write its port to (an unsigned short) and one whose closing
// tells it to end; it closes every other inherited descriptor, so each child
// goes when its own pipe closes.
class ServerProcess
{
public:
    using ChildMain = std::function<void(int portOut, int keepAlive)>;

    explicit ServerProcess(const ChildMain& runChild);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // 0 when the child did not start or wrote no port.
    unsigned short Port() const { return port_; }

private:
    pid_t child_ = -1;
    int keepAlive_ = -1;
    unsigned short port_ = 0;
};

// The child's end: writes its port (0 when the server did not start) and
// waits until the parent closes the pipe.
void ReportPortAndWait(unsigned short port, int portOut, int keepAlive);
