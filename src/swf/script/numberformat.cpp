#include "script/numberformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace swf::script {

namespace {

constexpr int kSignificantDigits = 15;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 10^k as the C library's pow gives it: exact up to 10^22, correctly rounded beyond.
double pow10(int k)
{
    return std::pow(10.0, k);
}

// A number printed in plain notation has its 15 significant digits rounded from its exact
// binary value, half up: 1.4142135623730949 (a hair below ...095) prints 1.41421356237309.
void exactDigits(double a, char digits[kSignificantDigits + 1], int &exponent)
{
    // glibc prints any number of digits exactly; 40 is enough to see which side of the half
    // the value lies.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.39e", a);
    int e = std::atoi(std::strchr(buf, 'e') + 1);
    char d[kSignificantDigits + 1];
    d[0] = buf[0];
    for (int i = 1; i <= kSignificantDigits; ++i)
        d[i] = buf[i + 1];
    bool carry = d[kSignificantDigits] >= '5';
    for (int i = kSignificantDigits - 1; i >= 0 && carry; --i) {
        carry = d[i] == '9';
        d[i] = carry ? '0' : static_cast<char>(d[i] + 1);
    }
    if (carry) {
        // 9.99...95 and up: one more digit of exponent.
        d[0] = '1';
        ++e;
    }
    std::memcpy(digits, d, kSignificantDigits);
    digits[kSignificantDigits] = '\0';
    exponent = e;
}

// The digits of a number printed in exponent form are found by scaling it by a power of ten in
// double arithmetic and rounding half up, which is what makes the player print
// 1.234567891234565e-6 (stored a hair below the tie) as 1.23456789123457e-6 where an exact
// conversion would print ...456.
void scaledDigits(double a, char digits[kSignificantDigits + 1], int &exponent)
{
    int e = static_cast<int>(std::floor(std::log10(a)));
    // log10 rounds: 999999999999999 comes out as exactly 15.
    if (a < pow10(e))
        --e;
    else if (a >= pow10(e + 1))
        ++e;
    // Near the bottom of the range 10^(e-14) is no longer a normal number: scale the value up
    // by 10^300 first (1.234567891234565e-308 prints ...457 this way, as the player prints it).
    const int scale = e - (kSignificantDigits - 1);
    const double scaled = scale < std::numeric_limits<double>::min_exponent10 ? (a * 1e300) * pow10(-scale - 300)
                                                                            : a / pow10(scale);
    double n = std::floor(scaled + 0.5);
    if (n < 1e14) {
        // log10 of a subnormal can overshoot by one.
        --e;
        n = std::floor(scaled * 10 + 0.5);
    }
    // Rounding 999999999999999.5 up gives 10^15: one more digit of exponent.
    if (n >= 1e15) {
        n = 1e14;
        ++e;
    }
    std::snprintf(digits, kSignificantDigits + 1, "%015.0f", n);
    exponent = e;
}

bool plainNotation(int exponent)
{
    return exponent >= -5 && exponent < kSignificantDigits;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Reads [sign] digits [. digits] [e [sign] digits] from text at pos. An exponent marker with no
// digits after it is not part of the number ("2e" is 2). Returns false when no digit was read.
bool scanDecimal(std::string_view text, std::size_t &pos, double &out)
{
    std::size_t i = pos;
    std::string literal;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        literal += text[i];
        ++i;
    }
    bool any = false;
    while (i < text.size() && isDigit(text[i])) {
        literal += text[i++];
        any = true;
    }
    if (i < text.size() && text[i] == '.') {
        literal += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            literal += text[i++];
            any = true;
        }
    }
    if (!any)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exp += text[j++];
        bool expDigits = false;
        while (j < text.size() && isDigit(text[j])) {
            exp += text[j++];
            expDigits = true;
        }
        if (expDigits) {
            literal += exp;
            i = j;
        } else {
            // The marker and its sign are consumed but count for nothing.
            i = j;
        }
    }
    out = std::strtod(literal.c_str(), nullptr);
    pos = i;
    return true;
}

// Digits of one radix from pos; stops at the first character that is not one. Returns the number
// of digits read.
std::size_t scanRadixDigits(std::string_view text, std::size_t &pos, int radix, double &out)
{
    double value = 0;
    std::size_t count = 0;
    while (pos < text.size()) {
        const int d = digitValue(text[pos]);
        if (d >= radix)
            break;
        value = value * radix + d;
        ++pos;
        ++count;
    }
    out = value;
    return count;
}

bool allOctal(std::string_view digits)
{
    if (digits.empty())
        return false;
    for (char c : digits)
        if (c < '0' || c > '7')
            return false;
    return true;
}

// ECMAScript ToUint32 / ToInt32: modulo 2^32, NaN and infinities give 0.
std::uint32_t wrapUint32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double t = std::trunc(value);
    t = std::fmod(t, 4294967296.0);
    if (t < 0)
        t += 4294967296.0;
    return static_cast<std::uint32_t>(t);
}

std::int32_t wrapInt32(double value)
{
    return static_cast<std::int32_t>(wrapUint32(value));
}

} // namespace

bool isNumberWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string formatNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0)
        return "0";

    std::string out;
    if (value < 0) {
        out += '-';
        value = -value;
    }
    char digits[kSignificantDigits + 1];
    int e = 0;
    exactDigits(value, digits, e);
    if (!plainNotation(e))
        scaledDigits(value, digits, e);
    int length = kSignificantDigits;
    while (length > 1 && digits[length - 1] == '0')
        --length;
    const std::string_view d(digits, static_cast<std::size_t>(length));

    if (!plainNotation(e)) {
        out += d[0];
        if (d.size() > 1) {
            out += '.';
            out += d.substr(1);
        }
        out += 'e';
        out += e < 0 ? '-' : '+';
        out += std::to_string(e < 0 ? -e : e);
    } else if (e < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out += d;
    } else {
        const std::size_t intDigits = static_cast<std::size_t>(e) + 1;
        if (d.size() <= intDigits) {
            out += d;
            out.append(intDigits - d.size(), '0');
        } else {
            out += d.substr(0, intDigits);
            out += '.';
            out += d.substr(intDigits);
        }
    }
    return out;
}

std::string formatNumberRadix(double value, int radix)
{
    if (radix == 10 || radix < 2 || radix > 36)
        return formatNumber(value);
    const std::int32_t n = wrapInt32(value);
    std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    std::string digits;
    do {
        const unsigned d = magnitude % static_cast<unsigned>(radix);
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    if (n < 0)
        digits.insert(digits.begin(), '-');
    return digits;
}

double parseNumber(std::string_view text, int swfVersion)
{
    if (swfVersion <= 4) {
        std::size_t pos = 0;
        while (pos < text.size() && isNumberWhitespace(text[pos]))
            ++pos;
        double value = 0;
        return scanDecimal(text, pos, value) ? value : 0.0;
    }

    if (swfVersion >= 6) {
        // "0x" only at the very start; a sign may follow it ("0x-1F"), never precede it.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            std::size_t pos = 2;
            bool negative = false;
            if (text[pos] == '-' || text[pos] == '+') {
                negative = text[pos] == '-';
                ++pos;
            }
            double magnitude = 0;
            if (scanRadixDigits(text, pos, 16, magnitude) == 0 || pos != text.size())
                return kNaN;
            return static_cast<double>(wrapInt32(negative ? -magnitude : magnitude));
        }
        // A leading zero, after an optional sign, with nothing but octal digits is octal.
        std::size_t start = 0;
        if (!text.empty() && (text[0] == '-' || text[0] == '+'))
            start = 1;
        if (text.size() > start + 1 && text[start] == '0' && allOctal(text.substr(start))) {
            std::size_t pos = start;
            double magnitude = 0;
            scanRadixDigits(text, pos, 8, magnitude);
            return static_cast<double>(wrapInt32(text[0] == '-' ? -magnitude : magnitude));
        }
    }

    std::size_t pos = 0;
    while (pos < text.size() && isNumberWhitespace(text[pos]))
        ++pos;
    double value = 0;
    if (!scanDecimal(text, pos, value) || pos != text.size())
        return kNaN;
    return value;
}

double parseIntString(std::string_view text, int radix)
{
    if (radix != 0 && (radix < 2 || radix > 36))
        return kNaN;

    // "0x" counts only at the very start, and brings its own sign after it. It is skipped whatever
    // the radix: parseInt("0x123", 8) is 83.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::size_t pos = 2;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
            negative = text[pos] == '-';
            ++pos;
        }
        double magnitude = 0;
        if (scanRadixDigits(text, pos, radix == 0 ? 16 : radix, magnitude) == 0)
            return kNaN;
        return negative ? -magnitude : magnitude;
    }

    // Octal by default only for a leading zero (after at most a sign) followed by octal digits
    // alone: "0352" is 234, "0352 " and "   0352" are 352.
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        start = 1;
    if (text.size() > start + 1 && text[start] == '0') {
        if (text[start + 1] == 'x' || text[start + 1] == 'X')
            return kNaN; // "-0x10": a sign before the hex prefix spoils it.
        if (radix == 0 && allOctal(text.substr(start))) {
            std::size_t pos = start;
            double magnitude = 0;
            scanRadixDigits(text, pos, 8, magnitude);
            return text[0] == '-' ? -magnitude : magnitude;
        }
    }

    std::size_t pos = 0;
    while (pos < text.size() && isNumberWhitespace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    double magnitude = 0;
    if (scanRadixDigits(text, pos, radix == 0 ? 10 : radix, magnitude) == 0)
        return kNaN;
    return negative ? -magnitude : magnitude;
}

double parseFloatString(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isNumberWhitespace(text[pos]))
        ++pos;
    double value = 0;
    return scanDecimal(text, pos, value) ? value : kNaN;
}

} // namespace swf::script
