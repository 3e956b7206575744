/*
 * Checks the number_text helpers that turn numbers into text and back. The parsers take the number
 * at the front of a text and leave the output alone when there is none; the formatters print as %d
 * and %g would; TruncateToInt cuts a double to a value that fits an int. Tables of cases cover
 * these rules, and the last test repeats writing and reading under a locale with a decimal comma.
 */
#include "foundation/number_text.h"

#include "tests/support/scoped_environment.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace number_text;

// Stands for an output nobody wrote to. No text in the tables parses to this number, so finding it
// afterwards proves that a failed parse left the variable alone.
constexpr int kUntouched = -4242;
constexpr double kUntouchedDouble = -4242.5;

TEST(NumberTextTest, ParseIntIsTolerant)
{
    struct Case
    {
        const char* text;
        bool parsed;
        int value;
    };
    // Reading stops at the first character that does not fit: "3.9" gives 3, and "0x1F" gives 0
    // because the base is ten. Values beyond int are clamped to its limits and still count as
    // parsed. A sign needs a digit directly after it, so "+ 5" fails.
    const Case cases[] = {
        {"512", true, 512},
        {"512px", true, 512},
        {"  42", true, 42},
        {"\t7", true, 7},
        {"-17", true, -17},
        {"+8", true, 8},
        {"3.9", true, 3},
        {"0x1F", true, 0},
        {"99999999999", true, INT_MAX},
        {"-99999999999", true, INT_MIN},
        {"abc", false, kUntouched},
        {"px512", false, kUntouched},
        {"", false, kUntouched},
        {"   ", false, kUntouched},
        {"-", false, kUntouched},
        {"+ 5", false, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = kUntouched;
        EXPECT_EQ(ParseInt(c.text, value), c.parsed);
        EXPECT_EQ(value, c.value);
    }
    int value = kUntouched;
    EXPECT_FALSE(ParseInt(nullptr, value));
    EXPECT_EQ(value, kUntouched);
}

TEST(NumberTextTest, ParseDoubleIsTolerant)
{
    struct Case
    {
        const char* text;
        bool parsed;
        double value;
    };
    const Case cases[] = {
        {"55.7512", true, 55.7512},
        {"55.7512abc", true, 55.7512},
        {"  -0.5", true, -0.5},
        {"+1e3", true, 1000.0},
        {"37", true, 37.0},
        {"55,7512", true, 55.0}, // a comma is not a decimal point in these files
        {"abc", false, kUntouchedDouble},
        {"", false, kUntouchedDouble},
        {".", false, kUntouchedDouble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = kUntouchedDouble;
        EXPECT_EQ(ParseDouble(c.text, value), c.parsed);
        EXPECT_EQ(value, c.value);
    }
    double value = kUntouchedDouble;
    EXPECT_FALSE(ParseDouble(nullptr, value));
    EXPECT_EQ(value, kUntouchedDouble);
}

TEST(NumberTextTest, FormatsLikePrintf)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Six significant digits turn 123456789 into 1.23457e+08. They also hide the rounding error of
    // 0.3f, which is about 0.300000012 as a double.
    const Case cases[] = {
        {55.7512345, "55.7512"}, {static_cast<double>(0.3f), "0.3"}, {1.0, "1"}, {0.0, "0"}, {-37.5, "-37.5"},
        {1e-7, "1e-07"},         {123456789.0, "1.23457e+08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatDouble(c.value), c.text);
    }
    EXPECT_EQ(FormatInt(-1), "-1");
    EXPECT_EQ(FormatInt(INT_MIN), "-2147483648");
    EXPECT_EQ(FormatInt(1100816), "1100816");
}

TEST(NumberTextTest, TruncateToIntCutsTowardZeroWithinRange)
{
    struct Case
    {
        double value;
        int expected;
    };
    // Converting a double outside the int range is undefined in C++, so the limits have to be
    // applied before the cast. NaN fits neither limit and gives 0.
    const Case cases[] = {
        {120.9, 120},
        {-33.7, -33},
        {-0.99, 0},
        {1e12, INT_MAX},
        {-1e12, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncateToInt(c.value), c.expected);
    }
}

TEST(NumberTextTest, CommaLocaleChangesNeitherWritingNorReading)
{
    test_support::ScopedCommaLocale commaLocale;
    if (!commaLocale.Available())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";

    char printed[32];
    // snprintf follows the process locale, so the comma it prints proves that the locale is
    // active. Without this the checks below would pass under any locale.
    std::snprintf(printed, sizeof(printed), "%g", 55.7512);
    ASSERT_STREQ(printed, "55,7512") << "the comma locale is not in force";

    EXPECT_EQ(FormatDouble(55.7512345), "55.7512");
    double value = 0.0;
    EXPECT_TRUE(ParseDouble("55.7512", value));
    EXPECT_EQ(value, 55.7512);

    // The process keeps its own locale afterwards.
    std::snprintf(printed, sizeof(printed), "%g", 0.5);
    EXPECT_STREQ(printed, "0,5");
}

} // namespace
