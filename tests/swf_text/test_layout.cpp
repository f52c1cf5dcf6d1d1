// Lines and measures of field text, with device fonts of fixed metrics: every glyph 120 twips
// wide at 12 pixels (a space 60), lines 264 twips tall (ascent 216, descent 48).

#include "text/textfield.h"
#include "text/utf.h"

#include <gtest/gtest.h>

using namespace swf;

namespace {

const FixedDeviceFonts fixedFonts;
const DeviceFontSource fonts(fixedFonts);

FormattedText textOf(const char *utf8, ParagraphAlign align = ParagraphAlign::Left)
{
    FormattedText t;
    TextFormat f;
    f.size = 240;
    f.align = align;
    t.defaultFormat = f;
    t.append(utf8ToUtf16(utf8), f);
    return t;
}

std::string lines(const FormattedText &t, const TextLayout &l)
{
    std::string out;
    for (const LayoutLine &line : l.lines) {
        if (!out.empty())
            out += '|';
        out += utf16ToUtf8(t.text().substr(line.begin, line.end - line.begin));
    }
    return out;
}

struct WrapCase
{
    const char *text;
    int32_t width;
    bool wrap;
    const char *lines;
    double textWidth;
};

class Wrapping : public testing::TestWithParam<WrapCase>
{
};

TEST_P(Wrapping, BreaksLinesAsThePlayer)
{
    const WrapCase &c = GetParam();
    const FormattedText t = textOf(c.text);
    const TextLayout l = layoutText(t, LayoutParams{c.width, c.wrap, false, false}, fonts);
    EXPECT_EQ(lines(t, l), c.lines) << c.text;
    EXPECT_DOUBLE_EQ(l.textWidth, c.textWidth) << c.text;
    EXPECT_DOUBLE_EQ(l.textHeight, 264.0 * double(l.lines.size())) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Wrapping, testing::Values(
    // The text area is the width less two 40-twip gutters.
    WrapCase{"aaa bbb ccc", 920, true, "aaa bbb |ccc", 780},
    WrapCase{"aaa bbb ccc", 920, false, "aaa bbb ccc", 1200},
    WrapCase{"aaa bbb ccc", 80 + 1200, true, "aaa bbb ccc", 1200},
    WrapCase{"aaa bbb ccc", 80 + 1199, true, "aaa bbb |ccc", 780},
    // Spaces hang past the edge rather than start the next line.
    WrapCase{"aaa     bbb", 80 + 360, true, "aaa     |bbb", 360},
    // A word wider than the line breaks where it no longer fits.
    WrapCase{"abcdefghij", 80 + 600, true, "abcde|fghij", 600},
    WrapCase{"ab abcdefghij", 80 + 600, true, "ab |abcde|fghij", 600},
    // A line never goes without a character, however narrow the field.
    WrapCase{"abc", 10, true, "a|b|c", 120},
    WrapCase{"a\rb", 1000, false, "a|b", 120},
    WrapCase{"a\r", 1000, true, "a|", 120},
    WrapCase{"", 1000, true, "", 0}));

TEST(Layout, LinesLineUpByTheirParagraphsAlignment)
{
    struct Case
    {
        ParagraphAlign align;
        double x;
    } cases[] = {{ParagraphAlign::Left, 0}, {ParagraphAlign::Center, 300}, {ParagraphAlign::Right, 600}};
    for (const Case &c : cases) {
        const FormattedText t = textOf("ab", c.align);
        const TextLayout l = layoutText(t, LayoutParams{920, true, false, false}, fonts);
        EXPECT_DOUBLE_EQ(l.lines[0].x, c.x) << int(c.align);
    }
    // Justified lines fill the line with their spaces; the paragraph's last line does not.
    const FormattedText t = textOf("aa bb cc", ParagraphAlign::Justify);
    const TextLayout l = layoutText(t, LayoutParams{80 + 720, true, false, false}, fonts);
    ASSERT_EQ(lines(t, l), "aa bb |cc");
    EXPECT_DOUBLE_EQ(l.lines[0].width, 720);
    EXPECT_DOUBLE_EQ(l.lines[0].glyphs[3].x, 240 + 60 + 180); // 'b' after the widened space
    EXPECT_DOUBLE_EQ(l.lines[1].width, 240);
}

TEST(Layout, MarginsIndentAndLeading)
{
    FormattedText t = textOf("aaaa bbbb\rcc");
    TextFormatSpec wanted;
    wanted.leftMargin = 100;
    wanted.rightMargin = 50;
    wanted.indent = 200;
    wanted.leading = 40;
    t.setFormat(0, 1, wanted); // paragraph properties go to the whole first paragraph
    const TextLayout l = layoutText(t, LayoutParams{80 + 100 + 50 + 200 + 480, true, false, false}, fonts);
    ASSERT_EQ(lines(t, l), "aaaa |bbbb|cc");
    EXPECT_DOUBLE_EQ(l.lines[0].x, 300); // margin + first-line indent
    EXPECT_DOUBLE_EQ(l.lines[1].x, 100);
    EXPECT_DOUBLE_EQ(l.lines[2].x, 0);
    EXPECT_DOUBLE_EQ(l.lines[1].top, 264 + 40);
    EXPECT_DOUBLE_EQ(l.lines[2].top, 2 * (264 + 40));
    EXPECT_DOUBLE_EQ(l.textHeight, 2 * (264 + 40) + 264);
}

TEST(Layout, TabsGoToTheNextStop)
{
    FormattedText t = textOf("a\tb\tc");
    TextFormatSpec wanted;
    wanted.tabStops = std::vector<int32_t>{400};
    t.setFormat(0, 1, wanted);
    const TextLayout l = layoutText(t, LayoutParams{5000, false, false, false}, fonts);
    EXPECT_DOUBLE_EQ(l.lines[0].glyphs[2].x, 400);
    EXPECT_DOUBLE_EQ(l.lines[0].glyphs[4].x, 720); // past the last stop: every 36 pixels
}

TEST(Layout, CaretPositionsAndHits)
{
    const FormattedText t = textOf("ab cd\ref");
    const TextLayout l = layoutText(t, LayoutParams{5000, false, false, false}, fonts);
    EXPECT_EQ(l.lineOf(0), 0u);
    EXPECT_EQ(l.lineOf(5), 0u);
    EXPECT_EQ(l.lineOf(6), 1u);
    EXPECT_DOUBLE_EQ(l.caretX(2), 240);
    EXPECT_DOUBLE_EQ(l.caretX(5), 540);
    EXPECT_EQ(l.indexAt(50, 10), 0u);
    EXPECT_EQ(l.indexAt(70, 10), 1u);
    EXPECT_EQ(l.indexAt(9999, 10), 5u);
    EXPECT_EQ(l.indexAt(130, 270), 7u);
}

Rect box(int x, int y, int w, int h)
{
    return Rect{Twips{x}, Twips{x + w}, Twips{y}, Twips{y + h}};
}

TEST(FieldGeometry, AutoSizeGrowsFromTheSideItKeeps)
{
    struct Case
    {
        AutoSize mode;
        bool wrap;
        Rect expected;
    } cases[] = {
        {AutoSize::None, false, box(0, 0, 1000, 100)},
        {AutoSize::Left, false, box(0, 0, 360 + 80, 264 + 80)},
        {AutoSize::Center, false, box(280, 0, 440, 344)},
        {AutoSize::Right, false, box(560, 0, 440, 344)},
        // A wrapping field keeps its width and grows down.
        {AutoSize::Left, true, box(0, 0, 1000, 344)},
    };
    for (const Case &c : cases) {
        TextField f(box(0, 0, 1000, 100), fonts);
        f.setWordWrap(c.wrap);
        f.setAutoSize(c.mode);
        f.setText(u"abc");
        EXPECT_EQ(f.bounds(), c.expected) << int(c.mode) << c.wrap;
    }
    // Shrinks again with less text.
    TextField f(box(0, 0, 1000, 100), fonts);
    f.setAutoSize(AutoSize::Left);
    f.setText(u"abcdefghij");
    EXPECT_EQ(f.bounds().width().value, 1200 + 80);
    f.setText(u"a");
    EXPECT_EQ(f.bounds().width().value, 120 + 80);
    // Emptied, it keeps only its gutters, in height as in width.
    f.setText(u"");
    EXPECT_EQ(f.bounds(), box(0, 0, 80, 80));
}

TEST(FieldGeometry, ScrollAndMaxScroll)
{
    TextField f(box(0, 0, 2000, 3 * 264 + 80), fonts);
    f.setText(u"1\r2\r3\r4\r5\r6\r7\r8\r9\r10");
    EXPECT_EQ(f.scroll(), 1);
    EXPECT_EQ(f.maxScroll(), 8);
    EXPECT_EQ(f.bottomScroll(), 3);
    f.setScroll(5);
    EXPECT_EQ(f.scroll(), 5);
    EXPECT_EQ(f.bottomScroll(), 7);
    EXPECT_DOUBLE_EQ(f.scrollOffset(), 4 * 264);
    f.setScroll(99);
    EXPECT_EQ(f.scroll(), 8);
    EXPECT_EQ(f.bottomScroll(), 10);
    f.setScroll(-3);
    EXPECT_EQ(f.scroll(), 1);
    // Less text: scroll comes back within range.
    f.setScroll(8);
    f.setText(u"1\r2");
    EXPECT_EQ(f.maxScroll(), 1);
    EXPECT_EQ(f.scroll(), 1);
}

TEST(FieldGeometry, HorizontalScroll)
{
    TextField f(box(0, 0, 80 + 600, 400), fonts);
    f.setText(u"abcdefghij"); // 1200 wide in a 600 area
    EXPECT_EQ(f.maxHScroll(), 600);
    f.setHScroll(250);
    EXPECT_EQ(f.hscroll(), 250);
    f.setHScroll(9999);
    EXPECT_EQ(f.hscroll(), 600);
    f.setWordWrap(true);
    EXPECT_EQ(f.maxHScroll(), 0);
    EXPECT_EQ(f.hscroll(), 0);
}

} // namespace
