#pragma once

#include <QByteArray>
#include <string>

namespace test_support {

// Sets an environment variable for one scope and restores it afterwards
// (TZ is re-read through tzset both ways).
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    bool hadValue_;
    QByteArray oldValue_;
};

// Switches LC_NUMERIC to a locale whose decimal separator is a comma for one
// scope; Available() is false when the machine has no such locale.
class ScopedCommaLocale
{
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool Available() const { return available_; }

private:
    std::string old_;
    bool available_ = false;
};

} // namespace test_support
