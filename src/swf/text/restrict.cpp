#include "restrict.h"

namespace swf {

namespace {

// Case pairs of ASCII and Latin-1, which is what students type here; the rest has no case.
char16_t toLower(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 32);
    return c;
}

char16_t toUpper(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 32);
    return c;
}

} // namespace

CharacterRestriction::CharacterRestriction(std::u16string_view pattern)
    : m_pattern(std::u16string(pattern))
{
    bool allow = true;
    m_startsAllowing = !pattern.empty() && pattern[0] == u'^';
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c == u'^') {
            allow = !allow;
            continue;
        }
        if (c == u'\\' && i + 1 < pattern.size())
            c = pattern[++i];
        char16_t to = c;
        if (i + 2 < pattern.size() && pattern[i + 1] == u'-') {
            size_t j = i + 2;
            char16_t end = pattern[j];
            if (end == u'\\' && j + 1 < pattern.size())
                end = pattern[++j];
            if (end >= c) {
                to = end;
                i = j;
            }
        }
        m_ranges.push_back(Range{c, to, allow});
    }
}

bool CharacterRestriction::allows(char16_t c) const
{
    if (!m_pattern)
        return true;
    // The last range that names the character decides; unnamed characters are allowed only
    // when the pattern starts by refusing.
    bool allowed = m_startsAllowing;
    for (const Range &r : m_ranges) {
        if (c >= r.from && c <= r.to)
            allowed = r.allow;
    }
    return allowed;
}

std::optional<char16_t> CharacterRestriction::filter(char16_t c) const
{
    if (allows(c))
        return c;
    const char16_t lower = toLower(c);
    const char16_t upper = toUpper(c);
    if (lower != c && allows(lower))
        return lower;
    if (upper != c && allows(upper))
        return upper;
    return std::nullopt;
}

} // namespace swf
