// TextField, TextFormat and Selection. A text field's script object is a view of the field on
// the stage with the Flash 6 properties and methods; TextFormat objects carry formats in and
// out; Selection works on the field that has the keyboard.
#include "textfieldclass.h"
#include "format/asciicase.h"

#include "broadcaster.h"
#include "button.h"
#include "clip.h"
#include "engine.h"
#include "text/utf.h"
#include "textfieldbinding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace swf::script {

namespace {

// The objects of the fields on the stage, one per field, so that what a script hangs on one
// stays; entries go once their field has gone.
class FieldRegistry final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "TextFields"; }
    std::unordered_map<uint64_t, TextFieldObject *> objects;
    std::unordered_map<uint64_t, std::weak_ptr<int>> alive;
    void markChildren(Marker &m) override
    {
        for (auto it = objects.begin(); it != objects.end();) {
            if (alive[it->first].expired()) {
                alive.erase(it->first);
                it = objects.erase(it);
            } else {
                m.mark(it->second);
                ++it;
            }
        }
    }
};

FieldRegistry *registry(Engine &engine)
{
    return static_cast<FieldRegistry *>(engine.prototypeOf("__textFields"));
}

std::string lower(std::string_view s)
{
    std::string l(s);
    for (char &c : l)
        c = asciiLower(c);
    return l;
}

std::u16string toText(Engine &engine, const Value &v, int version)
{
    return decodeMovieString(toString(engine, v, version), version);
}

Value fromText(std::u16string_view s, int version)
{
    return Value(encodeMovieString(s, version));
}

const char *alignName(ParagraphAlign a)
{
    switch (a) {
    case ParagraphAlign::Left: return "left";
    case ParagraphAlign::Right: return "right";
    case ParagraphAlign::Center: return "center";
    case ParagraphAlign::Justify: return "justify";
    }
    return "left";
}

std::optional<ParagraphAlign> alignOf(const std::string &s)
{
    const std::string l = lower(s);
    if (l == "left") return ParagraphAlign::Left;
    if (l == "right") return ParagraphAlign::Right;
    if (l == "center") return ParagraphAlign::Center;
    if (l == "justify") return ParagraphAlign::Justify;
    return std::nullopt;
}

int32_t pixelsToTwips(double px)
{
    return std::isfinite(px) ? int32_t(std::clamp(std::lround(px * 20), -(1L << 30), 1L << 30)) : 0;
}

Value twipsToPixels(double twips)
{
    return Value(twips / 20.0);
}

// A TextFormat object's properties as wanted: null and undefined leave a property unset.
TextFormatSpec wantedOf(Engine &engine, Object *o, int version)
{
    TextFormatSpec s;
    if (!o)
        return s;
    auto get = [&](const char *name) { return o->get(engine, name); };
    auto str = [&](const char *name, std::optional<std::string> &out) {
        const Value v = get(name);
        if (!v.isNullish())
            out = toString(engine, v, version);
    };
    auto boolean = [&](const char *name, std::optional<bool> &out) {
        const Value v = get(name);
        if (!v.isNullish())
            out = toBoolean(v, version);
    };
    auto twips = [&](const char *name, std::optional<int32_t> &out) {
        const Value v = get(name);
        if (!v.isNullish())
            out = pixelsToTwips(toNumber(engine, v, version));
    };
    str("font", s.font);
    twips("size", s.size);
    if (const Value c = get("color"); !c.isNullish())
        s.color = uint32_t(toInt32(toNumber(engine, c, version))) & 0xFFFFFF;
    boolean("bold", s.bold);
    boolean("italic", s.italic);
    boolean("underline", s.underline);
    str("url", s.url);
    str("target", s.target);
    if (const Value a = get("align"); !a.isNullish())
        s.align = alignOf(toString(engine, a, version));
    twips("leftMargin", s.leftMargin);
    twips("rightMargin", s.rightMargin);
    twips("indent", s.indent);
    twips("blockIndent", s.blockIndent);
    twips("leading", s.leading);
    boolean("bullet", s.bullet);
    if (Object *stops = get("tabStops").asObject()) {
        std::vector<int32_t> out;
        const int32_t n = toInt32(toNumber(engine, stops->get(engine, "length"), version));
        for (int32_t i = 0; i < n && i < 1000; ++i)
            out.push_back(pixelsToTwips(toNumber(engine, stops->get(engine, std::to_string(i)), version)));
        s.tabStops = std::move(out);
    }
    return s;
}

// A TextFormat's properties live on the object itself, behind getters and setters on the
// prototype that convert what a script gives, as the original player's do.
enum class FormatKind : uint8_t { Text, Integer, Extent, Flag, Align, TabStops, Display };

struct FormatProperty
{
    const char *name;
    FormatKind kind;
};

// In the prototype's order (newest first, as for..in shows them).
constexpr FormatProperty formatProperties[] = {
    {"display", FormatKind::Display},  {"bullet", FormatKind::Flag},       {"tabStops", FormatKind::TabStops},
    {"blockIndent", FormatKind::Extent}, {"leading", FormatKind::Extent},   {"indent", FormatKind::Extent},
    {"rightMargin", FormatKind::Extent}, {"leftMargin", FormatKind::Extent}, {"align", FormatKind::Align},
    {"underline", FormatKind::Flag},   {"italic", FormatKind::Flag},       {"bold", FormatKind::Flag},
    {"target", FormatKind::Text},      {"url", FormatKind::Text},          {"color", FormatKind::Integer},
    {"size", FormatKind::Integer},     {"font", FormatKind::Text},
};
constexpr size_t formatPropertyCount = std::size(formatProperties);

std::optional<size_t> formatIndex(std::string_view name)
{
    for (size_t i = 0; i < formatPropertyCount; ++i) {
        if (name == formatProperties[i].name)
            return i;
    }
    return std::nullopt;
}

class TextFormatObject final : public Object
{
public:
    explicit TextFormatObject(Object *proto) : Object(proto)
    {
        values.fill(Value::null());
        values[*formatIndex("display")] = Value("block");
    }
    const char *className() const override { return "TextFormat"; }
    bool nativeKind() const override { return true; }
    void markChildren(Marker &m) override
    {
        for (const Value &v : values)
            m.mark(v);
    }
    std::array<Value, formatPropertyCount> values;
};

TextFormatObject *formatThis(NativeCall &call)
{
    Object *o = call.thisObject();
    return o && std::string_view(o->className()) == "TextFormat" ? static_cast<TextFormatObject *>(o) : nullptr;
}

// What a TextFormat property keeps of a value a script sets: null and undefined clear it, numbers
// are whole (text that is no number gives 0), margins and indents are never negative, an
// alignment or display it does not know is ignored, tab stops are copied as numbers.
std::optional<Value> formatValue(Engine &engine, FormatKind kind, const Value &v, int version)
{
    switch (kind) {
    case FormatKind::Align: {
        if (v.isNullish())
            return std::nullopt;
        const std::optional<ParagraphAlign> a = alignOf(toString(engine, v, version));
        return a ? std::optional<Value>(Value(alignName(*a))) : std::nullopt;
    }
    case FormatKind::Display: {
        if (v.isNullish())
            return std::nullopt;
        const std::string d = lower(toString(engine, v, version));
        if (d == "block" || d == "inline" || d == "none")
            return Value(d);
        return std::nullopt;
    }
    default: break;
    }
    if (v.isNullish())
        return Value::null();
    switch (kind) {
    case FormatKind::Text: return Value(toString(engine, v, version));
    case FormatKind::Integer: return Value(double(toInt32(toNumber(engine, v, version))));
    case FormatKind::Extent: return Value(double(std::max(0, toInt32(toNumber(engine, v, version)))));
    case FormatKind::Flag: return Value(toBoolean(v, version));
    case FormatKind::TabStops: {
        Object *from = v.asObject();
        if (!from)
            return Value::null();
        std::vector<Value> stops;
        const int32_t n = toInt32(toNumber(engine, from->get(engine, "length"), version));
        for (int32_t i = 0; i < n && i < 1000; ++i)
            stops.push_back(Value(double(toInt32(toNumber(engine, from->get(engine, std::to_string(i)), version)))));
        return Value(engine.makeArray(stops));
    }
    default: return Value::null();
    }
}

Value formatGet(NativeCall &call)
{
    TextFormatObject *self = formatThis(call);
    const std::optional<size_t> i = call.callee ? formatIndex(call.callee->name) : std::nullopt;
    return self && i ? self->values[*i] : Value();
}

Value formatSet(NativeCall &call)
{
    TextFormatObject *self = formatThis(call);
    const std::optional<size_t> i = call.callee ? formatIndex(call.callee->name) : std::nullopt;
    if (self && i) {
        if (std::optional<Value> v = formatValue(call.engine, formatProperties[*i].kind, call.arg(0), call.version))
            self->values[*i] = std::move(*v);
    }
    return Value();
}

void putFormat(Engine &engine, Object *o, const TextFormatSpec &s)
{
    if (std::string_view(o->className()) != "TextFormat")
        return;
    auto &values = static_cast<TextFormatObject *>(o)->values;
    auto put = [&](const char *name, Value v) { values[*formatIndex(name)] = std::move(v); };
    put("font", s.font ? Value(*s.font) : Value::null());
    put("size", s.size ? twipsToPixels(*s.size) : Value::null());
    put("color", s.color ? Value(double(*s.color)) : Value::null());
    put("bold", s.bold ? Value(*s.bold) : Value::null());
    put("italic", s.italic ? Value(*s.italic) : Value::null());
    put("underline", s.underline ? Value(*s.underline) : Value::null());
    put("url", s.url ? Value(*s.url) : Value::null());
    put("target", s.target ? Value(*s.target) : Value::null());
    put("align", s.align ? Value(alignName(*s.align)) : Value::null());
    put("leftMargin", s.leftMargin ? twipsToPixels(*s.leftMargin) : Value::null());
    put("rightMargin", s.rightMargin ? twipsToPixels(*s.rightMargin) : Value::null());
    put("indent", s.indent ? twipsToPixels(*s.indent) : Value::null());
    put("blockIndent", s.blockIndent ? twipsToPixels(*s.blockIndent) : Value::null());
    put("leading", s.leading ? twipsToPixels(*s.leading) : Value::null());
    put("bullet", s.bullet ? Value(*s.bullet) : Value::null());
    if (s.tabStops) {
        std::vector<Value> stops;
        for (int32_t t : *s.tabStops)
            stops.push_back(twipsToPixels(t));
        put("tabStops", Value(engine.makeArray(stops)));
    } else {
        put("tabStops", Value::null());
    }
}

// Each TextFormat carries getTextExtent as its own method (the prototype has none).
void giveTextExtent(Engine &engine, Object *o)
{
    if (Object *fn = engine.prototypeOf("__textExtent"))
        o->defineOwn("getTextExtent", Value(fn), PropFlags::DontEnum);
}

Object *makeTextFormat(Engine &engine, const TextFormatSpec &s)
{
    auto *o = engine.heap().make<TextFormatObject>(engine.prototypeOf("TextFormat"));
    giveTextExtent(engine, o);
    putFormat(engine, o, s);
    return o;
}

Value textFormatConstruct(NativeCall &call)
{
    // new TextFormat(font, size, color, bold, italic, underline, url, target, align,
    //                leftMargin, rightMargin, indent, leading)
    static const char *const names[] = {"font", "size", "color", "bold", "italic", "underline", "url",
                                        "target", "align", "leftMargin", "rightMargin", "indent", "leading"};
    auto *o = call.engine.heap().make<TextFormatObject>(call.engine.prototypeOf("TextFormat"));
    giveTextExtent(call.engine, o);
    for (size_t i = 0; i < std::size(names) && i < call.count(); ++i) {
        const size_t at = *formatIndex(names[i]);
        if (std::optional<Value> v = formatValue(call.engine, formatProperties[at].kind, call.arg(i), call.version))
            o->values[at] = std::move(*v);
    }
    return Value(static_cast<Object *>(o));
}

TextFieldObject *fieldThis(NativeCall &call)
{
    Object *o = call.thisObject();
    return o && std::string_view(o->className()) == "TextField" ? static_cast<TextFieldObject *>(o) : nullptr;
}

TextField *fieldOf(NativeCall &call)
{
    TextFieldObject *self = fieldThis(call);
    return self ? self->field(call.engine) : nullptr;
}

size_t indexArg(NativeCall &call, size_t i)
{
    const double n = call.number(i);
    return std::isfinite(n) && n > 0 ? size_t(std::min(n, 1e9)) : 0;
}

Value tfGetTextFormat(NativeCall &call)
{
    TextField *f = fieldOf(call);
    if (!f)
        return Value();
    // (), (index), (begin, end)
    size_t b = 0, e = f->length();
    if (call.count() >= 1 && !call.arg(0).isNullish()) {
        b = indexArg(call, 0);
        e = call.count() >= 2 && !call.arg(1).isNullish() ? indexArg(call, 1) : b + 1;
    }
    return Value(makeTextFormat(call.engine, f->textFormat(b, std::max(b, e))));
}

Value tfSetTextFormat(NativeCall &call)
{
    TextField *f = fieldOf(call);
    if (!f || call.count() == 0)
        return Value();
    // (format), (index, format), (begin, end, format)
    Object *format = call.arg(call.count() - 1).asObject();
    if (!format)
        return Value();
    size_t b = 0, e = f->length();
    if (call.count() == 2) {
        b = indexArg(call, 0);
        e = b + 1;
    } else if (call.count() >= 3) {
        b = indexArg(call, 0);
        e = indexArg(call, 1);
    }
    f->setTextFormat(b, std::max(b, e), wantedOf(call.engine, format, call.version));
    return Value();
}

Value tfGetNewTextFormat(NativeCall &call)
{
    TextField *f = fieldOf(call);
    return f ? Value(makeTextFormat(call.engine, TextFormatSpec::of(f->newTextFormat()))) : Value();
}

Value tfSetNewTextFormat(NativeCall &call)
{
    TextField *f = fieldOf(call);
    if (f && call.arg(0).asObject())
        f->setNewTextFormat(wantedOf(call.engine, call.arg(0).asObject(), call.version));
    return Value();
}

Value tfReplaceSel(NativeCall &call)
{
    TextField *f = fieldOf(call);
    if (f)
        f->replace(f->selectionBegin(), f->selectionEnd(), toText(call.engine, call.arg(0), call.version));
    return Value();
}

Value tfGetDepth(NativeCall &call)
{
    TextFieldObject *self = fieldThis(call);
    DisplayObject *obj = self ? self->object(call.engine) : nullptr;
    return obj ? Value(double(obj->scriptDepth())) : Value();
}

Value tfRemoveTextField(NativeCall &call)
{
    TextFieldObject *self = fieldThis(call);
    if (DisplayObject *obj = self ? self->object(call.engine) : nullptr)
        call.engine.player().remove(*obj);
    return Value();
}

// TextField.getFontList(): the device fonts a movie may name.
Value tfGetFontList(NativeCall &call)
{
    std::vector<Value> names;
    for (const char *n : {"_sans", "_serif", "_typewriter", "Arial", "Courier New", "Times New Roman", "Verdana"})
        names.emplace_back(n);
    return Value(call.engine.makeArray(names));
}

const NativeMethod textFieldMethods[] = {
    {"getTextFormat", tfGetTextFormat},
    {"setTextFormat", tfSetTextFormat},
    {"getNewTextFormat", tfGetNewTextFormat},
    {"setNewTextFormat", tfSetNewTextFormat},
    {"replaceSel", tfReplaceSel},
    {"getDepth", tfGetDepth},
    {"removeTextField", tfRemoveTextField},
};

const NativeMethod textFieldStatics[] = {
    {"getFontList", tfGetFontList},
};

// The fonts of the movie at level 0, for measuring outside any field.
const FontSource &mainFonts(Engine &engine)
{
    Player &p = engine.player();
    DisplayObject *level = p.level(0);
    const LoadedMovie *movie = level ? p.movieOf(*level) : nullptr;
    static const DeviceFontSource fallback(defaultDeviceFonts());
    return movie ? static_cast<const FontSource &>(movie->fonts) : fallback;
}

// TextFormat.getTextExtent(text): the size the text takes on one line in this format.
Value formatGetTextExtent(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return Value();
    TextField measure(Rect{Twips{0}, Twips{1 << 20}, Twips{0}, Twips{1 << 20}}, mainFonts(call.engine));
    measure.setNewTextFormat(wantedOf(call.engine, self, call.version));
    measure.setText(toText(call.engine, call.arg(0), call.version));
    Object *out = call.engine.makeObject();
    out->set(call.engine, "width", twipsToPixels(std::ceil(measure.textWidth() / 20) * 20));
    out->set(call.engine, "height", twipsToPixels(std::ceil(measure.textHeight() / 20) * 20));
    return Value(out);
}

// MovieClip.createTextField(name, depth, x, y, width, height).
Value mcCreateTextField(NativeCall &call)
{
    ClipObject *clip = call.engine.resolveClip(call.thisValue);
    DisplayObject *into = clip ? clip->displayObject(call.engine) : nullptr;
    if (!into || call.count() < 6)
        return Value();
    const double depth = call.number(1);
    if (!std::isfinite(depth))
        return Value();
    // Place and size are whole pixels, cut toward zero (what is no number is 0); a negative
    // size stretches the box the other way from its origin. Sizes are held within half the
    // twips there are, so that the box's width and height fit as well.
    const auto whole = [&](size_t i) { return toInt32(call.number(i)); };
    const auto twips = [&](size_t i) {
        return int32_t(std::clamp<int64_t>(int64_t(whole(i)) * 20, -(int64_t(1) << 30), int64_t(1) << 30));
    };
    const int32_t w = twips(4), h = twips(5);
    const Rect bounds{Twips{std::min(0, w)}, Twips{std::max(0, w)}, Twips{std::min(0, h)}, Twips{std::max(0, h)}};
    DisplayObject *made =
        call.engine.player().createTextField(*into, call.string(0), int32_t(std::clamp(depth, -2147483648.0, 2147483647.0)), bounds);
    if (!made)
        return Value();
    Player &p = call.engine.player();
    p.setX(*made, whole(2));
    p.setY(*made, whole(3));
    // Version 8 files get the new field back; older ones get nothing.
    return call.version >= 8 ? textFieldValue(call.engine, *made) : Value();
}

// Selection: the field with the keyboard.
Object *selectionObject(Engine &engine)
{
    return engine.global()->get(engine, "Selection").asObject();
}

Value focusValue(Engine &engine, DisplayObject *obj)
{
    return obj ? Value(engine.player().targetPath(*obj)) : Value::null();
}

Value selGetFocus(NativeCall &call)
{
    return focusValue(call.engine, call.engine.player().focusedObject());
}

// What Selection.setFocus names: a field, a clip or a button, by object or by path.
DisplayObject *focusTargetFromValue(NativeCall &call, const Value &v)
{
    if (Object *o = v.asObject(); o && std::string_view(o->className()) == "TextField")
        return static_cast<TextFieldObject *>(o)->object(call.engine);
    if (ClipObject *clip = call.engine.resolveClip(v))
        return clip->displayObject(call.engine);
    if (!v.isString())
        return nullptr;
    Player &p = call.engine.player();
    // A path from the timeline of the calling code, or from the root.
    DisplayObject *from = p.level(0);
    if (ClipObject *c = call.engine.resolveClip(call.thisValue))
        from = c->displayObject(call.engine);
    return from ? p.resolveTarget(*from, v.asString()) : nullptr;
}

// A clip takes the focus from a script once it asks for it (focusEnabled or tabEnabled) or
// has button events; fields and buttons always may.
bool scriptMayFocus(Engine &engine, DisplayObject &obj)
{
    if (obj.text || !obj.timeline)
        return true;
    ClipObject *clip = engine.clipObjectOf(&obj);
    if (!clip)
        return false;
    const int v = engine.version();
    return toBoolean(clip->get(engine, "focusEnabled"), v) || toBoolean(clip->get(engine, "tabEnabled"), v)
           || (obj.clipActions && obj.clipActions->allEventFlags) || engine.handlesPointer(engine.player(), obj);
}

Value selSetFocus(NativeCall &call)
{
    Player &p = call.engine.player();
    // No argument is no request; null or undefined alone takes the focus away.
    if (call.count() == 0)
        return Value(false);
    if (call.arg(0).isNullish()) {
        if (call.count() > 1)
            return Value(false);
        p.setFocus(nullptr);
        return Value(true);
    }
    DisplayObject *target = focusTargetFromValue(call, call.arg(0));
    return Value(target && scriptMayFocus(call.engine, *target) && p.setFocus(target));
}

Value selIndex(NativeCall &call, int which)
{
    TextField *f = call.engine.player().focusedText();
    if (!f)
        return Value(-1);
    return Value(double(which == 0 ? f->selectionBegin() : which == 1 ? f->selectionEnd() : f->caret()));
}

Value selGetBeginIndex(NativeCall &call) { return selIndex(call, 0); }
Value selGetEndIndex(NativeCall &call) { return selIndex(call, 1); }
Value selGetCaretIndex(NativeCall &call) { return selIndex(call, 2); }

Value selSetSelection(NativeCall &call)
{
    // Only a call with both ends counts: one with fewer or more arguments changes nothing.
    if (call.count() != 2)
        return Value();
    if (TextField *f = call.engine.player().focusedText())
        f->setSelection(indexArg(call, 0), indexArg(call, 1));
    return Value();
}

const NativeMethod selectionMethods[] = {
    {"getFocus", selGetFocus},
    {"setFocus", selSetFocus},
    {"getBeginIndex", selGetBeginIndex},
    {"getEndIndex", selGetEndIndex},
    {"getCaretIndex", selGetCaretIndex},
    {"setSelection", selSetSelection},
};

} // namespace

TextFieldObject::TextFieldObject(Object *proto, DisplayObject &obj, std::string path)
    : Object(proto), m_obj(&obj), m_alive(obj.alive), m_path(std::move(path))
{
}

DisplayObject *TextFieldObject::object(Engine &engine) const
{
    if (!m_alive.expired())
        return m_obj;
    // Gone: whatever field now stands at the same path.
    DisplayObject *level = engine.player().level(0);
    DisplayObject *now = level && !m_path.empty() ? engine.player().resolveTarget(*level, m_path) : nullptr;
    return now && now->text ? now : nullptr;
}

TextField *TextFieldObject::field(Engine &engine) const
{
    DisplayObject *o = object(engine);
    return o ? o->text.get() : nullptr;
}

bool TextFieldObject::getSpecial(Engine &engine, std::string_view name, Value &out)
{
    DisplayObject *obj = object(engine);
    if (!obj || name.empty())
        return false;
    TextField &f = *obj->text;
    const int v = engine.version();
    const std::string n = lower(name);
    if (v < 6 && n[0] != '_')
        return false;
    if (n[0] == '_') {
        if (n == "_parent") {
            out = obj->parent ? Value(static_cast<Object *>(engine.clipObject(obj->parent))) : Value();
            return true;
        }
        const int index = clipPropertyIndex(name);
        using P = Player::Property;
        if (index < 0 || index == int(P::CurrentFrame) || index == int(P::TotalFrames)
            || index == int(P::FramesLoaded) || index == int(P::DropTarget))
            return false;
        const Player::PropertyValue p = engine.player().property(*obj, P(index));
        if (p.isString)
            out = Value(p.string);
        else if (index == int(P::Visible))
            out = Value(p.number != 0);
        else
            out = Value(p.number);
        return true;
    }
    if (n == "text" || n == "htmltext") {
        // What a bound field shows follows its variable as the script reads it.
        if (!f.variable().empty()) {
            engine.player().refreshBoundField(*obj);
            if (!object(engine))
                return false; // a getter took it away
        }
        out = fromText(n == "htmltext" && f.html() ? f.htmlText() : f.text(), v);
    }
    else if (n == "html") out = Value(f.html());
    else if (n == "length") out = Value(double(f.length()));
    else if (n == "textcolor") out = Value(double(f.textColor()));
    else if (n == "border") out = Value(f.border());
    else if (n == "bordercolor") out = Value(double(f.borderColor()));
    else if (n == "background") out = Value(f.background());
    else if (n == "backgroundcolor") out = Value(double(f.backgroundColor()));
    else if (n == "multiline") out = Value(f.multiline());
    else if (n == "wordwrap") out = Value(f.wordWrap());
    else if (n == "password") out = Value(f.password());
    else if (n == "type") out = Value(f.editable() ? "input" : "dynamic");
    else if (n == "selectable") out = Value(f.selectable());
    else if (n == "maxchars") out = f.maxChars() ? Value(double(f.maxChars())) : Value::null();
    else if (n == "restrict") out = f.restriction().pattern() ? fromText(*f.restriction().pattern(), v) : Value::null();
    else if (n == "variable") out = f.variable().empty() ? Value::null() : Value(f.variable());
    else if (n == "autosize") {
        static const char *const names[] = {"none", "left", "center", "right"};
        out = Value(names[int(f.autoSize())]);
    } else if (n == "scroll") out = Value(double(f.scroll()));
    else if (n == "maxscroll") out = Value(double(f.maxScroll()));
    else if (n == "bottomscroll") out = Value(double(f.bottomScroll()));
    else if (n == "hscroll") out = Value(std::round(f.hscroll() / 20.0));
    else if (n == "maxhscroll") out = Value(std::round(f.maxHScroll() / 20.0));
    else if (n == "textwidth") out = Value(std::ceil(f.textWidth() / 20.0));
    else if (n == "textheight") out = Value(std::ceil(f.textHeight() / 20.0));
    else if (n == "embedfonts") out = Value(f.embedFonts());
    else if (n == "condensewhite") out = Value(f.condenseWhite());
    else return false;
    return true;
}

bool TextFieldObject::setSpecial(Engine &engine, std::string_view name, const Value &value)
{
    DisplayObject *obj = object(engine);
    if (!obj || name.empty())
        return false;
    TextField &f = *obj->text;
    const int v = engine.version();
    const std::string n = lower(name);
    auto num = [&] { return toNumber(engine, value, v); };
    auto flag = [&] { return toBoolean(value, v); };
    auto color = [&] { return uint32_t(toInt32(num())) & 0xFFFFFF; };
    Player &player = engine.player();
    if (v < 6 && n[0] != '_')
        return false;
    if (n[0] == '_') {
        if (n == "_width" || n == "_height") {
            // A field's size is its box: the text keeps its size, as in the original player.
            // Whole twips, cut as positions are (3.94 pixels is 78 twips).
            const double px = num();
            if (!std::isfinite(px))
                return true;
            const Affine &m = obj->matrix;
            const double scale = n == "_width" ? std::hypot(m.a, m.b) : std::hypot(m.c, m.d);
            const double local = (scale > 0 ? px / scale : px) * 20;
            const int32_t twips = int32_t(std::clamp(std::trunc(local), 0.0, double(1 << 30)));
            Rect r = f.bounds();
            if (n == "_width")
                r.xMax = Twips{r.xMin.value + twips};
            else
                r.yMax = Twips{r.yMin.value + twips};
            f.setBounds(r);
            return true;
        }
        const int index = clipPropertyIndex(name);
        if (index < 0)
            return false;
        if (index == int(Player::Property::Name))
            player.setName(*obj, toString(engine, value, v));
        else
            player.setProperty(*obj, Player::Property(index), num());
        return true;
    }
    if (n == "text" || n == "htmltext") {
        if (n == "htmltext" && f.html())
            f.setHtmlText(toText(engine, value, v));
        else
            f.setText(toText(engine, value, v));
        // A bound field's variable follows what a script puts in it, there and then.
        player.boundTextSet(*obj);
    } else if (n == "html") f.setHtml(flag());
    else if (n == "textcolor") f.setTextColor(color());
    else if (n == "border") f.setBorder(flag());
    else if (n == "bordercolor") f.setBorderColor(color());
    else if (n == "background") f.setBackground(flag());
    else if (n == "backgroundcolor") f.setBackgroundColor(color());
    else if (n == "multiline") f.setMultiline(flag());
    else if (n == "wordwrap") f.setWordWrap(flag());
    else if (n == "password") f.setPassword(flag());
    else if (n == "type") {
        const std::string t = lower(toString(engine, value, v));
        if (t == "input" || t == "dynamic")
            f.setEditable(t == "input");
    } else if (n == "selectable") f.setSelectable(flag());
    else if (n == "maxchars") f.setMaxChars(value.isNullish() ? 0 : toInt32(num()));
    else if (n == "restrict") {
        if (value.isNullish())
            f.setRestrict(std::nullopt);
        else
            f.setRestrict(toText(engine, value, v));
    } else if (n == "variable") {
        f.setVariable(value.isNullish() ? std::string() : toString(engine, value, v));
        // Bound anew, a field from the movie starts again from the text it was made with, which
        // an undefined variable takes, and meets its variable at once.
        if (!f.variable().empty()) {
            if (obj->character && obj->character->kind == CharacterKind::EditText) {
                const DefineEditText &def = *static_cast<const EditTextCharacter *>(obj->character)->def;
                if (def.initialText) {
                    const std::u16string initial = decodeMovieString(*def.initialText, v);
                    if (f.html())
                        f.setHtmlText(initial);
                    else
                        f.setText(initial);
                }
            }
            player.syncBoundField(*obj);
        }
    } else if (n == "autosize") {
        AutoSize a = AutoSize::None;
        if (value.isBoolean()) {
            a = value.asBoolean() ? AutoSize::Left : AutoSize::None;
        } else {
            const std::string s = lower(toString(engine, value, v));
            a = s == "left" ? AutoSize::Left : s == "center" ? AutoSize::Center : s == "right" ? AutoSize::Right : AutoSize::None;
        }
        f.setAutoSize(a);
    } else if (n == "scroll") {
        const double s = num();
        if (std::isfinite(s))
            f.setScroll(int(std::clamp(s, -1e6, 1e6)));
    } else if (n == "hscroll") {
        const double s = num();
        if (std::isfinite(s))
            f.setHScroll(pixelsToTwips(s));
    } else if (n == "embedfonts") f.setEmbedFonts(flag());
    else if (n == "condensewhite") f.setCondenseWhite(flag());
    else if (n == "length" || n == "maxscroll" || n == "bottomscroll" || n == "maxhscroll" || n == "textwidth"
             || n == "textheight") {
        // Read-only.
    } else {
        return false;
    }
    return true;
}

DisplayObject *textFieldOf(Engine &engine, const Value &v)
{
    Object *o = v.asObject();
    return o && std::string_view(o->className()) == "TextField" ? static_cast<TextFieldObject *>(o)->object(engine) : nullptr;
}

TextFieldObject *textFieldObject(Engine &engine, DisplayObject &field)
{
    FieldRegistry *reg = registry(engine);
    if (reg) {
        const auto it = reg->objects.find(field.serial);
        if (it != reg->objects.end())
            return it->second;
    }
    // A version 5 movie's fields are no TextField instances (the class's prototype is hidden
    // from it): they are clips to it, with the clips' prototype.
    Object *proto = engine.prototypeOf(engine.version() >= 6 ? "TextField" : "MovieClip");
    auto *o = engine.heap().make<TextFieldObject>(proto ? proto : engine.objectPrototype(), field,
                                                  engine.player().targetPath(field));
    // Each field broadcasts onChanged and onScroller to its own listeners.
    initializeBroadcaster(engine, o);
    if (reg) {
        reg->objects[field.serial] = o;
        reg->alive[field.serial] = field.alive;
    }
    return o;
}

namespace {

// The script object of what may have the focus: a field's or a clip's; null for others.
Value focusObjectValue(Engine &engine, DisplayObject *obj)
{
    if (!obj)
        return Value::null();
    const Value v = engine.displayValue(obj);
    return v.isObject() ? v : Value::null();
}

} // namespace

Engine::TabSettings Engine::tabSettings(Player &, const DisplayObject &obj)
{
    // Only objects scripts have seen can carry settings: no object is made to ask.
    Object *self = nullptr;
    if (obj.text) {
        if (FieldRegistry *reg = registry(*this)) {
            const auto it = reg->objects.find(obj.serial);
            self = it != reg->objects.end() ? it->second : nullptr;
        }
    } else if (obj.timeline) {
        self = clipObjectOf(const_cast<DisplayObject *>(&obj));
    } else if (const auto it = m_buttons.find(obj.serial); it != m_buttons.end()) {
        self = it->second;
    }
    TabSettings s;
    if (!self)
        return s;
    if (const Value v = self->get(*this, "tabEnabled"); !v.isUndefined())
        s.enabled = toBoolean(v, version());
    if (const Value v = self->get(*this, "tabIndex"); !v.isNullish())
        s.index = toNumber(*this, v, version());
    if (obj.timeline) {
        if (const Value v = self->get(*this, "tabChildren"); !v.isUndefined())
            s.children = toBoolean(v, version());
    }
    return s;
}

void Engine::textEvent(Player &, DisplayObject &field, TextEvent event, DisplayObject *other)
{
    if (event == TextEvent::SetFocus || event == TextEvent::KillFocus) {
        // Clips take and lose the focus too; what is not an object here is still news for
        // Selection's listeners.
        const Value me = focusObjectValue(*this, &field);
        const Value them = focusObjectValue(*this, other);
        const Value mine[] = {them};
        if (event == TextEvent::SetFocus) {
            if (!me.isNull())
                callMethod(me, "onSetFocus", mine);
            const Value both[] = {them, me};
            broadcast(*this, selectionObject(*this), "onSetFocus", both);
        } else {
            if (!me.isNull())
                callMethod(me, "onKillFocus", mine);
            // Focus that goes nowhere is news for Selection's listeners too.
            if (!other) {
                const Value both[] = {me, Value::null()};
                broadcast(*this, selectionObject(*this), "onSetFocus", both);
            }
        }
        return;
    }
    if (!field.text)
        return;
    TextFieldObject *self = textFieldObject(*this, field);
    const Value me(static_cast<Object *>(self));
    switch (event) {
    case TextEvent::Changed: {
        const Value args[] = {me};
        callMethod(me, "onChanged", args);
        broadcast(*this, self, "onChanged", args);
        break;
    }
    case TextEvent::Scroller: {
        const Value args[] = {me};
        callMethod(me, "onScroller", args);
        broadcast(*this, self, "onScroller", args);
        break;
    }
    default:
        break;
    }
}

Value textFieldValue(Engine &engine, DisplayObject &field)
{
    return Value(static_cast<Object *>(textFieldObject(engine, field)));
}

DisplayObject *fieldShowing(Engine &engine, const Value &text)
{
    ClipObject *clip = text.origin() ? engine.resolveClip(Value(text.origin())) : nullptr;
    if (!clip)
        return nullptr;
    for (const Player::FieldPlace &place : engine.player().textFields()) {
        const TextField *field = place.object->text.get();
        if (!field || field->variable().empty() || !place.owner)
            continue;
        const VariableSlot slot = resolveVariable(engine, *place.owner, field->variable());
        Object *holder = slot.object && slot.object->isClip() ? engine.resolveClip(Value(slot.object)) : slot.object;
        if (holder != clip)
            continue;
        // Of the clip's bound fields, the one whose variable holds this text.
        const Value shown = clip->get(engine, slot.name);
        if (shown.isString() && shown.asString() == text.asString())
            return place.object;
    }
    return nullptr;
}

void installTextFieldClasses(Engine &engine)
{
    auto *reg = engine.heap().make<FieldRegistry>(nullptr);
    engine.setPrototypeOf("__textFields", reg);

    Object *fieldProto = engine.makeObject();
    engine.defineMethods(fieldProto, textFieldMethods);
    FunctionObject *fieldCtor = engine.makeConstructor("TextField", [](NativeCall &) { return Value(); }, fieldProto);
    engine.defineMethods(fieldCtor, textFieldStatics);
    engine.setPrototypeOf("TextField", fieldProto);
    // Version 5 files see the constructor but not its prototype; what new TextField makes for
    // them inherits nothing they see (no toString, no valueOf).
    fieldCtor->defineOwn("prototype", Value(fieldProto), PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::Since6);
    fieldProto->setProtoFlags(PropFlags::Since6);
    engine.global()->defineOwn("TextField", Value(static_cast<Object *>(fieldCtor)), PropFlags::DontEnum);

    Object *formatProto = engine.makeObject();
    for (auto it = std::rbegin(formatProperties); it != std::rend(formatProperties); ++it)
        formatProto->defineAccessor(it->name, engine.makeNative(it->name, formatGet),
                                    engine.makeNative(it->name, formatSet));
    engine.setPrototypeOf("__textExtent", engine.makeNative("getTextExtent", formatGetTextExtent));
    FunctionObject *formatCtor = engine.makeConstructor("TextFormat", textFormatConstruct, formatProto);
    engine.setPrototypeOf("TextFormat", formatProto);
    engine.global()->defineOwn("TextFormat", Value(static_cast<Object *>(formatCtor)), PropFlags::DontEnum);

    Object *selection = engine.makeObject();
    engine.defineMethods(selection, selectionMethods);
    initializeBroadcaster(engine, selection);
    selection->lockProto();
    engine.global()->defineOwn("Selection", Value(selection), PropFlags::DontEnum);

    // Version 5 movies make fields too, but the field's own properties (text, border,
    // background...) live on the prototype they do not see: setting them changes nothing.
    if (Object *clipCtor = engine.global()->get(engine, "MovieClip").asObject()) {
        if (Object *clipProto = clipCtor->get(engine, "prototype").asObject()) {
            const NativeMethod create[] = {{"createTextField", mcCreateTextField}};
            engine.defineMethods(clipProto, create);
        }
    }
}

} // namespace swf::script
