#pragma once

#include "textformat.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace swf {

// The system fonts that stand in for the device fonts a movie names: the Liberation fonts
// share their metrics with the Windows fonts of the same role, DejaVu Sans is the nearest to
// Verdana and Tahoma.
enum class DeviceFamily : uint8_t { Sans, Serif, Mono, SansWide, SerifWide, SansNarrow };
DeviceFamily deviceFamilyFor(std::string_view fontName);
const char *deviceFamilyName(DeviceFamily family); // "Liberation Sans", ...

// Vertical metrics and advances in EM units of 1024, scaled linearly to the font height.
struct VerticalMetrics
{
    double ascent = 0;
    double descent = 0;
};

// What a piece of text is drawn with: glyphs of an embedded font (fontId > 0) or a device font.
struct FontFace
{
    uint16_t fontId = 0;
    DeviceFamily device = DeviceFamily::Serif;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const FontFace &, const FontFace &) = default;
};

// Metrics of the system's fonts. The renderer gives the real ones; FixedDeviceFonts is the
// twin for places without a font system.
class DeviceFonts
{
public:
    virtual ~DeviceFonts() = default;
    virtual VerticalMetrics vertical(DeviceFamily family, bool bold, bool italic) const = 0;
    virtual double advance(DeviceFamily family, bool bold, bool italic, char32_t c) const = 0;
};

// Every glyph half an EM wide (a space a quarter, monospace 0.6), ascent 0.9, descent 0.2.
class FixedDeviceFonts final : public DeviceFonts
{
public:
    VerticalMetrics vertical(DeviceFamily family, bool bold, bool italic) const override;
    double advance(DeviceFamily family, bool bold, bool italic, char32_t c) const override;
};

// The device fonts layout uses unless told otherwise: the fixed twin until a renderer installs
// the system's.
const DeviceFonts &defaultDeviceFonts();
void setDefaultDeviceFonts(const DeviceFonts *fonts);

// Fonts as a field's layout needs them: the player resolves embedded fonts from its
// dictionary and falls back to device fonts.
class FontSource
{
public:
    virtual ~FontSource() = default;
    // What draws text in `format` in a field that uses embedded fonts (`embedded`) or not.
    virtual FontFace face(const TextFormat &format, bool embedded) const = 0;
    virtual VerticalMetrics vertical(const FontFace &face) const = 0;
    // The glyph for `c` (-1 when the font has none: an embedded font then draws nothing) and
    // its advance, in EM units.
    struct Glyph
    {
        int index = -1;
        double advance = 0;
    };
    virtual Glyph glyph(const FontFace &face, char32_t c) const = 0;
};

// Device fonts only; for fields without embedded fonts and for tests.
class DeviceFontSource final : public FontSource
{
public:
    explicit DeviceFontSource(const DeviceFonts &fonts) : m_fonts(fonts) {}
    FontFace face(const TextFormat &format, bool embedded) const override;
    VerticalMetrics vertical(const FontFace &face) const override;
    Glyph glyph(const FontFace &face, char32_t c) const override;

private:
    const DeviceFonts &m_fonts;
};

} // namespace swf
