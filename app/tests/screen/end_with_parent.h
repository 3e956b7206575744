#pragma once

#include <sys/types.h>

// Called in a child between fork and exec: the child is killed when the
// process that started it ends, even by SIGKILL, so that no test leaves
// servers running. The signal comes when the forking thread ends, so fork
// from the main thread. Async-signal-safe.
void EndWithParent(pid_t parent);
