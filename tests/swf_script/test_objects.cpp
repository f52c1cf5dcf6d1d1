// Objects and classes: what `new` makes, prototypes that are no objects, __constructor__ per
// version, super, instanceof through interfaces, and built-in methods on objects that only
// inherit from an instance of their class.
#include "actionasm.h"
#include "scriptfixture.h"

#include "script/clip.h"
#include "script/object.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>

using namespace scripttest;
using swf::ActionCode;
using namespace swf::script;

namespace {

Asm typeOf(const Asm &value)
{
    return Asm().append(value).op(ActionCode::TypeOf).trace();
}

// obj.method() with no arguments.
Asm callMethod(const Asm &obj, const std::string &method)
{
    return Asm().num(0).append(obj).str(method).op(ActionCode::CallMethod);
}

// name = new Class() with no arguments.
Asm makeNew(const std::string &name, const std::string &cls)
{
    return Asm().str(name).num(0).str(cls).op(ActionCode::NewObject).op(ActionCode::SetVariable);
}

// Class.prototype = new Base().
Asm inherit(const std::string &cls, const std::string &base)
{
    return Asm().append(var(cls)).str("prototype").num(0).str(base).op(ActionCode::NewObject).op(ActionCode::SetMember);
}

// Cls.prototype.method = function () { return super.method() + suffix; }
Asm superCallingMethod(const std::string &cls, const std::string &method, const std::string &suffix)
{
    const Asm body = Asm().append(callMethod(var("super"), method)).str(suffix).op(ActionCode::Add2).op(ActionCode::Return);
    return Asm().append(member(var(cls), "prototype")).str(method).function("", {}, body).op(ActionCode::SetMember);
}

struct ObjectsCase
{
    const char *name;
    uint8_t version;
    Asm code;
    std::vector<std::string> expected;
};

class ObjectsPrograms : public ::testing::TestWithParam<ObjectsCase> {};

TEST_P(ObjectsPrograms, TracesWhatTheOriginalPlayerTraces)
{
    const ObjectsCase &c = GetParam();
    EXPECT_EQ(run(c.version, c.code), c.expected) << c.name;
}

// o = new Math.cos(): a built-in that is no class has no prototype, so the object inherits
// nothing; its constructor is known, its __constructor__ only to version 6 files.
Asm newOfAPlainBuiltIn()
{
    return Asm()
        .str("o").num(0).append(var("Math")).str("cos").op(ActionCode::NewMethod).op(ActionCode::SetVariable)
        .append(typeOf(var("o")))
        .append(typeOf(member(var("o"), "__proto__")))
        .append(typeOf(member(var("o"), "constructor")))
        .append(typeOf(member(var("o"), "__constructor__")))
        .append(typeOf(callMethod(var("o"), "toString")))
        .append(var("o")).append(var("Object")).op(ActionCode::InstanceOf).trace();
}

// A class whose prototype a script set to a number: the instance's __proto__ reads as that
// number and it inherits nothing; Object("text") wraps with String's prototype as it is now.
Asm prototypeSetToANumber()
{
    return Asm()
        .function("Cl", {}, Asm())
        .append(var("Cl")).str("prototype").num(8).op(ActionCode::SetMember)
        .append(makeNew("c", "Cl"))
        .append(member(var("c"), "__proto__")).trace()
        .append(var("String")).str("prototype").num(8).op(ActionCode::SetMember)
        .str("s").str("hello").num(1).str("Object").op(ActionCode::NewObject).op(ActionCode::SetVariable)
        .append(var("s")).undef().op(ActionCode::Equals2).trace()
        .append(member(var("s"), "__proto__")).trace();
}

// Object.prototype can be neither deleted nor replaced.
Asm objectPrototypeStays()
{
    return Asm()
        .append(var("Object")).str("prototype").op(ActionCode::Delete).trace()
        .append(var("Object")).str("prototype").num(6).op(ActionCode::SetMember)
        .append(typeOf(member(var("Object"), "prototype")));
}

// Three levels, each whoami adding its letter after super's; C inherits B's whoami first.
// super is one step up from the prototype of the object the method was called on, so B's
// inherited method called on a C runs itself once more before A's.
Asm superFollowsTheObject()
{
    const Asm a = Asm().append(member(var("A"), "prototype")).str("whoami")
                      .function("", {}, Asm().str("A").op(ActionCode::Return)).op(ActionCode::SetMember);
    return Asm()
        .function("A", {}, Asm()).function("B", {}, Asm()).function("C", {}, Asm())
        .append(a).append(inherit("B", "A")).append(superCallingMethod("B", "whoami", ".B"))
        .append(inherit("C", "B")).append(makeNew("co", "C"))
        .append(callMethod(var("co"), "whoami")).trace()
        .append(superCallingMethod("C", "whoami", ".C"))
        .append(callMethod(var("co"), "whoami")).trace();
}

// Date methods on an object that only inherits from a date: nothing, not NaN.
Asm dateMethodsOnAnHeir()
{
    return Asm()
        .function("T", {}, Asm()).append(inherit("T", "Date")).append(makeNew("t", "T"))
        .append(typeOf(member(var("t"), "getYear")))
        .append(typeOf(callMethod(var("t"), "getYear")))
        .append(typeOf(callMethod(var("t"), "getTime")));
}

// B implements A; an object of B is an instance of A and of any class sharing A's prototype.
Asm instanceOfThroughAnInterface()
{
    auto plain = [](const std::string &name) {
        return Asm().str(name).num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
            .append(var(name)).str("prototype").num(0).op(ActionCode::InitObject).op(ActionCode::SetMember);
    };
    return Asm()
        .append(plain("A")).append(plain("B")).append(plain("C"))
        .append(var("A")).num(1).append(var("B")).op(ActionCode::ImplementsOp)
        .str("ob").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
        .append(var("ob")).str("__proto__").append(member(var("B"), "prototype")).op(ActionCode::SetMember)
        .append(var("ob")).append(var("A")).op(ActionCode::InstanceOf).trace()
        .append(var("ob")).append(var("C")).op(ActionCode::InstanceOf).trace()
        .append(var("C")).str("prototype").append(member(var("A"), "prototype")).op(ActionCode::SetMember)
        .append(var("ob")).append(var("C")).op(ActionCode::InstanceOf).trace();
}

// A function calling super() in a version 5 file calls nothing: the name is an unset variable.
Asm superCallInConstructor()
{
    return Asm()
        .function("A", {}, Asm().str("A ran").trace())
        .function("B", {}, Asm().num(0).str("super").op(ActionCode::CallFunction).op(ActionCode::Pop)
                               .append(typeOf(var("super"))))
        .append(inherit("B", "A"))
        .append(makeNew("b", "B"));
}

// Object.prototype's hasOwnProperty, isPrototypeOf and isPropertyEnumerable came with version
// 6: version 5 files find them only through ASnative.
Asm objectMethodsByVersion()
{
    return Asm()
        .append(typeOf(var("hasOwnProperty")))
        .append(typeOf(member(member(var("Object"), "prototype"), "isPrototypeOf")))
        .append(typeOf(member(member(var("Object"), "prototype"), "toString")))
        .str("x").num(5).num(101).num(2).str("ASnative").op(ActionCode::CallFunction).op(ActionCode::SetVariable)
        .str("y").str("a").num(1).num(1).op(ActionCode::InitObject).op(ActionCode::SetVariable)
        .append(var("y")).str("has").append(var("x")).op(ActionCode::SetMember)
        .str("a").num(1).append(var("y")).str("has").op(ActionCode::CallMethod).trace();
}

// new TextField in a version 5 file: an object whose prototype (hidden from the file) inherits
// nothing the file sees, so it has no toString and adds to text as nothing.
Asm newTextField()
{
    return Asm()
        .append(makeNew("t", "TextField"))
        .append(typeOf(member(var("t"), "toString")))
        .append(typeOf(member(var("t"), "__proto__")))
        .str("p_").append(var("t")).op(ActionCode::Add2).trace();
}

// ASnative(2, 0) tells the function calling it whether it was called by new.
Asm calledByNew()
{
    const Asm body = Asm().num(0).str("isNew").op(ActionCode::CallFunction).trace();
    return Asm()
        .str("isNew").num(0).num(2).num(2).str("ASnative").op(ActionCode::CallFunction).op(ActionCode::SetVariable)
        .function("f", {}, body)
        .num(0).str("f").op(ActionCode::CallFunction).op(ActionCode::Pop)
        .append(makeNew("o", "f"))
        .num(0).str("isNew").op(ActionCode::CallFunction).trace();
}

// instanceof on a prototype chain that loops never ends in the original player: the script
// stops there (nothing after it runs), and the next script runs as usual.
Asm instanceOfOnALoop()
{
    const Asm plain = Asm().num(0).op(ActionCode::InitObject);
    return Asm()
        .str("a").append(plain).op(ActionCode::SetVariable)
        .str("b").append(plain).op(ActionCode::SetVariable)
        .append(var("a")).str("__proto__").append(var("b")).op(ActionCode::SetMember)
        .append(var("b")).str("__proto__").append(var("a")).op(ActionCode::SetMember)
        .str("before").trace()
        .append(var("a")).append(var("b")).op(ActionCode::InstanceOf).trace()
        .str("after").trace();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObjectsPrograms,
    ::testing::Values(
        ObjectsCase{"new_of_a_plain_builtin_v6", 6, newOfAPlainBuiltIn(),
                    {"object", "undefined", "function", "function", "undefined", "false"}},
        ObjectsCase{"new_of_a_plain_builtin_v5", 5, newOfAPlainBuiltIn(),
                    {"object", "undefined", "function", "undefined", "undefined", "false"}},
        ObjectsCase{"prototype_set_to_a_number", 6, prototypeSetToANumber(), {"8", "true", "8"}},
        ObjectsCase{"object_prototype_stays", 6, objectPrototypeStays(), {"false", "object"}},
        ObjectsCase{"super_follows_the_object", 6, superFollowsTheObject(), {"A.B.B", "A.B.C"}},
        ObjectsCase{"date_methods_on_an_heir", 6, dateMethodsOnAnHeir(), {"function", "undefined", "undefined"}},
        ObjectsCase{"instanceof_through_an_interface", 6, instanceOfThroughAnInterface(), {"true", "false", "true"}},
        ObjectsCase{"super_call_v6", 6, superCallInConstructor(), {"A ran", "A ran", "object"}},
        ObjectsCase{"super_call_v5", 5, superCallInConstructor(), {"A ran", "undefined"}},
        ObjectsCase{"object_methods_v5", 5, objectMethodsByVersion(), {"undefined", "undefined", "function", "true"}},
        ObjectsCase{"object_methods_v6", 6, objectMethodsByVersion(), {"function", "function", "function", "true"}},
        ObjectsCase{"new_text_field_v5", 5, newTextField(), {"undefined", "object", "p_"}},
        ObjectsCase{"new_text_field_v6", 6, newTextField(), {"function", "object", "p_[object Object]"}},
        ObjectsCase{"instanceof_on_a_loop", 6, instanceOfOnALoop(), {"before"}},
        ObjectsCase{"called_by_new", 6, calledByNew(), {"false", "true", "false"}}));

// ---- Built-in states that a plain object takes through super() ----

// function Cls(p) { super(p); }  Cls extends Base, as an AS2 class compiles.
Asm subclass(const std::string &cls, const std::string &base)
{
    const Asm body = Asm().append(var("p")).num(1).str("super").op(ActionCode::CallFunction).op(ActionCode::Pop);
    return Asm().function(cls, {"p"}, body).append(var(cls)).append(var(base)).op(ActionCode::Extends);
}

// name = new Cls(arg).
Asm makeNewWith(const std::string &name, const std::string &cls, const Asm &arg)
{
    return Asm().str(name).append(arg).num(1).str(cls).op(ActionCode::NewObject).op(ActionCode::SetVariable);
}

// Offers Date's state to `obj` through super(), as a subclass's constructor would, and traces
// the type of Date.prototype.getTime.call(obj): a number when it took, undefined when the
// object has a built-in state of its own.
//   obj.__proto__ = {__constructor__: Date, init: function () { super(); }}; obj.init();
Asm offerDate(const Asm &obj)
{
    const Asm init = Asm().num(0).str("super").op(ActionCode::CallFunction).op(ActionCode::Pop);
    return Asm()
        .append(obj).str("__proto__")
        .str("__constructor__").append(var("Date")).str("init").function("", {}, init).num(2).op(ActionCode::InitObject)
        .op(ActionCode::SetMember)
        .append(callMethod(obj, "init")).op(ActionCode::Pop)
        .append(obj).num(1).append(member(member(var("Date"), "prototype"), "getTime")).str("call")
        .op(ActionCode::CallMethod).op(ActionCode::TypeOf).trace();
}

Asm equals(const Asm &a, const Asm &b)
{
    return Asm().append(a).append(b).op(ActionCode::Equals2).trace();
}

Asm dateSubclass()
{
    return Asm()
        .append(subclass("MyDate", "Date"))
        .append(makeNewWith("d", "MyDate", Asm().num(100000000000)))
        .append(callMethod(var("d"), "getTime")).trace()
        .append(callMethod(var("d"), "getUTCFullYear")).trace()
        .append(var("d")).append(var("Date")).op(ActionCode::InstanceOf).trace()
        // A date adds as its text, a subclass's too.
        .append(equals(Asm().str("").append(var("d")).op(ActionCode::Add2), callMethod(var("d"), "toString")))
        .num(5).num(1).append(var("d")).str("setTime").op(ActionCode::CallMethod).op(ActionCode::Pop)
        .append(callMethod(var("d"), "valueOf")).trace();
}

Asm xmlSubclass()
{
    const Asm quiz = member(var("q"), "firstChild");
    return Asm()
        .append(subclass("Quiz", "XML"))
        .append(makeNewWith("q", "Quiz", Asm().str("<quiz><q>one</q><q>two</q></quiz>")))
        .append(member(var("q"), "status")).trace()
        .append(member(quiz, "nodeName")).trace()
        .append(member(member(quiz, "childNodes"), "length")).trace()
        .append(member(member(member(quiz, "lastChild"), "firstChild"), "nodeValue")).trace()
        .append(equals(member(quiz, "parentNode"), var("q")))
        .str("<b/>").num(1).append(var("q")).str("parseXML").op(ActionCode::CallMethod).op(ActionCode::Pop)
        .append(var("q")).trace()
        .append(var("q")).append(var("XML")).op(ActionCode::InstanceOf).trace();
}

// Sound's volume and pan are the whole movie's for one made on nothing: a subclass's too.
Asm soundSubclass()
{
    return Asm()
        .append(subclass("Narration", "Sound"))
        .append(makeNewWith("n", "Narration", Asm().undef()))
        .num(40).num(1).append(var("n")).str("setVolume").op(ActionCode::CallMethod).op(ActionCode::Pop)
        .append(callMethod(var("n"), "getVolume")).trace()
        .append(makeNew("whole", "Sound"))
        .append(callMethod(var("whole"), "getVolume")).trace();
}

Asm errorSubclass()
{
    return Asm()
        .append(subclass("QuizError", "Error"))
        .append(makeNewWith("err", "QuizError", Asm().str("no answer")))
        .append(member(var("err"), "message")).trace()
        .append(callMethod(var("err"), "toString")).trace();
}

// Objects with a state keep theirs: a date its time, an XML subclass its document, a wrapper
// its primitive, an array its elements; plain ones, and an XMLNode made without a value, take
// the date's.
Asm statesKept()
{
    const Asm plain = Asm().num(0).op(ActionCode::InitObject);
    return Asm()
        .str("o").append(plain).op(ActionCode::SetVariable).append(offerDate(var("o")))
        .str("a").num(0).op(ActionCode::InitArray).op(ActionCode::SetVariable).append(offerDate(var("a")))
        .append(makeNewWith("s", "String", Asm().str("text"))).append(offerDate(var("s")))
        .append(member(var("s"), "length")).trace()
        .append(makeNewWith("d", "Date", Asm().num(5))).append(offerDate(var("d")))
        .append(var("d")).num(1).append(member(member(var("Date"), "prototype"), "getTime")).str("call")
        .op(ActionCode::CallMethod).trace()
        .append(subclass("Quiz", "XML"))
        .append(makeNewWith("q", "Quiz", Asm().str("<a/>"))).append(offerDate(var("q")))
        .append(member(member(var("q"), "firstChild"), "nodeName")).trace()
        .append(subclass("Vars", "LoadVars"))
        .append(makeNewWith("v", "Vars", Asm().undef())).append(offerDate(var("v")))
        .append(makeNewWith("bare", "XMLNode", Asm().num(1))).append(offerDate(var("bare")))
        .str("named").str("n").num(1).num(2).str("XMLNode").op(ActionCode::NewObject).op(ActionCode::SetVariable)
        .append(offerDate(var("named")));
}

// ASSetPropFlags(obj, "__proto__", 0, 4)
Asm clearReadOnlyProto(const Asm &obj)
{
    return Asm().num(4).num(0).str("__proto__").append(obj).num(4).str("ASSetPropFlags").op(ActionCode::CallFunction)
        .op(ActionCode::Pop);
}

// Math's and a Color's __proto__ are read-only until ASSetPropFlags clears the bit; a plain
// object's is not.
Asm readOnlyProtos()
{
    auto nullProto = [](const Asm &obj) {
        return Asm().append(obj).str("__proto__").null().op(ActionCode::SetMember)
            .append(member(obj, "__proto__")).op(ActionCode::TypeOf).trace();
    };
    return Asm()
        .append(nullProto(var("Math")))
        .append(clearReadOnlyProto(var("Math"))).append(nullProto(var("Math")))
        .append(makeNew("c", "Color")).append(nullProto(var("c")))
        .append(clearReadOnlyProto(var("c"))).append(nullProto(var("c")))
        .str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable).append(nullProto(var("o")));
}

INSTANTIATE_TEST_SUITE_P(
    NativeStates, ObjectsPrograms,
    ::testing::Values(
        ObjectsCase{"date_subclass", 6, dateSubclass(), {"100000000000", "1973", "true", "true", "5"}},
        ObjectsCase{"xml_subclass", 6, xmlSubclass(), {"0", "quiz", "2", "two", "true", "<b />", "true"}},
        ObjectsCase{"sound_subclass", 6, soundSubclass(), {"40", "40"}},
        ObjectsCase{"error_subclass", 6, errorSubclass(), {"no answer", "no answer"}},
        ObjectsCase{"states_kept", 6, statesKept(),
                    {"number", "undefined", "undefined", "4", "number", "5", "undefined", "a", "undefined", "number",
                     "undefined"}},
        ObjectsCase{"read_only_protos", 6, readOnlyProtos(), {"object", "null", "object", "null", "null"}}));

// The script after one that stopped in a looping instanceof runs.
TEST(ObjectsEngineScripts, AScriptAfterALoopingInstanceofRuns)
{
    const Asm next = Asm().str("next").trace();
    Stage stage(movieOf(6, {testmovie::actions(instanceOfOnALoop().bytes()), testmovie::actions(next.bytes()),
                            testmovie::showFrame()}));
    stage.player->tick();
    EXPECT_EQ(stage.traces.lines, (std::vector<std::string>{"before", "next"}));
}

// A function called from outside any script (a timer, an event) that stops ends alone.
TEST(ObjectsEngineScripts, ACallbackThatStopsEndsAlone)
{
    const Asm define = Asm().function("loops", {}, instanceOfOnALoop());
    Stage stage(movieOf(6, {testmovie::actions(define.bytes()), testmovie::showFrame()}));
    stage.player->tick();
    swf::script::Engine &e = *stage.engine;
    e.callFunction(e.rootClip()->get(e, "loops").asObject(), Value(), {});
    e.runActions(&stage.player->root(), Asm().str("next").trace().bytes());
    EXPECT_EQ(stage.traces.lines, (std::vector<std::string>{"before", "next"}));
}

// A video placed on the stage is an object of its own in version 6 files (of class Video, with
// its display properties; the same object each time); a version 5 file's name for it stands for
// the clip that holds it, as a shape's does.
TEST(ObjectsEngineScripts, APlacedVideoIsAnObjectOfItsOwn)
{
    swf::DefineVideoStream video;
    video.characterId = 5;
    video.numFrames = 1;
    video.width = 32;
    video.height = 24;
    const Asm v6 = Asm()
        .append(typeOf(var("screen")))
        .append(var("screen")).append(var("Video")).op(ActionCode::InstanceOf).trace()
        .append(var("screen")).str("_visible").boolean(false).op(ActionCode::SetMember)
        .append(member(var("screen"), "_visible")).trace()
        .append(member(var("_root"), "_visible")).trace()
        .append(member(var("screen"), "_name")).trace()
        .append(member(var("screen"), "_parent")).append(var("_root")).op(ActionCode::StrictEquals).trace()
        .append(var("screen")).str("mark").num(7).op(ActionCode::SetMember)
        .append(member(member(var("_root"), "screen"), "mark")).trace();
    const Asm v5 = Asm().append(typeOf(var("screen")));
    for (const auto &[version, code, expected] :
         {std::tuple{uint8_t(6), v6, std::vector<std::string>{"object", "true", "false", "true", "screen", "true", "7"}},
          std::tuple{uint8_t(5), v5, std::vector<std::string>{"movieclip"}}}) {
        Stage stage(movieOf(version, {testmovie::tag(swf::TagCode::DefineVideoStream, video),
                                      testmovie::placeNamed(1, 5, "screen"), testmovie::actions(code.bytes()),
                                      testmovie::showFrame()}));
        stage.player->tick();
        EXPECT_EQ(stage.traces.lines, expected) << int(version);
    }
}

// The same classes through the engine, as the interpreter calls them.
struct ObjectsEngine : ::testing::Test
{
    explicit ObjectsEngine(uint8_t version = 6) : stage(movieOf(version, {testmovie::showFrame()})) {}
    Engine &e() { return *stage.engine; }
    Value global(const char *name) { return e().global()->get(e(), name); }
    Value get(const Value &o, const char *name) { return o.asObject() ? o.asObject()->get(e(), name) : Value(); }
    Value call(const Value &self, const char *method, std::initializer_list<Value> args = {})
    {
        const std::vector<Value> list(args);
        return e().callMethod(self, method, list);
    }
    Value make(const Value &ctor, std::initializer_list<Value> args = {})
    {
        const std::vector<Value> list(args);
        return e().construct(ctor.asObject(), list);
    }
    bool hasOwn(const Value &o, const char *name) { return call(o, "hasOwnProperty", {Value(name)}).asBoolean(); }
    Stage stage;
};

struct ObjectsEngineV5 : ObjectsEngine
{
    ObjectsEngineV5() : ObjectsEngine(5) {}
};

TEST_F(ObjectsEngine, NetConnectionConnectsOnlyLocally)
{
    const Value nc = make(global("NetConnection"));
    EXPECT_FALSE(call(nc, "connect", {Value("rtmp://example.org/app")}).asBoolean()) << "no network";
    EXPECT_FALSE(get(nc, "isConnected").asBoolean());
    EXPECT_TRUE(call(nc, "connect", {Value::null()}).asBoolean());
    EXPECT_TRUE(get(nc, "isConnected").asBoolean());
    call(nc, "close");
    EXPECT_FALSE(get(nc, "isConnected").asBoolean());
}

// A stream gets its properties (on the class's prototype as it is then) only from a connected
// NetConnection: not from none, an unconnected one, or an object that only looks connected.
TEST_F(ObjectsEngine, NetStreamPropertiesComeWithAConnection)
{
    const Value ns = global("NetStream");
    const Value proto = get(ns, "prototype");
    const Value nc = make(global("NetConnection"));
    Object *lookalike = e().makeObject();
    lookalike->set(e(), "isConnected", Value(true));
    for (const Value &arg : {Value(), Value(lookalike), nc}) {
        const Value s = make(ns, {arg});
        EXPECT_FALSE(hasOwn(proto, "currentFps"));
        call(s, "setBufferTime", {Value(5)});
        EXPECT_TRUE(get(s, "bufferTime").isUndefined()) << "setBufferTime needs a connection";
        EXPECT_TRUE(get(s, "play").isObject());
        EXPECT_FALSE(hasOwn(s, "play"));
    }
    call(nc, "connect", {Value::null()});
    const Value s = make(ns, {nc});
    EXPECT_TRUE(hasOwn(proto, "currentFps"));
    EXPECT_FALSE(hasOwn(s, "time"));
    EXPECT_EQ(get(s, "time").asNumber(), 0);
    EXPECT_EQ(get(s, "bufferTime").asNumber(), 0.1);
    call(s, "setBufferTime", {Value(3)});
    EXPECT_EQ(get(s, "bufferTime").asNumber(), 3);

    // A prototype a script put in place is the one the next stream inherits from and fills.
    Object *fresh = e().makeObject();
    ns.asObject()->set(e(), "prototype", Value(fresh));
    const Value unconnected = make(ns);
    EXPECT_EQ(get(unconnected, "__proto__").asObject(), fresh);
    EXPECT_FALSE(hasOwn(Value(fresh), "currentFps"));
    make(ns, {nc});
    EXPECT_TRUE(hasOwn(Value(fresh), "currentFps"));
}

TEST_F(ObjectsEngineV5, NoNetClassesInVersionFiveFiles)
{
    EXPECT_TRUE(global("NetStream").isUndefined());
    EXPECT_TRUE(global("NetConnection").isUndefined());
}

// new on a built-in constructor reached through ASnative, which has no prototype: the object
// it makes is of its class but inherits nothing, so the class's methods are not found.
TEST_F(ObjectsEngine, ABuiltInConstructorWithoutPrototypeMakesAnObjectThatInheritsNothing)
{
    const std::vector<Value> dateNumber{Value(103), Value(256)};
    const Value bare = e().callFunction(global("ASnative").asObject(), Value(), dateNumber);
    ASSERT_TRUE(bare.isObject());
    const Value d = make(bare, {Value(100000000)});
    ASSERT_TRUE(d.isObject());
    EXPECT_TRUE(get(d, "getMilliseconds").isUndefined());
    EXPECT_TRUE(get(d, "__proto__").isUndefined());
    // Date itself still makes dates, and `new Object(o)` still gives o back untouched.
    EXPECT_TRUE(call(make(global("Date"), {Value(0)}), "getTime").isNumber());
    const Value plain(e().makeObject());
    EXPECT_EQ(make(global("Object"), {plain}).asObject(), plain.asObject());
}

} // namespace
