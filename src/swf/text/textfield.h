#pragma once

#include "format/types.h"
#include "formattedtext.h"
#include "restrict.h"
#include "textlayout.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace swf {

enum class AutoSize : uint8_t { None, Left, Center, Right };

// Caret moves of the keyboard.
enum class CaretMove : uint8_t { Left, Right, Up, Down, LineStart, LineEnd, TextStart, TextEnd, WordLeft, WordRight };

// One text field on the stage: what DefineEditText placed, changed since by typing and scripts.
// Coordinates are twips in the field's own space; scroll is 1-based in lines, hscroll in twips.
class TextField
{
public:
    // The font a tag names, as the dictionary has it.
    struct TagFont
    {
        std::string name; // "" when the tag names none or the font is missing
        bool bold = false;
        bool italic = false;
    };
    // `fonts` resolves the field's fonts and must outlive it; `version` is the movie's, for
    // decoding its strings.
    TextField(const DefineEditText &def, const FontSource &fonts, const TagFont &font, int version);
    // A field made by a script (createTextField): empty, no border, Times New Roman 12.
    TextField(const Rect &bounds, const FontSource &fonts);

    // Grows on every change that shows (text, format, geometry, selection, caret, scroll).
    uint64_t version() const { return m_version; }
    // A counter that grows with version() too (the player's count of changes that show).
    void setChangeCounter(uint64_t *counter) { m_changeCounter = counter; }

    // Geometry. Changing it lays the text out anew.
    const Rect &bounds() const { return m_bounds; }
    void setBounds(const Rect &r);

    // Text. A field holds a million characters at most: past that a script is filling memory
    // (a field lays out its whole text), and the rest is dropped.
    static constexpr size_t MaxChars = size_t(1) << 20;
    const FormattedText &formatted() const { return m_text; }
    std::u16string text() const { return m_text.text(); }
    void setText(std::u16string_view text);
    std::u16string htmlText() const;
    void setHtmlText(std::u16string_view html);
    // Replaces [begin, end) with plain text in the new-text format (replaceSel, the bound
    // variable's value); the caret goes after it.
    void replace(size_t begin, size_t end, std::u16string_view text);
    size_t length() const { return m_text.size(); }

    // Formats
    TextFormatSpec textFormat(size_t begin, size_t end) const { return m_text.commonFormat(begin, end); }
    void setTextFormat(size_t begin, size_t end, const TextFormatSpec &wanted);
    const TextFormat &newTextFormat() const { return m_newFormat; }
    void setNewTextFormat(const TextFormatSpec &wanted) { m_newFormat = wanted.applyTo(m_newFormat); }

    // Properties
    bool html() const { return m_html; }
    void setHtml(bool on) { m_html = on; touch(); }
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on) { m_wordWrap = on; relayout(); }
    bool multiline() const { return m_multiline; }
    void setMultiline(bool on) { m_multiline = on; touch(); }
    bool password() const { return m_password; }
    void setPassword(bool on) { m_password = on; relayout(); }
    bool editable() const { return m_editable; } // type "input"
    void setEditable(bool on) { m_editable = on; touch(); }
    bool selectable() const { return m_selectable; }
    void setSelectable(bool on) { m_selectable = on; touch(); }
    bool border() const { return m_border; }
    void setBorder(bool on) { m_border = on; touch(); }
    bool background() const { return m_background; }
    void setBackground(bool on) { m_background = on; touch(); }
    uint32_t borderColor() const { return m_borderColor; }
    void setBorderColor(uint32_t c) { m_borderColor = c & 0xFFFFFF; touch(); }
    uint32_t backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(uint32_t c) { m_backgroundColor = c & 0xFFFFFF; touch(); }
    // textColor: the colour of all the text, and of text to come.
    uint32_t textColor() const { return m_newFormat.color; }
    void setTextColor(uint32_t c);
    bool condenseWhite() const { return m_condenseWhite; }
    void setCondenseWhite(bool on) { m_condenseWhite = on; }
    bool embedFonts() const { return m_embedFonts; }
    void setEmbedFonts(bool on) { m_embedFonts = on; relayout(); }
    int maxChars() const { return m_maxChars; } // 0: no limit
    void setMaxChars(int n) { m_maxChars = std::max(0, n); }
    const CharacterRestriction &restriction() const { return m_restrict; }
    void setRestrict(std::optional<std::u16string_view> pattern);
    AutoSize autoSize() const { return m_autoSize; }
    void setAutoSize(AutoSize a);
    const std::string &variable() const { return m_variable; }
    void setVariable(std::string name) { m_variable = std::move(name); m_bound.reset(); }
    // The variable's value the field last showed or set, so that a value that did not change
    // does not undo what the user typed since.
    const std::optional<std::u16string> &boundValue() const { return m_bound; }
    void setBoundValue(std::optional<std::u16string> v) { m_bound = std::move(v); }

    // Measures (twips); the layout is kept until something changes.
    const TextLayout &layout() const;
    double textWidth() const { return layout().textWidth; }
    double textHeight() const { return layout().textHeight; }

    // Scrolling
    int scroll() const { return m_scroll; }
    void setScroll(int line);
    int maxScroll() const;
    int bottomScroll() const;
    int hscroll() const { return m_hscroll; }
    void setHScroll(int twips);
    int maxHScroll() const;
    // Grows whenever scroll, maxscroll, hscroll or maxhscroll may have changed (onScroller).
    uint64_t scrollerVersion() const { return m_scrollerVersion; }
    // Whether scroll, maxscroll, hscroll or maxhscroll differ from when this was last asked;
    // the first time only notes them.
    bool takeScrollerChange();

    // Selection and caret: anchor and caret, as the keyboard and the mouse make them.
    size_t selectionBegin() const { return std::min(m_anchor, m_caret); }
    size_t selectionEnd() const { return std::max(m_anchor, m_caret); }
    size_t caret() const { return m_caret; }
    void setSelection(size_t begin, size_t end);
    std::u16string selectedText() const;

    // Typing. Each returns whether the text changed; the caret is kept in view.
    bool type(std::u16string_view typed);
    bool backspace();
    bool deleteForward();
    bool enter(); // a paragraph break in a multi-line field
    void moveCaret(CaretMove move, bool extend);
    void selectAll() { setSelection(0, length()); }
    // The mouse: the character position under (x, y) in the field's space; the caret there.
    size_t indexAtPoint(double x, double y) const;
    void pointerTo(double x, double y, bool extend);

    // Focus and the caret's blink, set by the player.
    bool focused() const { return m_focused; }
    void setFocused(bool on);
    bool caretVisible() const { return m_focused && m_caretOn && m_editable; }
    void setCaretOn(bool on);

    // Where the text area starts in the field's space (bounds' corner plus the gutter), and
    // how far the first line shown lies below the first line.
    double textLeft() const { return m_bounds.xMin.value + TextGutter - m_hscroll; }
    double textTop() const { return m_bounds.yMin.value + TextGutter; }
    double scrollOffset() const;

private:
    void relayout();
    void touch()
    {
        ++m_version;
        if (m_changeCounter)
            ++*m_changeCounter;
    }
    void textChanged();
    void applyAutoSize();
    void keepCaretInView();
    void clampScroll();
    std::u16string filterTyped(std::u16string_view typed, size_t room) const;

    const FontSource &m_fonts;
    FormattedText m_text;
    TextFormat m_newFormat;
    Rect m_bounds;
    bool m_html = false;
    bool m_wordWrap = false;
    bool m_multiline = false;
    bool m_password = false;
    bool m_editable = false;
    bool m_selectable = true;
    bool m_border = false;
    bool m_background = false;
    uint32_t m_borderColor = 0x000000;
    uint32_t m_backgroundColor = 0xFFFFFF;
    bool m_condenseWhite = false;
    bool m_embedFonts = false;
    int m_maxChars = 0;
    CharacterRestriction m_restrict;
    AutoSize m_autoSize = AutoSize::None;
    std::string m_variable;
    std::optional<std::u16string> m_bound;

    int m_scroll = 1;
    int m_hscroll = 0;
    size_t m_anchor = 0, m_caret = 0;
    double m_goalX = -1; // the column Up and Down keep to
    bool m_focused = false;
    bool m_caretOn = true;

    uint64_t m_version = 1;
    uint64_t *m_changeCounter = nullptr;
    uint64_t m_scrollerVersion = 0;
    uint64_t m_scrollerSeenVersion = 0;
    std::optional<std::array<int, 4>> m_scrollerSeen;
    mutable std::unique_ptr<TextLayout> m_layout;
};

} // namespace swf
