#include "textfield.h"

#include "htmltext.h"
#include "utf.h"

#include <algorithm>
#include <limits>
#include <cmath>

namespace swf {

namespace {

constexpr int32_t DefaultFontSize = 12 * 20;

bool isWordChar(char16_t c)
{
    return !(c == u' ' || c == u'\t' || c == u'\r' || c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!'
             || c == u'?' || c == u'(' || c == u')' || c == u'"' || c == u'\'' || c == u'-');
}

} // namespace

TextField::TextField(const DefineEditText &d, const FontSource &fonts, const TagFont &font, int version)
    : m_fonts(fonts)
    , m_bounds(d.bounds)
{
    TextFormat f;
    if (d.fontId && !font.name.empty()) {
        f.font = font.name;
        f.fontId = *d.fontId;
        f.bold = font.bold;
        f.italic = font.italic;
    }
    f.size = (d.fontId || d.fontClass) ? d.fontHeight.value : DefaultFontSize;
    if (d.textColor)
        f.color = (uint32_t(d.textColor->r) << 16) | (uint32_t(d.textColor->g) << 8) | d.textColor->b;
    if (d.hasLayout) {
        f.align = d.align == TextAlign::Center  ? ParagraphAlign::Center
                  : d.align == TextAlign::Right ? ParagraphAlign::Right
                  : d.align == TextAlign::Justify ? ParagraphAlign::Justify
                                                  : ParagraphAlign::Left;
        f.leftMargin = d.leftMargin.value;
        f.rightMargin = d.rightMargin.value;
        f.indent = d.indent.value;
        f.leading = d.leading;
    }
    m_newFormat = f;
    m_text.defaultFormat = f;
    m_html = d.html;
    m_wordWrap = d.wordWrap;
    m_multiline = d.multiline;
    m_password = d.password;
    m_editable = !d.readOnly;
    m_selectable = !d.noSelect;
    // The tag's one flag draws both the border and the white background.
    m_border = m_background = d.border;
    m_embedFonts = d.useOutlines;
    m_maxChars = d.maxLength.value_or(0);
    m_variable = d.variableName;
    if (d.autoSize) {
        // The tag's autosize keeps the side its text is aligned to.
        m_autoSize = f.align == ParagraphAlign::Center ? AutoSize::Center
                     : f.align == ParagraphAlign::Right ? AutoSize::Right
                                                        : AutoSize::Left;
    }
    const std::u16string initial = d.initialText ? decodeMovieString(*d.initialText, version) : std::u16string();
    if (m_html)
        setHtmlText(initial);
    else
        setText(initial);
    m_anchor = m_caret = 0;
}

TextField::TextField(const Rect &bounds, const FontSource &fonts)
    : m_fonts(fonts)
    , m_bounds(bounds)
{
    m_newFormat.size = DefaultFontSize;
    m_text.defaultFormat = m_newFormat;
    m_editable = false;
    relayout();
}

void TextField::setBounds(const Rect &r)
{
    m_bounds = r;
    relayout();
}

void TextField::relayout()
{
    m_layout.reset();
    touch();
    ++m_scrollerVersion;
    applyAutoSize();
    clampScroll();
}

void TextField::textChanged()
{
    m_anchor = std::min(m_anchor, length());
    m_caret = std::min(m_caret, length());
    relayout();
}

const TextLayout &TextField::layout() const
{
    if (!m_layout) {
        LayoutParams p;
        p.width = m_bounds.width().value;
        p.wordWrap = m_wordWrap;
        p.password = m_password;
        p.embedded = m_embedFonts;
        m_layout = std::make_unique<TextLayout>(layoutText(m_text, p, m_fonts));
    }
    return *m_layout;
}

void TextField::applyAutoSize()
{
    if (m_autoSize == AutoSize::None)
        return;
    const TextLayout &l = layout();
    Rect r = m_bounds;
    if (!m_wordWrap) {
        const int32_t width = int32_t(std::ceil(l.textWidth)) + 2 * TextGutter;
        const int32_t old = r.width().value;
        switch (m_autoSize) {
        case AutoSize::Left:
            r.xMax = r.xMin + Twips{width};
            break;
        case AutoSize::Right:
            r.xMin = r.xMax - Twips{width};
            break;
        case AutoSize::Center:
            r.xMin = r.xMin + Twips{(old - width) / 2};
            r.xMax = r.xMin + Twips{width};
            break;
        case AutoSize::None:
            break;
        }
    }
    // An empty field shrinks to its gutters: it keeps no line's height.
    const double textHeight = length() == 0 ? 0.0 : l.textHeight;
    r.yMax = r.yMin + Twips{int32_t(std::ceil(textHeight)) + 2 * TextGutter};
    if (r == m_bounds)
        return;
    const bool widthChanged = r.width() != m_bounds.width();
    m_bounds = r;
    // The alignment of lines depends on the width: lay out again at the new one.
    if (widthChanged)
        m_layout.reset();
}

void TextField::setAutoSize(AutoSize a)
{
    m_autoSize = a;
    relayout();
}

void TextField::setText(std::u16string_view text)
{
    m_text.clear();
    m_text.defaultFormat = m_newFormat;
    m_text.append(text.substr(0, MaxChars), m_newFormat);
    m_scroll = 1;
    m_hscroll = 0;
    textChanged();
}

std::u16string TextField::htmlText() const
{
    if (!m_html)
        return m_text.text();
    return toHtml(m_text);
}

void TextField::setHtmlText(std::u16string_view html)
{
    if (!m_html) {
        setText(html);
        return;
    }
    // Markup takes a few times the characters it shows.
    m_text = parseHtml(html.substr(0, 8 * MaxChars), m_newFormat, m_condenseWhite);
    if (m_text.size() > MaxChars)
        m_text.replace(MaxChars, m_text.size(), u"", m_newFormat);
    m_scroll = 1;
    m_hscroll = 0;
    textChanged();
}

void TextField::replace(size_t begin, size_t end, std::u16string_view text)
{
    begin = std::min(begin, length());
    end = std::clamp(end, begin, length());
    text = text.substr(0, MaxChars - std::min(MaxChars, length() - (end - begin)));
    // Scripts' insertions take the new-text format (setNewTextFormat), not their neighbours'.
    m_text.replace(begin, end, text, m_newFormat);
    m_anchor = m_caret = begin + FormattedText::normalizeBreaks(text).size();
    textChanged();
}

void TextField::setTextFormat(size_t begin, size_t end, const TextFormatSpec &wanted)
{
    m_text.setFormat(begin, end, wanted);
    if (length() == 0)
        m_text.defaultFormat = wanted.applyTo(m_text.defaultFormat);
    relayout();
}

void TextField::setTextColor(uint32_t c)
{
    TextFormatSpec s;
    s.color = c & 0xFFFFFF;
    m_newFormat = s.applyTo(m_newFormat);
    setTextFormat(0, length(), s);
}

void TextField::setRestrict(std::optional<std::u16string_view> pattern)
{
    m_restrict = pattern ? CharacterRestriction(*pattern) : CharacterRestriction();
}

double TextField::scrollOffset() const
{
    const TextLayout &l = layout();
    const size_t s = size_t(std::clamp(m_scroll, 1, int(l.lines.size()))) - 1;
    return l.lines[s].top;
}

int TextField::maxScroll() const
{
    const TextLayout &l = layout();
    const double visible = double(m_bounds.height().value) - 2.0 * TextGutter;
    const double bottom = l.lines.back().bottom();
    size_t k = 0;
    while (k + 1 < l.lines.size() && bottom - l.lines[k].top > visible + 0.5)
        ++k;
    return int(k) + 1;
}

int TextField::bottomScroll() const
{
    const TextLayout &l = layout();
    const double visible = double(m_bounds.height().value) - 2.0 * TextGutter;
    const size_t s = size_t(std::clamp(m_scroll, 1, int(l.lines.size()))) - 1;
    size_t j = s;
    while (j + 1 < l.lines.size() && l.lines[j + 1].bottom() - l.lines[s].top <= visible + 0.5)
        ++j;
    return int(j) + 1;
}

int TextField::maxHScroll() const
{
    const double visible = double(m_bounds.width().value) - 2.0 * TextGutter;
    // Held within int: a script may set margins and sizes near the largest twips there are.
    return int(std::clamp(std::ceil(textWidth() - visible), 0.0, double(std::numeric_limits<int>::max())));
}

void TextField::clampScroll()
{
    const int s = std::clamp(m_scroll, 1, maxScroll());
    const int h = std::clamp(m_hscroll, 0, maxHScroll());
    if (s != m_scroll || h != m_hscroll) {
        m_scroll = s;
        m_hscroll = h;
        touch();
        ++m_scrollerVersion;
    }
}

void TextField::setScroll(int line)
{
    const int s = std::clamp(line, 1, maxScroll());
    if (s == m_scroll)
        return;
    m_scroll = s;
    touch();
    ++m_scrollerVersion;
}

void TextField::setHScroll(int twips)
{
    const int h = std::clamp(twips, 0, maxHScroll());
    if (h == m_hscroll)
        return;
    m_hscroll = h;
    touch();
    ++m_scrollerVersion;
}

void TextField::setSelection(size_t begin, size_t end)
{
    begin = std::min(begin, length());
    end = std::min(end, length());
    if (begin == m_anchor && end == m_caret)
        return;
    m_anchor = begin;
    m_caret = end;
    m_goalX = -1;
    m_caretOn = true;
    touch();
}

std::u16string TextField::selectedText() const
{
    return m_text.text().substr(selectionBegin(), selectionEnd() - selectionBegin());
}

std::u16string TextField::filterTyped(std::u16string_view typed, size_t room) const
{
    std::u16string out;
    for (char16_t c : FormattedText::normalizeBreaks(typed)) {
        if (out.size() >= room)
            break;
        if (c == u'\r') {
            if (m_multiline)
                out.push_back(c);
            continue;
        }
        if (c < 0x20 && c != u'\t')
            continue;
        if (const auto f = m_restrict.filter(c))
            out.push_back(*f);
    }
    return out;
}

bool TextField::type(std::u16string_view typed)
{
    if (!m_editable)
        return false;
    const size_t b = selectionBegin(), e = selectionEnd();
    const size_t kept = length() - (e - b);
    const size_t limit = m_maxChars > 0 ? std::min(size_t(m_maxChars), MaxChars) : MaxChars;
    const size_t room = limit > kept ? limit - kept : 0;
    const std::u16string text = filterTyped(typed, room);
    if (text.empty() && b == e)
        return false;
    // What is typed takes the format of the character before it.
    const TextFormat f = length() == 0 ? m_newFormat : m_text.formatAt(b > 0 ? b - 1 : 0);
    m_text.replace(b, e, text, f);
    m_anchor = m_caret = b + text.size();
    m_goalX = -1;
    m_caretOn = true;
    textChanged();
    keepCaretInView();
    return true;
}

bool TextField::enter()
{
    if (!m_multiline)
        return false;
    return type(u"\r");
}

bool TextField::backspace()
{
    if (!m_editable)
        return false;
    if (m_anchor == m_caret) {
        if (m_caret == 0)
            return false;
        m_anchor = m_caret - 1;
    }
    return type(u"");
}

bool TextField::deleteForward()
{
    if (!m_editable)
        return false;
    if (m_anchor == m_caret) {
        if (m_caret >= length())
            return false;
        m_anchor = m_caret + 1;
    }
    return type(u"");
}

void TextField::moveCaret(CaretMove move, bool extend)
{
    const TextLayout &l = layout();
    const std::u16string &s = m_text.text();
    size_t c = m_caret;
    // Without Shift, Left and Right first collapse a selection to its side.
    if (!extend && m_anchor != m_caret && (move == CaretMove::Left || move == CaretMove::Right)) {
        c = move == CaretMove::Left ? selectionBegin() : selectionEnd();
        m_anchor = m_caret = c;
        m_goalX = -1;
        touch();
        return;
    }
    double goal = -1;
    switch (move) {
    case CaretMove::Left:
        c = c > 0 ? c - 1 : 0;
        break;
    case CaretMove::Right:
        c = std::min(length(), c + 1);
        break;
    case CaretMove::WordLeft:
        while (c > 0 && !isWordChar(s[c - 1]))
            --c;
        while (c > 0 && isWordChar(s[c - 1]))
            --c;
        break;
    case CaretMove::WordRight:
        while (c < s.size() && isWordChar(s[c]))
            ++c;
        while (c < s.size() && !isWordChar(s[c]))
            ++c;
        break;
    case CaretMove::LineStart:
        c = l.lines[l.lineOf(c)].begin;
        break;
    case CaretMove::LineEnd:
        c = l.lines[l.lineOf(c)].end;
        break;
    case CaretMove::TextStart:
        c = 0;
        break;
    case CaretMove::TextEnd:
        c = length();
        break;
    case CaretMove::Up:
    case CaretMove::Down: {
        const size_t line = l.lineOf(c);
        goal = m_goalX >= 0 ? m_goalX : l.caretX(c);
        if (move == CaretMove::Up && line == 0)
            c = 0;
        else if (move == CaretMove::Down && line + 1 >= l.lines.size())
            c = length();
        else {
            const LayoutLine &target = l.lines[move == CaretMove::Up ? line - 1 : line + 1];
            c = l.indexAt(goal, target.top + 0.1);
        }
        break;
    }
    }
    m_caret = c;
    if (!extend)
        m_anchor = c;
    m_goalX = goal;
    m_caretOn = true;
    touch();
    keepCaretInView();
}

size_t TextField::indexAtPoint(double x, double y) const
{
    return layout().indexAt(x - textLeft(), y - textTop() + scrollOffset());
}

void TextField::pointerTo(double x, double y, bool extend)
{
    const size_t i = indexAtPoint(x, y);
    m_caret = i;
    if (!extend)
        m_anchor = i;
    m_goalX = -1;
    m_caretOn = true;
    touch();
    keepCaretInView();
}

void TextField::setFocused(bool on)
{
    if (m_focused == on)
        return;
    m_focused = on;
    m_caretOn = true;
    touch();
}

void TextField::setCaretOn(bool on)
{
    if (m_caretOn == on)
        return;
    m_caretOn = on;
    if (m_focused && m_editable)
        touch();
}

void TextField::keepCaretInView()
{
    const TextLayout &l = layout();
    const size_t line = l.lineOf(m_caret);
    const double visible = double(m_bounds.height().value) - 2.0 * TextGutter;
    int s = m_scroll;
    if (int(line) + 1 < s)
        s = int(line) + 1;
    while (s < int(line) + 1 && l.lines[line].bottom() - l.lines[size_t(s) - 1].top > visible + 0.5)
        ++s;
    int h = m_hscroll;
    if (!m_wordWrap) {
        const double width = double(m_bounds.width().value) - 2.0 * TextGutter;
        const double x = l.caretX(m_caret);
        if (x - h > width)
            h = int(std::ceil(x - width));
        if (x < h)
            h = int(std::floor(x));
    }
    setScroll(s);
    setHScroll(h);
}

bool TextField::takeScrollerChange()
{
    if (m_scrollerSeen && m_scrollerSeenVersion == m_scrollerVersion)
        return false;
    m_scrollerSeenVersion = m_scrollerVersion;
    const std::array<int, 4> now{m_scroll, maxScroll(), m_hscroll, maxHScroll()};
    const bool changed = m_scrollerSeen && *m_scrollerSeen != now;
    m_scrollerSeen = now;
    return changed;
}

} // namespace swf
