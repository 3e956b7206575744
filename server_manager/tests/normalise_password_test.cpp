/*
 * Checks how a typed password becomes its login form: cut or padded to eight characters, Latin
 * capitals made small, and Windows-1251 Cyrillic letters replaced by the Latin characters on the
 * same keys.
 */
#include "server_manager/normalise_password.h"

#include <gtest/gtest.h>

namespace {

TEST(NormalisePasswordTest, LoginForms)
{
    struct Case
    {
        const char* name;
        std::string password;
        std::string login;
    };
    // A NUL within the first eight leaves a shorter result without padding, so "ab" stays two
    // characters while "abc" grows to eight. Both NUL cases give the length explicitly, as a plain
    // literal would stop at the NUL.
    const Case cases[] = {
        {"short ones are padded with spaces", "abc", "abc     "},
        {"long ones are cut to eight", "abcdefghijk", "abcdefgh"},
        {"empty gives eight spaces", "", "        "},
        {"Latin capitals become small", "PassWORD", "password"},
        {"digits and punctuation stay", "12-3_4!Z", "12-3_4!z"},
        // "ЙЦУКЕН" and "фыва" in Windows-1251: the keys under the same fingers.
        {"Cyrillic capitals", "\xC9\xD6\xD3\xCA\xC5\xCD", "qwerty  "},
        {"Cyrillic small letters", "\xF4\xFB\xE2\xE0", "asdf    "},
        {"Cyrillic punctuation keys", "\xD5\xDA\xC6\xDD\xC1\xDE\xF5\xFA", "[];',.[]"},
        {"yo and other bytes stay", "\xA8\xB8\x80\xFF", "\xA8\xB8\x80z    "},
        {"a NUL among the first eight ends it", std::string("ab\0cd", 5), "ab"},
        {"a NUL beyond the first eight is cut away", std::string("abcdefgh\0", 9), "abcdefgh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormalisePassword(c.password), c.login);
    }
}

TEST(NormalisePasswordTest, EveryCyrillicLetterHasItsKey)
{
    const std::string latinKeys = "f,dult;pbqrkvyjghcnea[wxio]sm'.z"; // А..Я in code page order
    // Capitals start at 0xC0 and small letters at 0xE0, 32 of each; i = 9 gives 0xC9 and 0xE9,
    // both expected as 'q'.
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        const std::string capital(1, static_cast<char>(0xC0 + i));
        const std::string small(1, static_cast<char>(0xE0 + i));
        // Only the first character counts here; the rest is padding.
        EXPECT_EQ(NormalisePassword(capital)[0], latinKeys[i]);
        EXPECT_EQ(NormalisePassword(small)[0], latinKeys[i]);
    }
}

} // namespace
