#include "fonts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

namespace swf {

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Windows names come with and without spaces ("TimesNewRoman" in some tools).
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}

std::atomic<const DeviceFonts *> g_defaultFonts{nullptr};

} // namespace

DeviceFamily deviceFamilyFor(std::string_view fontName)
{
    const std::string n = lower(fontName);
    const auto has = [&n](const char *part) { return n.find(part) != std::string::npos; };
    if (has("georgia"))
        return DeviceFamily::SerifWide;
    if (n == "_serif" || n == "serif" || has("times") || has("garamond") || has("bookman") || has("palatino")
        || has("liberationserif"))
        return DeviceFamily::Serif;
    if (n == "_typewriter" || has("courier") || has("mono") || has("consolas") || has("lucidaconsole"))
        return DeviceFamily::Mono;
    if (has("arialblack"))
        return DeviceFamily::SansBlack;
    if (has("narrow"))
        return DeviceFamily::SansNarrow;
    if (has("verdana") || has("dejavusans"))
        return DeviceFamily::SansWide;
    if (has("tahoma"))
        return DeviceFamily::Tahoma;
    if (has("trebuchet"))
        return DeviceFamily::Trebuchet;
    if (has("comic"))
        return DeviceFamily::Comic;
    if (has("impact"))
        return DeviceFamily::Impact;
    // _sans, Arial, Helvetica, MS Sans Serif and names the system does not know.
    return DeviceFamily::Sans;
}

std::span<const DeviceTypeface> deviceTypefaces(DeviceFamily family, bool bold)
{
    // Wine's Tahoma (Debian's fonts-wine) has Tahoma's advances; DejaVu Sans Condensed is
    // about 4 % wider. Wine's bold has the bold advances but the regular's outlines, so bold
    // Tahoma is DejaVu Sans Condensed Bold, within 2 % of it.
    static constexpr DeviceTypeface tahoma[] = {{"Tahoma"}, {"DejaVu Sans Condensed"}};
    static constexpr DeviceTypeface tahomaBold[] = {{"DejaVu Sans Condensed"}};
    static constexpr DeviceTypeface sans[] = {{"Liberation Sans"}};
    static constexpr DeviceTypeface serif[] = {{"Liberation Serif"}};
    static constexpr DeviceTypeface mono[] = {{"Liberation Mono"}};
    static constexpr DeviceTypeface sansWide[] = {{"DejaVu Sans"}};
    // Georgia runs within 5 % of DejaVu Serif Condensed; DejaVu Serif is 11 to 17 % wider.
    static constexpr DeviceTypeface serifWide[] = {{"DejaVu Serif Condensed"}, {"DejaVu Serif"}};
    static constexpr DeviceTypeface sansNarrow[] = {{"Liberation Sans Narrow"}, {"Nimbus Sans Narrow"}};
    // Trebuchet's bold is narrower for its weight than any free humanist bold; Liberation Sans
    // Bold keeps its figures inside the boxes drawn for them.
    static constexpr DeviceTypeface sansBold[] = {{"Liberation Sans"}};
    static constexpr DeviceTypeface comic[] = {{"DejaVu Sans Condensed"}};
    static constexpr DeviceTypeface impact[] = {{"Open Sans Condensed", true}, {"Nimbus Sans Narrow", true}};
    static constexpr DeviceTypeface sansBlack[] = {{"DejaVu Sans", true}};
    switch (family) {
    case DeviceFamily::Sans: return sans;
    case DeviceFamily::Serif: return serif;
    case DeviceFamily::Mono: return mono;
    case DeviceFamily::SansWide: return sansWide;
    case DeviceFamily::SerifWide: return serifWide;
    case DeviceFamily::SansNarrow: return sansNarrow;
    case DeviceFamily::Tahoma: return bold ? std::span<const DeviceTypeface>(tahomaBold) : tahoma;
    case DeviceFamily::Trebuchet: return bold ? std::span<const DeviceTypeface>(sansBold) : tahoma;
    case DeviceFamily::Comic: return comic;
    case DeviceFamily::Impact: return impact;
    case DeviceFamily::SansBlack: return sansBlack;
    }
    return sans;
}

const char *deviceFamilyName(DeviceFamily family)
{
    return deviceTypefaces(family, false).front().family;
}

std::optional<VerticalMetrics> windowsFontVerticalMetrics(DeviceFamily family)
{
    // The fonts' published ascender and descender, in thousandths of an EM, and Tahoma's
    // usWinAscent and usWinDescent of 2048 units (what Windows lays its lines out with; Wine's
    // Tahoma has them too, but asks for a typographic ascent of 1566 units instead).
    const auto perMille = [](double ascent, double descent) {
        return VerticalMetrics{ascent * 1.024, descent * 1.024};
    };
    switch (family) {
    case DeviceFamily::SansWide: return perMille(1005, 209);  // Verdana
    case DeviceFamily::SerifWide: return perMille(916, 219);  // Georgia
    case DeviceFamily::Trebuchet: return perMille(938, 222);
    case DeviceFamily::Tahoma: return VerticalMetrics{2049 / 2.0, 423 / 2.0};
    default: return std::nullopt;
    }
}

VerticalMetrics FixedDeviceFonts::vertical(DeviceFamily, bool, bool) const
{
    return VerticalMetrics{0.9 * 1024, 0.2 * 1024};
}

double FixedDeviceFonts::advance(DeviceFamily family, bool, bool, char32_t c) const
{
    // Tested before the space, so a monospace space is 614.4 units wide like any other monospace
    // glyph.
    if (family == DeviceFamily::Mono)
        return 0.6 * 1024;
    return c == U' ' ? 256 : 512;
}

const DeviceFonts &defaultDeviceFonts()
{
    static const FixedDeviceFonts fixed;
    const DeviceFonts *f = g_defaultFonts.load();
    return f ? *f : fixed;
}

// Takes no ownership: the object must outlive its use, including through references
// defaultDeviceFonts() returned earlier. Null brings the fixed metrics back.
void setDefaultDeviceFonts(const DeviceFonts *fonts)
{
    g_defaultFonts.store(fonts);
}

FontFace DeviceFontSource::face(const TextFormat &format, bool) const
{
    return FontFace{0, deviceFamilyFor(format.font), format.bold, format.italic};
}

VerticalMetrics DeviceFontSource::vertical(const FontFace &face) const
{
    return m_fonts.vertical(face.device, face.bold, face.italic);
}

FontSource::Glyph DeviceFontSource::glyph(const FontFace &face, char32_t c) const
{
    // Index 0 rather than -1, so no character is reported as missing.
    return Glyph{0, m_fonts.advance(face.device, face.bold, face.italic, c)};
}

} // namespace swf
