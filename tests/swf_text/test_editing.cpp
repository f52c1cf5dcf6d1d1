// Typing into a field: what restrict and maxChars let in, caret moves, selection, deletion.

#include "text/textfield.h"
#include "text/utf.h"

#include <gtest/gtest.h>

#include <optional>

using namespace swf;

namespace {

const FixedDeviceFonts fixedFonts;
const DeviceFontSource fonts(fixedFonts);

DefineEditText inputTag()
{
    DefineEditText d;
    d.bounds = Rect{Twips{0}, Twips{4000}, Twips{0}, Twips{400}};
    d.fontHeight = Twips{240};
    return d;
}

struct TypingCase
{
    const char *restrict; // nullptr: none
    int maxChars;
    bool multiline;
    const char *typed;
    const char *result;
};

class Typing : public testing::TestWithParam<TypingCase>
{
};

TEST_P(Typing, LetsInWhatTheFieldAllows)
{
    const TypingCase &c = GetParam();
    DefineEditText d = inputTag();
    d.multiline = c.multiline;
    TextField f(d, fonts, {}, 6);
    if (c.restrict)
        f.setRestrict(utf8ToUtf16(c.restrict));
    f.setMaxChars(c.maxChars);
    f.type(utf8ToUtf16(c.typed));
    std::string got = utf16ToUtf8(f.text());
    for (char &ch : got)
        if (ch == '\r')
            ch = '|';
    EXPECT_EQ(got, c.result) << (c.restrict ? c.restrict : "(none)") << " " << c.typed;
    EXPECT_EQ(f.caret(), f.length());
}

INSTANTIATE_TEST_SUITE_P(Cases, Typing, testing::Values(
    TypingCase{nullptr, 0, false, "abc", "abc"},
    TypingCase{nullptr, 0, false, "\xc3\xa3\xc3\xa7\xc3\xa9\xc3\xb4", "\xc3\xa3\xc3\xa7\xc3\xa9\xc3\xb4"}, // ãçéô
    TypingCase{"0-9", 0, false, "a1b2", "12"},
    TypingCase{"^0-9", 0, false, "a1b2", "ab"},
    TypingCase{"A-Z", 0, false, "abC", "ABC"},
    TypingCase{"a-z", 0, false, "ABc", "abc"},
    TypingCase{"A-Z\xc3\x80-\xc3\x9e", 0, false, "\xc3\xa7", "\xc3\x87"}, // ç becomes Ç
    TypingCase{"a-z^q", 0, false, "aqz", "az"},
    TypingCase{"", 0, false, "abc", ""},
    TypingCase{"\\-0-9", 0, false, "-12a", "-12"},
    TypingCase{"0-9.,", 0, false, "9,81 m", "9,81"},
    TypingCase{nullptr, 3, false, "abcdef", "abc"},
    TypingCase{nullptr, 0, false, "a\nb", "ab"},
    TypingCase{nullptr, 0, true, "a\nb\r\nc", "a|b|c"},
    TypingCase{nullptr, 0, false, "a\x01\x1b" "b", "ab"}));

TEST(Editing, KeysMoveSelectAndDelete)
{
    TextField f(inputTag(), fonts, {}, 6);
    f.type(u"hello world");
    f.moveCaret(CaretMove::LineStart, false);
    for (int i = 0; i < 5; ++i)
        f.moveCaret(CaretMove::Right, true);
    EXPECT_EQ(utf16ToUtf8(f.selectedText()), "hello");
    f.type(u"HELLO");
    EXPECT_EQ(utf16ToUtf8(f.text()), "HELLO world");
    f.moveCaret(CaretMove::LineEnd, false);
    EXPECT_TRUE(f.backspace());
    EXPECT_EQ(utf16ToUtf8(f.text()), "HELLO worl");
    f.moveCaret(CaretMove::Left, false);
    f.moveCaret(CaretMove::Left, false);
    EXPECT_TRUE(f.deleteForward());
    EXPECT_EQ(utf16ToUtf8(f.text()), "HELLO wol");
    f.moveCaret(CaretMove::WordLeft, false);
    EXPECT_EQ(f.caret(), 6u);
    f.moveCaret(CaretMove::TextStart, false);
    EXPECT_FALSE(f.backspace());
    f.moveCaret(CaretMove::TextEnd, false);
    EXPECT_FALSE(f.deleteForward());
    // Shift+Left from the end, then Left without Shift: the caret goes to the selection's start.
    f.moveCaret(CaretMove::Left, true);
    f.moveCaret(CaretMove::Left, true);
    EXPECT_EQ(f.selectionBegin(), 7u);
    EXPECT_EQ(f.selectionEnd(), 9u);
    f.moveCaret(CaretMove::Left, false);
    EXPECT_EQ(f.caret(), 7u);
    EXPECT_EQ(f.selectionBegin(), f.selectionEnd());
    f.selectAll();
    f.type(u"x");
    EXPECT_EQ(utf16ToUtf8(f.text()), "x");
}

TEST(Editing, UpAndDownKeepTheColumnInMultilineFields)
{
    DefineEditText d = inputTag();
    d.multiline = true;
    d.bounds.yMax = Twips{4000};
    TextField f(d, fonts, {}, 6);
    f.type(u"abcdef\rab\rabcdef");
    f.moveCaret(CaretMove::TextStart, false);
    f.moveCaret(CaretMove::LineEnd, false);
    EXPECT_EQ(f.caret(), 6u);
    f.moveCaret(CaretMove::Down, false);
    EXPECT_EQ(f.caret(), 9u); // the end of the short line
    f.moveCaret(CaretMove::Down, false);
    EXPECT_EQ(f.caret(), 16u); // back in the column it started from
    EXPECT_TRUE(f.enter());
    EXPECT_EQ(f.length(), 17u);
}

TEST(Editing, ReadOnlyFieldsAndEnterInSingleLineFields)
{
    DefineEditText d = inputTag();
    d.readOnly = true;
    d.initialText = "fixed";
    TextField ro(d, fonts, {}, 6);
    EXPECT_FALSE(ro.type(u"x"));
    EXPECT_FALSE(ro.backspace());
    EXPECT_EQ(utf16ToUtf8(ro.text()), "fixed");
    TextField single(inputTag(), fonts, {}, 6);
    EXPECT_FALSE(single.enter());
}

TEST(Editing, TypingKeepsTheCaretInView)
{
    DefineEditText d = inputTag();
    d.bounds.xMax = Twips{80 + 600}; // five glyphs wide
    TextField f(d, fonts, {}, 6);
    f.type(u"abcdefgh");
    EXPECT_EQ(f.hscroll(), 3 * 120);
    f.moveCaret(CaretMove::TextStart, false);
    EXPECT_EQ(f.hscroll(), 0);
}

TEST(Editing, PasswordFieldsShowStars)
{
    DefineEditText d = inputTag();
    d.password = true;
    TextField f(d, fonts, {}, 6);
    f.type(u"se");
    ASSERT_EQ(f.layout().lines[0].glyphs.size(), 2u);
    EXPECT_EQ(f.layout().lines[0].glyphs[0].shown, u'*');
    EXPECT_EQ(utf16ToUtf8(f.text()), "se");
}

TEST(Editing, TagTextHtmlAndVersionDecoding)
{
    DefineEditText d = inputTag();
    d.html = true;
    d.initialText = "<p align=\"center\"><b>S\xc3\xa3o</b> Paulo</p>";
    TextField f(d, fonts, {}, 6);
    EXPECT_EQ(utf16ToUtf8(f.text()), "S\xc3\xa3o Paulo");
    EXPECT_TRUE(f.formatted().formatAt(0).bold);
    EXPECT_EQ(f.formatted().formatAt(0).align, ParagraphAlign::Center);
    // Before version 6, strings are Latin-1.
    DefineEditText old = inputTag();
    old.initialText = "S\xe3o";
    TextField f5(old, fonts, {}, 5);
    EXPECT_EQ(utf16ToUtf8(f5.text()), "S\xc3\xa3o");
}

} // namespace

namespace {

// A field holds MaxChars characters at most, however its text comes: set, as HTML, replaced
// by a script or typed; what passes the limit is dropped.
TEST(Editing, AFieldHoldsAMillionCharactersAtMost)
{
    const size_t max = TextField::MaxChars;
    const std::u16string big(max + 100, u'x');
    DefineEditText d = inputTag();
    d.html = true;
    TextField f(d, fonts, {}, 6);
    f.setText(big);
    EXPECT_EQ(f.length(), max);
    f.setHtmlText(u"<b>" + big + u"</b>");
    EXPECT_EQ(f.length(), max);
    f.setText(u"ab");
    f.setSelection(2, 2);
    EXPECT_TRUE(f.type(u"c"));
    f.replace(1, 1, big);
    EXPECT_EQ(f.length(), max);
    EXPECT_EQ(utf16ToUtf8(f.text().substr(max - 2)), "bc") << "the field's own text stays; the insertion is cut";
    f.setSelection(f.length(), f.length());
    EXPECT_FALSE(f.type(u"z")) << "no room to type";
    EXPECT_EQ(f.length(), max);
}

} // namespace
