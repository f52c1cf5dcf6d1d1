#pragma once

#include "textformat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

// A field's characters, each with its format. Paragraphs end at '\r' (line breaks given as
// "\n" or "\r\n" become '\r', as the player keeps them); a paragraph's layout properties are
// those of its first character.
class FormattedText
{
public:
    const std::u16string &text() const { return m_text; }
    size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    // The format of character `i`; past the end, that of the last character (or the default).
    const TextFormat &formatAt(size_t i) const;
    // The paragraph that holds character `i`: [begin, end) with end at its '\r' or the end.
    std::pair<size_t, size_t> paragraphAt(size_t i) const;

    // Replaces [begin, end) with `text` in format `format`.
    void replace(size_t begin, size_t end, std::u16string_view text, const TextFormat &format);
    void clear() { m_text.clear(); m_format.clear(); m_table.clear(); }
    void append(std::u16string_view text, const TextFormat &format) { replace(size(), size(), text, format); }
    // Sets the properties given in `wanted` on [begin, end); paragraph properties on the whole
    // paragraphs the range touches.
    void setFormat(size_t begin, size_t end, const TextFormatSpec &wanted);
    // The properties [begin, end) has in common (of the character at begin for an empty range).
    TextFormatSpec commonFormat(size_t begin, size_t end) const;

    // Line breaks as the player stores them.
    static std::u16string normalizeBreaks(std::u16string_view text);

    // Runs of equal format, for drawing and for writing HTML.
    struct Run
    {
        size_t begin = 0, end = 0;
        const TextFormat *format = nullptr;
    };
    std::vector<Run> runs(size_t begin, size_t end) const;

    TextFormat defaultFormat;

private:
    uint16_t intern(const TextFormat &f);
    void compact();

    std::u16string m_text;
    std::vector<uint16_t> m_format; // per character, into m_table
    std::vector<TextFormat> m_table;
};

} // namespace swf
