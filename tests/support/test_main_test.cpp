#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef __SANITIZE_THREAD__
extern "C" const char* __tsan_default_suppressions();
#endif

namespace {

using testing::HasSubstr;

// A plain test program has Qt's threads too (a posted-event queue under the
// frame bridge's tests): their races inside Qt are not ours to report.
TEST(TestMainTest, TheThreadSanitizerPassesOverRacesInsideQt)
{
#ifdef __SANITIZE_THREAD__
    EXPECT_THAT(__tsan_default_suppressions(),
                testing::AllOf(HasSubstr("called_from_lib:libQt5Core.so"), HasSubstr("called_from_lib:libQt5Gui.so")));
#else
    GTEST_SKIP() << "only the thread sanitizer reads its suppressions";
#endif
}

} // namespace
