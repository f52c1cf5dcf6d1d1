#pragma once

#include "formattedtext.h"

#include <string>
#include <string_view>

namespace swf {

// The HTML text fields accept: p (align), br, b, i, u, font (face, size, color), a (href,
// target), li, textformat (leftmargin, rightmargin, indent, blockindent, leading, tabstops) and
// the entities. Other tags are dropped, their text kept. `base` is the format of text outside
// any tag. With condenseWhite, runs of white space (line breaks included) become one space.
FormattedText parseHtml(std::u16string_view html, const TextFormat &base, bool condenseWhite);

// The HTML a field gives back for its text, in the player's upper-case form.
std::u16string toHtml(const FormattedText &text);

} // namespace swf
