// TextSnapshot: the static text (DefineText) a clip shows, as characters a script can count,
// read, search and mark as selected. Each method answers only when given the number of
// arguments it takes, as the player does (undefined otherwise). The selection is kept as
// marks on characters; the program does not paint it.
#include "clip.h"
#include "format/asciicase.h"
#include "engine.h"

#include "player/character.h"

#include <cmath>
#include <vector>

namespace swf::script {

namespace {

struct TextSnapshotState final : NativeState
{
    static constexpr char Kind[] = "TextSnapshot";
    const char *kind() const override { return Kind; }
    void markChildren(Marker &m) override { m.mark(clip); }
    Value clip;
    std::vector<bool> selected; // one mark per character
};

TextSnapshotState *snapshot(NativeCall &call)
{
    return nativeStateOf<TextSnapshotState>(call.thisObject());
}

// The characters of the static text placed in the clip, in depth order (UTF-8 for each code).
std::vector<std::string> characters(Engine &e, TextSnapshotState &s)
{
    std::vector<std::string> out;
    ClipObject *clip = e.resolveClip(s.clip);
    TimelineInstance *t = clip ? clip->timeline() : nullptr;
    if (!t)
        return out;
    for (const auto &[depth, obj] : t->displayList()) {
        if (!obj.character || obj.character->kind != CharacterKind::Text)
            continue;
        const auto *text = static_cast<const TextCharacter *>(obj.character);
        const FontCharacter *font = nullptr;
        for (const TextRecord &r : text->def->textRecords) {
            if (r.fontId) {
                const Character *c = e.player().character(*obj.character, *r.fontId);
                font = c && c->kind == CharacterKind::Font ? static_cast<const FontCharacter *>(c) : nullptr;
            }
            for (const GlyphEntry &g : r.glyphEntries) {
                const uint32_t code = font && g.glyphIndex < font->codes.size() ? font->codes[g.glyphIndex] : '?';
                std::string ch;
                if (code < 0x80) {
                    ch += char(code);
                } else if (code < 0x800) {
                    ch += char(0xc0 | (code >> 6));
                    ch += char(0x80 | (code & 0x3f));
                } else {
                    ch += char(0xe0 | (code >> 12));
                    ch += char(0x80 | ((code >> 6) & 0x3f));
                    ch += char(0x80 | (code & 0x3f));
                }
                out.push_back(std::move(ch));
            }
        }
    }
    if (s.selected.size() != out.size())
        s.selected.assign(out.size(), false);
    return out;
}

// A character index from a script value, clamped to [0, count].
size_t indexArg(NativeCall &call, size_t i, size_t count)
{
    const double v = toInteger(call.number(i));
    return v <= 0 ? 0 : v >= double(count) ? count : size_t(v);
}

// new TextSnapshot(clip): a snapshot of that clip; anything else leaves a plain object, which has
// no text at all.
Value textSnapshotConstruct(NativeCall &call)
{
    if (call.count() == 1 && call.engine.resolveClip(call.arg(0))) {
        if (TextSnapshotState *s = giveNativeState<TextSnapshotState>(call))
            s->clip = call.arg(0);
    }
    return call.thisValue;
}

// getCount()
Value tsGetCount(NativeCall &call)
{
    TextSnapshotState *s = snapshot(call);
    if (!s || call.count() != 0)
        return {};
    return Value(double(characters(call.engine, *s).size()));
}

// findText(start, text, caseSensitive): the index where text is found from start, or -1.
Value tsFindText(NativeCall &call)
{
    TextSnapshotState *s = snapshot(call);
    if (!s || call.count() != 3)
        return {};
    const std::vector<std::string> chars = characters(call.engine, *s);
    const std::string wanted = call.string(1);
    const bool caseSensitive = toBoolean(call.arg(2), call.version);
    const double startArg = call.number(0);
    if (std::isnan(startArg) || wanted.empty())
        return Value(-1.0);
    std::string all;
    std::vector<size_t> offsets;
    for (const std::string &c : chars) {
        offsets.push_back(all.size());
        all += c;
    }
    auto fold = [&](std::string x) {
        if (!caseSensitive) {
            for (char &c : x)
                c = asciiLower(c);
        }
        return x;
    };
    const std::string hay = fold(all), needle = fold(wanted);
    for (size_t i = indexArg(call, 0, chars.size()); i < chars.size(); ++i) {
        if (hay.compare(offsets[i], needle.size(), needle) == 0)
            return Value(double(i));
    }
    return Value(-1.0);
}

// getSelected(start, end): whether any character in [start, end) is selected.
Value tsGetSelected(NativeCall &call)
{
    TextSnapshotState *s = snapshot(call);
    if (!s || call.count() != 2)
        return {};
    const size_t n = characters(call.engine, *s).size();
    const size_t from = indexArg(call, 0, n), to = std::max(from + 1, indexArg(call, 1, n));
    for (size_t i = from; i < to && i < n; ++i) {
        if (s->selected[i])
            return Value(true);
    }
    return Value(false);
}

// getSelectedText(includeLineEndings): the selected characters.
Value tsGetSelectedText(NativeCall &call)
{
    TextSnapshotState *s = snapshot(call);
    if (!s || call.count() > 1)
        return {};
    const std::vector<std::string> chars = characters(call.engine, *s);
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (s->selected[i])
            out += chars[i];
    }
    return Value(out);
}

// getText(start, end, includeLineEndings): the characters in [start, end], at least one.
Value tsGetText(NativeCall &call)
{
    TextSnapshotState *s = snapshot(call);
    if (!s || call.count() < 2 || call.count() > 3)
        return {};
    const std::vector<std::string> chars = characters(call.engine, *s);
    const size_t n = chars.size();
    const size_t from = indexArg(call, 0, n), to = std::max(from + 1, indexArg(call, 1, n));
    std::string out;
    for (size_t i = from; i < to && i < n; ++i)
        out += chars[i];
    return Value(out);
}

// hitTestTextNearPos(x, y, maxDistance): the character nearest the point; the program keeps
// no glyph positions for scripts, so none is ever found (-1).
Value tsHitTestTextNearPos(NativeCall &call)
{
    TextSnapshotState *s = snapshot(call);
    if (!s || call.count() < 2 || call.count() > 3)
        return {};
    return Value(-1.0);
}

// setSelected(start, end, select): marks the characters in [start, end).
Value tsSetSelected(NativeCall &call)
{
    TextSnapshotState *s = snapshot(call);
    if (!s || call.count() != 3)
        return {};
    const size_t n = characters(call.engine, *s).size();
    const size_t from = indexArg(call, 0, n), to = indexArg(call, 1, n);
    const bool select = toBoolean(call.arg(2), call.version);
    for (size_t i = from; i < to && i < n; ++i)
        s->selected[i] = select;
    return {};
}

// setSelectColor(color): the selection is not painted.
Value tsSetSelectColor(NativeCall &)
{
    return {};
}

const NativeMethod methods[] = {
    {"findText", tsFindText},
    {"getCount", tsGetCount},
    {"getSelected", tsGetSelected},
    {"getSelectedText", tsGetSelectedText},
    {"getText", tsGetText},
    {"setSelectColor", tsSetSelectColor},
    {"hitTestTextNearPos", tsHitTestTextNearPos},
    {"setSelected", tsSetSelected},
};

// MovieClip.prototype.getTextSnapshot(): a snapshot of the clip.
Value mcGetTextSnapshot(NativeCall &call)
{
    if (!call.engine.resolveClip(call.thisValue))
        return {};
    Object *proto = call.engine.prototypeOf("TextSnapshot");
    Object *ctor = proto ? proto->get(call.engine, "constructor").asObject() : nullptr;
    return call.engine.construct(ctor, std::vector<Value>{call.thisValue});
}

} // namespace

void installTextSnapshotClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor("TextSnapshot", textSnapshotConstruct, proto);
    engine.global()->defineOwn("TextSnapshot", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
    if (Object *clipProto = engine.prototypeOf("MovieClip")) {
        clipProto->defineOwn("getTextSnapshot", Value(static_cast<Object *>(engine.makeNative("getTextSnapshot", mcGetTextSnapshot))),
                             PropFlags::DontEnum | PropFlags::Since6);
    }
}

} // namespace swf::script
