#pragma once

#include "foundation/platform/critical_section.h"

// A scoped hold on a critical section, entered at once or tried a number of
// times 1 ms apart. Its users test IsLocked after the bounded form and give
// their busy answer when it is clear. The section is recursive, so nested
// locks on one thread work; one object holds the section at most once.
class CriticalSectionLock
{
public:
    explicit CriticalSectionLock(platform::CriticalSection& section);
    // Tries up to `tries` times, sleeping 1 ms after each failed try; 0 tries nothing.
    CriticalSectionLock(platform::CriticalSection& section, unsigned tries);
    ~CriticalSectionLock();
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

    bool IsLocked() const { return locked_; }
    void Release();
    void Lock();
    bool TryLock();
    void Unlock() { Release(); }

private:
    platform::CriticalSection& section_;
    bool locked_ = false;
};
