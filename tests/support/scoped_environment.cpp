/*
 * Changes process-wide settings in constructors and puts the saved values back in destructors, so
 * nested scopes must end in reverse order.
 */
#include "tests/support/scoped_environment.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace test_support {

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value)
    : name_(name), hadValue_(qEnvironmentVariableIsSet(name)), oldValue_(qgetenv(name))
{
    qputenv(name, value);
    tzset();
}

ScopedEnvironment::~ScopedEnvironment()
{
    // A variable that was unset before is unset again, not left empty.
    if (hadValue_)
        qputenv(name_.c_str(), oldValue_);
    else
        qunsetenv(name_.c_str());
    tzset();
}

ScopedCommaLocale::ScopedCommaLocale()
{
    // Copied into a string, because a later setlocale call may overwrite the returned buffer.
    old_ = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
            available_ = true;
            return;
        }
    }
    std::setlocale(LC_NUMERIC, old_.c_str());
}

ScopedCommaLocale::~ScopedCommaLocale()
{
    std::setlocale(LC_NUMERIC, old_.c_str());
}

} // namespace test_support
