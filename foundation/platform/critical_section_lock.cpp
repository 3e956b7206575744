#include "foundation/platform/critical_section_lock.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kTryInterval {1};

} // namespace

CriticalSectionLock::CriticalSectionLock(platform::CriticalSection& section) : section_(section)
{
    Lock();
}

CriticalSectionLock::CriticalSectionLock(platform::CriticalSection& section, unsigned tries) : section_(section)
{
    for (unsigned i = 0; i < tries && !TryLock(); ++i)
        std::this_thread::sleep_for(kTryInterval);
}

CriticalSectionLock::~CriticalSectionLock()
{
    Release();
}

// Leaving a section this object does not hold would release someone else's.
void CriticalSectionLock::Release()
{
    if (!locked_)
        return;
    section_.Leave();
    locked_ = false;
}

// Entering twice through one object would leave the section held after Release.
void CriticalSectionLock::Lock()
{
    if (locked_)
        return;
    section_.Enter();
    locked_ = true;
}

bool CriticalSectionLock::TryLock()
{
    if (!locked_)
        locked_ = section_.TryEnter();
    return locked_;
}
