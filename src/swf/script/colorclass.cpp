// Color: reads and sets the colour transform of the clip named by its `target`. Multipliers are
// kept as the player keeps them, in 1/256ths, so a percentage read back is the stored one
// (31.7 comes back as 31.640625).
#include "builtins.h"
#include "button.h"
#include "clip.h"
#include "engine.h"
#include "format/asciicase.h"

#include <algorithm>
#include <cmath>

namespace swf::script {

namespace {

// A target given as text: a dot or slash path from the root ("_root.menu.item", "/menu/item",
// "menu.item").
ClipObject *clipAtPath(Engine &engine, const std::string &path)
{
    ClipObject *root = engine.rootClip();
    // An empty text names no clip (not the root).
    if (!root || path.empty())
        return nullptr;
    TimelineInstance *t = root->timeline();
    std::string rest = path;
    for (const std::string_view prefix : {"_root", "_level0"}) {
        if (swf::equalsIgnoringCase(std::string_view(rest).substr(0, prefix.size()), prefix)) {
            rest.erase(0, prefix.size());
            break;
        }
    }
    size_t pos = 0;
    while (t && pos < rest.size()) {
        while (pos < rest.size() && (rest[pos] == '.' || rest[pos] == '/'))
            ++pos;
        size_t end = pos;
        while (end < rest.size() && rest[end] != '.' && rest[end] != '/')
            ++end;
        if (end == pos)
            break;
        DisplayObject *child = cliptree::childNamed(*t, rest.substr(pos, end - pos), engine.heap().caseInsensitive());
        t = child ? child->timeline.get() : nullptr;
        pos = end;
    }
    return t ? engine.clipObject(t) : nullptr;
}

DisplayObject *targetObject(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return nullptr;
    const Value target = self->get(call.engine, "target");
    // A button of a version 6 file is coloured as a clip is.
    if (Object *o = target.asObject(); o && o->isButton())
        return static_cast<ButtonObject *>(o)->displayObject();
    ClipObject *clip = nullptr;
    // Anything but a clip names one by its text, converted at each call (an object's toString
    // runs every time).
    if (target.isMovieClip())
        clip = call.engine.resolveClip(target);
    else if (!target.isNullish())
        clip = clipAtPath(call.engine, toString(call.engine, target, call.version));
    // A level is a target too: Color on _root colours the whole movie.
    return clip ? clip->displayObject(call.engine) : nullptr;
}

double toPercent(double multiplier)
{
    return multiplier * 100.0;
}

// A percentage as the signed 8.8 fixed-point multiplier the player stores: 12800% wraps to
// -12800%.
double fromPercent(double percent)
{
    if (!std::isfinite(percent))
        return 0;
    const auto fixed = static_cast<int16_t>(static_cast<uint16_t>(toUint32(std::trunc(percent * 256.0 / 100.0))));
    return fixed / 256.0;
}

// An offset as the player stores it, in 16 bits: 65546 wraps to 10.
double offsetOf(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(toUint32(std::trunc(v))));
}

Value colorConstruct(NativeCall &call)
{
    if (Object *self = call.thisObject()) {
        self->set(call.engine, "target", call.arg(0));
        if (call.constructing)
            self->lockProto();
    }
    return call.thisValue;
}

Value colorSetRGB(NativeCall &call)
{
    DisplayObject *obj = targetObject(call);
    if (!obj || call.count() == 0)
        return {};
    const uint32_t rgb = toUint32(call.number(0));
    obj->cxform.rm = obj->cxform.gm = obj->cxform.bm = 0;
    obj->cxform.ra = (rgb >> 16) & 0xFF;
    obj->cxform.ga = (rgb >> 8) & 0xFF;
    obj->cxform.ba = rgb & 0xFF;
    return {};
}

Value colorGetRGB(NativeCall &call)
{
    DisplayObject *obj = targetObject(call);
    if (!obj)
        return {};
    // The offsets as signed numbers, shifted and or'ed unmasked: negative ones make the whole
    // negative (-50, -25, 25 gives -6375). Offsets are kept in 16 bits; anything else is held
    // there before it is converted.
    const auto channel = [](double offset) {
        return std::isfinite(offset) ? static_cast<uint32_t>(static_cast<int32_t>(std::clamp(std::trunc(offset), -65536.0, 65535.0)))
                                     : 0u;
    };
    const uint32_t rgb = (channel(obj->cxform.ra) << 16) | (channel(obj->cxform.ga) << 8) | channel(obj->cxform.ba);
    return Value(double(static_cast<int32_t>(rgb)));
}

Value colorGetTransform(NativeCall &call)
{
    DisplayObject *obj = targetObject(call);
    if (!obj)
        return {};
    const ColorTransform &c = obj->cxform;
    Object *t = call.engine.makeObject();
    t->set(call.engine, "ra", Value(toPercent(c.rm)));
    t->set(call.engine, "rb", Value(c.ra));
    t->set(call.engine, "ga", Value(toPercent(c.gm)));
    t->set(call.engine, "gb", Value(c.ga));
    t->set(call.engine, "ba", Value(toPercent(c.bm)));
    t->set(call.engine, "bb", Value(c.ba));
    t->set(call.engine, "aa", Value(toPercent(c.am)));
    t->set(call.engine, "ab", Value(c.aa));
    return Value(t);
}

// Only the fields the object has of its own change (not those it inherits).
Value colorSetTransform(NativeCall &call)
{
    DisplayObject *obj = targetObject(call);
    Object *t = call.arg(0).asObject();
    if (!obj || !t)
        return {};
    ColorTransform &c = obj->cxform;
    const struct {
        const char *name;
        double *field;
        bool multiplier;
    } fields[] = {{"ra", &c.rm, true}, {"rb", &c.ra, false}, {"ga", &c.gm, true}, {"gb", &c.ga, false},
                  {"ba", &c.bm, true}, {"bb", &c.ba, false}, {"aa", &c.am, true}, {"ab", &c.aa, false}};
    for (const auto &f : fields) {
        if (!t->findOwn(f.name))
            continue;
        const double v = toNumber(call.engine, t->get(call.engine, f.name), call.version);
        *f.field = f.multiplier ? fromPercent(v) : offsetOf(v);
    }
    return {};
}

const NativeMethod methods[] = {
    {"setRGB", colorSetRGB},
    {"getRGB", colorGetRGB},
    {"setTransform", colorSetTransform},
    {"getTransform", colorGetTransform},
};

} // namespace

void installColorClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    FunctionObject *ctor = engine.makeConstructor("Color", colorConstruct, proto);
    engine.global()->defineOwn("Color", Value(static_cast<Object *>(ctor)), PropFlags::DontEnum);
}

} // namespace swf::script
