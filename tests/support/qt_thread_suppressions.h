#pragma once

// Included by the main of each test program, once: the thread sanitizer looks
// this function up by name as the program starts, so it must be linked in
// whole rather than sit unreferenced in a library.
#ifdef QUVMAP_SANITIZED
extern "C" {
// Qt's own threads (its thread pool that splits large pictures, its
// posted-event queue) meet in the uninstrumented Qt libraries, whose atomics
// the race detector cannot see: what they share reads as races.
const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so\ncalled_from_lib:libQt5Gui.so\n";
}
}
#endif
