/*
 * Loads installed fonts and turns marked-up text into positioned glyph runs measured in twips.
 * Markup is flattened first into one styled atom per character. Lines are then cut by measuring
 * spans of atoms, and each line is split into runs of equal style. Measuring only reads the fonts,
 * whereas placing a line asks glyphFor for each character and so adds glyphs to them. A font's
 * glyph numbers therefore follow the order in which texts are laid out, and its glyph list is
 * complete only after the last text.
 */
#include "textlayout.h"

#include <QFont>
#include <QRegularExpression>

#include <cmath>

namespace moviegen {
namespace {
constexpr double unitsPerEm = 1024.0;
}

// Qt substitutes another font when the requested one is missing, so the family and style actually
// obtained are compared with the request and a mismatch returns null with the error set. The
// comparison is exact, including case. With no style given, whichever style Qt picks is accepted.
std::unique_ptr<EmbeddedFont> EmbeddedFont::load(const QString &fontName, QString *error)
{
    const QString family = fontName.section(QLatin1Char(':'), 0, 0).trimmed();
    const QString style = fontName.section(QLatin1Char(':'), 1).trimmed();
    QFont font(family);
    font.setPixelSize(int(unitsPerEm));
    // Keeps Qt from borrowing glyphs from other families, so a character the font lacks is
    // reported as lacking.
    font.setStyleStrategy(QFont::NoFontMerging);
    if (!style.isEmpty())
        font.setStyleName(style);
    auto embedded = std::make_unique<EmbeddedFont>();
    embedded->m_raw = QRawFont::fromFont(font);
    if (!embedded->m_raw.isValid() || embedded->m_raw.familyName() != family
        || (!style.isEmpty() && embedded->m_raw.styleName() != style)) {
        *error = QStringLiteral("font \"%1\" is not installed (found \"%2 %3\")")
                     .arg(fontName, embedded->m_raw.familyName(), embedded->m_raw.styleName());
        return nullptr;
    }
    embedded->m_raw.setPixelSize(unitsPerEm);
    return embedded;
}

int EmbeddedFont::ascent() const { return int(std::lround(m_raw.ascent())); }
int EmbeddedFont::descent() const { return int(std::lround(m_raw.descent())); }
int EmbeddedFont::leading() const { return int(std::lround(m_raw.leading())); }

// The returned index is the position shared by m_codes and m_rawGlyphs, so the two lists must grow
// together and keep their order. A failed lookup stores nothing and leaves the font unchanged.
int EmbeddedFont::glyphFor(char32_t character)
{
    if (const auto it = m_index.constFind(character); it != m_index.constEnd())
        return *it;
    if (!m_raw.supportsCharacter(character))
        return -1;
    const QList<quint32> glyphs = m_raw.glyphIndexesForString(QString::fromUcs4(&character, 1));
    // Raw glyph 0 is the font's missing-glyph box, hence the refusal for anything but a space. A
    // character that maps to several glyphs is refused too, since one index stands for one glyph.
    if (glyphs.size() != 1 || (glyphs.first() == 0 && character != U' '))
        return -1;
    const int index = int(m_codes.size());
    m_codes.append(character);
    m_rawGlyphs.append(glyphs.first());
    m_index.insert(character, index);
    return index;
}

// The characters are shaped as one string because kerning depends on neighbours. The result has
// one entry per glyph, which need not match the number of characters; spanWidth counts a lacking
// entry as zero.
QList<double> EmbeddedFont::advances(const QList<char32_t> &characters) const
{
    QString text;
    for (char32_t c : characters)
        text += QString::fromUcs4(&c, 1);
    const QList<quint32> glyphs = m_raw.glyphIndexesForString(text);
    const QList<QPointF> points = m_raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<double> result;
    for (const QPointF &p : points)
        result.append(p.x());
    return result;
}

// The index must come from glyphFor on this same font; it is not range-checked here.
QList<ShapeRecord> EmbeddedFont::glyphShape(int glyph) const
{
    return encodeGlyph(m_raw.pathForGlyph(m_rawGlyphs[glyph]));
}

QRectF EmbeddedFont::glyphBounds(int glyph) const
{
    // The control point box encloses the outline and can be somewhat larger where curves bulge,
    // but it does not cut any of it off.
    return m_raw.pathForGlyph(m_rawGlyphs[glyph]).controlPointRect();
}

double EmbeddedFont::glyphAdvance(int glyph) const
{
    const QList<QPointF> points = m_raw.advancesForGlyphIndexes(QList<quint32>{m_rawGlyphs[glyph]});
    return points.isEmpty() ? 0 : points.first().x();
}

namespace {

// One character with its style fully resolved, so that later steps need no knowledge of the markup
// nesting.
struct Atom
{
    char32_t ch = 0;
    int font = 0;
    Colour colour;
    double scale = 1;  // of the base size
    double shift = 0;  // baseline shift, in base sizes, down positive
};

// Exact comparison of the doubles works because equal nesting repeats the same arithmetic: in
// "a_{b}_{c}" both b and c get scale 0.65 and shift 0.22.
bool sameStyle(const Atom &a, const Atom &b)
{
    return a.font == b.font && a.colour == b.colour && a.scale == b.scale && a.shift == b.shift;
}

std::optional<Colour> parseColour(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^#([0-9a-fA-F]{6})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const uint v = m.captured(1).toUInt(nullptr, 16);
    // The narrowing casts keep the low eight bits: #ff8000 gives 255 from v >> 16, 128 from the
    // low byte of 0xff80, and 0.
    return Colour{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
}

struct Parsed
{
    QList<Atom> atoms; // '\n' atoms break lines
    QString error;
};

// Keeps a stack of styles whose bottom entry is the base style; an opening mark pushes a changed
// copy and a closing mark pops it. The kind field remembers which mark opened an entry, so marks
// must close in reverse order. Positions count whole code points, not UTF-16 units.
Parsed parseMarkup(const QString &text, const TextStyle &style)
{
    Parsed out;
    struct State { int font; Colour colour; double scale; double shift; char kind; };
    QList<State> stack{{style.font, style.colour, 1, 0, 0}};
    const QList<uint> chars = text.toUcs4();
    auto startsWith = [&](qsizetype i, const char *s) {
        for (qsizetype k = 0; s[k]; ++k) {
            if (i + k >= chars.size() || chars[i + k] != uint(s[k]))
                return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < chars.size();) {
        // This reference is valid only until the stack changes, so each branch reads what it needs
        // from it before or while building the new entry.
        const State &top = stack.last();
        if (startsWith(i, "<b>") || startsWith(i, "<i>")) {
            const bool bold = chars[i + 1] == 'b';
            const int font = bold ? style.boldFont : style.italicFont;
            if (font < 0) {
                out.error = QStringLiteral("<%1> used but the text has no %2 font").arg(bold ? "b" : "i", bold ? "bold" : "italic");
                return out;
            }
            stack.append({font, top.colour, top.scale, top.shift, char(chars[i + 1])});
            i += 3;
        } else if (startsWith(i, "</b>") || startsWith(i, "</i>") || startsWith(i, "</c>")) {
            if (stack.size() < 2 || stack.last().kind != char(chars[i + 2])) {
                out.error = QStringLiteral("unbalanced markup at character %1 of \"%2\"").arg(i).arg(text);
                return out;
            }
            stack.removeLast();
            i += 4;
        } else if (startsWith(i, "<c ")) {
            const qsizetype close = chars.indexOf(uint('>'), i);
            if (close < 0) {
                out.error = QStringLiteral("unterminated <c in \"%1\"").arg(text);
                return out;
            }
            // Skips the three characters of "<c " and stops before the bracket: for "<c #ff0000>"
            // at 0, close is 10 and the length is 7.
            const QString colourText = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + i + 3), close - i - 3);
            const auto colour = parseColour(colourText);
            if (!colour) {
                out.error = QStringLiteral("bad colour \"%1\" in \"%2\"").arg(colourText, text);
                return out;
            }
            stack.append({top.font, *colour, top.scale, top.shift, 'c'});
            i = close + 1;
        } else if (startsWith(i, "_{") || startsWith(i, "^{")) {
            const bool sub = chars[i] == '_';
            // Both factors build on the enclosing level, so nested marks shrink and move in
            // proportion: a subscript within a subscript has scale 0.4225 and shift 0.22 + 0.65 *
            // 0.22 = 0.363.
            stack.append({top.font, top.colour, top.scale * 0.65, top.shift + top.scale * (sub ? 0.22 : -0.38), '{'});
            // A closing brace counts as markup only when the innermost open mark is a brace;
            // elsewhere it is ordinary text.
            i += 2;
        } else if (chars[i] == '}' && stack.last().kind == '{') {
            stack.removeLast();
            i += 1;
        } else if (chars[i] == '~') {
            // A space that never breaks a line: keeps "g = 9,8 m/s²" together.
            out.atoms.append({U'\u00a0', top.font, top.colour, top.scale, top.shift});
            i += 1;
        } else {
            out.atoms.append({char32_t(chars[i]), top.font, top.colour, top.scale, top.shift});
            i += 1;
        }
    }
    if (stack.size() != 1)
        out.error = QStringLiteral("unclosed markup in \"%1\"").arg(text);
    return out;
}

// Width in pixels of a span of atoms, kerned within runs of one style.
double spanWidth(const QList<Atom> &atoms, qsizetype from, qsizetype to, const TextStyle &style, QList<EmbeddedFont *> &fonts, QList<double> *positions = nullptr)
{
    double x = 0;
    qsizetype i = from;
    while (i < to) {
        qsizetype j = i + 1;
        while (j < to && sameStyle(atoms[j], atoms[i]))
            ++j;
        QList<char32_t> run;
        for (qsizetype k = i; k < j; ++k)
            run.append(atoms[k].ch);
        const QList<double> adv = fonts[atoms[i].font]->advances(run);
        // Converts font units to pixels: an advance of 512 at size 20 and scale 1 is 512 * 20 /
        // 1024 = 10 pixels.
        const double k = style.size * atoms[i].scale / unitsPerEm;
        for (qsizetype n = 0; n < run.size(); ++n) {
            if (positions)
                positions->append(x);
            x += (n < adv.size() ? adv[n] : 0) * k;
        }
        i = j;
    }
    if (positions)
        positions->append(x);
    return x;
}

} // namespace

LaidOutText layoutText(const QString &text, const TextStyle &style, QList<EmbeddedFont *> &fonts)
{
    LaidOutText out;
    Parsed parsed = parseMarkup(text, style);
    if (!parsed.error.isEmpty()) {
        out.error = parsed.error;
        return out;
    }
    const QList<Atom> &atoms = parsed.atoms;

    // Lines as [from, to) ranges of atoms, wrapped at spaces when a width is given.
    QList<std::pair<qsizetype, qsizetype>> lines;
    qsizetype lineStart = 0;
    // Runs one step past the last atom so that the end of the text closes a line like a newline
    // does; empty text therefore yields one empty line.
    for (qsizetype i = 0; i <= atoms.size(); ++i) {
        if (i < atoms.size() && atoms[i].ch != U'\n')
            continue;
        qsizetype from = lineStart;
        while (style.width > 0 && spanWidth(atoms, from, i, style, fonts) > style.width) {
            // The last space that lets the line fit; a word longer than the width stands alone.
            qsizetype cut = -1;
            // Starting after the first atom means every cut line holds at least one atom and from
            // moves forward, so the wrapping loop ends.
            for (qsizetype k = from + 1; k < i; ++k) {
                if (atoms[k].ch == U' ' && spanWidth(atoms, from, k, style, fonts) <= style.width)
                    cut = k;
            }
            // Nothing fits, so the cut falls at the first space, leaving the long word on its own
            // line. With no space left, the rest stays whole and overflows.
            if (cut < 0) {
                for (qsizetype k = from + 1; k < i && cut < 0; ++k) {
                    if (atoms[k].ch == U' ')
                        cut = k;
                }
            }
            if (cut < 0)
                break;
            lines.append({from, cut});
            // The space at the cut belongs to neither line.
            from = cut + 1;
        }
        lines.append({from, i});
        lineStart = i + 1;
    }

    EmbeddedFont *base = fonts[style.font];
    // Places the top of the base font's ascent at y = 0. Bold, italic or raised text does not move
    // the baseline.
    const double firstBaseline = base->ascent() / unitsPerEm * style.size;
    const double lineStep = style.lineHeight * style.size;
    QRectF bounds;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const auto [from, to] = lines[n];
        QList<double> positions;
        const double width = spanWidth(atoms, from, to, style, fonts, &positions);
        // Without a width, x = 0 is the anchor: centred lines straddle it and right-aligned lines
        // end at it.
        double left = 0;
        if (style.align == TextStyle::Align::Center)
            left = style.width > 0 ? (style.width - width) / 2 : -width / 2;
        else if (style.align == TextStyle::Align::Right)
            left = style.width > 0 ? style.width - width : -width;
        const double baseline = firstBaseline + n * lineStep;
        qsizetype i = from;
        while (i < to) {
            qsizetype j = i + 1;
            while (j < to && sameStyle(atoms[j], atoms[i]))
                ++j;
            TextRun run;
            run.font = atoms[i].font;
            run.colour = atoms[i].colour;
            // There are 20 twips to a pixel, so size 13 gives a height of 260, and 169 for a
            // subscript.
            run.height = int(std::lround(style.size * atoms[i].scale * 20));
            const double y = baseline + atoms[i].shift * style.size;
            run.y = int(std::lround(y * 20));
            run.x = int(std::lround((left + positions[i - from]) * 20));
            EmbeddedFont *font = fonts[run.font];
            for (qsizetype k = i; k < j; ++k) {
                const int glyph = font->glyphFor(atoms[k].ch);
                // Runs placed so far stay in the result and their glyphs stay in the fonts, so
                // callers must look at error first.
                if (glyph < 0) {
                    out.error = QStringLiteral("font \"%1\" has no glyph for U+%2 in \"%3\"")
                                    .arg(font->name()).arg(uint(atoms[k].ch), 4, 16, QLatin1Char('0')).arg(text);
                    return out;
                }
                // Rounds both edges and stores their difference, so rounding errors do not add up.
                // Three advances of 200.6 twips have edges 0, 201, 401 and 602, giving 201, 200
                // and 201; rounding each alone would total 603.
                const int x0 = int(std::lround((left + positions[k - from]) * 20));
                const int x1 = int(std::lround((left + positions[k - from + 1]) * 20));
                run.glyphs.append({glyph, x1 - x0});
                // Uses the rounded height, so the bounds match the size the run actually carries.
                const double scale = run.height / unitsPerEm;
                const QRectF g = font->glyphBounds(glyph);
                if (!g.isEmpty()) {
                    const QRectF placed(x0 + g.x() * scale, run.y + g.y() * scale, g.width() * scale, g.height() * scale);
                    bounds = bounds.isNull() ? placed : bounds.united(placed);
                }
            }
            // A lone space draws nothing, and since each run has its own x, dropping it shifts no
            // neighbour.
            if (atoms[i].ch != U' ' || j - i > 1)
                out.runs.append(run);
            i = j;
        }
    }
    // Text without any visible outline gets a box one pixel square.
    if (bounds.isNull())
        bounds = QRectF(0, 0, 20, 20);
    // Rounds outwards so no outline is cut. A QRect made from two corners includes both, so
    // right() returns the rounded edge while width() is one more than the difference.
    out.bounds = QRect(QPoint(int(std::floor(bounds.left())), int(std::floor(bounds.top()))),
                       QPoint(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom()))));
    return out;
}

} // namespace moviegen
