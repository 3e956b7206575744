#pragma once

#include <QString>

// An X display number's lock file (/tmp/.X<N>-lock), taken as the X server
// takes its own: written whole to a file of ours, then linked into place, so
// that nobody reads a half-written lock as a stale one and of two takers
// exactly one wins. A lock whose owner is gone, or that names nobody, is
// taken over, so a killed holder loses no number: its takers take turns on
// it, and only the first removes it, with the socket its dead server left.
class DisplayLock
{
public:
    // The X server's files lie under /tmp; a test gives a folder of its own.
    static QString LockPath(int display, const QString& root = QStringLiteral("/tmp"));
    static QString SocketPath(int display, const QString& root = QStringLiteral("/tmp"));

    explicit DisplayLock(int display, const QString& root = QStringLiteral("/tmp"));
    // Removes the lock, and the socket our server may have left, while the
    // lock names us.
    ~DisplayLock();
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

    bool Held() const { return held_; }

private:
    const QString path_;
    const QString socket_;
    bool held_ = false;
};
