#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace swf {

// Names in movies of version 6 and below (instance names, variables, exported symbols, file
// names) compare without regard to case, letter for letter in ASCII as the original player did.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// `ignoreCase`: the movie's version makes names case-insensitive.
inline bool sameName(std::string_view a, std::string_view b, bool ignoreCase)
{
    return ignoreCase ? equalsIgnoringCase(a, b) : a == b;
}

} // namespace swf
