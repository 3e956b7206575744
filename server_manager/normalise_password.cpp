/*
 * Builds the fixed-length login form of a password, passing each of its first eight bytes through
 * LoginCharacter and leaving spaces where the password is shorter.
 */
#include "server_manager/normalise_password.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::size_t kLoginPasswordLength = 8;

struct KeyboardKey
{
    unsigned char capital;
    unsigned char small;
    char latin;
};

// The Russian keyboard layout over the Latin one, in Windows-1251.
constexpr std::array<KeyboardKey, 32> kRussianKeys = {{
    {0xD4, 0xF4, 'a'}, {0xC8, 0xE8, 'b'}, {0xD1, 0xF1, 'c'}, {0xC2, 0xE2, 'd'}, {0xD3, 0xF3, 'e'},  {0xC0, 0xE0, 'f'},
    {0xCF, 0xEF, 'g'}, {0xD0, 0xF0, 'h'}, {0xD8, 0xF8, 'i'}, {0xCE, 0xEE, 'j'}, {0xCB, 0xEB, 'k'},  {0xC4, 0xE4, 'l'},
    {0xDC, 0xFC, 'm'}, {0xD2, 0xF2, 'n'}, {0xD9, 0xF9, 'o'}, {0xC7, 0xE7, 'p'}, {0xC9, 0xE9, 'q'},  {0xCA, 0xEA, 'r'},
    {0xDB, 0xFB, 's'}, {0xC5, 0xE5, 't'}, {0xC3, 0xE3, 'u'}, {0xCC, 0xEC, 'v'}, {0xD6, 0xF6, 'w'},  {0xD7, 0xF7, 'x'},
    {0xCD, 0xED, 'y'}, {0xDF, 0xFF, 'z'}, {0xDA, 0xFA, ']'}, {0xD5, 0xF5, '['}, {0xDD, 0xFD, '\''}, {0xC6, 0xE6, ';'},
    {0xDE, 0xFE, '.'}, {0xC1, 0xE1, ','},
}};

char LoginCharacter(char c)
{
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and match no
    // table entry.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z')
        return static_cast<char>(byte - 'A' + 'a');
    for (const KeyboardKey& key : kRussianKeys) {
        if (byte == key.capital || byte == key.small)
            return key.latin;
    }
    // Digits, small Latin letters and bytes outside the table pass unchanged.
    return c;
}

} // namespace

std::string NormalisePassword(const std::string& password)
{
    // The spaces are the padding: "Ab" becomes "ab" followed by six spaces.
    std::string login(kLoginPasswordLength, ' ');
    for (std::size_t i = 0; i < kLoginPasswordLength && i < password.size(); ++i)
        login[i] = LoginCharacter(password[i]);
    // Without a NUL, find gives npos and substr takes the whole string; a NUL in first place gives
    // an empty result.
    return login.substr(0, login.find('\0'));
}
