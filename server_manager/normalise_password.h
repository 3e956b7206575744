#pragma once

#include <string>

// The login form of a server password: its first eight bytes, padded with
// spaces, ASCII letters in lower case and Cyrillic letters (Windows-1251)
// replaced by the Latin key at the same place of a Russian keyboard. The
// result ends early only at a NUL byte among the first eight.
std::string NormalisePassword(const std::string& password);
