#include "app/tests/screen/end_with_parent.h"

#include <sys/prctl.h>

#include <csignal>
#include <unistd.h>

void EndWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended between the fork and the line above.
    if (::getppid() != parent)
        ::raise(SIGKILL);
}
