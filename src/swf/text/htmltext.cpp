#include "htmltext.h"

#include "utf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>

namespace swf {

namespace {

// Tags open at once; deeper ones are taken as text-free (a hostile movie cannot grow the stack).
constexpr size_t MaxHtmlNesting = 256;

std::string lower(std::u16string_view s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 128 ? char(std::tolower(int(c))) : '?');
    return out;
}

struct Attribute
{
    std::string name;
    std::u16string value;
};

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Parses `name="v" name='v'` pairs. A value without quotes is malformed: the player gives up
// the text from that tag on.
std::vector<Attribute> attributes(std::u16string_view s, bool &malformed)
{
    std::vector<Attribute> out;
    malformed = false;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (isSpace(s[i]) || s[i] == u'/'))
            ++i;
        const size_t nameStart = i;
        while (i < s.size() && !isSpace(s[i]) && s[i] != u'=')
            ++i;
        Attribute a;
        a.name = lower(s.substr(nameStart, i - nameStart));
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i < s.size() && s[i] == u'=') {
            ++i;
            while (i < s.size() && isSpace(s[i]))
                ++i;
            if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
                const char16_t q = s[i++];
                const size_t v = i;
                while (i < s.size() && s[i] != q)
                    ++i;
                a.value = std::u16string(s.substr(v, i - v));
                if (i < s.size())
                    ++i;
            } else {
                malformed = true;
                return out;
            }
        }
        if (!a.name.empty())
            out.push_back(std::move(a));
    }
    return out;
}

// An entity at s[i] ('&'): its character and length, or 0 length when it is none.
std::pair<char16_t, size_t> entity(std::u16string_view s, size_t i)
{
    const size_t semi = s.find(u';', i);
    if (semi == std::u16string_view::npos || semi - i > 10)
        return {0, 0};
    const std::string name = lower(s.substr(i + 1, semi - i - 1));
    const size_t len = semi - i + 1;
    if (name == "lt") return {u'<', len};
    if (name == "gt") return {u'>', len};
    if (name == "amp") return {u'&', len};
    if (name == "quot") return {u'"', len};
    if (name == "apos") return {u'\'', len};
    if (name == "nbsp") return {char16_t(0xA0), len};
    if (name.size() > 1 && name[0] == '#') {
        char *end = nullptr;
        const bool hex = name[1] == 'x';
        const long v = std::strtol(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
        if (end && *end == 0 && v > 0 && v < 0x10000)
            return {char16_t(v), len};
    }
    return {0, 0};
}

// Pixels as twips, held within a range any layout sums without overflow; "nan" as 0.
int32_t twipsOfPixels(double px)
{
    return std::isnan(px) ? 0 : int32_t(std::clamp(px * 20, -double(1 << 30), double(1 << 30)));
}

std::optional<int32_t> pixelsAttr(const std::u16string &v)
{
    const std::string s = utf16ToUtf8(v);
    char *end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str())
        return std::nullopt;
    return twipsOfPixels(d);
}

// "#RRGGBB": the hex digits after the '#' up to the first that is none, of which the last six
// count ("#ff" is blue, "#ff00gp" green); without the '#' or a digit, no colour.
std::optional<uint32_t> colorAttr(const std::u16string &v)
{
    if (v.size() < 2 || v[0] != u'#')
        return std::nullopt;
    uint32_t c = 0;
    size_t digits = 0;
    for (size_t i = 1; i < v.size(); ++i, ++digits) {
        const char16_t d = v[i];
        const int n = d >= u'0' && d <= u'9' ? d - u'0'
                      : d >= u'a' && d <= u'f' ? d - u'a' + 10
                      : d >= u'A' && d <= u'F' ? d - u'A' + 10
                                               : -1;
        if (n < 0)
            break;
        c = (c << 4 | uint32_t(n)) & 0xFFFFFF;
    }
    if (digits == 0)
        return std::nullopt;
    return c;
}

void applyParagraph(TextFormat &f, const std::vector<Attribute> &attrs)
{
    for (const Attribute &a : attrs) {
        if (a.name != "align")
            continue;
        const std::string v = lower(a.value);
        f.align = v == "center" ? ParagraphAlign::Center
                  : v == "right" ? ParagraphAlign::Right
                  : v == "justify" ? ParagraphAlign::Justify
                                   : ParagraphAlign::Left;
    }
}

class Parser
{
public:
    Parser(const TextFormat &base, bool condense) : m_paragraph(base), m_condense(condense) { m_stack.push_back(base); }

    FormattedText run(std::u16string_view html)
    {
        m_out.defaultFormat = m_stack.front();
        size_t i = 0;
        while (i < html.size()) {
            const char16_t c = html[i];
            if (c == u'<') {
                const size_t close = html.find(u'>', i);
                if (close == std::u16string_view::npos) {
                    break; // an unclosed tag ends the text, as in the player
                }
                if (!tag(html.substr(i + 1, close - i - 1)))
                    break;
                i = close + 1;
            } else if (c == u'&') {
                const auto [ch, len] = entity(html, i);
                if (len) {
                    text(ch, false);
                    i += len;
                } else {
                    text(c, false);
                    ++i;
                }
            } else {
                text(c, true);
                ++i;
            }
        }
        return std::move(m_out);
    }

private:
    TextFormat current() const
    {
        TextFormat f = m_stack.back();
        const TextFormat &p = m_paragraph;
        f.align = p.align;
        f.leftMargin = p.leftMargin;
        f.rightMargin = p.rightMargin;
        f.indent = p.indent;
        f.blockIndent = p.blockIndent;
        f.leading = p.leading;
        f.bullet = p.bullet;
        f.tabStops = p.tabStops;
        return f;
    }

    void text(char16_t c, bool source)
    {
        if (source && m_condense && isSpace(c)) {
            if (m_lastWasSpace)
                return;
            c = u' ';
        }
        if (source && !m_condense && c == u'\n' && m_lastWasCr)
            return;
        flushBreak();
        m_lastWasCr = source && c == u'\r';
        m_lastWasSpace = isSpace(c);
        m_out.append(std::u16string_view(&c, 1), current());
    }

    // A paragraph that ended gives its break only once more text follows.
    void flushBreak()
    {
        if (m_pendingBreak) {
            m_pendingBreak = false;
            const char16_t cr = u'\r';
            m_out.append(std::u16string_view(&cr, 1), m_breakFormat);
        }
    }

    void startParagraph()
    {
        if (!m_out.empty() && m_out.text().back() != u'\r' && !m_pendingBreak) {
            m_pendingBreak = true;
            m_breakFormat = current();
        }
        m_lastWasSpace = m_condense; // leading white space of a paragraph is dropped when condensing
    }

    void endParagraph()
    {
        if (!m_pendingBreak) {
            m_pendingBreak = true;
            m_breakFormat = current();
        }
        m_lastWasSpace = m_condense;
    }

    void push(TextFormat f)
    {
        if (m_stack.size() < MaxHtmlNesting)
            m_stack.push_back(std::move(f));
        else
            ++m_overflow;
    }

    void pop(const std::string &name)
    {
        // Closes the innermost open tag of that name (and any left open inside it).
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        for (size_t k = m_names.size(); k-- > 0;) {
            if (m_names[k] == name) {
                m_names.resize(k);
                m_stack.resize(k + 1);
                return;
            }
        }
    }

    void open(const std::string &name, TextFormat f)
    {
        if (m_stack.size() < MaxHtmlNesting)
            m_names.push_back(name);
        push(std::move(f));
    }

    // False when the tag is malformed, which ends the text.
    bool tag(std::u16string_view body)
    {
        size_t i = 0;
        while (i < body.size() && isSpace(body[i]))
            ++i;
        const bool closing = i < body.size() && body[i] == u'/';
        if (closing)
            ++i;
        const size_t nameStart = i;
        while (i < body.size() && !isSpace(body[i]) && body[i] != u'/')
            ++i;
        const std::string name = lower(body.substr(nameStart, i - nameStart));
        bool malformed = false;
        const std::vector<Attribute> attrs = attributes(body.substr(i), malformed);
        if (malformed)
            return false;
        const bool selfClosing = !body.empty() && body.back() == u'/';

        if (name == "br") {
            flushBreak();
            const char16_t cr = u'\r';
            m_out.append(std::u16string_view(&cr, 1), current());
            m_lastWasSpace = m_condense;
            return true;
        }
        if (name == "p" || name == "li") {
            if (closing) {
                endParagraph();
                m_paragraph.bullet = false;
                return true;
            }
            startParagraph();
            TextFormat p = m_paragraph;
            // A paragraph without its own alignment has the field's.
            p.align = m_stack.front().align;
            if (name == "p")
                applyParagraph(p, attrs);
            p.bullet = name == "li";
            m_paragraph = p;
            if (selfClosing)
                endParagraph();
            return true;
        }
        if (closing) {
            if (name == "textformat") {
                if (!m_textformats.empty()) {
                    m_paragraph = m_textformats.back();
                    m_textformats.pop_back();
                }
                return true;
            }
            pop(name);
            return true;
        }
        if (name == "textformat") {
            if (m_textformats.size() < MaxHtmlNesting)
                m_textformats.push_back(m_paragraph);
            for (const Attribute &a : attrs) {
                const auto px = pixelsAttr(a.value);
                if (a.name == "leftmargin" && px) m_paragraph.leftMargin = *px;
                else if (a.name == "rightmargin" && px) m_paragraph.rightMargin = *px;
                else if (a.name == "indent" && px) m_paragraph.indent = *px;
                else if (a.name == "blockindent" && px) m_paragraph.blockIndent = *px;
                else if (a.name == "leading" && px) m_paragraph.leading = *px;
                else if (a.name == "tabstops") {
                    std::vector<int32_t> stops;
                    std::string list = utf16ToUtf8(a.value);
                    const char *s = list.c_str();
                    while (*s) {
                        char *end = nullptr;
                        const double v = std::strtod(s, &end);
                        if (end == s) {
                            ++s;
                            continue;
                        }
                        stops.push_back(twipsOfPixels(v));
                        s = end;
                    }
                    m_paragraph.tabStops = stops;
                }
            }
            return true;
        }
        TextFormat f = m_stack.back();
        if (name == "b") {
            f.bold = true;
        } else if (name == "i") {
            f.italic = true;
        } else if (name == "u") {
            f.underline = true;
        } else if (name == "a") {
            for (const Attribute &a : attrs) {
                if (a.name == "href") f.url = utf16ToUtf8(a.value);
                else if (a.name == "target") f.target = utf16ToUtf8(a.value);
            }
        } else if (name == "font") {
            for (const Attribute &a : attrs) {
                if (a.name == "face" && !a.value.empty()) {
                    const std::string face = utf16ToUtf8(a.value);
                    if (face != f.font) {
                        f.font = face;
                        f.fontId = 0;
                    }
                } else if (a.name == "size") {
                    // "+2" and "-2" are relative to the size around.
                    const std::string v = utf16ToUtf8(a.value);
                    char *end = nullptr;
                    const double d = std::strtod(v.c_str(), &end);
                    if (end != v.c_str()) {
                        const bool relative = !v.empty() && (v[0] == '+' || v[0] == '-');
                        const double size = relative ? double(f.size) + twipsOfPixels(d) : twipsOfPixels(d);
                        f.size = int32_t(std::clamp(size, 0.0, double(1 << 30)));
                    }
                } else if (a.name == "color") {
                    if (const auto c = colorAttr(a.value))
                        f.color = *c;
                }
            }
        } else {
            return true; // a tag the player does not know: its text stays, the tag goes
        }
        if (!selfClosing)
            open(name, std::move(f));
        return true;
    }

    FormattedText m_out;
    std::vector<TextFormat> m_stack;
    std::vector<std::string> m_names; // the tag that opened each stack entry above the base
    std::vector<TextFormat> m_textformats;
    TextFormat m_paragraph;
    TextFormat m_breakFormat;
    size_t m_overflow = 0;
    bool m_condense = false;
    bool m_pendingBreak = false;
    bool m_lastWasSpace = false;
    bool m_lastWasCr = false;
};

void appendEscaped(std::u16string &out, std::u16string_view s)
{
    for (char16_t c : s) {
        switch (c) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out.push_back(c);
        }
    }
}

std::u16string number(int32_t twips)
{
    // Pixels, whole where they are.
    std::string s;
    if (twips % 20 == 0) {
        s = std::to_string(twips / 20);
    } else {
        s = std::to_string(twips / 20.0);
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return utf8ToUtf16(s);
}

std::u16string hexColor(uint32_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    std::u16string s = u"#";
    for (int shift = 20; shift >= 0; shift -= 4)
        s.push_back(char16_t(digits[(c >> shift) & 0xF]));
    return s;
}

} // namespace

FormattedText parseHtml(std::u16string_view html, const TextFormat &base, bool condenseWhite)
{
    Parser p(base, condenseWhite);
    return p.run(html);
}

std::u16string toHtml(const FormattedText &text)
{
    std::u16string out;
    size_t begin = 0;
    const size_t n = text.size();
    do {
        size_t end = begin;
        while (end < n && text.text()[end] != u'\r')
            ++end;
        const TextFormat &p = text.formatAt(begin);
        const bool textformat = p.leftMargin || p.rightMargin || p.indent || p.blockIndent || p.leading || !p.tabStops.empty();
        if (textformat) {
            out += u"<TEXTFORMAT";
            auto attr = [&out](std::u16string_view name, int32_t v) {
                if (!v)
                    return;
                out += u' ';
                out += name;
                out += u"=\"";
                out += number(v);
                out += u'"';
            };
            attr(u"LEFTMARGIN", p.leftMargin);
            attr(u"RIGHTMARGIN", p.rightMargin);
            attr(u"INDENT", p.indent);
            attr(u"BLOCKINDENT", p.blockIndent);
            attr(u"LEADING", p.leading);
            if (!p.tabStops.empty()) {
                out += u" TABSTOPS=\"";
                for (size_t k = 0; k < p.tabStops.size(); ++k) {
                    if (k)
                        out += u',';
                    out += number(p.tabStops[k]);
                }
                out += u'"';
            }
            out += u">";
        }
        if (p.bullet) {
            out += u"<LI>";
        } else {
            out += u"<P ALIGN=\"";
            out += p.align == ParagraphAlign::Center ? u"CENTER"
                   : p.align == ParagraphAlign::Right ? u"RIGHT"
                   : p.align == ParagraphAlign::Justify ? u"JUSTIFY"
                                                        : u"LEFT";
            out += u"\">";
        }
        auto runs = text.runs(begin, end);
        if (runs.empty())
            runs.push_back(FormattedText::Run{begin, begin, &text.formatAt(begin)});
        for (const FormattedText::Run &r : runs) {
            const TextFormat &f = *r.format;
            out += u"<FONT FACE=\"";
            appendEscaped(out, utf8ToUtf16(f.font));
            out += u"\" SIZE=\"";
            out += number(f.size);
            out += u"\" COLOR=\"";
            out += hexColor(f.color);
            // Spacing and kerning are written as the player writes them, though fields here
            // have neither.
            out += u"\" LETTERSPACING=\"0\" KERNING=\"0\">";
            if (!f.url.empty()) {
                out += u"<A HREF=\"";
                appendEscaped(out, utf8ToUtf16(f.url));
                out += u"\" TARGET=\"";
                appendEscaped(out, utf8ToUtf16(f.target));
                out += u"\">";
            }
            if (f.bold) out += u"<B>";
            if (f.italic) out += u"<I>";
            if (f.underline) out += u"<U>";
            appendEscaped(out, std::u16string_view(text.text()).substr(r.begin, r.end - r.begin));
            if (f.underline) out += u"</U>";
            if (f.italic) out += u"</I>";
            if (f.bold) out += u"</B>";
            if (!f.url.empty()) out += u"</A>";
            out += u"</FONT>";
        }
        out += p.bullet ? u"</LI>" : u"</P>";
        if (textformat)
            out += u"</TEXTFORMAT>";
        begin = end + 1;
    } while (begin <= n);
    return out;
}

} // namespace swf
