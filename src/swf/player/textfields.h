#pragma once

#include "character.h"
#include "text/fonts.h"

#include <vector>

namespace swf {

// The fonts a movie's text fields are laid out with: embedded fonts from the dictionary, found
// by the name and style a format asks for, and device fonts for the rest.
class PlayerFonts final : public FontSource
{
public:
    void add(const FontCharacter *font) { m_fonts.push_back(font); }
    const FontCharacter *font(uint16_t id) const;
    // The system's font metrics; nullptr: the default (see fonts.h).
    void setDeviceFonts(const DeviceFonts *fonts) { m_device = fonts; }
    const DeviceFonts &deviceFonts() const { return m_device ? *m_device : defaultDeviceFonts(); }

    FontFace face(const TextFormat &format, bool embedded) const override;
    VerticalMetrics vertical(const FontFace &face) const override;
    Glyph glyph(const FontFace &face, char32_t c) const override;

private:
    std::vector<const FontCharacter *> m_fonts;
    const DeviceFonts *m_device = nullptr;
};

// The keys that edit a focused field.
enum class EditKey : uint8_t {
    Backspace, Delete, Enter, Left, Right, Up, Down, Home, End, TextStart, TextEnd, WordLeft, WordRight, SelectAll
};

} // namespace swf
