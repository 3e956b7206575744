#pragma once

#include <QString>

// An X display number's lock file (/tmp/.X<N>-lock), taken as the X server
// takes its own: written whole to a file of ours, then linked into place, so
// that nobody reads a half-written lock as a stale one and of two takers
// exactly one wins. A lock whose owner is gone, or that names nobody, is
// taken over, as the X server does, so a killed holder loses no number.
class DisplayLock
{
public:
    static QString PathOf(int display);

    explicit DisplayLock(const QString& path);
    // Removes the lock while it names us.
    ~DisplayLock();
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

    bool Held() const { return held_; }

private:
    const QString path_;
    bool held_ = false;
};
