#include "tests/support/qt_thread_suppressions.h"

#include <QApplication>
#include <gtest/gtest.h>

#ifdef QUVMAP_SANITIZED
extern "C" {
// Qt 5.15's offscreen platform never frees its screen and cursor. Whole
// stacks tell those allocations from our own leaks.
const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\nleak:libqoffscreen.so\n";
}
}
#endif

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
