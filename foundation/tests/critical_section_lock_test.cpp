/*
 * Checks blocking, bounded and nested use of the scoped lock. The section is recursive, so a try
 * from the thread that holds it would succeed; whether it is held is therefore asked from another
 * thread.
 */
#include "foundation/platform/critical_section_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

// The probing lock ends with the lambda and get waits for it, so a successful probe has freed the
// section again before the caller goes on.
bool OtherThreadCanEnter(platform::CriticalSection& section)
{
    return std::async(std::launch::async,
                      [&] {
                          CriticalSectionLock lock(section, 1);
                          return lock.IsLocked();
                      })
        .get();
}

TEST(CriticalSectionLockTest, BlockingLockHoldsUntilItGoes)
{
    platform::CriticalSection section;
    {
        CriticalSectionLock lock(section);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(OtherThreadCanEnter(section));
    }
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

TEST(CriticalSectionLockTest, BoundedTriesGiveUpAfterAtLeastOneMsEach)
{
    platform::CriticalSection section;
    CriticalSectionLock holder(section);
    struct Case
    {
        unsigned Tries;
    };
    // The bound is 0 ms for 0 tries and 20 ms for 20. There is no upper bound, since a sleep may
    // last longer on a busy machine.
    for (const Case c : {Case {0}, Case {1}, Case {20}}) {
        SCOPED_TRACE(c.Tries);
        const auto waited = std::async(std::launch::async, [&] {
                                // Timed inside the new thread, so the cost of starting it cannot
                                // make too short a wait pass.
                                const auto started = std::chrono::steady_clock::now();
                                CriticalSectionLock lock(section, c.Tries);
                                EXPECT_FALSE(lock.IsLocked());
                                return std::chrono::steady_clock::now() - started;
                            }).get();
        EXPECT_GE(waited, std::chrono::milliseconds(c.Tries));
    }
}

TEST(CriticalSectionLockTest, NestedLocksOnOneThreadAndExplicitReleaseWork)
{
    platform::CriticalSection section;
    CriticalSectionLock outer(section);
    {
        CriticalSectionLock inner(section, 3);
        EXPECT_TRUE(inner.IsLocked());
        inner.Lock(); // held once per object, so one Release frees it
    }
    // inner has given back only its own hold, so outer still keeps other threads out.
    EXPECT_FALSE(OtherThreadCanEnter(section));
    outer.Release();
    EXPECT_FALSE(outer.IsLocked());
    // A repeated Release must do nothing, as outer holds nothing any more.
    outer.Release();
    EXPECT_TRUE(OtherThreadCanEnter(section));
    EXPECT_TRUE(outer.TryLock());
    EXPECT_FALSE(OtherThreadCanEnter(section));
    outer.Unlock();
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

} // namespace
