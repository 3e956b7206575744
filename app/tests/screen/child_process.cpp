/*
 * Remembers the creator's pid before any fork, for EndWithParent to use in the child.
 */
#include "app/tests/screen/child_process.h"

#include "app/tests/screen/end_with_parent.h"

#include <unistd.h>

ChildProcess::ChildProcess() : parent_(::getpid())
{
}

void ChildProcess::setupChildProcess()
{
    EndWithParent(parent_);
}
