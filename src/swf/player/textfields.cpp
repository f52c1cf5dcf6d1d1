// Text fields in the player: the fonts they use, their state on each placed instance, the
// keyboard focus, typing and the pointer on them.

#include "hittest.h"
#include "player.h"
#include "text/utf.h"
#include "format/asciicase.h"

#include <algorithm>

namespace swf {

const FontCharacter *PlayerFonts::font(uint16_t id) const
{
    for (const FontCharacter *f : m_fonts) {
        if (f->id == id)
            return f;
    }
    return nullptr;
}

FontFace PlayerFonts::face(const TextFormat &format, bool embedded) const
{
    FontFace device{0, deviceFamilyFor(format.font), format.bold, format.italic};
    if (!embedded)
        return device;
    // The tag's own font while the format still names it; else the embedded font of that name
    // and style, or of that name in another style.
    if (format.fontId) {
        const FontCharacter *f = font(format.fontId);
        if (f && f->glyphCount() > 0 && equalsIgnoringCase(f->name, format.font) && f->bold == format.bold
            && f->italic == format.italic)
            return FontFace{f->id, device.device, f->bold, f->italic};
    }
    const FontCharacter *nameOnly = nullptr;
    for (const FontCharacter *f : m_fonts) {
        if (f->glyphCount() == 0 || !equalsIgnoringCase(f->name, format.font))
            continue;
        if (f->bold == format.bold && f->italic == format.italic)
            return FontFace{f->id, device.device, f->bold, f->italic};
        if (!nameOnly || f->id == format.fontId)
            nameOnly = f;
    }
    if (nameOnly)
        return FontFace{nameOnly->id, device.device, nameOnly->bold, nameOnly->italic};
    // No such font in the movie: the system's, so that the text can still be read.
    return device;
}

VerticalMetrics PlayerFonts::vertical(const FontFace &face) const
{
    if (face.fontId) {
        const FontCharacter *f = font(face.fontId);
        if (f && f->layout)
            return VerticalMetrics{double(f->layout->fontAscent), double(f->layout->fontDescent)};
    }
    return deviceFonts().vertical(face.device, face.bold, face.italic);
}

FontSource::Glyph PlayerFonts::glyph(const FontFace &face, char32_t c) const
{
    if (face.fontId) {
        const FontCharacter *f = font(face.fontId);
        if (f) {
            const int index = c <= 0xFFFF ? f->glyphIndexForCode(uint16_t(c)) : -1;
            if (index < 0)
                return Glyph{-1, 0};
            if (f->layout && size_t(index) < f->layout->fontAdvanceTable.size())
                return Glyph{index, double(f->layout->fontAdvanceTable[size_t(index)])};
            return Glyph{index, deviceFonts().advance(face.device, face.bold, face.italic, c)};
        }
    }
    return Glyph{0, deviceFonts().advance(face.device, face.bold, face.italic, c)};
}

void Player::makeTextField(DisplayObject &obj)
{
    const auto *edit = static_cast<const EditTextCharacter *>(obj.character);
    // Fonts are looked up in the dictionary of the movie the field comes from.
    LoadedMovie &movie = const_cast<LoadedMovie &>(edit->movie ? *edit->movie : *m_main);
    TextField::TagFont tagFont;
    if (edit->def->fontId) {
        if (const FontCharacter *f = movie.fonts.font(*edit->def->fontId)) {
            tagFont.name = f->name;
            tagFont.bold = f->bold;
            tagFont.italic = f->italic;
        }
    }
    obj.text = std::make_unique<TextField>(*edit->def, movie.fonts, tagFont, movie.version());
    obj.text->setChangeCounter(&m_changes);
}

void Player::collectFields(TimelineInstance &owner, const Affine &world, int nesting, std::vector<FieldPlace> &out)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return;
    for (auto &[depth, obj] : owner.m_list) {
        const Affine w = world * obj.matrix;
        if (obj.text)
            out.push_back(FieldPlace{&obj, w, &owner});
        else if (obj.timeline)
            collectFields(*obj.timeline, w, nesting + 1, out);
    }
}

namespace {

int versionOfField(const DisplayObject &obj)
{
    return obj.character && obj.character->movie ? obj.character->movie->version() : 6;
}

} // namespace

void Player::textEdited()
{
    if (!m_scriptHost || !m_focus)
        return;
    for (const FieldPlace &f : textFields()) {
        if (f.object->serial != m_focus)
            continue;
        TextField &field = *f.object->text;
        const std::weak_ptr<int> alive = f.object->alive;
        if (!field.variable().empty() && f.owner) {
            const std::u16string text = field.html() ? field.htmlText() : field.text();
            field.setBoundValue(text);
            m_scriptHost->writeVariable(*this, *f.owner, field.variable(), encodeMovieString(text, versionOfField(*f.object)));
            if (alive.expired())
                return;
        }
        m_scriptHost->textEvent(*this, *f.object, TextEvent::Changed, nullptr);
        if (!alive.expired())
            reportScroller(*f.object);
        return;
    }
}

void Player::reportScroller(DisplayObject &obj)
{
    if (obj.text && obj.text->takeScrollerChange() && m_scriptHost)
        m_scriptHost->textEvent(*this, obj, TextEvent::Scroller, nullptr);
}

void Player::syncBoundFields()
{
    if (!m_scriptHost)
        return;
    // Scripts run from here (getters, handlers) may take fields away: each is checked first.
    std::vector<std::pair<FieldPlace, std::weak_ptr<int>>> places;
    for (const FieldPlace &place : textFields())
        places.emplace_back(place, place.object->alive);
    for (const auto &[place, alive] : places) {
        if (alive.expired())
            continue;
        TextField &field = *place.object->text;
        if (!field.variable().empty() && place.owner) {
            const int version = versionOfField(*place.object);
            const ScriptHost::BoundVariable v = m_scriptHost->readVariable(*this, *place.owner, field.variable());
            if (alive.expired())
                continue;
            if (v.found && !v.defined) {
                // A variable still undefined takes the field's own text, as the original player does.
                const std::u16string text = field.html() ? field.htmlText() : field.text();
                if (!text.empty())
                    m_scriptHost->writeVariable(*this, *place.owner, field.variable(), encodeMovieString(text, version));
                field.setBoundValue(text);
            } else if (v.found) {
                std::u16string shown = decodeMovieString(v.value, version);
                // A value that did not change since the field last showed or set it leaves what
                // the user typed since alone.
                if (field.boundValue() != shown) {
                    field.setBoundValue(shown);
                    if (field.html())
                        field.setHtmlText(shown);
                    else
                        field.setText(shown);
                }
            }
        }
        if (!alive.expired())
            reportScroller(*place.object);
    }
}

std::vector<Player::FieldPlace> Player::textFields()
{
    std::vector<FieldPlace> out;
    for (auto &[number, level] : m_levels) {
        if (level.timeline)
            collectFields(*level.timeline, level.matrix, 0, out);
    }
    return out;
}

DisplayObject *Player::focusedObject()
{
    if (!m_focus)
        return nullptr;
    for (const FieldPlace &f : textFields()) {
        if (f.object->serial == m_focus)
            return f.object;
    }
    // The field has left the stage: so has the focus.
    m_focus = 0;
    return nullptr;
}

TextField *Player::focusedText()
{
    DisplayObject *obj = focusedObject();
    return obj ? obj->text.get() : nullptr;
}

bool Player::setFocus(DisplayObject *obj)
{
    if (obj && (!obj->text || !obj->text->selectable()))
        return false;
    DisplayObject *old = focusedObject();
    if (old && old != obj)
        old->text->setFocused(false);
    m_focus = obj ? obj->serial : 0;
    if (obj) {
        obj->text->setFocused(true);
        obj->text->selectAll();
    }
    if (old == obj || !m_scriptHost)
        return true;
    // The field that loses the keyboard hears of it first, then the one that takes it; a
    // handler may remove either.
    const std::weak_ptr<int> objAlive = obj ? std::weak_ptr<int>(obj->alive) : std::weak_ptr<int>();
    const std::weak_ptr<int> oldAlive = old ? std::weak_ptr<int>(old->alive) : std::weak_ptr<int>();
    if (old)
        m_scriptHost->textEvent(*this, *old, TextEvent::KillFocus, objAlive.expired() ? nullptr : obj);
    if (obj && !objAlive.expired())
        m_scriptHost->textEvent(*this, *obj, TextEvent::SetFocus, oldAlive.expired() ? nullptr : old);
    return true;
}

bool Player::typeText(std::u16string_view text)
{
    TextField *t = focusedText();
    if (!t || !t->type(text))
        return false;
    textEdited();
    return true;
}

bool Player::editKey(EditKey key, bool shift)
{
    TextField *t = focusedText();
    if (!t)
        return false;
    switch (key) {
    case EditKey::Backspace:
    case EditKey::Delete:
    case EditKey::Enter: {
        const bool changed = key == EditKey::Backspace ? t->backspace() : key == EditKey::Delete ? t->deleteForward() : t->enter();
        if (changed)
            textEdited();
        return changed;
    }
    case EditKey::SelectAll: t->selectAll(); return true;
    case EditKey::Left: t->moveCaret(CaretMove::Left, shift); return true;
    case EditKey::Right: t->moveCaret(CaretMove::Right, shift); return true;
    case EditKey::Up: t->moveCaret(CaretMove::Up, shift); return true;
    case EditKey::Down: t->moveCaret(CaretMove::Down, shift); return true;
    case EditKey::Home: t->moveCaret(CaretMove::LineStart, shift); return true;
    case EditKey::End: t->moveCaret(CaretMove::LineEnd, shift); return true;
    case EditKey::TextStart: t->moveCaret(CaretMove::TextStart, shift); return true;
    case EditKey::TextEnd: t->moveCaret(CaretMove::TextEnd, shift); return true;
    case EditKey::WordLeft: t->moveCaret(CaretMove::WordLeft, shift); return true;
    case EditKey::WordRight: t->moveCaret(CaretMove::WordRight, shift); return true;
    }
    return false;
}

std::u16string Player::selectedText()
{
    TextField *t = focusedText();
    // A password field keeps its text to itself.
    return t && !t->password() ? t->selectedText() : std::u16string();
}

bool Player::cutSelection()
{
    TextField *t = focusedText();
    if (!t || t->password() || !t->editable() || t->selectionBegin() == t->selectionEnd())
        return false;
    return typeText(u"");
}

bool Player::paste(std::u16string_view text)
{
    TextField *t = focusedText();
    if (!t || !t->editable())
        return false;
    // A single-line field takes the lines pasted into it as one.
    std::u16string one(FormattedText::normalizeBreaks(text));
    if (!t->multiline())
        std::replace(one.begin(), one.end(), u'\r', u' ');
    return typeText(one);
}

bool Player::tabFocus(bool backwards)
{
    // Input fields in reading order: top to bottom, then left to right, as the player orders
    // objects without a tab index.
    struct Entry
    {
        DisplayObject *obj;
        double x, y;
    };
    std::vector<Entry> order;
    for (const FieldPlace &f : textFields()) {
        const TextField &t = *f.object->text;
        if (!t.editable())
            continue;
        const Rect &b = t.bounds();
        order.push_back(Entry{f.object, f.world.mapX(b.xMin.value, b.yMin.value), f.world.mapY(b.xMin.value, b.yMin.value)});
    }
    if (order.empty())
        return false;
    std::stable_sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    const DisplayObject *current = focusedObject();
    size_t at = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].obj == current)
            at = i;
    }
    size_t next;
    if (at == order.size())
        next = backwards ? order.size() - 1 : 0;
    else
        next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    return setFocus(order[next].obj);
}

void Player::setCaretOn(bool on)
{
    if (TextField *t = focusedText())
        t->setCaretOn(on);
}

bool Player::textPointer(PointerEvent event)
{
    if (event == PointerEvent::Up) {
        const bool was = m_selecting;
        m_selecting = false;
        return was;
    }
    if (event == PointerEvent::Move) {
        if (!m_selecting)
            return false;
        for (const FieldPlace &f : textFields()) {
            if (f.object->serial != m_focus)
                continue;
            if (const auto p = unmap(f.world, Point{m_pointerX, m_pointerY}))
                f.object->text->pointerTo(p->x, p->y, true);
            return true;
        }
        m_selecting = false;
        return false;
    }
    if (event != PointerEvent::Down)
        return false;
    // The topmost selectable field under the pointer takes the press.
    const std::vector<FieldPlace> fields = textFields();
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        TextField &t = *it->object->text;
        const auto p = unmap(it->world, Point{m_pointerX, m_pointerY});
        if (!p)
            continue;
        const Rect &b = t.bounds();
        if (p->x < b.xMin.value || p->x > b.xMax.value || p->y < b.yMin.value || p->y > b.yMax.value)
            continue;
        if (!t.selectable())
            break;
        if (it->object->serial != m_focus)
            setFocus(it->object);
        t.pointerTo(p->x, p->y, false);
        m_selecting = true;
        return true;
    }
    // A press anywhere else takes the keyboard from the field.
    setFocus(nullptr);
    return false;
}

} // namespace swf
