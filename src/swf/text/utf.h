#pragma once

#include <string>
#include <string_view>

namespace swf {

// Text fields hold UTF-16, as the player's strings are indexed; files and scripts give UTF-8
// (version 6 on) or the author's Latin-1 code page (before).
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
std::u16string latin1ToUtf16(std::string_view latin1);
// Decodes a string of a movie of `version`.
std::u16string decodeMovieString(std::string_view bytes, int version);
// Encodes text as a string of a movie of `version` (Latin-1 has '?' for what it cannot hold).
std::string encodeMovieString(std::u16string_view text, int version);

} // namespace swf
