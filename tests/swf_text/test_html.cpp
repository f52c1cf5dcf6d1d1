// The HTML text fields accept: what text and formats it gives, and what it gives back.

#include "text/htmltext.h"
#include "text/utf.h"

#include <gtest/gtest.h>

using namespace swf;

namespace {

std::string plain(const FormattedText &t)
{
    std::string s = utf16ToUtf8(t.text());
    for (char &c : s)
        if (c == '\r')
            c = '|';
    return s;
}

struct HtmlCase
{
    const char *html;
    bool condense;
    const char *text; // '|' for a paragraph break
};

class HtmlText : public testing::TestWithParam<HtmlCase>
{
};

TEST_P(HtmlText, GivesThePlainText)
{
    const HtmlCase &c = GetParam();
    EXPECT_EQ(plain(parseHtml(utf8ToUtf16(c.html), TextFormat{}, c.condense)), c.text) << c.html;
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlText, testing::Values(
    HtmlCase{"plain", false, "plain"},
    HtmlCase{"<p>one</p><p>two</p>", false, "one|two"},
    HtmlCase{"<P ALIGN=\"CENTER\">one</P>", false, "one"},
    HtmlCase{"a<br>b<BR/>c", false, "a|b|c"},
    HtmlCase{"<b>bold</b> <i>it</i> <u>u</u>", false, "bold it u"},
    HtmlCase{"&lt;tag&gt; &amp; &quot;q&quot; &apos;a&apos; &#233;&#xe7;", false, "<tag> & \"q\" 'a' \xc3\xa9\xc3\xa7"},
    HtmlCase{"&unknown; & alone", false, "&unknown; & alone"},
    HtmlCase{"<blink>kept</blink> text", false, "kept text"},
    HtmlCase{"<li>one</li><li>two</li>", false, "one|two"},
    HtmlCase{"a\nb", false, "a|b"},
    HtmlCase{"a\r\nb", false, "a|b"},
    HtmlCase{"  a  \n  b  ", true, " a b "},
    HtmlCase{"<p>  a  </p>\n<p>b</p>", true, "a |b"},
    HtmlCase{"cut <b", false, "cut "},
    HtmlCase{"cut <font color=#00FF00>here</font> and after", false, "cut "}, // values are quoted or nothing
    HtmlCase{"<p>x</p>", false, "x"},
    HtmlCase{"<p></p><p>y</p>", false, "|y"},
    HtmlCase{"<textformat leftmargin=\"4\"><p>m</p></textformat>", false, "m"}));

TEST(HtmlFormats, TagsSetTheFormatsOfTheirText)
{
    TextFormat base;
    base.font = "Arial";
    base.size = 200;
    const FormattedText t = parseHtml(
        u"n<b>b<i>bi</i></b><font face=\"_typewriter\" size=\"20\" color=\"#FF8000\">f<font size=\"+2\">g</font></font>"
        u"<a href=\"http://x\" target=\"_blank\">l</a><u>u</u>",
        base, false);
    ASSERT_EQ(utf16ToUtf8(t.text()), "nbbifglu");
    EXPECT_FALSE(t.formatAt(0).bold);
    EXPECT_EQ(t.formatAt(0).font, "Arial");
    EXPECT_EQ(t.formatAt(0).size, 200);
    EXPECT_TRUE(t.formatAt(1).bold);
    EXPECT_FALSE(t.formatAt(1).italic);
    EXPECT_TRUE(t.formatAt(2).bold && t.formatAt(2).italic);
    EXPECT_FALSE(t.formatAt(4).bold);
    EXPECT_EQ(t.formatAt(4).font, "_typewriter");
    EXPECT_EQ(t.formatAt(4).size, 400);
    EXPECT_EQ(t.formatAt(4).color, 0xFF8000u);
    EXPECT_EQ(t.formatAt(5).size, 440);
    EXPECT_EQ(t.formatAt(5).color, 0xFF8000u);
    EXPECT_EQ(t.formatAt(6).url, "http://x");
    EXPECT_EQ(t.formatAt(6).target, "_blank");
    EXPECT_EQ(t.formatAt(6).font, "Arial");
    EXPECT_TRUE(t.formatAt(7).underline);
    EXPECT_TRUE(t.formatAt(7).url.empty());
}

TEST(HtmlFormats, ParagraphsTakeAlignMarginsAndBullets)
{
    const FormattedText t = parseHtml(
        u"<p align=\"right\">r</p><p align='center'>c</p>"
        u"<textformat leftmargin=\"10\" rightmargin=\"5\" indent=\"-3\" blockindent=\"2\" leading=\"4\" tabstops=\"[20, 40]\">"
        u"<p>m</p></textformat><li>b</li><p>l</p>",
        TextFormat{}, false);
    ASSERT_EQ(utf16ToUtf8(t.text()), "r\rc\rm\rb\rl");
    EXPECT_EQ(t.formatAt(0).align, ParagraphAlign::Right);
    EXPECT_EQ(t.formatAt(2).align, ParagraphAlign::Center);
    const TextFormat &m = t.formatAt(4);
    EXPECT_EQ(m.align, ParagraphAlign::Left);
    EXPECT_EQ(m.leftMargin, 200);
    EXPECT_EQ(m.rightMargin, 100);
    EXPECT_EQ(m.indent, -60);
    EXPECT_EQ(m.blockIndent, 40);
    EXPECT_EQ(m.leading, 80);
    EXPECT_EQ(m.tabStops, (std::vector<int32_t>{400, 800}));
    EXPECT_TRUE(t.formatAt(6).bullet);
    EXPECT_EQ(t.formatAt(6).leftMargin, 0); // textformat closed
    EXPECT_FALSE(t.formatAt(8).bullet);
}

TEST(HtmlFormats, WrittenBackInThePlayersForm)
{
    TextFormat base;
    base.font = "Arial";
    base.size = 240;
    const FormattedText t = parseHtml(u"<p align=\"center\">a<b>b</b></p><p>&lt;</p>", base, false);
    EXPECT_EQ(utf16ToUtf8(toHtml(t)),
              "<P ALIGN=\"CENTER\"><FONT FACE=\"Arial\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">a</FONT>"
              "<FONT FACE=\"Arial\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\"><B>b</B></FONT></P>"
              "<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">&lt;</FONT></P>");
    // What it writes reads back to the same text and formats.
    const FormattedText again = parseHtml(toHtml(t), base, false);
    EXPECT_EQ(again.text(), t.text());
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(again.formatAt(i), t.formatAt(i)) << i;
}

TEST(HtmlFormats, ColoursAreHexAfterAHash)
{
    const struct
    {
        const char *value;
        uint32_t color; // 0x123456 where the font keeps the colour before it
    } cases[] = {
        {"#00FF00", 0x00FF00}, {"#ff", 0x0000FF},     {"#ff0", 0x000FF0},     {"#ff00ffffee", 0xFFFFEE},
        {"#ff00gp", 0x00FF00}, {"ff00ff", 0x123456}, {"hi", 0x123456},       {"", 0x123456},
        {"#", 0x123456},       {"#g1", 0x123456},    {"0xff0000", 0x123456},
    };
    TextFormat base;
    base.color = 0x123456;
    for (const auto &c : cases) {
        const FormattedText t = parseHtml(u"<font color=\"" + utf8ToUtf16(c.value) + u"\">x</font>", base, false);
        ASSERT_EQ(utf16ToUtf8(t.text()), "x") << c.value;
        EXPECT_EQ(t.formatAt(0).color, c.color) << c.value;
    }
}

TEST(HtmlFormats, DeepNestingDoesNotGrowWithoutEnd)
{
    std::u16string html;
    for (int i = 0; i < 100000; ++i)
        html += u"<b>";
    html += u"x";
    const FormattedText t = parseHtml(html, TextFormat{}, false);
    EXPECT_EQ(utf16ToUtf8(t.text()), "x");
    EXPECT_TRUE(t.formatAt(0).bold);
}

} // namespace

namespace {

// Sizes, indents and tab stops far out of range are held where every layout can add them up;
// "nan" counts as 0.
TEST(Html, FarNumbersAreHeldInRange)
{
    const FormattedText t = parseHtml(
        u"<font size='99999999999'>a</font><font size='+99999999999'>b</font>"
        u"<textformat indent='-1e20' leftmargin='1e20' tabstops='1e20,nan'><p>c</p></textformat>",
        TextFormat{}, false);
    EXPECT_EQ(t.formatAt(0).size, 1 << 30);
    EXPECT_EQ(t.formatAt(1).size, 1 << 30);
    const TextFormat &c = t.formatAt(2);
    EXPECT_EQ(c.indent, -(1 << 30));
    EXPECT_EQ(c.leftMargin, 1 << 30);
    EXPECT_EQ(c.tabStops, (std::vector<int32_t>{1 << 30, 0}));
}

} // namespace
