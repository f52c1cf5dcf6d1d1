#include "devicefonts.h"

#include <QFont>
#include <QFontDatabase>

namespace swf {

namespace {

constexpr double EmSize = 1024.0;

// Debian's fonts-wine keeps Wine's Tahoma, made to Tahoma's metrics, outside the system's font
// path; the program takes it in for itself.
constexpr const char *WineTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

} // namespace

QtDeviceFonts::QtDeviceFonts()
{
    QFontDatabase::addApplicationFont(QString::fromLatin1(WineTahomaFile)); // -1 when it is not there
}

const QtDeviceFonts &QtDeviceFonts::instance()
{
    static const QtDeviceFonts fonts;
    return fonts;
}

QtDeviceFonts::Face &QtDeviceFonts::face(DeviceFamily family, bool bold, bool italic) const
{
    const auto key = std::make_tuple(int(family), bold, italic);
    auto it = m_faces.find(key);
    if (it != m_faces.end())
        return it->second;
    // The first of the family's system fonts that is installed; without any, the system's
    // substitute for the first.
    const std::span<const DeviceTypeface> typefaces = deviceTypefaces(family, bold);
    const DeviceTypeface *chosen = &typefaces.front();
    for (const DeviceTypeface &t : typefaces) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(t.family))) {
            chosen = &t;
            break;
        }
    }
    QFont font(QString::fromLatin1(chosen->family));
    font.setPixelSize(int(EmSize));
    font.setBold(bold || chosen->bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    Face f;
    f.raw = QRawFont::fromFont(font);
    return m_faces.emplace(key, std::move(f)).first->second;
}

quint32 QtDeviceFonts::glyphIndex(Face &f, char32_t c) const
{
    if (!f.raw.isValid())
        return 0;
    const QString s = QString::fromUcs4(&c, 1);
    const QList<quint32> indexes = f.raw.glyphIndexesForString(s);
    return indexes.isEmpty() ? 0 : indexes.front();
}

VerticalMetrics QtDeviceFonts::vertical(DeviceFamily family, bool bold, bool italic) const
{
    if (const std::optional<VerticalMetrics> windows = windowsFontVerticalMetrics(family))
        return *windows;
    std::lock_guard lock(m_mutex);
    Face &f = face(family, bold, italic);
    if (!f.raw.isValid())
        return VerticalMetrics{0.9 * EmSize, 0.2 * EmSize};
    return VerticalMetrics{f.raw.ascent(), f.raw.descent()};
}

double QtDeviceFonts::advance(DeviceFamily family, bool bold, bool italic, char32_t c) const
{
    std::lock_guard lock(m_mutex);
    Face &f = face(family, bold, italic);
    auto it = f.advances.find(c);
    if (it != f.advances.end())
        return it->second;
    double adv = EmSize / 2;
    if (f.raw.isValid()) {
        const quint32 g = glyphIndex(f, c);
        const QList<QPointF> a = f.raw.advancesForGlyphIndexes(QList<quint32>{g});
        if (!a.isEmpty())
            adv = a.front().x();
    }
    f.advances.emplace(c, adv);
    return adv;
}

QPainterPath QtDeviceFonts::outline(DeviceFamily family, bool bold, bool italic, char32_t c) const
{
    std::lock_guard lock(m_mutex);
    Face &f = face(family, bold, italic);
    auto it = f.outlines.find(c);
    if (it != f.outlines.end())
        return it->second;
    QPainterPath path;
    if (f.raw.isValid())
        path = f.raw.pathForGlyph(glyphIndex(f, c));
    f.outlines.emplace(c, path);
    return path;
}

QRawFont QtDeviceFonts::rawFont(DeviceFamily family, bool bold, bool italic) const
{
    std::lock_guard lock(m_mutex);
    return face(family, bold, italic).raw;
}

} // namespace swf
