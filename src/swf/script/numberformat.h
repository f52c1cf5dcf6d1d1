// Numbers to text and text to numbers, as scripts of Flash 4-6 movies see them. Pure functions:
// the interpreter's conversions and the built-ins (String(), Number(), parseInt, toString(radix))
// all come through here so every path prints and reads a number the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace swf::script {

// 15 significant digits; plain notation for decimal exponents -5..14, otherwise "1.5e-7" /
// "1e+21"; "NaN", "Infinity", "-Infinity"; negative zero prints as "0".
std::string formatNumber(double value);

// Number.prototype.toString(radix): radix 10 or one outside 2..36 gives formatNumber(); any other
// radix prints the integer part (wrapped to 32 bits) with lowercase digits and a leading '-'.
std::string formatNumberRadix(double value, int radix);

// A string's numeric value (ToNumber). Version 4 files read the longest numeric prefix and give 0
// where there is none; version 5 and later need the whole string to be a number (leading
// whitespace allowed, an exponent marker without digits ignored) and give NaN otherwise; version 6
// and later also read "0x1F"/"0x-1F" and all-octal "017" as 32-bit integers.
double parseNumber(std::string_view text, int swfVersion);

// parseInt(text) and parseInt(text, radix). radix 0 means none was given: "0x" at the very start
// selects hex, a leading 0 followed only by octal digits selects octal. Radix outside 2..36: NaN.
double parseIntString(std::string_view text, int radix = 0);

// parseFloat(text): leading whitespace, then the longest decimal prefix; NaN when there is none.
double parseFloatString(std::string_view text);

// The characters the player skips before a number.
bool isNumberWhitespace(char c);

} // namespace swf::script
