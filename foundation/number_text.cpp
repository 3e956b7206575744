#include "foundation/number_text.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace number_text {

namespace {

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Runs a C library call under the C locale on this thread only.
class ScopedCLocale
{
public:
    ScopedCLocale() : previous_(uselocale(CLocale())) { }
    ~ScopedCLocale() { uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

std::string FormatInt(int value)
{
    return std::to_string(value);
}

std::string FormatDouble(double value)
{
    char text[64];
    ScopedCLocale cLocale;
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

bool ParseInt(const char* text, int& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    value = parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : static_cast<int>(parsed);
    return true;
}

bool ParseDouble(const char* text, double& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    const double parsed = strtod_l(text, &end, CLocale());
    if (end == text)
        return false;
    value = parsed;
    return true;
}

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace number_text
