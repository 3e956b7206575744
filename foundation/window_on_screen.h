#pragma once

#include "foundation/server_entry.h"

// A camera window open when the program ended, reopened at the next start.
struct WindowOnScreen
{
    int Camera = 0;
    ServerEntry Server;
};
