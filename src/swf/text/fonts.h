#pragma once

#include "textformat.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace swf {

// The Windows fonts a movie names, by the free font that stands in for each: Liberation Sans,
// Serif and Mono share their metrics with Arial, Times New Roman and Courier New; the others
// are the free fonts whose advances come closest to the Windows font's.
enum class DeviceFamily : uint8_t {
    Sans,       // Arial, Helvetica, MS Sans Serif and names the system does not know
    Serif,      // Times New Roman
    Mono,       // Courier New, Lucida Console
    SansWide,   // Verdana
    SerifWide,  // Georgia
    SansNarrow, // Arial Narrow
    Tahoma,
    Trebuchet,  // Trebuchet MS
    Comic,      // Comic Sans MS
    Impact,
    SansBlack,  // Arial Black
};
DeviceFamily deviceFamilyFor(std::string_view fontName);

// A system font that draws a family: its name, and whether it is drawn bold whatever the text
// asks for (a heavy Windows font standing on a free font's bold).
struct DeviceTypeface
{
    const char *family;
    bool bold = false;
};
// The system fonts for `family` in its regular or bold style, best first: the first one the
// system has draws it. The lists differ where the free font's bold is wider than the Windows
// font's bold.
std::span<const DeviceTypeface> deviceTypefaces(DeviceFamily family, bool bold);
const char *deviceFamilyName(DeviceFamily family); // the first choice, "Liberation Sans", ...

// Vertical metrics and advances in EM units of 1024, scaled linearly to the font height.
struct VerticalMetrics
{
    double ascent = 0;
    double descent = 0;
};

// The Windows font's own ascent and descent where its stand-in's differ (lines in Verdana are
// taller than in DejaVu Sans); none where the stand-in has the same.
std::optional<VerticalMetrics> windowsFontVerticalMetrics(DeviceFamily family);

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
