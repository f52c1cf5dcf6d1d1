/*
 * Maps font names to device families and supplies the EM-unit metrics that layout measures text
 * with. DeviceFontSource::face settles the family and stores it in a FontFace; vertical and glyph
 * then pass that family and the bold and italic flags to the DeviceFonts given at construction.
 * Separately, one process-wide pointer selects the default metrics, and fixed values serve while
 * it is null.
 */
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
    // "serif" must match whole: "MS Sans Serif" becomes "mssansserif" and has to pass on to Sans.
    if (n == "_serif" || n.find("times") != std::string::npos || n.find("georgia") != std::string::npos
        || n.find("garamond") != std::string::npos || n.find("bookman") != std::string::npos
        || n.find("palatino") != std::string::npos || n == "serif" || n.find("liberationserif") != std::string::npos)
        return n.find("georgia") != std::string::npos ? DeviceFamily::SerifWide : DeviceFamily::Serif;
    // Comes before the wide sans test, since "dejavusansmono" also contains "dejavusans".
    if (n == "_typewriter" || n.find("courier") != std::string::npos || n.find("mono") != std::string::npos
        || n.find("consolas") != std::string::npos || n.find("lucidaconsole") != std::string::npos)
        return DeviceFamily::Mono;
    if (n.find("verdana") != std::string::npos || n.find("tahoma") != std::string::npos
        || n.find("dejavusans") != std::string::npos || n.find("trebuchet") != std::string::npos)
        return DeviceFamily::SansWide;
    if (n.find("narrow") != std::string::npos)
        return DeviceFamily::SansNarrow;
    // _sans, Arial, Helvetica, MS Sans Serif and names the system does not know.
    return DeviceFamily::Sans;
}

const char *deviceFamilyName(DeviceFamily family)
{
    switch (family) {
    case DeviceFamily::Sans: return "Liberation Sans";
    case DeviceFamily::Serif: return "Liberation Serif";
    case DeviceFamily::Mono: return "Liberation Mono";
    case DeviceFamily::SansWide: return "DejaVu Sans";
    case DeviceFamily::SerifWide: return "DejaVu Serif";
    case DeviceFamily::SansNarrow: return "Liberation Sans Narrow";
    }
    return "Liberation Sans";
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
