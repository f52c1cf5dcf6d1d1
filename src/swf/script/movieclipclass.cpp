// MovieClip: the prototype every clip object inherits; its methods drive the player's own
// operations on the clip's display object.
#include "builtins.h"
#include "button.h"
#include "clip.h"
#include "dataloader.h"
#include "engine.h"
#include "interpreter.h"
#include "textfieldclass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace swf::script {

namespace {

struct Target
{
    ClipObject *clip = nullptr;
    DisplayObject *obj = nullptr;
    TimelineInstance *timeline = nullptr;
    explicit operator bool() const { return obj != nullptr; }
};

Target self(NativeCall &call)
{
    Target t;
    t.clip = call.engine.resolveClip(call.thisValue);
    if (t.clip) {
        t.obj = t.clip->displayObject(call.engine);
        t.timeline = t.clip->timeline();
    }
    return t;
}

ClipObject *clipArg(NativeCall &call, size_t i)
{
    const Value v = call.arg(i);
    if (v.isMovieClip())
        return call.engine.resolveClip(v);
    if (v.isString()) {
        // A target path, from the clip the method was called on.
        DisplayObject *from = nullptr;
        if (ClipObject *c = call.engine.resolveClip(call.thisValue))
            from = c->displayObject(call.engine);
        if (!from)
            return nullptr;
        return call.engine.clipObjectOf(call.engine.player().resolveTarget(*from, v.asString()));
    }
    return nullptr;
}

// A frame number (1-based) as an index; far ones are held past every timeline's end.
int frameOfNumber(double n)
{
    return int(std::clamp(n, -2147483647.0, 2147483647.0)) - 1;
}

// A frame given as a number (1-based) or a label; -1 when there is none.
int frameIndex(NativeCall &call, TimelineInstance &t, const Value &frame)
{
    if (frame.isString()) {
        const double n = stringToNumber(frame.asString(), 5);
        if (!std::isnan(n))
            return frameOfNumber(n);
        return call.engine.frameOfLabel(t, frame.asString());
    }
    const double n = toNumber(call.engine, frame, call.version);
    return std::isnan(n) ? -1 : frameOfNumber(n);
}

void gotoFrame(NativeCall &call, bool play)
{
    Target t = self(call);
    if (!t.timeline || call.count() < 1)
        return;
    const int index = frameIndex(call, *t.timeline, call.arg(0));
    if (index < 0)
        return;
    call.engine.player().gotoFrameOf(*t.timeline, index, play);
}

Value mcPlay(NativeCall &call)
{
    if (Target t = self(call); t.timeline)
        call.engine.player().setPlaying(*t.timeline, true);
    return {};
}

Value mcStop(NativeCall &call)
{
    if (Target t = self(call); t.timeline)
        call.engine.player().setPlaying(*t.timeline, false);
    return {};
}

Value mcGotoAndPlay(NativeCall &call)
{
    gotoFrame(call, true);
    return {};
}

Value mcGotoAndStop(NativeCall &call)
{
    gotoFrame(call, false);
    return {};
}

Value mcNextFrame(NativeCall &call)
{
    if (Target t = self(call); t.timeline)
        call.engine.player().gotoFrameOf(*t.timeline, t.timeline->frame() + 1, false);
    return {};
}

Value mcPrevFrame(NativeCall &call)
{
    if (Target t = self(call); t.timeline && t.timeline->frame() > 0)
        call.engine.player().gotoFrameOf(*t.timeline, t.timeline->frame() - 1, false);
    return {};
}

Value mcGetDepth(NativeCall &call)
{
    Target t = self(call);
    return t ? Value(double(t.obj->scriptDepth())) : Value();
}

// A depth argument: whole, and held within 32 bits (beyond them every depth is refused anyway).
int32_t depthArg(double d)
{
    if (std::isnan(d))
        return 0;
    return int32_t(std::clamp(std::trunc(d), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// The init object's properties are copied onto the new clip before it is constructed.
std::function<void(DisplayObject &)> initFrom(NativeCall &call, const Value &init)
{
    Object *source = init.asObject();
    if (!source)
        return {};
    Engine *engine = &call.engine;
    return [engine, source](DisplayObject &made) {
        ClipObject *clip = engine->clipObjectOf(&made);
        if (!clip)
            return;
        for (const std::string &name : source->enumerate(*engine))
            clip->set(*engine, name, source->get(*engine, name));
    };
}

// Also works on a button the method was copied onto: the copy is a button too.
Value mcDuplicateMovieClip(NativeCall &call)
{
    DisplayObject *source = self(call).obj;
    if (Object *o = call.thisValue.asObject(); !source && o && o->isButton())
        source = static_cast<ButtonObject *>(o)->displayObject();
    if (!source || call.count() < 2)
        return {};
    DisplayObject *made = call.engine.player().duplicate(*source, call.string(0), depthArg(call.number(1)),
                                                         initFrom(call, call.arg(2)));
    if (ButtonObject *button = call.engine.buttonObject(made))
        return Value(static_cast<Object *>(button));
    ClipObject *clip = call.engine.clipObjectOf(made);
    return clip ? Value(static_cast<Object *>(clip)) : Value();
}

Value mcRemoveMovieClip(NativeCall &call)
{
    if (Target t = self(call))
        call.engine.player().remove(*t.obj);
    return {};
}

Value mcAttachMovie(NativeCall &call)
{
    Target t = self(call);
    if (!t || call.count() < 3)
        return {};
    // A button symbol can be attached too; it takes nothing from the init object.
    DisplayObject *made = call.engine.player().attach(*t.obj, call.string(0), call.string(1), depthArg(call.number(2)),
                                                      initFrom(call, call.arg(3)));
    return made ? call.engine.displayValue(made) : Value();
}

Value mcCreateEmptyMovieClip(NativeCall &call)
{
    Target t = self(call);
    if (!t || call.count() < 2)
        return {};
    DisplayObject *made = call.engine.player().createEmpty(*t.obj, call.string(0), depthArg(call.number(1)));
    ClipObject *clip = call.engine.clipObjectOf(made);
    return clip ? Value(static_cast<Object *>(clip)) : Value();
}

Value mcSwapDepths(NativeCall &call)
{
    Target t = self(call);
    if (!t || call.count() < 1)
        return {};
    const Value a = call.arg(0);
    if (a.isMovieClip()) {
        ClipObject *other = call.engine.resolveClip(a);
        if (DisplayObject *o = other ? other->displayObject(call.engine) : nullptr)
            call.engine.player().swapDepths(*t.obj, *o);
        return {};
    }
    // Far depths are held just past the range, where swapDepths refuses them.
    const double d = call.number(0);
    if (!std::isnan(d))
        call.engine.player().swapDepths(*t.obj, int32_t(std::clamp(d, -2147483648.0, 2147483647.0)));
    return {};
}

Value mcGetBounds(NativeCall &call)
{
    Target t = self(call);
    if (!t)
        return {};
    const DisplayObject *space = t.obj;
    if (call.count() > 0) {
        ClipObject *c = clipArg(call, 0);
        space = c ? c->displayObject(call.engine) : nullptr;
        if (!space)
            return {};
    }
    Object *r = call.engine.makeObject();
    const std::optional<Rect> b = call.engine.player().bounds(*t.obj, space);
    // An empty clip reports the original player's sentinel bounds.
    const double xMin = b ? b->xMin.value / 20.0 : 6710886.35, xMax = b ? b->xMax.value / 20.0 : 6710886.35;
    const double yMin = b ? b->yMin.value / 20.0 : 6710886.35, yMax = b ? b->yMax.value / 20.0 : 6710886.35;
    r->set(call.engine, "xMin", Value(xMin));
    r->set(call.engine, "xMax", Value(xMax));
    r->set(call.engine, "yMin", Value(yMin));
    r->set(call.engine, "yMax", Value(yMax));
    return Value(r);
}

Value mcHitTest(NativeCall &call)
{
    Target t = self(call);
    if (!t || call.count() < 1)
        return Value(false);
    if (call.count() >= 2) {
        const double x = call.number(0), y = call.number(1);
        if (std::isnan(x) || std::isnan(y))
            return Value(false);
        const bool shape = call.count() >= 3 && toBoolean(call.arg(2), call.version);
        return Value(call.engine.player().hitTest(*t.obj, x * 20, y * 20, shape));
    }
    ClipObject *other = clipArg(call, 0);
    DisplayObject *o = other ? other->displayObject(call.engine) : nullptr;
    return Value(o ? call.engine.player().hitTest(*t.obj, *o) : false);
}

Value mapPoint(NativeCall &call, bool toGlobal)
{
    Target t = self(call);
    Object *pt = call.arg(0).asObject();
    // A point without both coordinates stays as it is.
    if (!t || !pt || !pt->has(call.engine, "x") || !pt->has(call.engine, "y"))
        return {};
    const double x = toNumber(call.engine, pt->get(call.engine, "x"), call.version);
    const double y = toNumber(call.engine, pt->get(call.engine, "y"), call.version);
    const Point in{x * 20, y * 20};
    const Point out = toGlobal ? call.engine.player().localToGlobal(*t.obj, in) : call.engine.player().globalToLocal(*t.obj, in);
    pt->set(call.engine, "x", Value(out.x / 20));
    pt->set(call.engine, "y", Value(out.y / 20));
    return {};
}

Value mcLocalToGlobal(NativeCall &call)
{
    return mapPoint(call, true);
}

Value mcGlobalToLocal(NativeCall &call)
{
    return mapPoint(call, false);
}

Value mcStartDrag(NativeCall &call)
{
    // A text field that borrows the method is dragged as a clip would be.
    DisplayObject *obj = self(call).obj;
    if (!obj)
        obj = textFieldOf(call.engine, call.thisValue);
    if (!obj)
        return {};
    const bool lock = toBoolean(call.arg(0), call.version);
    if (call.count() >= 5) {
        const double box[4] = {call.number(1), call.number(2), call.number(3), call.number(4)};
        call.engine.startDrag(obj, lock, box);
    } else {
        call.engine.startDrag(obj, lock, nullptr);
    }
    return {};
}

Value mcStopDrag(NativeCall &call)
{
    call.engine.endDrag();
    return {};
}

Value mcGetBytesTotal(NativeCall &call)
{
    Target t = self(call);
    return t ? Value(double(call.engine.player().bytesTotal(*t.obj))) : Value();
}

// setMask(mask): a clip or a text field, or a target path (a string or a number) that the
// calling script resolves; null or undefined takes the mask away. True when done; false, with
// the mask left as it was, for a path that leads nowhere or any other value; undefined with no
// argument.
Value mcSetMask(NativeCall &call)
{
    Target t = self(call);
    if (!t || call.count() == 0)
        return {};
    Engine &e = call.engine;
    Value arg = call.arg(0);
    if (arg.isNullish()) {
        e.player().setMask(*t.obj, nullptr);
        return Value(true);
    }
    if (arg.isString() || arg.isNumber())
        arg = e.interpreter().scriptTargetPath(toString(e, arg, call.version));
    DisplayObject *mask = textFieldOf(e, arg);
    if (!mask && arg.isMovieClip()) {
        ClipObject *clip = e.resolveClip(arg);
        mask = clip ? clip->displayObject(e) : nullptr;
    }
    if (!mask)
        return Value(false);
    e.player().setMask(*t.obj, mask);
    return Value(true);
}

Value mcLoadMovie(NativeCall &call)
{
    Target t = self(call);
    if (t && call.count() > 0)
        call.engine.player().loadMovie(*t.obj, call.string(0));
    return {};
}

Value mcUnloadMovie(NativeCall &call)
{
    if (Target t = self(call))
        call.engine.player().unloadMovie(*t.obj);
    return {};
}

// meth(method): how a request sends the clip's variables: 2 for "post", 1 for "get", 0 for
// none, from what the argument's toLowerCase gives (a script may give any object one).
Value mcMeth(NativeCall &call)
{
    if (call.count() < 1)
        return Value(0.0);
    const std::string m = toString(call.engine, call.engine.callMethod(call.arg(0), "toLowerCase", {}), call.version);
    return Value(m == "post" ? 2.0 : m == "get" ? 1.0 : 0.0);
}

// loadVariables and getURL ask the clip's meth for their method, as a script sees (it may
// replace meth). The method only chooses how the clip's variables would go with the request;
// the loads here never leave the machine and send none.
void askMethod(NativeCall &call, size_t methodArg)
{
    const std::vector<Value> arg = call.count() > methodArg ? std::vector<Value>{call.arg(methodArg)} : std::vector<Value>{};
    call.engine.callMethod(call.thisValue, "meth", arg);
}

Value mcLoadVariables(NativeCall &call)
{
    askMethod(call, 1);
    Target t = self(call);
    if (t && call.count() > 0)
        requestVariables(call.engine, t.clip, call.string(0));
    return {};
}

Value mcGetURL(NativeCall &call)
{
    askMethod(call, 2);
    if (call.count() > 0)
        call.engine.openUrl(call.string(0), call.string(1));
    return {};
}

// The version of the movie the clip (or field, or button) came from; -1 for other objects and
// for a clip showing a loaded picture.
Value mcGetSWFVersion(NativeCall &call)
{
    DisplayObject *obj = self(call).obj;
    if (!obj)
        obj = textFieldOf(call.engine, call.thisValue);
    if (Object *o = call.thisValue.asObject(); !obj && o && o->isButton())
        obj = static_cast<ButtonObject *>(o)->displayObject();
    const LoadedMovie *movie = obj ? call.engine.player().movieOf(*obj) : nullptr;
    return Value(movie && !(movie->movie && movie->movie->picture) ? double(movie->version()) : -1.0);
}

Value mcGetNextHighestDepth(NativeCall &call)
{
    Target t = self(call);
    return t.timeline ? Value(double(call.engine.player().nextHighestDepth(*t.timeline))) : Value();
}

Value mcGetInstanceAtDepth(NativeCall &call)
{
    Target t = self(call);
    if (!t.timeline || call.count() < 1)
        return {};
    const double d = call.number(0);
    if (std::isnan(d))
        return {};
    const DisplayList &list = t.timeline->displayList();
    const auto it = list.find(int32_t(std::clamp(d, -1e9, 1e9)) + ScriptDepthOffset);
    return it == list.end() ? Value() : call.engine.displayValue(const_cast<DisplayObject *>(&it->second));
}

// _lockroot: kept per clip (what _root means inside a loaded movie is a later player's rule).
Value mcGetLockRoot(NativeCall &call)
{
    Target t = self(call);
    return t ? Value(t.obj->lockRoot) : Value();
}

Value mcSetLockRoot(NativeCall &call)
{
    if (Target t = self(call))
        t.obj->lockRoot = toBoolean(call.arg(0), call.version);
    return {};
}

// Members of later players whose work (sound and camera input, bitmaps, filters) this player
// does not do; they are there as the original's are, behind their version bits.
Value mcNothing(NativeCall &)
{
    return {};
}

Rgba colorOf(NativeCall &call, size_t rgbArg, size_t alphaArg)
{
    const uint32_t rgb = uint32_t(toInt32(call.number(rgbArg)));
    double alpha = call.count() > alphaArg ? call.number(alphaArg) : 100;
    if (std::isnan(alpha))
        alpha = 100;
    alpha = std::clamp(alpha, 0.0, 100.0);
    return Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(std::lround(alpha * 2.55))};
}

Value mcLineStyle(NativeCall &call)
{
    Target t = self(call);
    if (!t)
        return {};
    const Value w = call.arg(0);
    if (w.isUndefined()) {
        call.engine.player().lineStyle(*t.obj, std::nullopt);
        return {};
    }
    double width = toNumber(call.engine, w, call.version);
    if (std::isnan(width))
        width = 0;
    call.engine.player().lineStyle(*t.obj, std::clamp(width, 0.0, 255.0) * 20, colorOf(call, 1, 2));
    return {};
}

Value mcBeginFill(NativeCall &call)
{
    Target t = self(call);
    if (!t)
        return {};
    if (call.arg(0).isUndefined())
        call.engine.player().beginFill(*t.obj, std::nullopt);
    else
        call.engine.player().beginFill(*t.obj, colorOf(call, 0, 1));
    return {};
}

// The gradient square (32768 twips a side) is scaled by this to span one pixel.
constexpr double GradientUnitPixels = 32768.0 / 20.0;

int32_t fixed16(double v)
{
    return int32_t(std::clamp(v * Matrix::fixedOne, -2147483648.0, 2147483647.0));
}

// The stops of beginGradientFill's lists, read as the original player reads them: one stop per
// index, its colour, alpha and ratio in turn through one value, so that an element the list does
// not hold (no such member, or an index at or past the list's length, which is read again for
// each element) leaves the value the stop's previous read gave: an alpha missing takes the
// colour's number, a ratio missing the alpha's. A colour that is no number is black; a ratio is
// cut to a whole number and must lie in 0..255, or the whole fill is refused (nullopt).
std::optional<std::vector<GradRecord>> gradientStops(NativeCall &call, Object *colors, Object *alphas, Object *ratios,
                                                     size_t count)
{
    Engine &e = call.engine;
    std::vector<GradRecord> stops;
    for (size_t i = 0; i < count; ++i) {
        const std::string key = std::to_string(i);
        Value v;
        auto read = [&](Object *list) {
            const double length = toNumber(e, list->get(e, "length"), call.version);
            if (double(i) < length && list->has(e, key))
                v = list->get(e, key);
        };
        read(colors);
        const uint32_t rgb = v.isNumber() ? uint32_t(toInt32(v.asNumber())) : 0;
        read(alphas);
        double alpha = toNumber(e, v, call.version);
        alpha = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 100.0);
        read(ratios);
        double ratio = std::trunc(toNumber(e, v, call.version));
        if (std::isnan(ratio))
            ratio = 0;
        if (ratio < 0 || ratio > 255)
            return std::nullopt;
        stops.push_back(GradRecord{uint8_t(ratio), Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb),
                                                         uint8_t(std::lround(alpha * 2.55))}});
    }
    return stops;
}

// beginGradientFill(type, colors, alphas, ratios, matrix): "linear" or "radial"; the three lists
// of one length (15 stops at most are kept); the matrix as {a, b, d, e, g, h} (the unit gradient
// square's image in pixels) or as {matrixType: "box", x, y, w, h, r}. A type left undefined ends
// the fill as beginFill() does; anything else amiss (another type, fewer than five arguments or
// more than the eight of later players, lists of unequal length, a ratio out of range) leaves
// the fill as it was.
Value mcBeginGradientFill(NativeCall &call)
{
    Target t = self(call);
    if (!t)
        return {};
    Engine &e = call.engine;
    if (call.arg(0).isUndefined()) {
        e.player().beginFill(*t.obj, std::nullopt);
        return {};
    }
    if (call.count() < 5 || call.count() > 8)
        return {};
    const std::string type = call.string(0);
    if (type != "linear" && type != "radial")
        return {};
    Object *colors = call.arg(1).asObject();
    Object *alphas = call.arg(2).asObject();
    Object *ratios = call.arg(3).asObject();
    Object *matrix = call.arg(4).asObject();
    if (!colors || !alphas || !ratios || !matrix)
        return {};
    auto lengthOf = [&](Object *o) {
        const double n = toNumber(e, o->get(e, "length"), call.version);
        return std::isfinite(n) && n > 0 ? std::trunc(n) : 0.0;
    };
    const double count = lengthOf(colors);
    if (lengthOf(alphas) != count || lengthOf(ratios) != count)
        return {};
    const std::optional<std::vector<GradRecord>> stops =
        gradientStops(call, colors, alphas, ratios, size_t(std::min(count, 15.0)));
    if (!stops)
        return {};
    auto number = [&](const char *name) {
        const double v = toNumber(e, matrix->get(e, name), call.version);
        return std::isfinite(v) ? v : 0.0;
    };
    Matrix m;
    if (toString(e, matrix->get(e, "matrixType"), call.version) == "box") {
        const double w = number("w"), h = number("h"), r = number("r");
        const double sx = w / GradientUnitPixels, sy = h / GradientUnitPixels;
        m.scaleX = fixed16(sx * std::cos(r));
        m.rotateSkew0 = fixed16(sx * std::sin(r));
        m.rotateSkew1 = fixed16(-sy * std::sin(r));
        m.scaleY = fixed16(sy * std::cos(r));
        m.translateX = Twips{int32_t(std::clamp((number("x") + w / 2) * 20, -1e9, 1e9))};
        m.translateY = Twips{int32_t(std::clamp((number("y") + h / 2) * 20, -1e9, 1e9))};
    } else {
        m.scaleX = fixed16(number("a") / GradientUnitPixels);
        m.rotateSkew0 = fixed16(number("b") / GradientUnitPixels);
        m.rotateSkew1 = fixed16(number("d") / GradientUnitPixels);
        m.scaleY = fixed16(number("e") / GradientUnitPixels);
        m.translateX = Twips{int32_t(std::clamp(number("g") * 20, -1e9, 1e9))};
        m.translateY = Twips{int32_t(std::clamp(number("h") * 20, -1e9, 1e9))};
    }
    e.player().beginGradientFill(*t.obj, type == "radial", *stops, m);
    return {};
}

Value mcMoveTo(NativeCall &call)
{
    if (Target t = self(call); t && call.count() >= 2)
        call.engine.player().moveTo(*t.obj, call.number(0) * 20, call.number(1) * 20);
    return {};
}

Value mcLineTo(NativeCall &call)
{
    if (Target t = self(call); t && call.count() >= 2)
        call.engine.player().lineTo(*t.obj, call.number(0) * 20, call.number(1) * 20);
    return {};
}

Value mcCurveTo(NativeCall &call)
{
    if (Target t = self(call); t && call.count() >= 4)
        call.engine.player().curveTo(*t.obj, call.number(0) * 20, call.number(1) * 20, call.number(2) * 20,
                                     call.number(3) * 20);
    return {};
}

Value mcEndFill(NativeCall &call)
{
    if (Target t = self(call))
        call.engine.player().endFill(*t.obj);
    return {};
}

Value mcClear(NativeCall &call)
{
    if (Target t = self(call))
        call.engine.player().clearDrawing(*t.obj);
    return {};
}

const NativeMethod methods[] = {
    {"play", mcPlay},
    {"stop", mcStop},
    {"gotoAndPlay", mcGotoAndPlay},
    {"gotoAndStop", mcGotoAndStop},
    {"nextFrame", mcNextFrame},
    {"prevFrame", mcPrevFrame},
    {"duplicateMovieClip", mcDuplicateMovieClip},
    {"removeMovieClip", mcRemoveMovieClip},
    {"attachMovie", mcAttachMovie},
    {"swapDepths", mcSwapDepths},
    {"getBounds", mcGetBounds},
    {"hitTest", mcHitTest},
    {"localToGlobal", mcLocalToGlobal},
    {"globalToLocal", mcGlobalToLocal},
    {"startDrag", mcStartDrag},
    {"stopDrag", mcStopDrag},
    {"getBytesLoaded", mcGetBytesTotal},
    {"getBytesTotal", mcGetBytesTotal},
    {"loadMovie", mcLoadMovie},
    {"unloadMovie", mcUnloadMovie},
    {"loadVariables", mcLoadVariables},
    {"getURL", mcGetURL},
    {"meth", mcMeth},
    {"getSWFVersion", mcGetSWFVersion},
};

// Methods the player brought with version 6: hidden from files of version 5 (a version 5 movie
// that calls createEmptyMovieClip or beginFill gets undefined and draws nothing), though they are
// there for ASnative and for a script that clears their bits.
const NativeMethod methodsSince6[] = {
    {"getDepth", mcGetDepth, PropFlags::DontEnum | PropFlags::Since6},
    {"createEmptyMovieClip", mcCreateEmptyMovieClip, PropFlags::DontEnum | PropFlags::Since6},
    {"setMask", mcSetMask, PropFlags::DontEnum | PropFlags::Since6},
    {"lineStyle", mcLineStyle, PropFlags::DontEnum | PropFlags::Since6},
    {"beginFill", mcBeginFill, PropFlags::DontEnum | PropFlags::Since6},
    {"beginGradientFill", mcBeginGradientFill, PropFlags::DontEnum | PropFlags::Since6},
    {"moveTo", mcMoveTo, PropFlags::DontEnum | PropFlags::Since6},
    {"lineTo", mcLineTo, PropFlags::DontEnum | PropFlags::Since6},
    {"curveTo", mcCurveTo, PropFlags::DontEnum | PropFlags::Since6},
    {"endFill", mcEndFill, PropFlags::DontEnum | PropFlags::Since6},
    {"clear", mcClear, PropFlags::DontEnum | PropFlags::Since6},
    {"attachAudio", mcNothing, PropFlags::DontEnum | PropFlags::Since6},
    {"attachVideo", mcNothing, PropFlags::DontEnum | PropFlags::Since6},
};

const NativeMethod methodsSince7[] = {
    {"getNextHighestDepth", mcGetNextHighestDepth, PropFlags::DontEnum | PropFlags::Since7},
    {"getInstanceAtDepth", mcGetInstanceAtDepth, PropFlags::DontEnum | PropFlags::Since7},
};

const NativeMethod methodsSince8[] = {
    {"attachBitmap", mcNothing, PropFlags::DontEnum | PropFlags::Since8},
    {"beginBitmapFill", mcNothing, PropFlags::DontEnum | PropFlags::Since8},
    {"beginMeshFill", mcNothing, PropFlags::DontEnum | PropFlags::Since8},
    {"lineGradientStyle", mcNothing, PropFlags::DontEnum | PropFlags::Since8},
    {"getRect", mcNothing, PropFlags::DontEnum | PropFlags::Since8},
};

// Properties of version 8 clips (blendMode, cacheAsBitmap...): plain slots here, unset.
const char *const valuesSince8[] = {"blendMode",        "cacheAsBitmap", "filters",   "forceSmoothing",
                                    "opaqueBackground", "scale9Grid",    "scrollRect"};

} // namespace

void installMovieClipClass(Engine &engine)
{
    Object *proto = engine.makeObject();
    engine.defineMethods(proto, methods);
    engine.defineMethods(proto, methodsSince6);
    engine.defineMethods(proto, methodsSince7);
    engine.defineMethods(proto, methodsSince8);
    for (const char *name : valuesSince8)
        proto->defineOwn(name, Value(), PropFlags::DontEnum | PropFlags::Since8);
    // Plain values every version sees (a script's own value on a clip overrides them).
    proto->defineOwn("enabled", Value(true), PropFlags::DontEnum);
    proto->defineOwn("useHandCursor", Value(true), PropFlags::DontEnum);
    proto->defineOwn("tabIndex", Value(), PropFlags::DontEnum | PropFlags::Since6);
    proto->defineAccessor("_lockroot", engine.makeNative("_lockroot", mcGetLockRoot),
                          engine.makeNative("_lockroot", mcSetLockRoot), PropFlags::DontEnum | PropFlags::DontDelete);
    FunctionObject *ctor = engine.makeConstructor("MovieClip", [](NativeCall &call) { return call.thisValue; }, proto);
    engine.global()->defineOwn("MovieClip", Value(ctor), PropFlags::DontEnum);
}

} // namespace swf::script
