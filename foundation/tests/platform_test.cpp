/*
 * Exercises the platform wrappers for locks, events, shared libraries, the processor count and
 * debug output. The lock and event tests start a second thread with std::async, because the
 * behaviour they check shows between threads. The library tests rely on Linux file names such as
 * libm.so.6.
 */
#include "foundation/platform/critical_section.h"
#include "foundation/platform/debugger_output.h"
#include "foundation/platform/dynamic_library.h"
#include "foundation/platform/manual_reset_event.h"
#include "foundation/platform/processor_count.h"
#include "tests/support/captured_messages.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(CriticalSectionTest, OwnerReentersAndOtherThreadsAreKeptOut)
{
    platform::CriticalSection section;
    section.Enter();
    // The owner now holds the section twice, so it takes two Leave calls before another thread can
    // get in.
    EXPECT_TRUE(section.TryEnter());
    auto other = std::async(std::launch::async, [&] { return section.TryEnter(); });
    EXPECT_FALSE(other.get());
    section.Leave();
    section.Leave();
    // This attempt succeeds, so the thread has to leave again before it ends; otherwise the
    // section would stay owned by a finished thread.
    other = std::async(std::launch::async, [&] {
        const bool entered = section.TryEnter();
        if (entered)
            section.Leave();
        return entered;
    });
    EXPECT_TRUE(other.get());
}

TEST(ManualResetEventTest, StaysSetForEveryWaiterUntilReset)
{
    platform::ManualResetEvent event;
    EXPECT_FALSE(event.Wait(std::chrono::milliseconds(0)));
    // The waiter may reach Wait before or after Set. Both orders pass, since the event stays set.
    auto waiter = std::async(std::launch::async, [&] {
        event.Wait();
        return true;
    });
    event.Set();
    EXPECT_TRUE(waiter.get());
    // A zero timeout only polls. The event is still set although the waiter got through, so a wait
    // does not use up the signal.
    EXPECT_TRUE(event.Wait(std::chrono::milliseconds(0)));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

TEST(ProcessorCountTest, IsAtLeastOne)
{
    EXPECT_GE(platform::ProcessorCount(), 1u);
}

TEST(DynamicLibraryTest, NamesFollowThePlatformConvention)
{
    EXPECT_EQ(platform::DynamicLibrary::FileNameFor("QuvDll9"), "libQuvDll9.so");
}

TEST(DynamicLibraryTest, LoadsASystemLibraryAndResolvesItsEntries)
{
    platform::DynamicLibrary library;
    ASSERT_TRUE(library.LoadFile("libm.so.6"));
    EXPECT_NE(library.Symbol("cos"), nullptr);
    EXPECT_EQ(library.Symbol("no_such_entry_here"), nullptr);
    // After Unload the object answers nullptr even for a name it resolved before.
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.Symbol("cos"), nullptr);
}

TEST(DynamicLibraryTest, MissingLibraryAndPathLikeNamesFail)
{
    platform::DynamicLibrary library;
    EXPECT_FALSE(library.Load("QuvNoSuchLibrary"));
    // Load builds on a bare library name, so a name with a path in it is refused, as is an empty
    // one.
    EXPECT_FALSE(library.Load("../m"));
    EXPECT_FALSE(library.Load(""));
    EXPECT_FALSE(library.IsLoaded());
}

// Presses and slider moves flooded the operator's terminal.
TEST(DebuggerOutputTest, TracesShowOnlyWhenTheirCategoryIsSwitchedOn)
{
    const struct
    {
        const char* rules;
        QStringList shown;
    } cases[] = {
        {"", {}},
        {"quvmap.trace.debug=true", {QStringLiteral("quvmap.trace: Left click")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        // Has to exist before the output call, so that the rules are in force and the message is
        // caught.
        CapturedMessages messages(QString::fromLatin1(c.rules));
        platform::DebuggerOutput("Left click");
        EXPECT_EQ(messages.Messages(), c.shown);
    }
}

} // namespace
