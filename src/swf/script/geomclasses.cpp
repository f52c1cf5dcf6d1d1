// flash.geom: Point, Matrix and Transform, which a later player brought and keeps from files
// older than its own version until a script clears the package's bits (ASSetPropFlags on
// _global.flash). The player writes these classes as scripts would: they read and write their
// own plain properties with the language's arithmetic (so a string coordinate concatenates),
// and rotate and scale go through this.concat, so an object that only borrowed the method and
// has no concat is left as it was.
#include "clip.h"
#include "engine.h"

#include <cmath>

namespace swf::script {

namespace {

// The language's + on two values (Add2): text when either side is text.
Value add(Engine &e, const Value &x, const Value &y, int version)
{
    // Both sides become primitives before the test for text, so an object that converts to text
    // also concatenates: "1" and 2 give "12", while 1 and 2 give 3.
    const Value a = toPrimitive(e, x, version), b = toPrimitive(e, y, version);
    if (a.isString() || b.isString())
        return Value(toString(e, a, version) + toString(e, b, version));
    return Value(toNumber(e, a, version) + toNumber(e, b, version));
}

double num(NativeCall &call, const Value &v)
{
    return toNumber(call.engine, v, call.version);
}

// A null object reads as undefined, which lets callers pass on a missing point or matrix without a
// test of their own.
Value get(NativeCall &call, Object *o, const char *name)
{
    return o ? o->get(call.engine, name) : Value();
}

// Finds the constructor through the class prototype's constructor property, so new results are
// made by the constructor found there. The name must be the full one given to makeConstructor,
// such as "flash.geom.Point".
Value construct(NativeCall &call, const char *cls, std::vector<Value> args)
{
    Object *proto = call.engine.prototypeOf(cls);
    Object *ctor = proto ? proto->get(call.engine, "constructor").asObject() : nullptr;
    return call.engine.construct(ctor, args);
}

// ---- Point(x, y)

Value pointConstruct(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    // The default goes by the number of arguments, not by their value: Point(3) gives x 3 and y 0,
    // but an undefined passed explicitly is stored as undefined. Nothing is converted to a number
    // here.
    self->set(call.engine, "x", call.count() > 0 ? call.arg(0) : Value(0));
    self->set(call.engine, "y", call.count() > 1 ? call.arg(1) : Value(0));
    return call.thisValue;
}

Value pointToString(NativeCall &call)
{
    Object *self = call.thisObject();
    Engine &e = call.engine;
    const int v = call.version;
    return Value("(x=" + toString(e, get(call, self, "x"), v) + ", y=" + toString(e, get(call, self, "y"), v) + ")");
}

// The coordinates are handed over unconverted, so a string coordinate is still a string in the
// copy.
Value pointClone(NativeCall &call)
{
    Object *self = call.thisObject();
    return construct(call, "flash.geom.Point", {get(call, self, "x"), get(call, self, "y")});
}

// add(p) and subtract(p): a new point.
Value pointAdd(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *p = call.object(0);
    return construct(call, "flash.geom.Point",
                     {add(call.engine, get(call, self, "x"), get(call, p, "x"), call.version),
                      add(call.engine, get(call, self, "y"), get(call, p, "y"), call.version)});
}

// Unlike pointAdd this converts both sides to numbers, as the language's minus does: "5" minus 2
// is 3, where adding them gives "52".
Value pointSubtract(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *p = call.object(0);
    return construct(call, "flash.geom.Point",
                     {Value(num(call, get(call, self, "x")) - num(call, get(call, p, "x"))),
                      Value(num(call, get(call, self, "y")) - num(call, get(call, p, "y")))});
}

// Coordinates are compared as numbers, so "1" equals 1, and a point with a NaN coordinate does not
// even equal itself.
Value pointEquals(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *p = call.object(0);
    if (!self || !p)
        return Value(false);
    return Value(num(call, get(call, self, "x")) == num(call, get(call, p, "x")) &&
                 num(call, get(call, self, "y")) == num(call, get(call, p, "y")));
}

// Changes the point in place. The language's + is used, so an x of "1" offset by 2 becomes "12".
Value pointOffset(NativeCall &call)
{
    Object *self = call.thisObject();
    if (self) {
        self->set(call.engine, "x", add(call.engine, get(call, self, "x"), call.arg(0), call.version));
        self->set(call.engine, "y", add(call.engine, get(call, self, "y"), call.arg(1), call.version));
    }
    return {};
}

// Runs as a getter, so the length is worked out afresh at each read and follows changes to x and
// y.
Value pointLength(NativeCall &call)
{
    Object *self = call.thisObject();
    return Value(std::hypot(num(call, get(call, self, "x")), num(call, get(call, self, "y"))));
}

// normalize(length): scales the point to that length.
Value pointNormalize(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    const double x = num(call, get(call, self, "x")), y = num(call, get(call, self, "y"));
    const double len = std::hypot(x, y);
    // A point at the origin has no direction to scale and would divide by zero; it stays
    // unchanged, as does one whose length is NaN. For (3, 4) and a wanted length of 10, len is 5
    // and k is 2, which gives (6, 8).
    if (len > 0) {
        const double k = num(call, call.arg(0)) / len;
        self->set(call.engine, "x", Value(x * k));
        self->set(call.engine, "y", Value(y * k));
    }
    return {};
}

// For (1, 1) and (4, 5) the differences are 3 and 4 in size, so the distance is 5.
Value pointDistance(NativeCall &call)
{
    Object *p = call.object(0), *q = call.object(1);
    return Value(std::hypot(num(call, get(call, p, "x")) - num(call, get(call, q, "x")),
                            num(call, get(call, p, "y")) - num(call, get(call, q, "y"))));
}

// interpolate(p, q, f): q + (p - q) * f.
Value pointInterpolate(NativeCall &call)
{
    Object *p = call.object(0), *q = call.object(1);
    // A factor of 1 gives p and 0 gives q, so it weighs the first point: with x 10 in p, 20 in q
    // and f 0.25, the result is 20 + (10 - 20) * 0.25 = 17.5.
    const double f = num(call, call.arg(2));
    const double qx = num(call, get(call, q, "x")), qy = num(call, get(call, q, "y"));
    return construct(call, "flash.geom.Point", {Value(qx + (num(call, get(call, p, "x")) - qx) * f),
                                                Value(qy + (num(call, get(call, p, "y")) - qy) * f)});
}

// The angle is in radians, as std::cos and std::sin take it.
Value pointPolar(NativeCall &call)
{
    const double len = num(call, call.arg(0)), angle = num(call, call.arg(1));
    return construct(call, "flash.geom.Point", {Value(len * std::cos(angle)), Value(len * std::sin(angle))});
}

const NativeMethod pointMethods[] = {
    {"toString", pointToString}, {"clone", pointClone},   {"add", pointAdd},
    {"subtract", pointSubtract}, {"equals", pointEquals}, {"offset", pointOffset},
    {"normalize", pointNormalize},
};

// These go on the constructor, as they work on their arguments and not on this.
const NativeMethod pointStatics[] = {
    {"distance", pointDistance},
    {"interpolate", pointInterpolate},
    {"polar", pointPolar},
};

// ---- Matrix(a, b, c, d, tx, ty)

constexpr const char *matrixFields[] = {"a", "b", "c", "d", "tx", "ty"};

// The six values must come in the order of matrixFields, which is also the index order of the t
// and o arrays below: 0 to 3 are a to d, 4 is tx and 5 is ty.
void setFields(NativeCall &call, Object *self, const Value (&v)[6])
{
    for (int i = 0; i < 6; ++i)
        self->set(call.engine, matrixFields[i], v[i]);
}

Value matrixIdentity(NativeCall &call)
{
    if (Object *self = call.thisObject())
        setFields(call, self, {Value(1), Value(0), Value(0), Value(1), Value(0), Value(0)});
    return {};
}

// With no arguments the identity; otherwise the values as given (missing ones undefined).
Value matrixConstruct(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    // The comma drops the undefined that matrixIdentity returns and gives back the new object
    // instead.
    if (call.count() == 0)
        return matrixIdentity(call), call.thisValue;
    setFields(call, self, {call.arg(0), call.arg(1), call.arg(2), call.arg(3), call.arg(4), call.arg(5)});
    return call.thisValue;
}

Value matrixToString(NativeCall &call)
{
    Object *self = call.thisObject();
    std::string s = "(";
    for (int i = 0; i < 6; ++i) {
        s += std::string(i ? ", " : "") + matrixFields[i] + "=";
        s += toString(call.engine, get(call, self, matrixFields[i]), call.version);
    }
    return Value(s + ")");
}

// Passing all six values keeps the constructor off its no-argument path, so fields that are
// undefined stay so and do not turn into the identity's.
Value matrixClone(NativeCall &call)
{
    Object *self = call.thisObject();
    std::vector<Value> v;
    for (const char *f : matrixFields)
        v.push_back(get(call, self, f));
    return construct(call, "flash.geom.Matrix", v);
}

// concat(m): this followed by m.
Value matrixConcat(NativeCall &call)
{
    Object *self = call.thisObject();
    Object *m = call.object(0);
    if (!self)
        return {};
    // Both matrices are read in full before a field is written, so a matrix can be concatenated
    // with itself.
    double t[6], o[6];
    for (int i = 0; i < 6; ++i) {
        t[i] = num(call, get(call, self, matrixFields[i]));
        o[i] = num(call, get(call, m, matrixFields[i]));
    }
    // Two matrices without rotation or skew multiply on their diagonals alone (so a NaN scale
    // leaves the zeros as they are).
    if (t[1] == 0 && t[2] == 0 && o[1] == 0 && o[2] == 0) {
        // With a 2 and tx 10 here, and a 3 and tx 1 in m, a becomes 6 and tx becomes 10 * 3 + 1 =
        // 31: the first translation is scaled by m before m's own is added.
        setFields(call, self, {Value(t[0] * o[0]), Value(0), Value(0), Value(t[3] * o[3]), Value(t[4] * o[0] + o[4]),
                               Value(t[5] * o[3] + o[5])});
        return {};
    }
    // A point maps to (a*x + c*y + tx, b*x + d*y + ty), and m acts on the outcome of this. A move
    // by (10, 0) followed by a quarter turn (a 0, b 1, c -1, d 0) gives tx 0 and ty 10. Swapping
    // the factors gives a different matrix.
    setFields(call, self,
              {Value(t[0] * o[0] + t[1] * o[2]), Value(t[0] * o[1] + t[1] * o[3]), Value(t[2] * o[0] + t[3] * o[2]),
               Value(t[2] * o[1] + t[3] * o[3]), Value(t[4] * o[0] + t[5] * o[2] + o[4]),
               Value(t[4] * o[1] + t[5] * o[3] + o[5])});
    return {};
}

// The second factor has no translation of its own, but as it is applied after this, it changes tx
// and ty as well: scaling by 2 and 3 turns a translation of (5, 1) into (10, 3).
void concatWith(NativeCall &call, double a, double b, double c, double d)
{
    const Value m = construct(call, "flash.geom.Matrix", {Value(a), Value(b), Value(c), Value(d), Value(0), Value(0)});
    call.engine.callMethod(call.thisValue, "concat", std::vector<Value>{m});
}

// The angle is in radians, and b holds the sine while c holds its negative.
Value matrixRotate(NativeCall &call)
{
    const double q = num(call, call.arg(0));
    concatWith(call, std::cos(q), std::sin(q), -std::sin(q), std::cos(q));
    return {};
}

Value matrixScale(NativeCall &call)
{
    concatWith(call, num(call, call.arg(0)), 0, 0, num(call, call.arg(1)));
    return {};
}

Value matrixTranslate(NativeCall &call)
{
    if (Object *self = call.thisObject()) {
        self->set(call.engine, "tx", add(call.engine, get(call, self, "tx"), call.arg(0), call.version));
        self->set(call.engine, "ty", add(call.engine, get(call, self, "ty"), call.arg(1), call.version));
    }
    return {};
}

Value matrixInvert(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    double t[6];
    for (int i = 0; i < 6; ++i)
        t[i] = num(call, get(call, self, matrixFields[i]));
    // For a 2, d 4, tx 6, ty 8 and no skew, det is 8. The inverse then has a 4 / 8 = 0.5 and d 2 /
    // 8 = 0.25, with a translation of (-3, -2).
    const double det = t[0] * t[3] - t[1] * t[2];
    // A matrix without an inverse becomes the identity.
    if (det == 0)
        return matrixIdentity(call);
    // The new translation is applied through the object's translate.
    setFields(call, self, {Value(t[3] / det), Value(-t[1] / det), Value(-t[2] / det), Value(t[0] / det), Value(0), Value(0)});
    // Here t still holds the values from before setFields. That call set tx and ty to 0, so
    // translate adds to zero and leaves exactly the inverse's translation.
    call.engine.callMethod(call.thisValue, "translate",
                           std::vector<Value>{Value((t[2] * t[5] - t[3] * t[4]) / det), Value((t[1] * t[4] - t[0] * t[5]) / det)});
    return {};
}

// Shared by transformPoint and deltaTransformPoint, which differ in whether the translation is
// added. The given point is not changed; the result is a new one.
Value transformPoint(NativeCall &call, bool translate)
{
    Object *self = call.thisObject();
    Object *p = call.object(0);
    double t[6];
    for (int i = 0; i < 6; ++i)
        t[i] = num(call, get(call, self, matrixFields[i]));
    const double x = num(call, get(call, p, "x")), y = num(call, get(call, p, "y"));
    // With a 2, d 3, tx 5, ty 7 and the point (1, 1), this gives (2, 3), and the translation then
    // makes it (7, 10).
    double nx = t[0] * x + t[2] * y, ny = t[1] * x + t[3] * y;
    if (translate) {
        nx += t[4];
        ny += t[5];
    }
    return construct(call, "flash.geom.Point", {Value(nx), Value(ny)});
}

Value matrixTransformPoint(NativeCall &call)
{
    return transformPoint(call, true);
}

Value matrixDeltaTransformPoint(NativeCall &call)
{
    return transformPoint(call, false);
}

// createBox(scaleX, scaleY, rotation, tx, ty): identity, rotated, scaled (through the
// object's own methods), then moved.
Value matrixCreateBox(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self)
        return {};
    Engine &e = call.engine;
    e.callMethod(call.thisValue, "identity", {});
    // Scaling comes after the turn, so it stretches along the outer axes: a is cos * scaleX, b is
    // sin * scaleY, c is -sin * scaleX and d is cos * scaleY. The other order would give different
    // b and c when the two scales differ.
    e.callMethod(call.thisValue, "rotate", std::vector<Value>{call.count() > 2 ? call.arg(2) : Value(0)});
    e.callMethod(call.thisValue, "scale", std::vector<Value>{call.arg(0), call.arg(1)});
    // Set last and directly, so that the rotation and scale above do not act on the translation.
    self->set(e, "tx", call.count() > 3 ? call.arg(3) : Value(0));
    self->set(e, "ty", call.count() > 4 ? call.arg(4) : Value(0));
    return {};
}

// createGradientBox(width, height, rotation, tx, ty): the box of a gradient's 1638.4-twip
// square, through the object's createBox.
Value matrixCreateGradientBox(NativeCall &call)
{
    const double w = num(call, call.arg(0)), h = num(call, call.arg(1));
    // Half the width is added to tx, so a width of 200 and a tx of 10 give 110. The language's +
    // is used, so a tx of "10" gives the text "10100".
    const Value tx = add(call.engine, call.count() > 3 ? call.arg(3) : Value(0), Value(w / 2), call.version);
    const Value ty = add(call.engine, call.count() > 4 ? call.arg(4) : Value(0), Value(h / 2), call.version);
    call.engine.callMethod(call.thisValue, "createBox",
                           std::vector<Value>{Value(w / 1638.4), Value(h / 1638.4),
                                              call.count() > 2 ? call.arg(2) : Value(0), tx, ty});
    return {};
}

const NativeMethod matrixMethods[] = {
    {"identity", matrixIdentity},
    {"rotate", matrixRotate},
    {"concat", matrixConcat},
    {"translate", matrixTranslate},
    {"scale", matrixScale},
    {"transformPoint", matrixTransformPoint},
    {"deltaTransformPoint", matrixDeltaTransformPoint},
    {"createBox", matrixCreateBox},
    {"clone", matrixClone},
    {"createGradientBox", matrixCreateGradientBox},
    {"invert", matrixInvert},
    {"toString", matrixToString},
};

// ---- Transform(clip): the clip's matrix as a Matrix (tx, ty in pixels), and back.

class TransformObject final : public Object
{
public:
    using Object::Object;
    // Works as the type tag: transformTarget and transformConstruct compare this name before they
    // cast to TransformObject, so no other object class may return the same one.
    const char *className() const override { return "Transform"; }
    Value clip;
    // The clip is held in a C++ member and not in a script property, so it has to be marked here
    // for the collector to see it.
    void markChildren(Marker &m) override { m.mark(clip); }
};

// Gives null when this is not a TransformObject, as when a script borrows the getter for another
// object, and when the clip no longer resolves. The clip is resolved at each use and no display
// object pointer is kept between calls, so callers must test the result.
DisplayObject *transformTarget(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!o || std::string_view(o->className()) != "Transform")
        return nullptr;
    ClipObject *clip = call.engine.resolveClip(static_cast<TransformObject *>(o)->clip);
    return clip ? clip->displayObject(call.engine) : nullptr;
}

// The display matrix keeps its translation in twips, 20 to a pixel, so a tx of 400 reads as 20.
// The other four numbers have no unit and pass unchanged.
Value matrixOf(NativeCall &call, const Affine &m)
{
    return construct(call, "flash.geom.Matrix",
                     {Value(m.a), Value(m.b), Value(m.c), Value(m.d), Value(m.tx / 20), Value(m.ty / 20)});
}

Value transformConstruct(NativeCall &call)
{
    Object *self = call.thisObject();
    if (!self || std::string_view(self->className()) != "Transform")
        return {};
    // The test covers both halves of the "or" before the choice is made: a movie clip or another
    // object is kept, and other values are stored as undefined, which leaves the Transform without
    // a target.
    static_cast<TransformObject *>(self)->clip = call.arg(0).isMovieClip() || call.object(0) ? call.arg(0) : Value();
    return call.thisValue;
}

// Each read builds a new Matrix, so changing its fields does not move the clip until the matrix is
// assigned back.
Value transformGetMatrix(NativeCall &call)
{
    DisplayObject *obj = transformTarget(call);
    return obj ? matrixOf(call, obj->matrix) : Value();
}

// Sets the clip's matrix from a Matrix-like object (tx, ty in pixels); non-finite values change nothing.
void applyMatrix(NativeCall &call, DisplayObject *obj, Object *m)
{
    if (!obj || !m)
        return;
    double t[6];
    for (int i = 0; i < 6; ++i) {
        t[i] = num(call, get(call, m, matrixFields[i]));
        if (!std::isfinite(t[i]))
            return;
    }
    // Reached when all six numbers are finite, so the clip is never left with part of a matrix.
    // Pixels go back to twips: a tx of 12.5 becomes 250.
    call.engine.player().setMatrix(*obj, Affine{t[0], t[1], t[2], t[3], t[4] * 20, t[5] * 20});
}

Value transformSetMatrix(NativeCall &call)
{
    applyMatrix(call, transformTarget(call), call.object(0));
    return {};
}

// concatenatedMatrix: the clip's matrix up to the stage.
Value transformGetConcatenatedMatrix(NativeCall &call)
{
    Object *o = call.thisObject();
    if (!transformTarget(call))
        return {};
    // The cast relies on the transformTarget test above, which has already shown that o is a
    // TransformObject.
    ClipObject *clip = call.engine.resolveClip(static_cast<TransformObject *>(o)->clip);
    Affine m;
    // Climbs from the clip's timeline to the one that holds it, until locate finds no object. Each
    // holder's matrix goes on the left, so the inner matrix is applied first. With plain moves of
    // 200 twips in the clip and 400 in its parent, the sum is 600, read as 30 pixels.
    for (TimelineInstance *t = clip ? clip->timeline() : nullptr; t;) {
        const cliptree::Location where = cliptree::locate(call.engine.player().root(), t);
        if (!where.object)
            break;
        m = where.object->matrix * m;
        t = where.parent;
    }
    return matrixOf(call, m);
}

// A class made with `new` whose instances are objects of `T`.
template <class T>
Value makeInstance(NativeCall &call)
{
    // The prototype is read from the function being constructed, so the instance follows a
    // prototype the script has replaced; without one it falls back to the engine's object
    // prototype.
    Object *proto = call.callee ? call.callee->get(call.engine, "prototype").asObject() : nullptr;
    Object *o = call.engine.heap().make<T>(proto ? proto : call.engine.objectPrototype());
    o->defineOwn("__constructor__", Value(static_cast<Object *>(call.callee)), PropFlags::DontEnum);
    if (call.engine.version() <= 6)
        o->defineOwn("constructor", Value(static_cast<Object *>(call.callee)), PropFlags::DontEnum);
    return Value(o);
}

Value transformNew(NativeCall &call)
{
    // The object must be made as a TransformObject before transformConstruct runs, because that
    // checks the class name and stores the clip in the C++ member. The second call record is the
    // same as the first but with the new object as this.
    const Value self = makeInstance<TransformObject>(call);
    NativeCall init{call.engine, self, call.args, call.callee, call.version, true};
    transformConstruct(init);
    return self;
}

// A null setter makes the property read-only for scripts.
void defineAccessor(Engine &e, Object *proto, const char *name, NativeFunction getter, NativeFunction setter)
{
    proto->defineAccessor(name, e.makeNative(name, getter), setter ? e.makeNative(name, setter) : nullptr,
                          PropFlags::DontEnum);
}

// MovieClip.prototype.transform: a Transform of the clip.
Value clipTransform(NativeCall &call)
{
    // Each read makes a new Transform, so two reads of a clip's transform give different objects
    // that act on the same clip.
    if (!call.engine.resolveClip(call.thisValue))
        return {};
    return construct(call, "flash.geom.Transform", {call.thisValue});
}

// Setting it takes the matrix of the Transform given.
Value clipSetTransform(NativeCall &call)
{
    Object *t = call.object(0);
    ClipObject *clip = call.engine.resolveClip(call.thisValue);
    if (!t || !clip)
        return {};
    // Reads the matrix property by name, so it takes the matrix as it is now and keeps no link to
    // the other clip. A matrix that is no object is ignored by applyMatrix.
    applyMatrix(call, clip->displayObject(call.engine), t->get(call.engine, "matrix").asObject());
    return {};
}

} // namespace

// MovieClip's prototype must already be registered, or clips get no transform property. That
// property is defined before the version test so that files older than version 6 have it too,
// while the package itself is left out for them.
void installGeomClasses(Engine &engine)
{
    // Clips' transform is there for every file, hidden as the rest from older ones.
    if (Object *clipProto = engine.prototypeOf("MovieClip")) {
        clipProto->defineAccessor("transform", engine.makeNative("transform", clipTransform),
                                  engine.makeNative("transform", clipSetTransform),
                                  PropFlags::DontEnum | PropFlags::DontDelete | PropFlags::Since8);
    }
    // Packages hold classes from files of version 6 on.
    if (engine.version() < 6)
        return;
    // Since8 is put on the package object alone; hiding flash from older files hides the classes
    // inside, so these carry just DontEnum.
    Object *flash = engine.makeObject();
    Object *geom = engine.makeObject();
    flash->defineOwn("geom", Value(geom), PropFlags::DontEnum);
    engine.global()->defineOwn("flash", Value(flash), PropFlags::DontEnum | PropFlags::Since8);

    Object *pointProto = engine.makeObject();
    engine.defineMethods(pointProto, pointMethods);
    defineAccessor(engine, pointProto, "length", pointLength, nullptr);
    // The name given here is the key that construct later passes to prototypeOf, so the two
    // strings must stay the same.
    FunctionObject *point = engine.makeConstructor("flash.geom.Point", pointConstruct, pointProto);
    engine.defineMethods(point, pointStatics);
    geom->defineOwn("Point", Value(static_cast<Object *>(point)), PropFlags::DontEnum);

    Object *matrixProto = engine.makeObject();
    engine.defineMethods(matrixProto, matrixMethods);
    FunctionObject *matrix = engine.makeConstructor("flash.geom.Matrix", matrixConstruct, matrixProto);
    geom->defineOwn("Matrix", Value(static_cast<Object *>(matrix)), PropFlags::DontEnum);

    Object *transformProto = engine.makeObject();
    defineAccessor(engine, transformProto, "matrix", transformGetMatrix, transformSetMatrix);
    defineAccessor(engine, transformProto, "concatenatedMatrix", transformGetConcatenatedMatrix, nullptr);
    FunctionObject *transform = engine.makeConstructor("flash.geom.Transform", transformConstruct, transformProto);
    // Makes `new` build a TransformObject through transformNew. With a plain object instead, the
    // class name checks would fail and matrix would read as undefined.
    transform->nativeConstruct = transformNew;
    geom->defineOwn("Transform", Value(static_cast<Object *>(transform)), PropFlags::DontEnum);
}

} // namespace swf::script
