#pragma once

#include "shapeencoder.h"

#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <memory>

namespace moviegen {

// One embedded font: the outlines of the glyphs that the movie's texts use, in the order they
// were first asked for. Outlines come from the installed font file at 1024 units per em.
class EmbeddedFont
{
public:
    // fontName: "Family" or "Family:Style", e.g. "Liberation Serif:Italic".
    static std::unique_ptr<EmbeddedFont> load(const QString &fontName, QString *error);

    QString name() const { return m_raw.familyName(); }
    bool bold() const { return m_raw.weight() >= QFont::Bold; }
    bool italic() const { return m_raw.style() != QFont::StyleNormal; }
    int ascent() const; // font units (1024 per em)
    int descent() const;
    int leading() const;

    // The embedded glyph for a character, adding it on first use; -1 when the font has none.
    int glyphFor(char32_t character);
    // Advances, in font units, of a run of characters as laid out with kerning.
    QList<double> advances(const QList<char32_t> &characters) const;

    qsizetype glyphCount() const { return m_codes.size(); }
    char32_t code(int glyph) const { return m_codes[glyph]; }
    QList<ShapeRecord> glyphShape(int glyph) const;
    QRectF glyphBounds(int glyph) const; // font units, y down
    double glyphAdvance(int glyph) const;

private:
    QRawFont m_raw;
    QList<char32_t> m_codes;
    QList<quint32> m_rawGlyphs;
    QHash<char32_t, int> m_index;
};

struct TextRun
{
    int font = 0; // index into the movie's fonts
    Colour colour;
    int x = 0, y = 0;  // baseline start, twips, relative to the text's origin
    int height = 0;    // twips
    QList<std::pair<int, int>> glyphs; // {glyph, advance in twips}
};

struct LaidOutText
{
    QList<TextRun> runs;
    QRect bounds; // twips
    QString error;
};

struct TextStyle
{
    int font = 0;
    int boldFont = -1;   // used by <b>; -1 for none
    int italicFont = -1; // used by <i>
    double size = 20;    // pixels
    Colour colour;
    enum class Align { Left, Center, Right } align = Align::Left;
    double width = 0;    // pixels; 0 for no wrapping
    double lineHeight = 1.25; // times the size
};

// Lays out text with a little markup: <b>…</b> and <i>…</i> switch font, <c #rrggbb>…</c>
// colours, _{…} and ^{…} lower and raise smaller text, "~" is a space that never breaks,
// "\n" breaks lines. The origin is the
// top-left corner of the text box (its top centre for centred text without a width).
LaidOutText layoutText(const QString &text, const TextStyle &style, QList<EmbeddedFont *> &fonts);

} // namespace moviegen
