#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swf {

enum class ParagraphAlign : uint8_t { Left, Right, Center, Justify };

// The format of one character of a field: what it is drawn with and, taken from the first
// character of its paragraph, how the paragraph is laid out. Lengths are twips.
struct TextFormat
{
    std::string font = "Times New Roman"; // the name the movie gives; fonts.h finds what draws it
    uint16_t fontId = 0;     // the embedded font the field's tag names, while `font` is its name
    int32_t size = 240;      // font height
    uint32_t color = 0;      // 0xRRGGBB
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::string url;
    std::string target;
    // Paragraph
    ParagraphAlign align = ParagraphAlign::Left;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t blockIndent = 0;
    int32_t leading = 0;
    bool bullet = false;
    std::vector<int32_t> tabStops;

    friend bool operator==(const TextFormat &, const TextFormat &) = default;
};

// A TextFormat as scripts see it: a property left empty is "null", either not to be changed
// (setTextFormat) or not the same over the range asked about (getTextFormat).
struct TextFormatSpec
{
    std::optional<std::string> font;
    std::optional<int32_t> size;
    std::optional<uint32_t> color;
    std::optional<bool> bold, italic, underline;
    std::optional<std::string> url, target;
    std::optional<ParagraphAlign> align;
    std::optional<int32_t> leftMargin, rightMargin, indent, blockIndent, leading;
    std::optional<bool> bullet;
    std::optional<std::vector<int32_t>> tabStops;

    // The format with the properties set here put in.
    TextFormat applyTo(TextFormat f) const
    {
        if (font && *font != f.font) {
            f.font = *font;
            f.fontId = 0;
        }
        if (size) f.size = *size;
        if (color) f.color = *color;
        if (bold) f.bold = *bold;
        if (italic) f.italic = *italic;
        if (underline) f.underline = *underline;
        if (url) f.url = *url;
        if (target) f.target = *target;
        if (align) f.align = *align;
        if (leftMargin) f.leftMargin = *leftMargin;
        if (rightMargin) f.rightMargin = *rightMargin;
        if (indent) f.indent = *indent;
        if (blockIndent) f.blockIndent = *blockIndent;
        if (leading) f.leading = *leading;
        if (bullet) f.bullet = *bullet;
        if (tabStops) f.tabStops = *tabStops;
        return f;
    }

    // Every property of `f`.
    static TextFormatSpec of(const TextFormat &f)
    {
        TextFormatSpec s;
        s.font = f.font;
        s.size = f.size;
        s.color = f.color;
        s.bold = f.bold;
        s.italic = f.italic;
        s.underline = f.underline;
        s.url = f.url;
        s.target = f.target;
        s.align = f.align;
        s.leftMargin = f.leftMargin;
        s.rightMargin = f.rightMargin;
        s.indent = f.indent;
        s.blockIndent = f.blockIndent;
        s.leading = f.leading;
        s.bullet = f.bullet;
        s.tabStops = f.tabStops;
        return s;
    }

    // Keeps only the properties `f` has the same.
    void intersect(const TextFormat &f)
    {
        auto keep = [](auto &mine, const auto &theirs) {
            if (mine && !(*mine == theirs))
                mine.reset();
        };
        keep(font, f.font);
        keep(size, f.size);
        keep(color, f.color);
        keep(bold, f.bold);
        keep(italic, f.italic);
        keep(underline, f.underline);
        keep(url, f.url);
        keep(target, f.target);
        keep(align, f.align);
        keep(leftMargin, f.leftMargin);
        keep(rightMargin, f.rightMargin);
        keep(indent, f.indent);
        keep(blockIndent, f.blockIndent);
        keep(leading, f.leading);
        keep(bullet, f.bullet);
        keep(tabStops, f.tabStops);
    }
};

} // namespace swf
