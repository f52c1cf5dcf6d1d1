/*
 * Stores text as two parallel arrays, characters and 16-bit indices into a table of distinct
 * formats, which must stay equal in length. Edits go through replace and setFormat, which turn
 * each format into an index with intern; the queries read the table back through those indices.
 * Table entries move when the table is compacted, so an index is lasting only once it is in
 * m_format.
 */
#include "formattedtext.h"

#include <algorithm>

namespace swf {

namespace {

// Formats kept per text before unused ones are dropped.
constexpr size_t MaxFormats = 4096;

bool setsParagraph(const TextFormatSpec &s)
{
    return s.align || s.leftMargin || s.rightMargin || s.indent || s.blockIndent || s.leading || s.bullet || s.tabStops;
}

} // namespace

const TextFormat &FormattedText::formatAt(size_t i) const
{
    // Tests m_format, not the table, which can still hold formats after all text has been replaced
    // by nothing.
    if (m_format.empty())
        return defaultFormat;
    return m_table[m_format[std::min(i, m_format.size() - 1)]];
}

// A '\r' belongs to the paragraph it ends: in "ab\rcd", i = 2 gives {0, 2} and i = 3 gives {3, 5}.
std::pair<size_t, size_t> FormattedText::paragraphAt(size_t i) const
{
    i = std::min(i, m_text.size());
    size_t begin = i;
    while (begin > 0 && m_text[begin - 1] != u'\r')
        --begin;
    size_t end = i;
    while (end < m_text.size() && m_text[end] != u'\r')
        ++end;
    return {begin, end};
}

uint16_t FormattedText::intern(const TextFormat &f)
{
    // Reusing an equal entry keeps the table small and lets runs compare indices instead of whole
    // formats.
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (m_table[i] == f)
            return uint16_t(i);
    }
    if (m_table.size() >= MaxFormats)
        compact();
    m_table.push_back(f);
    return uint16_t(m_table.size() - 1);
}

// Drops the formats no character uses any more.
void FormattedText::compact()
{
    std::vector<int> remap(m_table.size(), -1);
    std::vector<TextFormat> kept;
    // Renumbers in order of first use: indices 5, 2, 5 become 0, 1, 0 and the table keeps two
    // entries.
    for (uint16_t &idx : m_format) {
        if (remap[idx] < 0) {
            remap[idx] = int(kept.size());
            kept.push_back(m_table[idx]);
        }
        idx = uint16_t(remap[idx]);
    }
    m_table = std::move(kept);
}

std::u16string FormattedText::normalizeBreaks(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the '\n' that follows gives the break
        out.push_back(text[i] == u'\n' ? u'\r' : text[i]);
    }
    return out;
}

void FormattedText::replace(size_t begin, size_t end, std::u16string_view text, const TextFormat &format)
{
    begin = std::min(begin, m_text.size());
    end = std::clamp(end, begin, m_text.size());
    const std::u16string fixed = normalizeBreaks(text);
    // Interned before m_format changes, as a compaction here renumbers the indices already stored
    // there.
    const uint16_t f = intern(format);
    m_text.replace(begin, end - begin, fixed);
    m_format.erase(m_format.begin() + std::ptrdiff_t(begin), m_format.begin() + std::ptrdiff_t(end));
    // Counts the normalized text, which is shorter than the input when it held "\r\n".
    m_format.insert(m_format.begin() + std::ptrdiff_t(begin), fixed.size(), f);
}

void FormattedText::setFormat(size_t begin, size_t end, const TextFormatSpec &wanted)
{
    begin = std::min(begin, m_text.size());
    end = std::clamp(end, begin, m_text.size());
    for (size_t i = begin; i < end; ++i)
        m_format[i] = intern(wanted.applyTo(m_table[m_format[i]]));
    if (!setsParagraph(wanted) || m_text.empty())
        return;
    // Carries paragraph properties alone, so that character properties in `wanted` stay within the
    // given range.
    TextFormatSpec para;
    para.align = wanted.align;
    para.leftMargin = wanted.leftMargin;
    para.rightMargin = wanted.rightMargin;
    para.indent = wanted.indent;
    para.blockIndent = wanted.blockIndent;
    para.leading = wanted.leading;
    para.bullet = wanted.bullet;
    para.tabStops = wanted.tabStops;
    const size_t from = paragraphAt(begin).first;
    // Looks up the last character, not `end`, which may already be in the next paragraph. The + 1
    // takes in the '\r': for "ab\rcd" and [0, 3), `to` is 3.
    const size_t to = std::min(m_text.size(), paragraphAt(end > begin ? end - 1 : begin).second + 1);
    for (size_t i = from; i < to; ++i)
        m_format[i] = intern(para.applyTo(m_table[m_format[i]]));
}

TextFormatSpec FormattedText::commonFormat(size_t begin, size_t end) const
{
    begin = std::min(begin, m_text.size());
    end = std::clamp(end, begin, m_text.size());
    TextFormatSpec s = TextFormatSpec::of(formatAt(begin));
    for (size_t i = begin + 1; i < end; ++i)
        s.intersect(m_table[m_format[i]]);
    return s;
}

std::vector<FormattedText::Run> FormattedText::runs(size_t begin, size_t end) const
{
    std::vector<Run> out;
    end = std::min(end, m_text.size());
    for (size_t i = begin; i < end;) {
        size_t j = i + 1;
        while (j < end && m_format[j] == m_format[i])
            ++j;
        // The format pointer refers into m_table, so runs must be used before the text is next
        // changed.
        out.push_back(Run{i, j, &m_table[m_format[i]]});
        i = j;
    }
    return out;
}

} // namespace swf
