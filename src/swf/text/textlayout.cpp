#include "textlayout.h"

#include <algorithm>
#include <cmath>

namespace swf {

namespace {

// Tab stops where a paragraph sets none: every half inch (36 pixels).
constexpr int32_t DefaultTabStop = 36 * 20;
// A list item's text starts this far right of its bullet.
constexpr int32_t BulletIndent = 18 * 20;

bool isBreakSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}

class Builder
{
public:
    Builder(const FormattedText &text, const LayoutParams &params, const FontSource &fonts)
        : m_text(text), m_params(params), m_fonts(fonts)
    {
    }

    TextLayout run()
    {
        const std::u16string &s = m_text.text();
        const double area = std::max(0.0, double(m_params.width) - 2.0 * TextGutter);
        size_t p = 0;
        while (true) {
            size_t pe = p;
            while (pe < s.size() && s[pe] != u'\r')
                ++pe;
            paragraph(p, pe, area);
            if (pe >= s.size())
                break;
            p = pe + 1;
        }
        double top = 0;
        for (size_t k = 0; k < m_out.lines.size(); ++k) {
            LayoutLine &l = m_out.lines[k];
            l.top = top;
            top += l.ascent + l.descent + l.leading;
            m_out.textWidth = std::max(m_out.textWidth, l.x + l.width);
        }
        const LayoutLine &last = m_out.lines.back();
        m_out.textHeight = last.bottom();
        return std::move(m_out);
    }

private:
    struct Measured
    {
        int glyph = -1;
        double advance = 0;
        uint16_t style = 0;
        double ascent = 0, descent = 0;
    };

    uint16_t styleOf(const TextFormat &f, const FontFace &face)
    {
        const LayoutStyle st{face, f.size, f.color, f.underline};
        for (size_t k = 0; k < m_out.styles.size(); ++k) {
            if (m_out.styles[k] == st)
                return uint16_t(k);
        }
        m_out.styles.push_back(st);
        return uint16_t(m_out.styles.size() - 1);
    }

    Measured measure(size_t i)
    {
        const TextFormat &f = m_text.formatAt(i);
        const FontFace face = m_fonts.face(f, m_params.embedded);
        const double scale = f.size / 1024.0;
        const VerticalMetrics v = m_fonts.vertical(face);
        Measured m;
        const char16_t c = m_params.password ? u'*' : m_text.text()[i];
        const FontSource::Glyph g = m_fonts.glyph(face, c);
        m.glyph = g.index;
        m.advance = g.advance * scale;
        m.style = styleOf(f, face);
        m.ascent = v.ascent * scale;
        m.descent = v.descent * scale;
        return m;
    }

    void vertical(LayoutLine &l, const TextFormat &f)
    {
        const FontFace face = m_fonts.face(f, m_params.embedded);
        const VerticalMetrics v = m_fonts.vertical(face);
        const double scale = f.size / 1024.0;
        l.ascent = v.ascent * scale;
        l.descent = v.descent * scale;
    }

    double nextTab(double x, const TextFormat &pf) const
    {
        for (int32_t stop : pf.tabStops) {
            if (stop > x + 0.5)
                return stop;
        }
        return (std::floor(x / DefaultTabStop) + 1) * DefaultTabStop;
    }

    void paragraph(size_t pb, size_t pe, double area)
    {
        const TextFormat &pf = m_text.formatAt(pb);
        std::vector<Measured> m(pe - pb);
        for (size_t i = pb; i < pe; ++i)
            m[i - pb] = measure(i);
        size_t i = pb;
        bool first = true;
        do {
            LayoutLine line;
            line.begin = i;
            line.bullet = first && pf.bullet;
            // In doubles: scripts may set each of these near the largest twips there are.
            double left = double(pf.leftMargin) + double(pf.blockIndent) + (first ? double(pf.indent) : 0.0)
                          + (pf.bullet ? BulletIndent : 0);
            const double avail = std::max(0.0, area - left - pf.rightMargin);
            double x = 0;
            size_t breakAt = pe;
            size_t lastBreak = 0; // just after the last space, 0: none yet
            std::vector<double> xs, advs;
            for (size_t j = i; j < pe; ++j) {
                const char16_t c = m_text.text()[j];
                double adv = m[j - pb].advance;
                if (c == u'\t' && !m_params.password)
                    adv = nextTab(x, pf) - x;
                // A space may hang past the edge; anything else wraps.
                if (m_params.wordWrap && j > i && !isBreakSpace(c) && x + adv > avail + 0.01) {
                    breakAt = lastBreak > i ? lastBreak : j;
                    break;
                }
                xs.push_back(x);
                advs.push_back(adv);
                x += adv;
                if (isBreakSpace(c))
                    lastBreak = j + 1;
            }
            line.end = breakAt;
            line.next = breakAt == pe ? pe + 1 : breakAt;
            // Width without the spaces the line ends with.
            size_t shownEnd = breakAt;
            while (shownEnd > i && isBreakSpace(m_text.text()[shownEnd - 1]))
                --shownEnd;
            double width = 0;
            for (size_t j = i; j < breakAt; ++j) {
                const double gx = xs[j - i];
                const double adv = advs[j - i];
                if (j < shownEnd)
                    width = gx + adv;
                LayoutGlyph g;
                g.index = j;
                g.shown = m_params.password ? u'*' : m_text.text()[j];
                g.glyph = m[j - pb].glyph;
                g.x = gx;
                g.advance = adv;
                g.style = m[j - pb].style;
                line.glyphs.push_back(g);
                line.ascent = std::max(line.ascent, m[j - pb].ascent);
                line.descent = std::max(line.descent, m[j - pb].descent);
            }
            // The caret after the hanging spaces stays at the edge.
            if (line.glyphs.empty())
                vertical(line, m_text.formatAt(i));
            line.width = width;
            line.leading = pf.leading;
            const double free = avail - width;
            const bool lastOfParagraph = breakAt >= pe;
            switch (pf.align) {
            case ParagraphAlign::Left:
                break;
            case ParagraphAlign::Right:
                left += std::max(0.0, free);
                break;
            case ParagraphAlign::Center:
                left += std::max(0.0, free / 2);
                break;
            case ParagraphAlign::Justify:
                if (!lastOfParagraph && m_params.wordWrap && free > 0) {
                    size_t spaces = 0;
                    for (size_t j = i; j < shownEnd; ++j)
                        spaces += m_text.text()[j] == u' ';
                    if (spaces > 0) {
                        const double extra = free / double(spaces);
                        double shift = 0;
                        for (LayoutGlyph &g : line.glyphs) {
                            g.x += shift;
                            if (g.index < shownEnd && m_text.text()[g.index] == u' ') {
                                g.advance += extra;
                                shift += extra;
                            }
                        }
                        line.width += shift;
                    }
                }
                break;
            }
            line.x = left;
            m_out.lines.push_back(std::move(line));
            i = breakAt;
            first = false;
        } while (i < pe);
    }

    const FormattedText &m_text;
    const LayoutParams &m_params;
    const FontSource &m_fonts;
    TextLayout m_out;
};

} // namespace

TextLayout layoutText(const FormattedText &text, const LayoutParams &params, const FontSource &fonts)
{
    return Builder(text, params, fonts).run();
}

size_t TextLayout::lineOf(size_t i) const
{
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        if (i < lines[k + 1].begin)
            return k;
    }
    return lines.empty() ? 0 : lines.size() - 1;
}

double TextLayout::caretX(size_t i) const
{
    if (lines.empty())
        return 0;
    const LayoutLine &l = lines[lineOf(i)];
    for (const LayoutGlyph &g : l.glyphs) {
        if (g.index == i)
            return l.x + g.x;
    }
    if (l.glyphs.empty())
        return l.x;
    const LayoutGlyph &last = l.glyphs.back();
    return l.x + last.x + last.advance;
}

size_t TextLayout::indexAt(double x, double y) const
{
    if (lines.empty())
        return 0;
    size_t k = 0;
    while (k + 1 < lines.size() && y >= lines[k].top + lines[k].ascent + lines[k].descent + lines[k].leading)
        ++k;
    const LayoutLine &l = lines[k];
    for (const LayoutGlyph &g : l.glyphs) {
        if (x < l.x + g.x + g.advance / 2)
            return g.index;
    }
    return l.end;
}

} // namespace swf
