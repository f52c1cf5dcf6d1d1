#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace swf {

// ASCII letters only, whatever the C library's locale: a byte of a UTF-8 sequence is never
// folded, and no library call is made for every letter of every name looked up.
constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string asciiLowered(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = asciiLower(c);
    return out;
}

// Names in movies of version 6 and below (instance names, variables, exported symbols, file
// names) compare without regard to case, letter for letter in ASCII as the original player did.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// `ignoreCase`: the movie's version makes names case-insensitive.
inline bool sameName(std::string_view a, std::string_view b, bool ignoreCase)
{
    return ignoreCase ? equalsIgnoringCase(a, b) : a == b;
}

} // namespace swf
