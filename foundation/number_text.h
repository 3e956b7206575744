#pragma once

#include <string>

// Numbers in settings and map files, always in the C locale whatever the
// process locale is ("55.7512", never "55,7512").
namespace number_text {

// "%d".
std::string FormatInt(int value);
// "%g": six significant digits, fixed or exponent form, whichever is shorter.
std::string FormatDouble(double value);

// Leading blanks and a sign are accepted and text after the number is
// ignored ("512px" reads 512). False, and value untouched, when the text does
// not begin with a number. Out-of-range integers saturate.
bool ParseInt(const char* text, int& value);
bool ParseDouble(const char* text, double& value);

// Cut toward zero, held within the int range (NaN gives 0).
int TruncateToInt(double value);

} // namespace number_text
