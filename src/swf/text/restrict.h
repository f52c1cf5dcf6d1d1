#pragma once

#include <optional>
#include <string>
#include <vector>

namespace swf {

// A field's `restrict`: which characters typing may enter. "A-Z 0-9" allows those ranges;
// "^" switches to listing what is refused ("^0-9", "a-z^q"); "\" takes the next character
// literally. No restriction allows everything; an empty one allows nothing.
class CharacterRestriction
{
public:
    CharacterRestriction() = default; // no restriction
    explicit CharacterRestriction(std::u16string_view pattern);

    bool restricted() const { return m_pattern.has_value(); }
    const std::optional<std::u16string> &pattern() const { return m_pattern; }
    bool allows(char16_t c) const;
    // The character typed as it enters: itself, its other case when only that is allowed (as
    // the player does for "A-Z"), or nothing.
    std::optional<char16_t> filter(char16_t c) const;

private:
    struct Range
    {
        char16_t from, to;
        bool allow;
    };
    std::optional<std::u16string> m_pattern;
    std::vector<Range> m_ranges;
    bool m_startsAllowing = false; // the pattern begins with "^": all allowed but what is listed
};

} // namespace swf
