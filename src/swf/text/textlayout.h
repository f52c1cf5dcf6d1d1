#pragma once

#include "fonts.h"
#include "formattedtext.h"

#include <cstdint>
#include <vector>

namespace swf {

// Fields keep their text this far inside their bounds on every side (2 pixels).
constexpr int32_t TextGutter = 40;

// How a field lays out its text.
struct LayoutParams
{
    int32_t width = 0;       // the field's width, gutters included (twips)
    bool wordWrap = false;
    bool password = false;   // every character drawn as '*'
    bool embedded = false;   // embedded fonts (the tag's useOutlines)
};

// What glyphs of a line are drawn with.
struct LayoutStyle
{
    FontFace face;
    int32_t size = 0;  // font height, twips
    uint32_t color = 0;
    bool underline = false;
    friend bool operator==(const LayoutStyle &, const LayoutStyle &) = default;
};

struct LayoutGlyph
{
    size_t index = 0;   // of its character in the text
    char16_t shown = 0; // what is drawn ('*' in a password field)
    int glyph = -1;     // in its embedded font; -1 for none (a device font draws `shown`)
    double x = 0;       // twips from the line's start
    double advance = 0;
    uint16_t style = 0; // into TextLayout::styles
};

struct LayoutLine
{
    size_t begin = 0, end = 0; // its characters, the paragraph's '\r' not among them
    size_t next = 0;           // where the next line starts
    double x = 0;              // start, from the text area's left (margins, indent, alignment)
    double top = 0;            // from the text area's top
    double ascent = 0, descent = 0, leading = 0;
    double width = 0;          // of what shows, trailing spaces left out
    bool bullet = false;       // a list item's first line: a bullet before it
    std::vector<LayoutGlyph> glyphs;

    double height() const { return ascent + descent; }
    double bottom() const { return top + ascent + descent; }
};

// Lines of a field's text, measured as the player does: the text area is the bounds less a
// 2-pixel gutter on each side; words wrap at spaces, a word wider than the line at the
// character that does not fit; each line is as tall as its tallest font plus the paragraph's
// leading.
struct TextLayout
{
    std::vector<LayoutLine> lines; // at least one, empty for empty text
    std::vector<LayoutStyle> styles;
    double textWidth = 0;  // widest line, margins included (twips)
    double textHeight = 0; // top of the first line to the bottom of the last (twips)

    // The line that holds index `i` (the caret before character i).
    size_t lineOf(size_t i) const;
    // Where the caret before character i stands on its line (twips from the text area's left).
    double caretX(size_t i) const;
    // The character position nearest (x, y), text area coordinates with the first line at 0.
    size_t indexAt(double x, double y) const;
};

TextLayout layoutText(const FormattedText &text, const LayoutParams &params, const FontSource &fonts);

} // namespace swf
