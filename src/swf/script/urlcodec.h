// escape()/unescape() and the name=value&... form that loadVariables, LoadVars and
// LoadVars.toString() read and write. Strings are handled byte by byte: a version 6 movie's
// UTF-8 text escapes as its UTF-8 bytes, a version 5 movie's as its own bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swf::script {

// Every byte other than an ASCII letter or digit becomes %XX (uppercase hex).
std::string escapeString(std::string_view text);

// %XX (either case) becomes its byte; a '%' not followed by two hex digits is dropped. With
// plusAsSpace, '+' becomes a space, as in form data.
std::string unescapeString(std::string_view text, bool plusAsSpace = false);

// "a=1&b=two%20words" -> {{"a","1"},{"b","two words"}}, in order. Pairs without '=' get an
// empty value; empty pieces between '&'s are skipped.
std::vector<std::pair<std::string, std::string>> decodeFormData(std::string_view text);

// The reverse, escaping names and values.
std::string encodeFormData(const std::vector<std::pair<std::string, std::string>> &pairs);

} // namespace swf::script
