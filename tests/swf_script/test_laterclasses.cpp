// Classes of later players and of devices the program does not offer (Camera, Microphone), and
// the property bits that keep a later player's additions from older files.
#include "scriptfixture.h"

#include "script/arrayclass.h"
#include "script/clip.h"
#include "script/dataloader.h"
#include "script/library.h"
#include "script/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>

using namespace swf::script;

namespace {

struct LibraryLater : ::testing::Test
{
    explicit LibraryLater(uint8_t version = 6) : stage(scripttest::movieOf(version, {testmovie::showFrame()})) {}
    Engine &e() { return *stage.engine; }
    Value global(const char *name) { return e().global()->get(e(), name); }
    Value member(const Value &o, const char *name) { return o.asObject() ? o.asObject()->get(e(), name) : Value(); }
    Value call(const Value &self, const char *method, std::initializer_list<Value> args = {})
    {
        const std::vector<Value> list(args);
        return e().callMethod(self, method, list);
    }
    std::string str(const Value &v) { return toString(e(), v, e().version()); }
    bool hasOwn(const Value &o, const char *name) { return call(o, "hasOwnProperty", {Value(name)}).asBoolean(); }
    scripttest::Stage stage;
};

struct LibraryLaterV5 : LibraryLater
{
    LibraryLaterV5() : LibraryLater(5) {}
};

TEST(LibraryLaterVersions, PropertiesOfLaterPlayersAreHiddenFromOlderFiles)
{
    struct Case
    {
        uint8_t version;
        uint16_t bits;
        bool visible;
    };
    const Case cases[] = {
        {5, PropFlags::Since6, false}, {6, PropFlags::Since6, true},  {6, PropFlags::Since7, false},
        {7, PropFlags::Since7, true},  {7, PropFlags::Since8, false}, {8, PropFlags::Since8, true},
        // 0x100 hides a property from version 6 files alone.
        {6, PropFlags::Not6, false}, {5, PropFlags::Not6, true}, {7, PropFlags::Not6, true},
    };
    for (const Case &c : cases) {
        scripttest::Stage stage(scripttest::movieOf(c.version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        Object *o = e.makeObject();
        o->defineOwn("later", Value(1), c.bits);
        o->defineOwn("plain", Value(2));
        const std::string what = "v" + std::to_string(c.version) + " bits " + std::to_string(c.bits);
        EXPECT_EQ(o->get(e, "later").isUndefined(), !c.visible) << what;
        EXPECT_EQ(o->ownKeys().size(), c.visible ? 2u : 1u) << what;
        EXPECT_EQ(o->enumerate(e).size(), c.visible ? 2u : 1u) << what;
        // hasOwnProperty sees it either way (version 5 files reach it as ASnative(101, 5)).
        const Value has = e.callFunction(e.nativeFunction(101, 5), Value(o), std::vector<Value>{Value("later")});
        EXPECT_TRUE(has.asBoolean()) << what;
        // Clearing the bits with ASSetPropFlags shows it.
        e.callFunction(e.global()->get(e, "ASSetPropFlags").asObject(), Value(),
                       std::vector<Value>{Value(o), Value("later"), Value(0), Value(0x1580)});
        EXPECT_EQ(o->get(e, "later").asNumber(), 1) << what;
    }
}

TEST_F(LibraryLater, WritingAHiddenPropertyMakesAPlainOne)
{
    Object *o = e().makeObject();
    o->defineOwn("later", Value(1), PropFlags::Since8 | PropFlags::DontEnum);
    o->set(e(), "later", Value(8));
    EXPECT_EQ(o->get(e(), "later").asNumber(), 8);
    EXPECT_EQ(o->ownKeys(), std::vector<std::string>{"later"});
}

// Accessors over this.s (b's) and this.s2 (c's); the setters count up and ignore the value.
Value readS(NativeCall &call) { return call.thisObject()->get(call.engine, "s"); }
Value bumpS(NativeCall &call)
{
    Object *o = call.thisObject();
    o->set(call.engine, "s", Value(o->get(call.engine, "s").asNumber() + 1));
    return {};
}
Value readS2(NativeCall &call) { return call.thisObject()->get(call.engine, "s2"); }
Value bumpS2(NativeCall &call)
{
    Object *o = call.thisObject();
    o->set(call.engine, "s2", Value(o->get(call.engine, "s2").asNumber() + 1));
    return {};
}

// A version 6 file writing a property that a version bit hides: an own one hidden by the
// version 7 bit takes the value and stays hidden, one hidden by another bit gives way to a plain
// property; inherited setters hidden by the version 6 or 7 bit still run, later ones do not.
TEST_F(LibraryLater, WritesThroughHiddenPropertiesFollowTheirBit)
{
    const struct
    {
        uint16_t bit;
        double ownReadAfterWrite;  // a.m after a.m = 2 (9: b's getter, the own one still hidden)
        double ownAfterClearing;   // a.m once the bit is cleared again
        double sAfterInherited;    // this.s after a.m = 3 with b's m hidden (10: b's setter ran)
        double s2AfterInherited;   // this.s2 likewise (100: c's setter ran)
    } cases[] = {
        {PropFlags::Not6, 2, 2, 10, 99},
        {PropFlags::Since7, 9, 2, 10, 99},
        {PropFlags::Since8, 2, 2, 9, 100},
    };
    Object *setFlags = global("ASSetPropFlags").asObject();
    auto flags = [&](Object *o, uint16_t set, uint16_t clear) {
        e().callFunction(setFlags, Value(), std::vector<Value>{Value(o), Value("m"), Value(set), Value(clear)});
    };
    for (const auto &c : cases) {
        Object *cObj = e().makeObject();
        cObj->defineAccessor("m", e().makeNative("get2", readS2), e().makeNative("set2", bumpS2));
        Object *b = e().makeObject(cObj);
        b->defineAccessor("m", e().makeNative("get", readS), e().makeNative("set", bumpS));
        Object *a = e().makeObject(b);
        // As {m: 1} makes it: an own m, not a write through b's setter.
        a->defineOwn("m", Value(1));
        a->defineOwn("s", Value(9));
        a->defineOwn("s2", Value(99));
        const std::string what = "bit " + std::to_string(c.bit);

        flags(a, c.bit, 0);
        EXPECT_EQ(a->get(e(), "m").asNumber(), 9) << what;
        a->set(e(), "m", Value(2));
        EXPECT_EQ(a->get(e(), "s").asNumber(), 9) << what; // b's setter is not asked
        EXPECT_EQ(a->get(e(), "m").asNumber(), c.ownReadAfterWrite) << what;
        flags(a, 0, c.bit);
        EXPECT_EQ(a->get(e(), "m").asNumber(), c.ownAfterClearing) << what;

        EXPECT_TRUE(a->remove(e(), "m")) << what;
        flags(b, c.bit, 0);
        a->set(e(), "m", Value(3));
        EXPECT_EQ(a->get(e(), "s").asNumber(), c.sAfterInherited) << what;
        EXPECT_EQ(a->get(e(), "s2").asNumber(), c.s2AfterInherited) << what;
    }
}

// ASSetPropFlags takes its names as text or as an array: an object that only looks like one
// (a length and numbered members) and undefined name nothing; null names everything.
TEST_F(LibraryLater, PropFlagsNamesAreTextOrAnArray)
{
    Object *setFlags = global("ASSetPropFlags").asObject();
    auto visibleAfter = [&](const Value &names) {
        Object *o = e().makeObject();
        o->set(e(), "a", Value(1));
        o->set(e(), "c", Value(3));
        e().callFunction(setFlags, Value(), std::vector<Value>{Value(o), names, Value(PropFlags::DontEnum)});
        return o->enumerate(e()).size();
    };
    Object *lookalike = e().makeObject();
    lookalike->set(e(), "length", Value(1));
    lookalike->set(e(), "0", Value("c"));
    EXPECT_EQ(visibleAfter(Value("c")), 1u);
    EXPECT_EQ(visibleAfter(Value(static_cast<Object *>(makeArray(e(), std::vector<Value>{Value("c")})))), 1u);
    EXPECT_EQ(visibleAfter(Value(lookalike)), 2u);
    EXPECT_EQ(visibleAfter(Value()), 2u);
    EXPECT_EQ(visibleAfter(Value::null()), 0u);
}

// ASSetNative: enumerable properties, a digit before a name keeping it from older files, a name
// given twice keeping its first place (for..in lists newest first).
TEST_F(LibraryLater, SetNativeNamesWithVersionDigits)
{
    Object *o = e().makeObject();
    e().callFunction(global("ASSetNative").asObject(), Value(),
                     std::vector<Value>{Value(o), Value(200), Value("q, w,6z,7u,z, t"), Value(10)});
    EXPECT_EQ(o->enumerate(e()), (std::vector<std::string>{" t", "z", " w", "q"}));
    // u is there, for version 7 files.
    EXPECT_NE(o->findOwnAnyVersion("u"), nullptr);
    EXPECT_EQ(o->findOwn("u"), nullptr);
    // q is Math.round (200, 10); z Math.atan (200, 14) after its second naming.
    auto callOn = [&](const char *name, double x) {
        return e().callFunction(o->get(e(), name).asObject(), Value(), std::vector<Value>{Value(x)}).asNumber();
    };
    EXPECT_EQ(callOn("q", 2.6), 3);
    EXPECT_DOUBLE_EQ(callOn("z", 1), std::atan(1.0));
}

TEST_F(LibraryLater, DevicesStayMutedButKeepTheirSettings)
{
    for (const char *cls : {"Camera", "Microphone"}) {
        const Value ctor = global(cls);
        ASSERT_EQ(typeOf(ctor), std::string("function")) << cls;
        const Value proto = member(ctor, "prototype");
        // The device's properties come to the prototype with the first get().
        EXPECT_FALSE(hasOwn(proto, "muted")) << cls;
        const Value device = call(ctor, "get");
        ASSERT_TRUE(device.isObject()) << cls;
        EXPECT_TRUE(hasOwn(proto, "muted")) << cls;
        EXPECT_EQ(call(ctor, "get").asObject(), device.asObject()) << cls;
        EXPECT_TRUE(member(device, "muted").asBoolean()) << cls;
        EXPECT_EQ(member(device, "activityLevel").asNumber(), -1) << cls;
        // An object made with new is no device: it reads nothing.
        const Value made = e().construct(ctor.asObject(), {});
        EXPECT_TRUE(member(made, "muted").isUndefined()) << cls;
    }
}

TEST_F(LibraryLater, CameraSettingsAreClampedAndItsModeNeverTakes)
{
    const Value cam = call(global("Camera"), "get");
    struct Case
    {
        const char *method;
        std::vector<Value> args;
        const char *property;
        double expected;
    };
    const Case cases[] = {
        {"setMode", {Value(320), Value(240), Value(30)}, "width", -1},
        {"setMode", {Value(320), Value(240), Value(30)}, "fps", -1},
        {"setMotionLevel", {}, "motionLevel", 50},
        {"setMotionLevel", {Value(75), Value(3000)}, "motionTimeout", 3000},
        {"setMotionLevel", {Value(200)}, "motionLevel", 100},
        {"setMotionLevel", {Value(-5)}, "motionLevel", 0},
        {"setQuality", {}, "bandwidth", 16384},
        {"setQuality", {Value(18000), Value(420)}, "quality", 100},
        {"setQuality", {Value(18000), Value(75)}, "bandwidth", 18000},
    };
    for (const Case &c : cases) {
        e().callMethod(cam, c.method, c.args);
        EXPECT_EQ(member(cam, c.property).asNumber(), c.expected) << c.method << " " << c.property;
    }
    EXPECT_EQ(str(member(cam, "index")), "0");
}

TEST_F(LibraryLater, MicrophoneSettings)
{
    const Value mic = call(global("Microphone"), "get");
    struct Case
    {
        const char *method;
        std::vector<Value> args;
        const char *property;
        double expected;
    };
    const Case cases[] = {
        {"setGain", {Value(120)}, "gain", 100},
        {"setRate", {Value(20)}, "rate", 22},
        {"setRate", {Value(6)}, "rate", 5},
        {"setRate", {Value("x")}, "rate", 5},
        {"setSilenceLevel", {Value(16), Value(500)}, "silenceTimeout", 500},
        {"setUseEchoSuppression", {Value(16)}, "useEchoSuppression", 1},
        {"setUseEchoSuppression", {Value(false)}, "useEchoSuppression", 0},
    };
    for (const Case &c : cases) {
        e().callMethod(mic, c.method, c.args);
        EXPECT_EQ(member(mic, c.property).asNumber(), c.expected) << c.method << " " << c.property;
    }
    EXPECT_EQ(typeOf(member(mic, "useEchoSuppression")), std::string("number"));
    EXPECT_EQ(typeOf(member(global("Microphone"), "names")), std::string("object"));
}

// A custom menu item keeps what it was made with: separatorBefore is false unless given, enabled
// and visible true; copy() gives an item of the same class and settings.
TEST_F(LibraryLater, ContextMenuItemsHoldTheirSettings)
{
    Object *ctor = global("ContextMenuItem").asObject();
    ASSERT_NE(ctor, nullptr);
    const Value onSelect(static_cast<Object *>(e().makeNative("pick", [](NativeCall &) { return Value(); })));
    const std::vector<Value> two{Value("Help"), onSelect};
    const Value item = e().construct(ctor, two);
    EXPECT_EQ(str(member(item, "caption")), "Help");
    EXPECT_EQ(member(item, "onSelect").asObject(), onSelect.asObject());
    EXPECT_EQ(str(member(item, "separatorBefore")), "false");
    EXPECT_EQ(str(member(item, "enabled")), "true");
    EXPECT_EQ(str(member(item, "visible")), "true");

    const std::vector<Value> all{Value("Quit"), Value(), Value(true), Value(false), Value(0)};
    const Value other = e().construct(ctor, all);
    const Value copy = call(other, "copy");
    EXPECT_NE(copy.asObject(), other.asObject());
    EXPECT_EQ(member(copy, "__proto__").asObject(), member(other, "__proto__").asObject());
    for (const char *field : {"caption", "separatorBefore", "enabled", "visible"})
        EXPECT_EQ(str(member(copy, field)), str(member(other, field))) << field;
    EXPECT_EQ(str(member(copy, "separatorBefore")), "true");
    EXPECT_EQ(str(member(copy, "visible")), "0");
}

// The program neither prints nor offers an input method editor: a print job never starts (as
// when the print dialog is cancelled) and so takes no page; System.IME is never enabled, its mode
// unknown, and nothing asked of it takes, though it keeps its listeners and constants.
TEST_F(LibraryLater, NoPrinterAndNoInputMethodEditor)
{
    const Value job = e().construct(global("PrintJob").asObject(), {});
    EXPECT_EQ(str(call(job, "start")), "false");
    EXPECT_EQ(str(call(job, "addPage", {Value(0)})), "false");
    EXPECT_TRUE(member(job, "pageWidth").isUndefined());

    const Value ime = member(global("System"), "IME");
    EXPECT_EQ(str(call(ime, "getEnabled")), "false");
    EXPECT_EQ(str(call(ime, "setEnabled", {Value(true)})), "false");
    EXPECT_EQ(str(call(ime, "getEnabled")), "false");
    EXPECT_EQ(str(call(ime, "setConversionMode", {member(ime, "KOREAN")})), "false");
    EXPECT_EQ(str(call(ime, "getConversionMode")), "UNKNOWN");
    EXPECT_EQ(str(member(ime, "JAPANESE_HIRAGANA")), "JAPANESE_HIRAGANA");
    EXPECT_EQ(str(call(ime, "addListener", {Value(e().makeObject())})), "true");
}

TEST_F(LibraryLaterV5, VersionFiveFilesSeeTheDevicesAndError)
{
    EXPECT_EQ(typeOf(global("Camera")), std::string("function"));
    EXPECT_EQ(typeOf(global("Microphone")), std::string("function"));
    EXPECT_EQ(typeOf(global("Error")), std::string("function"));
}

} // namespace

namespace {

struct LibraryLaterGeom : LibraryLater
{
    // ASSetPropFlags(_global, "flash", 0, 5248), as movies that use the package do.
    void showPackage()
    {
        e().callFunction(global("ASSetPropFlags").asObject(), Value(),
                         std::vector<Value>{Value(e().global()), Value("flash"), Value(0), Value(5248)});
    }
    Value geom(const char *cls)
    {
        return member(member(global("flash"), "geom"), cls);
    }
    Value make(const char *cls, std::vector<Value> args)
    {
        return e().construct(geom(cls).asObject(), args);
    }
    Value callArgs(const Value &self, const char *method, std::vector<Value> args)
    {
        return e().callMethod(self, method, args);
    }
};

TEST_F(LibraryLaterGeom, PackageIsHiddenUntilItsBitsAreCleared)
{
    EXPECT_TRUE(global("flash").isUndefined());
    Object *clipProto = e().prototypeOf("MovieClip");
    EXPECT_TRUE(clipProto->get(e(), "transform").isUndefined());
    EXPECT_TRUE(hasOwn(Value(clipProto), "transform"));
    showPackage();
    EXPECT_EQ(typeOf(geom("Transform")), std::string("function"));
}

TEST_F(LibraryLaterGeom, MatrixArithmetic)
{
    showPackage();
    struct Case
    {
        const char *what;
        std::vector<Value> init;
        const char *method;
        std::vector<Value> args;
        const char *expected;
    };
    const Case cases[] = {
        {"identity by default", {}, "toString", {}, "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"missing values stay undefined", {Value(8)}, "toString", {}, "(a=8, b=, c=, d=, tx=, ty=)"},
        {"scale", {Value(1), Value(2), Value(3), Value(4), Value(5), Value(6)}, "scale", {Value(32), Value(-3.4)},
         "(a=32, b=-6.8, c=96, d=-13.6, tx=160, ty=-20.4)"},
        {"invert", {Value(6), Value(0), Value(0), Value(8), Value(300), Value(400)}, "invert", {},
         "(a=0.166666666666667, b=0, c=0, d=0.125, tx=-50, ty=-50)"},
        {"singular inverts to identity", {Value(4), Value(5), Value(44), Value(55), Value(2), Value(4)}, "invert", {},
         "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"translate adds as the language does", {}, "translate", {Value("string"), Value(24.5)},
         "(a=1, b=0, c=0, d=1, tx=0string, ty=24.5)"},
        {"a NaN scale keeps the zeros", {}, "createBox", {Value("a"), Value("b")}, "(a=NaN, b=0, c=0, d=NaN, tx=0, ty=0)"},
        {"gradient box", {}, "createGradientBox", {Value(20), Value(30), Value(0), Value(10), Value(25)},
         "(a=0.01220703125, b=0, c=0, d=0.018310546875, tx=20, ty=40)"},
    };
    for (const Case &c : cases) {
        const Value m = make("Matrix", c.init);
        callArgs(m, c.method, c.args);
        EXPECT_EQ(str(call(m, "toString")), c.expected) << c.what;
    }
    // rotate and scale go through concat: an object that only borrowed them is left as it was.
    Object *fake = e().makeObject();
    fake->set(e(), "a", Value(3));
    fake->set(e(), "rotate", member(member(geom("Matrix"), "prototype"), "rotate"));
    callArgs(Value(fake), "rotate", {Value(2)});
    EXPECT_EQ(member(Value(fake), "a").asNumber(), 3);
    // Points through a matrix.
    const Value m = make("Matrix", {Value(2), Value(0), Value(0), Value(3), Value(10), Value(20)});
    const Value p = make("Point", {Value(1), Value(1)});
    EXPECT_EQ(str(callArgs(m, "transformPoint", {p})), "(x=12, y=23)");
    EXPECT_EQ(str(callArgs(m, "deltaTransformPoint", {p})), "(x=2, y=3)");
    EXPECT_EQ(member(make("Point", {Value(3), Value(4)}), "length").asNumber(), 5);
}

TEST_F(LibraryLaterGeom, TransformReadsAndMovesItsClip)
{
    showPackage();
    stage.player->tick();
    const Value root(static_cast<Object *>(e().rootClip()));
    const Value t = make("Transform", {root});
    EXPECT_EQ(str(member(t, "matrix")), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    t.asObject()->set(e(), "matrix", make("Matrix", {Value(2), Value(0), Value(0), Value(2), Value(15), Value(-5)}));
    EXPECT_EQ(member(root, "_x").asNumber(), 15);
    EXPECT_EQ(member(root, "_xscale").asNumber(), 200);
    EXPECT_TRUE(member(root, "transform").isUndefined()); // hidden from version 6 files
    // A matrix that is no number changes nothing; a Transform of no clip reads nothing.
    t.asObject()->set(e(), "matrix", make("Matrix", {Value("x")}));
    EXPECT_EQ(member(root, "_x").asNumber(), 15);
    EXPECT_TRUE(member(make("Transform", {Value(3)}), "matrix").isUndefined());
}

TEST_F(LibraryLaterV5, VersionFiveFilesHaveNoPackage)
{
    e().callFunction(global("ASSetPropFlags").asObject(), Value(),
                     std::vector<Value>{Value(e().global()), Value("flash"), Value(0), Value(5248)});
    EXPECT_TRUE(global("flash").isUndefined());
}

} // namespace

namespace {

// Keeps what it was called with on `this` as "got" (the first argument, or the level of an info).
Value keepArgument(NativeCall &call)
{
    Value v = call.arg(0);
    if (Object *info = v.asObject())
        v = info->get(call.engine, "level");
    Object *self = call.thisObject();
    const Value before = self->get(call.engine, "got");
    self->set(call.engine, "got", Value(toString(call.engine, before, 6) + toString(call.engine, v, 6) + ";"));
    return {};
}

TEST_F(LibraryLater, LocalConnectionsReachMoviesOfThisPlayer)
{
    const Value cls = global("LocalConnection");
    const Value rec = e().construct(cls.asObject(), {});
    const Value snd = e().construct(cls.asObject(), {});
    const Value keep(static_cast<Object *>(e().makeNative("keep", keepArgument)));
    rec.asObject()->set(e(), "hello", keep);
    snd.asObject()->set(e(), "onStatus", keep);
    struct Case
    {
        const Value *on;
        const char *method;
        std::vector<Value> args;
        bool expected;
    };
    const Case cases[] = {
        {&rec, "connect", {}, false},
        {&rec, "connect", {Value(3)}, false},
        {&rec, "connect", {Value("")}, false},
        {&rec, "connect", {Value("Chan")}, true},
        {&rec, "connect", {Value("other")}, false}, // already connected
        {&snd, "connect", {Value("chan")}, false},  // the name is taken (in any case)
        {&snd, "send", {Value("chan")}, false},
        {&snd, "send", {Value("chan"), Value("")}, false},
        {&snd, "send", {Value("chan"), Value("CONNECT")}, false},
        {&snd, "send", {Value("chan"), Value("onStatus")}, false},
        {&snd, "send", {Value("chan"), Value("hello"), Value("hi")}, true},
        {&snd, "send", {Value("nobody"), Value("hello"), Value("lost")}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(e().callMethod(*c.on, c.method, c.args).asBoolean(), c.expected) << c.method;
    // Delivered at the next tick, with the sender told how each went.
    EXPECT_TRUE(member(rec, "got").isUndefined());
    stage.player->tick();
    EXPECT_EQ(str(member(rec, "got")), "hi;");
    EXPECT_EQ(str(member(snd, "got")), "status;error;");
    EXPECT_EQ(str(call(rec, "domain")), "localhost");
    // After close the name is free again.
    call(rec, "close");
    EXPECT_TRUE(call(snd, "connect", {Value("chan")}).asBoolean());
}

TEST_F(LibraryLaterV5, VersionFiveFilesHaveNoLocalConnection)
{
    EXPECT_TRUE(global("LocalConnection").isUndefined());
}

} // namespace

namespace {

struct OneFile final : DataLoader
{
    std::string text;
    std::optional<std::string> load(const std::string &) override { return text; }
};

// onData(src) keeps src and the byte counts seen then on `this`.
Value keepSource(NativeCall &call)
{
    Object *self = call.thisObject();
    const Value counts[] = {call.engine.callMethod(call.thisValue, "getBytesLoaded", {}),
                            call.engine.callMethod(call.thisValue, "getBytesTotal", {})};
    self->set(call.engine, "src", call.arg(0));
    self->set(call.engine, "counts", Value(toString(call.engine, counts[0], 6) + "/" + toString(call.engine, counts[1], 6)));
    return {};
}

TEST_F(LibraryLater, LoadedTextLosesItsByteOrderMarkButCountsIt)
{
    auto loader = std::make_shared<OneFile>();
    loader->text = "\xEF\xBB\xBF" "a=1&b=2";
    setDataLoader(e(), loader);
    for (const char *cls : {"LoadVars", "XML"}) {
        const Value o = e().construct(global(cls).asObject(), {});
        o.asObject()->set(e(), "onData", Value(static_cast<Object *>(e().makeNative("onData", keepSource))));
        call(o, "load", {Value("data.txt")});
        libraryTick(e(), 0);
        EXPECT_EQ(str(member(o, "src")), "a=1&b=2") << cls;
        EXPECT_EQ(str(member(o, "counts")), "10/10") << cls;
    }
}

TEST_F(LibraryLater, LoadVarsRules)
{
    // Without new, nothing; decode() with nothing to decode says false.
    EXPECT_TRUE(e().callFunction(global("LoadVars").asObject(), Value(), {}).isUndefined());
    const Value lv = e().construct(global("LoadVars").asObject(), {});
    EXPECT_FALSE(call(lv, "decode").asBoolean());
    EXPECT_TRUE(call(lv, "decode", {Value("")}).isUndefined());
    // toString names an object without toString by its kind, and escapes through _global.escape.
    Object *bare = e().makeObject();
    bare->set(e(), "toString", Value());
    lv.asObject()->set(e(), "a", Value(bare));
    EXPECT_EQ(str(call(lv, "toString")), "a=%5Btype%20Object%5D");
    e().global()->set(e(), "escape", Value(static_cast<Object *>(e().makeNative("escape", [](NativeCall &) {
                          return Value("X");
                      }))));
    EXPECT_EQ(str(call(lv, "toString")), "X=X");
    // An XML target keeps `loaded` through its prototype, a plain object as its own.
    const Value xml = e().construct(global("XML").asObject(), {});
    const Value plain(e().makeObject());
    for (const Value *target : {&xml, &plain})
        call(lv, "sendAndLoad", {Value("nowhere"), *target});
    EXPECT_FALSE(hasOwn(xml, "loaded"));
    EXPECT_EQ(typeOf(member(xml, "loaded")), std::string("boolean"));
    EXPECT_TRUE(hasOwn(plain, "loaded"));
}

} // namespace

namespace {

TEST(LibraryLaterNatives, NumberedNativesScriptsReachOnlyByNumber)
{
    for (uint8_t version : {5, 6}) {
        scripttest::Stage stage(scripttest::movieOf(version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        stage.player->tick();
        auto native = [&](int cls, int index) {
            const Value args[] = {Value(cls), Value(index)};
            return e.callFunction(e.global()->get(e, "ASnative").asObject(), Value(), args);
        };
        auto callWith = [&](const Value &fn, const Value &self, std::vector<Value> args) {
            return toString(e, e.callFunction(fn.asObject(), self, args), 6);
        };
        const std::string v = "v" + std::to_string(version);
        // The old case conversions touch ASCII letters only.
        EXPECT_EQ(callWith(native(102, 0), Value("abc \xC3\xB6"), {}), "ABC \xC3\xB6") << v;
        EXPECT_EQ(callWith(native(102, 1), Value("ABC \xC3\x96"), {}), "abc \xC3\x96") << v;
        // The Stage's properties, as getters and setters.
        callWith(native(666, 2), Value(), {Value("exactfit")});
        EXPECT_EQ(callWith(native(666, 1), Value(), {}), "exactFit") << v;
        callWith(native(666, 4), Value(), {Value("BRL")});
        EXPECT_EQ(callWith(native(666, 3), Value(), {}), "LRB") << v;
        callWith(native(666, 6), Value(), {Value(402)});
        EXPECT_EQ(callWith(native(666, 5), Value(), {}), "200") << v; // the movie's width, which stays
        // createEmptyMovieClip by number, even in version 5 files that do not see the method.
        const Value root(static_cast<Object *>(e.rootClip()));
        const Value made = e.callFunction(native(901, 0).asObject(), root, std::vector<Value>{Value("made"), Value(3)});
        EXPECT_EQ(typeOf(made), std::string("movieclip")) << v;
        EXPECT_EQ(typeOf(root.asObject()->get(e, "createEmptyMovieClip")), std::string(version >= 6 ? "function" : "undefined"))
            << v;
    }
}

} // namespace

namespace {

// A movie whose root shows the static text "Hello" (font 1, text 2 at depth 1).
std::shared_ptr<swf::Movie> helloMovie()
{
    swf::DefineFont2 font;
    font.fontId = 1;
    font.fontName = "Test";
    const std::string letters = "Helo";
    for (char c : letters) {
        font.glyphShapes.emplace_back();
        font.codeTable.push_back(uint16_t(c));
    }
    swf::DefineText text;
    text.characterId = 2;
    swf::TextRecord record;
    record.fontId = 1;
    record.textHeight = swf::Twips{240};
    for (uint32_t glyph : {0u, 1u, 2u, 2u, 3u})
        record.glyphEntries.push_back(swf::GlyphEntry{glyph, 100});
    text.textRecords.push_back(record);
    return scripttest::movieOf(6, {testmovie::tag(swf::TagCode::DefineFont2, font), testmovie::tag(swf::TagCode::DefineText, text),
                                   testmovie::place(1, 2), testmovie::showFrame()});
}

TEST(LibraryLaterText, TextSnapshotReadsTheClipsStaticText)
{
    scripttest::Stage stage(helloMovie());
    Engine &e = *stage.engine;
    stage.player->tick();
    const Value root(static_cast<Object *>(e.rootClip()));
    const Value ts = e.callMethod(root, "getTextSnapshot", {});
    auto run = [&](const char *method, std::vector<Value> args) {
        const Value r = e.callMethod(ts, method, args);
        return std::string(typeOf(r)) + ":" + toString(e, r, 6);
    };
    struct Case
    {
        const char *method;
        std::vector<Value> args;
        const char *expected;
    };
    const Case cases[] = {
        {"getCount", {}, "number:5"},
        {"getCount", {Value(0)}, "undefined:"},
        {"getText", {Value(1), Value(4)}, "string:ell"},
        {"getText", {Value(3), Value(1)}, "string:l"}, // at least one character
        {"getText", {Value(0)}, "undefined:"},
        {"findText", {Value(0), Value("LO"), Value(false)}, "number:3"},
        {"findText", {Value(0), Value("LO"), Value(true)}, "number:-1"},
        {"findText", {Value(0), Value("l")}, "undefined:"},
        {"setSelected", {Value(1), Value(3), Value(true)}, "undefined:"},
        {"getSelected", {Value(0), Value(1)}, "boolean:false"},
        {"getSelected", {Value(2), Value(5)}, "boolean:true"},
        {"getSelectedText", {}, "string:el"},
        {"getSelectedText", {Value(true), Value(1)}, "undefined:"},
        {"hitTestTextNearPos", {Value(1), Value(1)}, "number:-1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.method, c.args), c.expected) << c.method;
    // Made without a clip (or with more than one argument) a snapshot has no text to count.
    Object *cls = e.global()->get(e, "TextSnapshot").asObject();
    for (const std::vector<Value> &args : {std::vector<Value>{Value("hello")}, std::vector<Value>{root, Value(true)}}) {
        const Value other = e.construct(cls, args);
        EXPECT_TRUE(e.callMethod(other, "getCount", {}).isUndefined());
    }
    EXPECT_EQ(toString(e, e.callMethod(e.construct(cls, std::vector<Value>{root}), "getCount", {}), 6), "5");
}

} // namespace

namespace {

struct LibraryLaterV8 : LibraryLater
{
    LibraryLaterV8() : LibraryLater(8) {}
};

TEST_F(LibraryLaterV8, ExternalInterfaceHasNoContainerButSpeaksTheProtocol)
{
    const Value ei = member(member(global("flash"), "external"), "ExternalInterface");
    ASSERT_EQ(typeOf(ei), std::string("function"));
    EXPECT_FALSE(member(ei, "available").asBoolean());
    EXPECT_TRUE(call(ei, "call", {Value("alert"), Value("hi")}).isNull());
    EXPECT_FALSE(call(ei, "addCallback", {Value("f"), Value(), Value()}).asBoolean());

    Object *obj = e().makeObject();
    obj->set(e(), "k", Value("v<"));
    const std::vector<Value> list = {Value(1), Value(true), Value::null()};
    const Value arr(static_cast<Object *>(makeArray(e(), list)));
    struct Case
    {
        const char *method;
        Value arg;
        const char *expected;
    };
    const Case cases[] = {
        {"_escapeXML", Value("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;"},
        {"_unescapeXML", Value("a&lt;b &amp;amp; &quot;"), "a<b &amp; \""},
        {"_jsQuoteString", Value("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\""},
        {"_toXML", Value(2.5), "<number>2.5</number>"},
        {"_toXML", Value(), "<undefined/>"},
        {"_toXML", Value(obj), "<object><property id=\"k\"><string>v&lt;</string></property></object>"},
        {"_toXML", arr,
         "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><true/></property>"
         "<property id=\"2\"><null/></property></array>"},
        {"_toJS", arr, "[1,true,null]"},
        {"_toJS", Value(obj), "({\"k\":\"v<\"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(str(call(ei, c.method, {c.arg})), c.expected) << c.method;
    EXPECT_EQ(str(call(ei, "_argumentsToXML", {arr, Value(1)})), "<arguments><true/><null/></arguments>");
    // And back: the protocol's XML, parsed, gives the values again.
    const Value doc = e().construct(global("XML").asObject(),
                                    std::vector<Value>{Value("<arguments><string>a&amp;b</string><number>7</number>"
                                                             "<array><property id=\"0\"><false/></property></array></arguments>")});
    const Value args = call(ei, "_argumentsToAS", {member(doc, "firstChild")});
    EXPECT_EQ(str(member(args, "0")), "a&b");
    EXPECT_EQ(member(args, "1").asNumber(), 7);
    EXPECT_EQ(typeOf(member(member(args, "2"), "0")), std::string("boolean"));
}

TEST_F(LibraryLater, ExternalInterfaceShowsOnlyCallToVersionSixFiles)
{
    e().callFunction(global("ASSetPropFlags").asObject(), Value(),
                     std::vector<Value>{Value(e().global()), Value("flash"), Value(0), Value(5248)});
    const Value ei = member(member(global("flash"), "external"), "ExternalInterface");
    EXPECT_EQ(typeOf(member(ei, "call")), std::string("function"));
    EXPECT_TRUE(member(ei, "addCallback").isUndefined());
    EXPECT_TRUE(hasOwn(ei, "addCallback"));
}

} // namespace

namespace {

TEST_F(LibraryLater, NativesByNumberBuildClassesOfTheirOwn)
{
    auto globalCall = [&](const char *fn, std::vector<Value> args) {
        return e().callFunction(global(fn).asObject(), Value(), args);
    };
    // Two calls, two functions; only ASconstructor's have a prototype.
    EXPECT_NE(globalCall("ASnative", {Value(106), Value(2)}).asObject(), globalCall("ASnative", {Value(106), Value(2)}).asObject());
    EXPECT_TRUE(member(globalCall("ASnative", {Value(106), Value(2)}), "prototype").isUndefined());
    const Value numberLike = globalCall("ASconstructor", {Value(106), Value(2)});
    const Value proto = member(numberLike, "prototype");
    ASSERT_TRUE(proto.isObject());
    globalCall("ASSetNative", {proto, Value(106), Value("valueOf,toString")});
    const Value six = e().construct(numberLike.asObject(), std::vector<Value>{Value(6)});
    EXPECT_EQ(six.asObject()->proto(), proto.asObject());
    EXPECT_EQ(str(call(six, "toString")), "6");
    // Boolean's methods on a number's wrapper give nothing.
    globalCall("ASSetNative", {proto, Value(107), Value("valueOf,toString")});
    EXPECT_TRUE(call(six, "toString").isUndefined());
    EXPECT_TRUE(call(six, "valueOf").isUndefined());
    EXPECT_EQ(str(e().callFunction(member(member(global("Boolean"), "prototype"), "toString").asObject(), Value(true), {})),
              "true");
}

} // namespace

namespace {

// getNextHighestDepth (version 7): one above the highest child a script can reach, 0 with none
// at or above 0; timeline children (below 0) do not count.
TEST(LibraryLaterClips, NextHighestDepthIsAboveTheHighestChild)
{
    for (const uint8_t version : {uint8_t(6), uint8_t(7)}) {
        scripttest::Stage stage(scripttest::movieOf(version, {testmovie::sprite(2, {testmovie::showFrame()}),
                                                              testmovie::placeNamed(1, 2, "placed"),
                                                              testmovie::showFrame()}));
        stage.player->tick();
        Engine &e = *stage.engine;
        const Value root(static_cast<Object *>(e.rootClip()));
        auto next = [&] { return toString(e, e.callMethod(root, "getNextHighestDepth", {}), version); };
        if (version < 7) {
            EXPECT_EQ(next(), "") << "hidden from version 6 files";
            continue;
        }
        EXPECT_EQ(next(), "0");
        e.callMethod(root, "createEmptyMovieClip", std::vector<Value>{Value("a"), Value(4)});
        EXPECT_EQ(next(), "5");
        e.callMethod(root, "createTextField",
                     std::vector<Value>{Value("t"), Value(9), Value(0), Value(0), Value(10), Value(10)});
        EXPECT_EQ(next(), "10");
    }
}

} // namespace
