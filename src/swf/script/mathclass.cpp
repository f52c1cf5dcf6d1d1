// Math: constants and functions. A missing argument is NaN (Math.abs() is NaN), an undefined
// one converts as the file's version says.
#include "builtins.h"
#include "engine.h"

#include <cmath>
#include <limits>
#include <random>

namespace swf::script {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double arg(NativeCall &call, size_t i)
{
    return i < call.count() ? call.number(i) : kNaN;
}

template <double (*Fn)(double)>
Value unary(NativeCall &call)
{
    return Value(Fn(arg(call, 0)));
}

double absOf(double x) { return std::fabs(x); }
double acosOf(double x) { return std::acos(x); }
// As the player works it out: the arc tangent of x over sqrt(1 - x^2), that root rounded to a
// double first (asin(0.3) prints 0.304692654015397, one unit below the C library's).
double asinOf(double x) { return std::atan2(x, std::sqrt(1 - x * x)); }
double atanOf(double x) { return std::atan(x); }
double ceilOf(double x) { return std::ceil(x); }
double cosOf(double x) { return std::cos(x); }
double expOf(double x) { return std::exp(x); }
double floorOf(double x) { return std::floor(x); }
double logOf(double x) { return std::log(x); }
double sinOf(double x) { return std::sin(x); }
double sqrtOf(double x) { return std::sqrt(x); }
double tanOf(double x) { return std::tan(x); }
// Halves go up, also for negatives: round(-2.5) is -2.
double roundOf(double x) { return std::floor(x + 0.5); }

Value mathAtan2(NativeCall &call)
{
    return Value(std::atan2(arg(call, 0), arg(call, 1)));
}

// NaN in, NaN out, also where the C library makes an exception (pow(1, NaN) is 1 there).
// A fractional power of a positive number is 2^(y log2 x) as the player's x87 code works it out
// with double precision: the fraction's 2^f - 1 is rounded to a double before 1 is added, which
// leaves some results one unit low in the last place (pow(2, -0.5) prints 0.707106781186547, not
// Math.SQRT1_2's 0.707106781186548).
Value mathPow(NativeCall &call)
{
    const double x = arg(call, 0);
    const double y = arg(call, 1);
    if (std::isnan(x) || std::isnan(y))
        return Value(kNaN);
    if (!(x > 0) || !std::isfinite(x) || !std::isfinite(y) || y == std::trunc(y))
        return Value(std::pow(x, y));
    const double t = static_cast<double>(static_cast<long double>(y) * std::log2(static_cast<long double>(x)));
    if (!std::isfinite(t) || std::fabs(t) > 2048)
        return Value(std::pow(x, y));
    const double n = std::nearbyint(t);
    const double fraction = static_cast<double>(std::expm1(static_cast<long double>(t - n) * 0.693147180559945309417232121458176568L));
    return Value(std::ldexp(fraction + 1.0, static_cast<int>(n)));
}

// max and min look at two arguments only: max(1) is NaN, max(1, 2, 3) is 2; with none they give
// -Infinity and Infinity.
Value mathMax(NativeCall &call)
{
    if (call.count() == 0)
        return Value(-std::numeric_limits<double>::infinity());
    const double a = arg(call, 0);
    const double b = arg(call, 1);
    if (std::isnan(a) || std::isnan(b))
        return Value(kNaN);
    return Value(a > b ? a : b);
}

Value mathMin(NativeCall &call)
{
    if (call.count() == 0)
        return Value(std::numeric_limits<double>::infinity());
    const double a = arg(call, 0);
    const double b = arg(call, 1);
    if (std::isnan(a) || std::isnan(b))
        return Value(kNaN);
    return Value(a < b ? a : b);
}

// The argument is read as a number (a script's valueOf runs) and changes nothing.
Value mathRandom(NativeCall &call)
{
    if (call.count() > 0)
        (void)call.number(0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    return Value(unit(call.engine.random()));
}

const NativeMethod methods[] = {
    {"abs", unary<absOf>},     {"acos", unary<acosOf>},   {"asin", unary<asinOf>}, {"atan", unary<atanOf>},
    {"atan2", mathAtan2},      {"ceil", unary<ceilOf>},   {"cos", unary<cosOf>},   {"exp", unary<expOf>},
    {"floor", unary<floorOf>}, {"log", unary<logOf>},     {"max", mathMax},        {"min", mathMin},
    {"pow", mathPow},          {"random", mathRandom},    {"round", unary<roundOf>}, {"sin", unary<sinOf>},
    {"sqrt", unary<sqrtOf>},   {"tan", unary<tanOf>},
};

} // namespace

void installMathClass(Engine &engine)
{
    Object *math = engine.makeObject();
    engine.defineMethods(math, methods);
    const uint8_t constant = PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::ReadOnly;
    const struct {
        const char *name;
        double value;
    } constants[] = {{"E", 2.718281828459045},        {"LN10", 2.302585092994046},     {"LN2", 0.6931471805599453},
                     {"LOG10E", 0.4342944819032518},  {"LOG2E", 1.4426950408889634},  {"PI", 3.141592653589793},
                     {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
    for (const auto &c : constants)
        math->defineOwn(c.name, Value(c.value), constant);
    math->lockProto();
    engine.global()->defineOwn("Math", Value(math), PropFlags::DontEnum);
}

} // namespace swf::script
