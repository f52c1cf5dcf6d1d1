// Text fields in the player: the fonts they use, their state on each placed instance, typing
// and the pointer on them.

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
            // The original player reads the stored advance as unsigned: a font that stores
            // 40000 moves on by 40000, not back.
            if (f->layout && size_t(index) < f->layout->fontAdvanceTable.size())
                return Glyph{index, double(uint16_t(f->layout->fontAdvanceTable[size_t(index)]))};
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
    // Its variable is met before the next script runs, not at the end of the tick.
    if (!obj.text->variable().empty() && m_scriptHost)
        m_newBoundFields.emplace_back(&obj, obj.alive);
}

void Player::collectFields(TimelineInstance &owner, const Affine &world, int nesting, std::vector<FieldPlace> &out)
{
    collectFields(owner.m_list, owner, world, nesting, false, out);
}

// A button's state is part of the timeline that holds the button: its fields are that
// timeline's.
void Player::collectFields(DisplayList &list, TimelineInstance &owner, const Affine &world, int nesting, bool inButton,
                           std::vector<FieldPlace> &out)
{
    if (nesting >= PlayerLimits::MaxNesting)
        return;
    for (auto &[depth, obj] : list) {
        const Affine w = world * obj.matrix;
        if (obj.text)
            out.push_back(FieldPlace{&obj, w, &owner, inButton});
        else if (obj.timeline)
            collectFields(obj.timeline->m_list, *obj.timeline, w, nesting + 1, inButton, out);
        else if (obj.buttonState)
            collectFields(*obj.buttonState, owner, w, nesting + 1, true, out);
    }
}

TimelineInstance *Player::variableOwner(const DisplayObject &field)
{
    const DisplayObject *at = &field;
    for (int nesting = 0; at && nesting < PlayerLimits::MaxNesting; ++nesting) {
        if (at->parent)
            return at->parent;
        at = at->holder;
    }
    return nullptr;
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

void Player::syncBoundField(DisplayObject &obj)
{
    TextField &field = *obj.text;
    TimelineInstance *owner = variableOwner(obj);
    if (field.variable().empty() || !owner)
        return;
    const int version = versionOfField(obj);
    const std::weak_ptr<int> alive = obj.alive;
    const std::weak_ptr<int> ownerAlive = owner->aliveToken();
    const ScriptHost::BoundVariable v = m_scriptHost->readVariable(*this, *owner, field.variable());
    if (alive.expired())
        return;
    if (v.found && !v.defined) {
        // A variable still undefined takes the field's own text, as the original player does.
        const std::u16string text = field.html() ? field.htmlText() : field.text();
        if (!text.empty() && !ownerAlive.expired())
            m_scriptHost->writeVariable(*this, *owner, field.variable(), encodeMovieString(text, version));
        if (!alive.expired())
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

void Player::boundTextSet(DisplayObject &obj)
{
    TimelineInstance *owner = variableOwner(obj);
    if (!obj.text || obj.text->variable().empty() || !owner || !m_scriptHost)
        return;
    TextField &field = *obj.text;
    const std::u16string text = field.html() ? field.htmlText() : field.text();
    const int version = versionOfField(obj);
    const std::weak_ptr<int> alive = obj.alive;
    field.setBoundValue(text);
    m_scriptHost->writeVariable(*this, *owner, field.variable(), encodeMovieString(text, version));
    // A variable that did not take the text (read-only) keeps its value, and the field keeps
    // its text: it follows the variable again only once that changes.
    if (alive.expired() || !(owner = variableOwner(obj)))
        return;
    const ScriptHost::BoundVariable v = m_scriptHost->readVariable(*this, *owner, field.variable());
    if (!alive.expired() && v.found && v.defined)
        field.setBoundValue(decodeMovieString(v.value, version));
}

void Player::refreshBoundField(DisplayObject &obj)
{
    TimelineInstance *owner = variableOwner(obj);
    if (!obj.text || obj.text->variable().empty() || !owner || !m_scriptHost)
        return;
    TextField &field = *obj.text;
    if (!field.boundValue()) {
        syncBoundField(obj);
        return;
    }
    const ScriptHost::BoundVariable v = m_scriptHost->readVariable(*this, *owner, field.variable());
    if (!v.found || !v.defined || !v.onClip || !obj.text)
        return;
    const std::u16string shown = decodeMovieString(v.value, versionOfField(obj));
    if (field.boundValue() == shown)
        return;
    field.setBoundValue(shown);
    if (field.html())
        field.setHtmlText(shown);
    else
        field.setText(shown);
}

void Player::bindNewFields()
{
    if (!m_scriptHost || m_newBoundFields.empty())
        return;
    const auto fields = std::move(m_newBoundFields);
    m_newBoundFields.clear();
    for (const auto &[obj, alive] : fields) {
        if (!alive.expired())
            syncBoundField(*obj);
    }
}

void Player::syncBoundFields()
{
    if (!m_scriptHost)
        return;
    m_newBoundFields.clear(); // all of them are met here
    // Scripts run from here (getters, handlers) may take fields away: each is checked first.
    std::vector<std::pair<FieldPlace, std::weak_ptr<int>>> places;
    for (const FieldPlace &place : textFields())
        places.emplace_back(place, place.object->alive);
    for (const auto &[place, alive] : places) {
        if (alive.expired())
            continue;
        syncBoundField(*place.object);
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
        if (it->inButton)
            continue;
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
    if (focusedText())
        setFocus(nullptr);
    return false;
}

} // namespace swf
