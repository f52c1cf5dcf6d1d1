#include "textfieldbinding.h"

#include "clip.h"
#include "engine.h"
#include "text/utf.h"

namespace swf::script {

namespace {

// Script strings hold UTF-8 from version 6 on and the author's code page (Latin-1) before.
std::string toScriptString(std::u16string_view text, int version)
{
    if (version >= 6)
        return utf16ToUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c < 256 ? char(c) : '?');
    return out;
}

std::u16string fromScriptString(const std::string &s, int version)
{
    return decodeMovieString(s, version);
}

// One step of a path: clips by the names of their children, "_parent" and ".." up; other
// objects by their properties.
Object *step(Engine &engine, Object *from, const std::string &segment)
{
    if (segment == "_root" || segment == "_level0")
        return engine.rootClip();
    if (!from)
        return nullptr;
    if (from->isClip()) {
        TimelineInstance *t = static_cast<ClipObject *>(from)->timeline();
        if (!t)
            return nullptr;
        if (segment == ".." || segment == "_parent") {
            const cliptree::Location loc = cliptree::locate(const_cast<TimelineInstance &>(engine.player().root()), t);
            return loc.parent ? engine.clipObject(loc.parent) : nullptr;
        }
        DisplayObject *child = cliptree::childNamed(*t, segment, engine.heap().caseInsensitive());
        if (child && child->timeline)
            return engine.clipObject(child->timeline.get());
    }
    const Value v = from->get(engine, segment);
    return v.isMovieClip() ? nullptr : v.asObject();
}

} // namespace

VariableSlot resolveVariable(Engine &engine, TimelineInstance *owner, const std::string &variable)
{
    VariableSlot slot;
    Object *at = owner ? static_cast<Object *>(engine.clipObject(owner)) : engine.rootClip();
    // The name is what follows the last ':' (slash paths) or else the last '.'.
    std::string path;
    const size_t colon = variable.rfind(':');
    if (colon != std::string::npos) {
        path = variable.substr(0, colon);
        slot.name = variable.substr(colon + 1);
    } else {
        const size_t dot = variable.rfind('.');
        if (dot != std::string::npos) {
            path = variable.substr(0, dot);
            slot.name = variable.substr(dot + 1);
        } else {
            slot.name = variable;
        }
    }
    if (!path.empty() && path[0] == '/') {
        at = engine.rootClip();
        path.erase(0, 1);
    }
    size_t i = 0;
    while (at && i < path.size()) {
        size_t j = path.find_first_of("./", i);
        if (j == std::string::npos)
            j = path.size();
        const std::string segment = path.substr(i, j - i);
        if (!segment.empty())
            at = step(engine, at, segment);
        i = j + 1;
    }
    slot.object = slot.name.empty() ? nullptr : at;
    return slot;
}

void syncBoundFields(Engine &engine)
{
    const int version = engine.version();
    for (const Player::FieldPlace &place : engine.player().textFields()) {
        TextField &field = *place.object->text;
        if (field.variable().empty())
            continue;
        const VariableSlot slot = resolveVariable(engine, place.owner, field.variable());
        if (!slot.object)
            continue;
        const Value value = slot.object->get(engine, slot.name);
        if (value.isUndefined()) {
            // The field's text becomes the variable's first value.
            const std::u16string text = field.html() ? field.htmlText() : field.text();
            if (!text.empty())
                slot.object->set(engine, slot.name, Value(toScriptString(text, version)));
            field.setBoundValue(text);
            continue;
        }
        const std::u16string shown = fromScriptString(toString(engine, value, version), version);
        if (field.boundValue() == shown)
            continue;
        field.setBoundValue(shown);
        if (field.html())
            field.setHtmlText(shown);
        else
            field.setText(shown);
    }
}

void fieldEdited(Engine &engine, DisplayObject &object, TimelineInstance *owner)
{
    if (!object.text || object.text->variable().empty())
        return;
    TextField &field = *object.text;
    const VariableSlot slot = resolveVariable(engine, owner, field.variable());
    if (!slot.object)
        return;
    const std::u16string text = field.html() ? field.htmlText() : field.text();
    slot.object->set(engine, slot.name, Value(toScriptString(text, engine.version())));
    field.setBoundValue(text);
}

void Engine::tickEnded(Player &)
{
    syncBoundFields(*this);
}

void Engine::textEdited(Player &, DisplayObject &field, TimelineInstance *owner)
{
    fieldEdited(*this, field, owner);
}

} // namespace swf::script
