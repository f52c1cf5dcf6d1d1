// Numbers to text and back, as movies' scripts see them. The expected strings are what the
// original player printed for the same values.
#include "script/numberformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace swf::script;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FormatCase {
    double value;
    const char *text;
};

class NumberFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormat, PrintsAsThePlayer)
{
    EXPECT_EQ(formatNumber(GetParam().value), GetParam().text) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberFormat, testing::Values(
    FormatCase{0.0, "0"}, FormatCase{-0.0, "0"}, FormatCase{kNaN, "NaN"}, FormatCase{kInf, "Infinity"},
    FormatCase{-kInf, "-Infinity"}, FormatCase{268, "268"}, FormatCase{-268, "-268"}, FormatCase{0.5, "0.5"},
    FormatCase{0.1 + 0.2, "0.3"}, FormatCase{1.0 / 3, "0.333333333333333"}, FormatCase{-2.0 / 3, "-0.666666666666667"},
    // Plain notation from 1e-5 up to 15 integer digits; exponent form outside.
    FormatCase{11111111111111.111, "11111111111111.1"}, FormatCase{111111111111111.11, "111111111111111"},
    FormatCase{1111111111111111.1, "1.11111111111111e+15"}, FormatCase{1e15, "1e+15"}, FormatCase{1e21, "1e+21"},
    FormatCase{999999999999999.0, "999999999999999"}, FormatCase{9999999999999999.0, "1e+16"},
    FormatCase{0.000123456789012346, "0.000123456789012346"},
    FormatCase{1.23456789012346e-05, "0.0000123456789012346"}, FormatCase{1.23456789012346e-06, "1.23456789012346e-6"},
    FormatCase{1e-5, "0.00001"}, FormatCase{1e-6, "1e-6"}, FormatCase{5.4 / 100000, "0.000054"},
    FormatCase{5.4 / 1000000, "5.4e-6"}, FormatCase{1.5e-7, "1.5e-7"}, FormatCase{-1.5e-7, "-1.5e-7"},
    // Rounding to 15 digits, including the values whose 16th digit is a 5.
    FormatCase{0.0999999999999999, "0.0999999999999999"}, FormatCase{0.9999999999999993, "0.999999999999999"},
    FormatCase{9.999999999999995 / 10, "0.999999999999999"}, FormatCase{2.123456789123455, "2.12345678912346"},
    FormatCase{-0.1234567891234565, "-0.123456789123457"}, FormatCase{1.234567891234565e+308, "1.23456789123456e+308"},
    FormatCase{1.234567891234565e-06, "1.23456789123457e-6"}, FormatCase{-1.244667891234565e-06, "-1.24466789123457e-6"},
    FormatCase{-0.001244567891234565, "-0.00124456789123456"}, FormatCase{0.001234567891234565, "0.00123456789123457"},
    FormatCase{1.234567891234565e-308, "1.23456789123457e-308"}, FormatCase{1e-310, "1e-310"},
    FormatCase{1.4142135623730951, "1.4142135623731"}, FormatCase{0.7071067811865476, "0.707106781186548"},
    FormatCase{-1.244567891234565e-06, "-1.24456789123457e-6"},
    // In plain notation the digits come from the exact value: a hair below the tie rounds down.
    FormatCase{1.4142135623730949, "1.41421356237309"}, FormatCase{0.7071067811865475, "0.707106781186547"},
    FormatCase{-4.4093247515577749, "-4.40932475155777"}, FormatCase{8.2022824555003044, "8.2022824555003"},
    FormatCase{4.9406564584124654e-324, "4.94065645841247e-324"}));

struct RadixCase {
    double value;
    int radix;
    const char *text;
};

class NumberFormatRadix : public testing::TestWithParam<RadixCase> {};

TEST_P(NumberFormatRadix, PrintsIntegerPartInRadix)
{
    EXPECT_EQ(formatNumberRadix(GetParam().value, GetParam().radix), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberFormatRadix, testing::Values(
    RadixCase{10, 2, "1010"}, RadixCase{6, 2, "110"}, RadixCase{6, 3, "20"}, RadixCase{6, 8, "6"},
    RadixCase{6, 5, "11"}, RadixCase{-5, 2, "-101"}, RadixCase{-5, 16, "-5"}, RadixCase{-11, 16, "-b"},
    RadixCase{255, 36, "73"}, RadixCase{6.9, 2, "110"},
    // Out-of-range radixes and radix 10 print the ordinary way.
    RadixCase{6, -2, "6"}, RadixCase{6, 0, "6"}, RadixCase{6, 37, "6"}, RadixCase{0.5, 10, "0.5"},
    RadixCase{4294967296.0 + 3, 16, "3"}, RadixCase{-2147483648.0, 16, "-80000000"}));

struct ParseCase {
    const char *text;
    int version;
    double value; // NaN means NaN
};

void expectSame(double expected, double actual, const std::string &what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    else
        EXPECT_EQ(expected, actual) << what;
}

class NumberParse : public testing::TestWithParam<ParseCase> {};

TEST_P(NumberParse, ReadsAsThePlayer)
{
    const ParseCase &c = GetParam();
    expectSame(c.value, parseNumber(c.text, c.version), std::string("\"") + c.text + "\" v" + std::to_string(c.version));
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberParse, testing::Values(
    ParseCase{"12", 6, 12}, ParseCase{" 2", 6, 2}, ParseCase{"\n  2", 6, 2}, ParseCase{"2 ", 6, kNaN},
    ParseCase{"2a", 6, kNaN}, ParseCase{"2e", 6, 2}, ParseCase{"2E", 6, 2}, ParseCase{" -2e-5", 6, -0.00002},
    ParseCase{" -2e5", 6, -200000}, ParseCase{"-56e", 6, -56}, ParseCase{"-56eu", 6, kNaN}, ParseCase{"-56e-", 6, -56},
    ParseCase{"-56e+", 6, -56}, ParseCase{"", 6, kNaN}, ParseCase{"   ", 5, kNaN}, ParseCase{".5", 5, 0.5},
    ParseCase{"5.", 5, 5}, ParseCase{".", 5, kNaN}, ParseCase{"-", 5, kNaN}, ParseCase{"+3", 5, 3},
    ParseCase{"00", 6, 0}, ParseCase{"1e400", 6, HUGE_VAL},
    // Version 6 reads hex from the first character and all-octal strings, as 32-bit integers.
    ParseCase{"0x2", 6, 2}, ParseCase{"0XFF0000", 6, 0xFF0000}, ParseCase{"0Xff000000", 6, -16777216},
    ParseCase{" 0x2", 6, kNaN}, ParseCase{"-0x2", 6, kNaN}, ParseCase{"0x-2", 6, -2}, ParseCase{"0x-ffffffff", 6, 1},
    ParseCase{"0xff000z", 6, kNaN}, ParseCase{"077", 6, 63}, ParseCase{"-077", 6, -63}, ParseCase{"+077", 6, 63},
    ParseCase{" 077", 6, 77}, ParseCase{"078", 6, 78}, ParseCase{"07700000000", 6, 1056964608},
    ParseCase{"077000000000", 6, -134217728}, ParseCase{"0.5", 6, 0.5},
    // Version 5 knows neither.
    ParseCase{"0x2", 5, kNaN}, ParseCase{"0XFF0000", 5, kNaN}, ParseCase{"077", 5, 77}, ParseCase{"-077", 5, -77},
    // Version 4 takes the numeric prefix and 0 where there is none.
    ParseCase{"12abc", 4, 12}, ParseCase{"abc", 4, 0}, ParseCase{"", 4, 0}, ParseCase{" 3.5 ", 4, 3.5}));

struct IntCase {
    const char *text;
    int radix;
    double value;
};

class ParseInt : public testing::TestWithParam<IntCase> {};

TEST_P(ParseInt, ReadsAsThePlayer)
{
    const IntCase &c = GetParam();
    expectSame(c.value, parseIntString(c.text, c.radix), std::string("parseInt(\"") + c.text + "\", " + std::to_string(c.radix) + ")");
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseInt, testing::Values(
    IntCase{"45b", 0, 45}, IntCase{"-1234", 0, -1234}, IntCase{"-1.234", 0, -1}, IntCase{"        -1234", 0, -1234},
    IntCase{"          +12.34", 0, 12}, IntCase{"++3", 0, kNaN}, IntCase{"0x111", 0, 273}, IntCase{"0xw", 0, kNaN},
    IntCase{"-0x111", 0, kNaN}, IntCase{"+0x111", 0, kNaN}, IntCase{" 0x111", 0, 0}, IntCase{"0x-111", 0, -273},
    IntCase{"0X+111", 0, 273}, IntCase{"0352", 0, 234}, IntCase{"-0352", 0, -234}, IntCase{"+0352", 0, 234},
    IntCase{"07658", 0, 7658}, IntCase{"   0352", 0, 352}, IntCase{"03529A", 0, 3529}, IntCase{"0352 ", 0, 352},
    IntCase{"2GA", 36, 10 + 16 * 36 + 2 * 36 * 36}, IntCase{"FGH", 17, 16 + 17 * 15}, IntCase{"513x51", 0, 513},
    IntCase{"a1023", 0, kNaN}, IntCase{"", 0, kNaN}, IntCase{"8589934592", 5, kNaN},
    IntCase{"8589934592", 16, 573538780562.0}, IntCase{"800000000", 36, 22568879259648.0}, IntCase{" 6 7 8", 8, 6},
    IntCase{"0x123", 8, 83}, IntCase{" 0x123", 8, 0}, IntCase{"10", 1, kNaN}, IntCase{"10", 37, kNaN}));

TEST(ParseFloat, ReadsLongestDecimalPrefix)
{
    const struct {
        const char *text;
        double value;
    } cases[] = {{"test", kNaN}, {"1.5", 1.5}, {"   \t    -2001.5", -2001.5}, {"\t\t 5.13123abc2.35387", 5.13123},
                 {"         x1.234", kNaN}, {"", kNaN}, {"3.45e-5", 3.45e-5}, {"3.45E-5", 3.45e-5}, {"3.45eE-5", 3.45},
                 {"0x10", 0}, {"-.5", -0.5}};
    for (const auto &c : cases)
        expectSame(c.value, parseFloatString(c.text), std::string("parseFloat(\"") + c.text + "\")");
}

} // namespace
