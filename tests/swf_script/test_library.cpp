// The built-in classes called directly through the engine, as the interpreter calls them.
#include "scriptfixture.h"

#include "script/arrayclass.h"
#include "script/clip.h"
#include "script/inputstate.h"
#include "script/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

using namespace swf::script;

namespace {

struct Library : ::testing::Test
{
    explicit Library(uint8_t version = 6) : stage(scripttest::movieOf(version, {testmovie::showFrame()})) {}
    Engine &e() { return *stage.engine; }
    Value global(const char *name) { return e().global()->get(e(), name); }
    Value call(const Value &self, const char *method, std::initializer_list<Value> args = {})
    {
        const std::vector<Value> list(args);
        return e().callMethod(self, method, list);
    }
    Value construct(const char *cls, std::initializer_list<Value> args = {})
    {
        const std::vector<Value> list(args);
        return e().construct(global(cls).asObject(), list);
    }
    std::string str(const Value &v) { return toString(e(), v, e().version()); }
    Value array(std::initializer_list<Value> values)
    {
        const std::vector<Value> list(values);
        return Value(static_cast<Object *>(makeArray(e(), list)));
    }
    scripttest::Stage stage;
};

TEST_F(Library, ArrayLengthFollowsElements)
{
    const Value a = construct("Array");
    Object *o = a.asObject();
    o->set(e(), "4", Value(9));
    EXPECT_EQ(str(o->get(e(), "length")), "5");
    o->set(e(), "1.1", Value("x")); // not an element
    EXPECT_EQ(str(o->get(e(), "length")), "5");
    o->set(e(), "length", Value(2));
    EXPECT_TRUE(o->get(e(), "4").isUndefined());
    // A length past 2^31 wraps, as the player keeps it in 32 bits, and drops every element.
    o->set(e(), "0", Value("zero"));
    o->set(e(), "-2147483649", Value("low"));
    EXPECT_EQ(str(o->get(e(), "length")), "-2147483648");
    EXPECT_TRUE(o->get(e(), "0").isUndefined());
    EXPECT_EQ(str(o->get(e(), "-2147483649")), "low");
    EXPECT_EQ(str(construct("Array", {Value(3)}).asObject()->get(e(), "length")), "3");
    EXPECT_EQ(str(construct("Array", {Value("3")})), "3");
}

TEST_F(Library, ArrayMethods)
{
    const Value a = array({Value(200), Value(551)});
    EXPECT_EQ(str(call(a, "push", {Value(7), Value(8), Value(9)})), "5");
    EXPECT_EQ(str(a), "200,551,7,8,9");
    EXPECT_EQ(str(call(a, "join", {Value("test")})), "200test551test7test8test9");
    // reverse works in place and gives the array back.
    EXPECT_EQ(call(a, "reverse").asObject(), a.asObject());
    EXPECT_EQ(str(a), "9,8,7,551,200");
    EXPECT_EQ(str(call(a, "pop")), "200");
    EXPECT_EQ(str(call(a, "shift")), "9");
    EXPECT_EQ(str(call(a, "unshift", {Value("a"), Value("b")})), "5");
    EXPECT_EQ(str(a), "a,b,8,7,551");
    EXPECT_EQ(str(call(a, "slice", {Value(-3), Value(-1)})), "8,7");
    EXPECT_EQ(str(call(a, "concat", {array({Value(1), array({Value(2), Value(3)})}), Value(4)})), "a,b,8,7,551,1,2,3,4");

    const Value s = array({Value(0), Value(1), Value(2), Value(3), Value(4), Value(5)});
    EXPECT_EQ(str(call(s, "splice", {Value(1), Value(2), Value("x")})), "1,2");
    EXPECT_EQ(str(s), "0,x,3,4,5");
    EXPECT_EQ(str(call(s, "splice", {Value(-2)})), "4,5");
    EXPECT_EQ(str(s), "0,x,3");
    EXPECT_TRUE(call(s, "splice").isUndefined());
    EXPECT_EQ(str(array({Value(), Value::null(), Value(true)})), ",null,true");
}

TEST_F(Library, ArraySortFlags)
{
    const Value words = array({Value("vi"), Value("ed"), Value("Jedit"), Value("emacs"), Value(""), Value("nano")});
    EXPECT_EQ(str(call(words, "sort")), ",Jedit,ed,emacs,nano,vi");
    EXPECT_EQ(str(call(words, "sort", {Value(1)})), ",ed,emacs,Jedit,nano,vi");
    EXPECT_EQ(str(call(words, "sort", {Value(2)})), "vi,nano,emacs,ed,Jedit,");
    const Value numbers = array({Value(8), Value(-7), Value(3), Value(-2), Value(0), Value(5)});
    EXPECT_EQ(str(call(numbers, "sort")), "-2,-7,0,3,5,8");
    EXPECT_EQ(str(call(numbers, "sort", {Value(16)})), "-7,-2,0,3,5,8");
    EXPECT_EQ(str(call(numbers, "sort", {Value(16 | 2 | 8)})), "5,4,3,2,1,0");
    // UNIQUESORT refuses equal elements and leaves the array as it was.
    const Value dup = array({Value("b"), Value("a"), Value("b")});
    EXPECT_EQ(str(call(dup, "sort", {Value(4)})), "0");
    EXPECT_EQ(str(dup), "b,a,b");

    Object *a = e().makeObject();
    a->set(e(), "name", Value("ENIAC"));
    a->set(e(), "year", Value(1944));
    Object *b = e().makeObject();
    b->set(e(), "name", Value("Colossus"));
    b->set(e(), "year", Value(1943));
    Object *c = e().makeObject();
    c->set(e(), "name", Value("Zuse Z3"));
    c->set(e(), "year", Value(1941));
    const Value machines = array({Value(a), Value(b), Value(c)});
    call(machines, "sortOn", {Value("year")});
    EXPECT_EQ(str(machines.asObject()->get(e(), "0").asObject()->get(e(), "name")), "Zuse Z3");
    call(machines, "sortOn", {Value("name"), Value(2)});
    EXPECT_EQ(str(machines.asObject()->get(e(), "0").asObject()->get(e(), "name")), "Zuse Z3");
    EXPECT_EQ(str(machines.asObject()->get(e(), "2").asObject()->get(e(), "name")), "Colossus");
}

// Compare functions for the sort tests: by the length of the text, counting the calls; or a fixed
// answer after popping an element off `poppedArray`, as a careless script might.
int lengthCalls = 0;
Value byLength(NativeCall &call)
{
    ++lengthCalls;
    const size_t a = call.string(0).size(), b = call.string(1).size();
    return Value(a < b ? -1.0 : (a > b ? 1.0 : 0.0));
}
Value poppedArray;
Value popThenLess(NativeCall &call)
{
    call.engine.callMethod(poppedArray, "pop", {});
    return Value(-1.0);
}
Value popThenGreater(NativeCall &call)
{
    call.engine.callMethod(poppedArray, "pop", {});
    return Value(1.0);
}

TEST_F(Library, ArraySortWithACompareFunction)
{
    const Value byLen = Value(static_cast<Object *>(e().makeNative("byLength", byLength)));
    const struct {
        int flags;
        const char *returned;
        const char *after;
    } cases[] = {
        // UNIQUESORT is not looked at with a compare function: vi and ed tie and both stay.
        {4, ",vi,ed,nano,emacs,Jedit", ",vi,ed,nano,emacs,Jedit"},
        {8, "5,0,3,1,2,4", "vi,nano,emacs,ed,Jedit,"},
        // DESCENDING reverses the ascending order, ties and all.
        {8 | 2, "4,2,1,3,0,5", "vi,nano,emacs,ed,Jedit,"},
        {2, "Jedit,emacs,nano,ed,vi,", "Jedit,emacs,nano,ed,vi,"},
    };
    for (const auto &c : cases) {
        const Value words = array({Value("vi"), Value("nano"), Value("emacs"), Value("ed"), Value("Jedit"), Value("")});
        const Value r = call(words, "sort", {byLen, Value(c.flags)});
        EXPECT_EQ(str(r), c.returned) << c.flags;
        EXPECT_EQ(str(words), c.after) << c.flags;
    }
    lengthCalls = 0;
    const Value four = array({Value("But"), Value("Different"), Value("alphabet"), Value("capitalization")});
    call(four, "sort", {byLen});
    EXPECT_EQ(str(four), "But,alphabet,Different,capitalization");
    EXPECT_EQ(lengthCalls, 7);
}

// Sort reads every element first and writes back only the places that get another one, each
// deleted and set again.
TEST_F(Library, ArraySortWritesBackWhatMoved)
{
    const struct {
        NativeFunction compare;
        const char *after;
    } cases[] = {
        // Nothing moves, so what the compare function popped stays gone.
        {popThenLess, ""},
        // Everything moves (the first element goes last): all four are written again.
        {popThenGreater, "2,3,4,1"},
    };
    for (const auto &c : cases) {
        poppedArray = array({Value(1), Value(2), Value(3), Value(4)});
        call(poppedArray, "sort", {Value(static_cast<Object *>(e().makeNative("compare", c.compare)))});
        EXPECT_EQ(str(poppedArray), c.after);
        EXPECT_EQ(str(poppedArray.asObject()->get(e(), "length")), std::to_string(std::string(c.after).empty() ? 0 : 4));
    }
    poppedArray = Value();

    // An object that is no array: index 0 is missing and sorts first (as ""), so it stays a hole;
    // 1 to 5 get other elements and come first in for..in, newest first; 6 and 7 lie past length.
    Object *o = e().makeObject();
    const char *words[] = {"one", "two", "three", "four", "five", "six", "seven"};
    for (int i = 0; i < 7; ++i)
        o->set(e(), std::to_string(i + 1), Value(words[i]));
    o->set(e(), "length", Value(6));
    e().callFunction(global("Array").asObject()->get(e(), "prototype").asObject()->get(e(), "sort").asObject(), Value(o), {});
    EXPECT_EQ(o->enumerate(e()), (std::vector<std::string>{"5", "4", "3", "2", "1", "length", "7", "6"}));
    EXPECT_EQ(str(o->get(e(), "1")), "five");
    EXPECT_EQ(str(o->get(e(), "5")), "two");
}

// The methods read the object's own length and elements only; a prototype's do not count.
TEST_F(Library, ArrayMethodsSeeOwnElementsOnly)
{
    // An array whose prototype holds element 2 (reading t[2] finds it; join does not).
    Object *proto = e().makeObject();
    proto->set(e(), "2", Value("om"));
    proto->setProto(global("Array").asObject()->get(e(), "prototype").asObject());
    const Value t = array({Value("zero")});
    t.asObject()->set(e(), "5", Value("five"));
    t.asObject()->setProto(proto);
    EXPECT_EQ(str(t.asObject()->get(e(), "2")), "om");
    EXPECT_EQ(str(call(t, "join", {Value("/")})), "zero/////five");

    // An object whose prototype has the length: for sort and toString it has none.
    Object *lengthProto = e().makeObject();
    lengthProto->set(e(), "length", Value(4));
    Object *o = e().makeObject();
    o->setProto(lengthProto);
    const char *words[] = {"zero", "one", "two"};
    for (int i = 0; i < 3; ++i)
        o->set(e(), std::to_string(i), Value(words[i]));
    Object *arrayProto = global("Array").asObject()->get(e(), "prototype").asObject();
    o->set(e(), "sort", arrayProto->get(e(), "sort"));
    o->set(e(), "toString", arrayProto->get(e(), "toString"));
    EXPECT_EQ(str(call(Value(o), "sort")), "");
    EXPECT_EQ(str(o->get(e(), "0")), "zero");
    // Its own length counts.
    o->set(e(), "length", Value(3));
    EXPECT_EQ(str(call(Value(o), "sort")), "one,two,zero");
}

// An array keeps nothing under the empty name, and its length stays.
TEST_F(Library, ArrayDropsTheEmptyName)
{
    const Value c = array({});
    c.asObject()->set(e(), "", Value(2));
    EXPECT_TRUE(c.asObject()->get(e(), "").isUndefined());
    EXPECT_EQ(str(c.asObject()->get(e(), "length")), "0");
}

// What sort and sortOn do with an argument that is neither a comparison nor flags.
TEST_F(Library, ArraySortArgumentsOfNoUse)
{
    Object *notAFunction = e().makeObject();
    notAFunction->defineOwn("valueOf", Value(static_cast<Object *>(e().makeNative("valueOf", [](NativeCall &) {
                                return Value(0.0);
                            }))));
    const struct
    {
        const char *method;
        Value argument;
        const char *returned; // as text; "undefined" for nothing
    } cases[] = {
        {"sort", Value(), "undefined"},              // sort(undefined): nothing sorted, nothing given
        {"sort", Value(notAFunction), "8,-7,3"},     // an object: the array as it is
        {"sort", Value("x"), "undefined"},           // text: nothing
        {"sortOn", Value(notAFunction), "undefined"}, // a field named by an object: nothing
    };
    for (const auto &c : cases) {
        const Value numbers = array({Value(8), Value(-7), Value(3)});
        const Value r = call(numbers, c.method, {c.argument});
        EXPECT_EQ(r.isUndefined() ? std::string("undefined") : str(r), c.returned) << c.method << " " << typeOf(c.argument);
        EXPECT_EQ(str(numbers), "8,-7,3") << c.method << " " << typeOf(c.argument);
    }
    // With no argument at all it sorts.
    const Value numbers = array({Value(8), Value(-7), Value(3)});
    EXPECT_EQ(str(call(numbers, "sort")), "-7,3,8");
}

TEST_F(Library, StringMethods)
{
    const Value w("wallawallawashinGTON");
    const struct {
        const char *method;
        std::vector<Value> args;
        const char *result;
    } cases[] = {
        {"charAt", {Value(4)}, "a"},
        {"charCodeAt", {Value(0)}, "119"},
        {"charCodeAt", {Value(99)}, "NaN"},
        {"indexOf", {Value("lawa")}, "3"},
        {"indexOf", {Value("a"), Value(-1)}, "1"},
        {"indexOf", {Value("l"), Value(2.8)}, "2"},
        {"lastIndexOf", {Value("lawa")}, "8"},
        {"lastIndexOf", {Value("a"), Value(-1)}, "-1"},
        {"lastIndexOf", {Value("")}, "20"},
        {"indexOf", {Value("allawa")}, "1"},
        {"indexOf", {Value("wallawallawashinGTONx")}, "-1"},
        {"lastIndexOf", {Value("alla")}, "6"},
        {"lastIndexOf", {Value("wa"), Value(9)}, "5"},
        {"lastIndexOf", {Value("wallawallawashinGTON")}, "0"},
        {"substr", {Value(-3), Value(2)}, "TO"},
        {"substring", {Value(5), Value(2)}, "lla"},
        {"slice", {Value(-5), Value(-3)}, "nG"},
        {"slice", {Value(-5), Value(3)}, ""},
        {"toUpperCase", {}, "WALLAWALLAWASHINGTON"},
        {"toLowerCase", {}, "wallawallawashington"},
        {"concat", {Value("sir "), Value(15)}, "wallawallawashinGTONsir 15"},
        {"split", {Value("la")}, "wal,wal,washinGTON"},
        {"split", {Value("a"), Value(2)}, "w,ll"},
        {"split", {}, "wallawallawashinGTON"},
    };
    for (const auto &c : cases) {
        const Value r = e().callMethod(w, c.method, c.args);
        EXPECT_EQ(str(r), c.result) << c.method;
    }
    EXPECT_TRUE(call(w, "slice").isUndefined());
    // A long needle that nearly matches everywhere: found in time linear in the text.
    const Value text(std::string(100000, 'a') + "b");
    const Value needle(std::string(50000, 'a') + "b");
    EXPECT_EQ(str(call(text, "indexOf", {needle})), "50000");
    EXPECT_EQ(str(call(text, "lastIndexOf", {needle})), "50000");
    EXPECT_EQ(str(call(text, "indexOf", {Value(std::string(50000, 'a') + "c")})), "-1");
    EXPECT_EQ(str(call(Value(""), "split", {Value("")}).asObject()->get(e(), "length")), "0");
    EXPECT_EQ(str(call(Value(""), "split", {Value("x")}).asObject()->get(e(), "length")), "1");
    // Version 6 counts characters, not bytes.
    const Value german("Überlängen");
    EXPECT_EQ(str(call(german, "charAt", {Value(6)})), "n");
    EXPECT_EQ(str(call(german, "charCodeAt", {Value(0)})), "220");
    EXPECT_EQ(str(call(german, "toUpperCase")), "ÜBERLÄNGEN");
    EXPECT_EQ(str(e().callFunction(global("String").asObject()->get(e(), "fromCharCode").asObject(), Value(),
                                   std::vector<Value>{Value(72), Value(998), Value(0), Value(65)})),
              "HϦ");
    const Value wrapped = construct("String", {Value("abc")});
    EXPECT_EQ(str(wrapped.asObject()->get(e(), "length")), "3");
    EXPECT_EQ(str(call(wrapped, "charAt", {Value(1)})), "b");
}

struct LibraryV5 : Library
{
    LibraryV5() : Library(5) {}
};

TEST_F(LibraryV5, StringsCountBytesAndSplitOnSingleCharacters)
{
    const Value german("Überlängen");
    EXPECT_EQ(str(call(german, "charCodeAt", {Value(0)})), "195");
    EXPECT_EQ(str(construct("String", {german}).asObject()->get(e(), "length")), "12");
    EXPECT_EQ(str(call(Value("a,b"), "split", {Value(",")})), "a,b");
    EXPECT_EQ(str(call(Value("wallawalla"), "split", {Value("la")}).asObject()->get(e(), "length")), "1");
    EXPECT_EQ(str(call(Value("abc"), "split", {Value("")}).asObject()->get(e(), "length")), "1");
}

// Function came with version 6: older files have no such name.
TEST_F(LibraryV5, NoFunctionClass)
{
    EXPECT_TRUE(global("Function").isUndefined());
}

// String's toString and valueOf, borrowed by another object, give that object as text; parseInt
// reads a String object's own text, whatever its toString says.
TEST_F(Library, StringConversionsOfOtherObjects)
{
    Object *stringProto = global("String").asObject()->get(e(), "prototype").asObject();
    const Value valueOf = stringProto->get(e(), "valueOf");
    const Value flag = construct("Boolean", {Value(false)});
    flag.asObject()->set(e(), "vo", valueOf);
    const Value text = call(flag, "vo");
    ASSERT_TRUE(text.isString());
    EXPECT_EQ(text.asString(), "false");
    // An object whose own toString is the borrowed one does not loop.
    const Value plain = construct("Object");
    plain.asObject()->set(e(), "toString", valueOf);
    EXPECT_EQ(str(call(plain, "toString")), "[object Object]");

    const Value ten = construct("String", {Value("10")});
    ten.asObject()->set(e(), "toString", global("Object").asObject()->get(e(), "prototype").asObject()->get(e(), "toString"));
    const Value parseInt = global("parseInt");
    const std::vector<Value> args{ten};
    EXPECT_EQ(str(e().callFunction(parseInt.asObject(), Value(), args)), "10");
}

TEST_F(Library, ProtoIsAnOwnMember)
{
    const Value o = construct("Object");
    EXPECT_EQ(str(call(o, "hasOwnProperty", {Value("__proto__")})), "true");
    const Value objectProto = global("Object").asObject()->get(e(), "prototype");
    EXPECT_EQ(str(call(objectProto, "hasOwnProperty", {Value("__proto__")})), "false");
    // Functions take call and apply from Function.prototype, and toString from Object's.
    const Value functionProto = global("Function").asObject()->get(e(), "prototype");
    EXPECT_EQ(str(call(functionProto, "hasOwnProperty", {Value("toString")})), "false");
    EXPECT_EQ(str(global("Function")), "[type Function]");
    // Each function, built in or not, holds Function as its own constructor.
    for (const char *fn : {"Number", "Object", "Function", "parseInt"})
        EXPECT_EQ(str(call(global(fn), "hasOwnProperty", {Value("constructor")})), "true") << fn;
    EXPECT_EQ(global("Number").asObject()->get(e(), "constructor").asObject(), global("Function").asObject());
}

// Version 5 files see the clip methods of their own player; those of version 6 (the drawing
// methods, createEmptyMovieClip, setMask, getDepth) are not there for them.
TEST(LibraryVersions, ClipMethodsFollowTheFileVersion)
{
    const struct
    {
        const char *method;
        bool inVersion5;
    } cases[] = {{"gotoAndStop", true}, {"attachMovie", true},           {"hitTest", true},
                 {"getBounds", true},   {"createEmptyMovieClip", false}, {"beginFill", false},
                 {"lineTo", false},     {"setMask", false},              {"getDepth", false}};
    for (const uint8_t version : {uint8_t(5), uint8_t(6)}) {
        scripttest::Stage stage(scripttest::movieOf(version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        Object *proto = e.global()->get(e, "MovieClip").asObject()->get(e, "prototype").asObject();
        ASSERT_NE(proto, nullptr);
        for (const auto &c : cases) {
            const Value fn = proto->get(e, c.method);
            const bool present = fn.asObject() && fn.asObject()->isFunction();
            EXPECT_EQ(present, version >= 6 || c.inVersion5) << c.method << " in version " << int(version);
        }
    }
}

// beginGradientFill: the stops from the three lists, the matrix in either form; an unknown type
// or a missing list leaves no gradient.
TEST_F(Library, BeginGradientFillTakesListsAndBothMatrixForms)
{
    const Value root(static_cast<Object *>(e().rootClip()));
    auto lastGradient = [&]() -> const swf::FillStyle * {
        const swf::DisplayObject *obj = stage.player->level(0);
        if (!obj->drawing)
            return nullptr;
        const swf::FillStyle *found = nullptr;
        for (const swf::ShapeRecord &r : obj->drawing->shape.records) {
            if (const auto *sc = std::get_if<swf::StyleChangeRecord>(&r); sc && !sc->fillStyles.empty())
                found = &sc->fillStyles.back();
        }
        return found && found->type != swf::FillStyleType::Solid ? found : nullptr;
    };
    Object *box = e().makeObject();
    box->set(e(), "matrixType", Value("box"));
    for (const auto &[k, v] : {std::pair{"x", 10.0}, {"y", 20.0}, {"w", 100.0}, {"h", 50.0}, {"r", 0.0}})
        box->set(e(), k, Value(v));
    call(root, "beginGradientFill",
         {Value("radial"), array({Value(0xff0000), Value(0x0000ff)}), array({Value(100), Value(50)}),
          array({Value(0), Value(255)}), Value(box)});
    call(root, "lineTo", {Value(50), Value(50)});
    const swf::FillStyle *g = lastGradient();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, swf::FillStyleType::RadialGradient);
    ASSERT_EQ(g->gradient.records.size(), 2u);
    EXPECT_EQ(g->gradient.records[1].ratio, 255);
    EXPECT_EQ(g->gradient.records[1].color.a, 127); // 50 %, as beginFill takes it
    EXPECT_EQ(g->gradientMatrix.translateX.value, (10 + 50) * 20);
    EXPECT_EQ(g->gradientMatrix.translateY.value, (20 + 25) * 20);
    EXPECT_NEAR(g->gradientMatrix.a(), 100 / 1638.4, 1e-4);
    EXPECT_NEAR(g->gradientMatrix.d(), 50 / 1638.4, 1e-4);

    call(root, "clear");
    Object *abc = e().makeObject();
    for (const auto &[k, v] : {std::pair{"a", 0.0}, {"b", -80.0}, {"d", 80.0}, {"e", 0.0}, {"g", 50.0}, {"h", 60.0}})
        abc->set(e(), k, Value(v));
    call(root, "beginGradientFill",
         {Value("linear"), array({Value(0), Value(0xffffff)}), array({Value(100), Value(100)}), array({Value(0), Value(255)}), Value(abc)});
    call(root, "lineTo", {Value(50), Value(50)});
    g = lastGradient();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, swf::FillStyleType::LinearGradient);
    EXPECT_NEAR(g->gradientMatrix.b(), -80 / 1638.4, 1e-4);
    EXPECT_NEAR(g->gradientMatrix.c(), 80 / 1638.4, 1e-4);
    EXPECT_EQ(g->gradientMatrix.translateY.value, 60 * 20);

    call(root, "clear");
    call(root, "beginGradientFill", {Value("conic"), array({Value(0)}), array({Value(100)}), array({Value(0)}), Value(abc)});
    call(root, "beginGradientFill", {Value("linear"), Value(), array({Value(100)}), array({Value(0)}), Value(abc)});
    call(root, "lineTo", {Value(50), Value(50)});
    EXPECT_EQ(lastGradient(), nullptr);
}

TEST_F(Library, NumberBooleanAndMath)
{
    const Value n = construct("Number", {Value(-11)});
    EXPECT_EQ(str(call(n, "toString", {Value(16)})), "-b");
    EXPECT_EQ(str(call(Value(10), "toString", {Value(2)})), "1010");
    EXPECT_EQ(str(call(n, "valueOf")), "-11");
    // The player's largest number prints as 1.79769313486231e+308, not as the largest double.
    EXPECT_EQ(str(global("Number").asObject()->get(e(), "MAX_VALUE")), "1.79769313486231e+308");
    EXPECT_EQ(str(construct("Boolean", {Value("")})), "false");
    Object *math = global("Math").asObject();
    auto mathCall = [&](const char *name, std::vector<Value> args) {
        return str(e().callFunction(math->get(e(), name).asObject(), Value(), args));
    };
    EXPECT_EQ(mathCall("abs", {}), "NaN");
    EXPECT_EQ(mathCall("abs", {Value()}), "0");
    EXPECT_EQ(mathCall("round", {Value(-2.5)}), "-2");
    EXPECT_EQ(mathCall("max", {}), "-Infinity");
    EXPECT_EQ(mathCall("min", {Value(3), Value("x")}), "NaN");
    EXPECT_EQ(mathCall("acos", {Value(0.5)}), "1.0471975511966");
    // Fractional powers are worked out as the player's FPU does, one unit low in the last place at
    // times (2^-0.5 is not Math.SQRT1_2); whole powers stay exact.
    const struct {
        double x, y;
        const char *printed;
    } powers[] = {{2, -0.5, "0.707106781186547"}, {2, 10, "1024"},
                  {10, 1, "10"},                 {-2, 3, "-8"},                   {-2, 0.5, "NaN"},
                  {4, 0.5, "2"},                 {0, -0.5, "Infinity"},           {1e300, 1.5, "Infinity"}};
    for (const auto &p : powers)
        EXPECT_EQ(mathCall("pow", {Value(p.x), Value(p.y)}), p.printed) << p.x << " ^ " << p.y;
    EXPECT_EQ(str(math->get(e(), "PI")), "3.14159265358979");
    const double r = e().callFunction(math->get(e(), "random").asObject(), Value(), {}).asNumber();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
}

// asin as the player works it out (atan2 of x over a root rounded to a double): one unit below
// the C library's at times.
TEST_F(Library, AsinIsTheArcTangentOverTheRoundedRoot)
{
    Object *asin = global("Math").asObject()->get(e(), "asin").asObject();
    const struct
    {
        double x;
        const char *printed;
    } cases[] = {{0.3, "0.304692654015397"}, {-0.3, "-0.304692654015397"}, {0.5, "0.523598775598299"},
                 {1, "1.5707963267949"},     {-1, "-1.5707963267949"},     {0, "0"},
                 {1.5, "NaN"},               {-2, "NaN"}};
    for (const auto &c : cases)
        EXPECT_EQ(str(e().callFunction(asin, Value(), std::vector<Value>{Value(c.x)})), c.printed) << c.x;
}

// Math.random reads its argument as a number (its valueOf runs) and still gives [0, 1).
TEST_F(Library, RandomReadsItsArgument)
{
    static int calls = 0;
    Object *o = e().makeObject();
    o->defineOwn("valueOf", Value(static_cast<Object *>(e().makeNative("valueOf", [](NativeCall &) {
                     ++calls;
                     return Value(5.0);
                 }))));
    Object *random = global("Math").asObject()->get(e(), "random").asObject();
    calls = 0;
    const double r = e().callFunction(random, Value(), std::vector<Value>{Value(o)}).asNumber();
    EXPECT_EQ(calls, 1);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    e().callFunction(random, Value(), {});
    EXPECT_EQ(calls, 1);
}

// Number's toString and valueOf on an object that holds no number give undefined.
TEST_F(Library, NumberMethodsOnObjectsWithoutANumber)
{
    Object *proto = global("Number").asObject()->get(e(), "prototype").asObject();
    Object *plain = e().makeObject();
    for (const char *method : {"toString", "valueOf"}) {
        Object *fn = proto->get(e(), method).asObject();
        EXPECT_TRUE(e().callFunction(fn, Value(plain), {}).isUndefined()) << method;
        EXPECT_EQ(str(e().callFunction(fn, Value(7), {})), "7") << method;
        EXPECT_EQ(str(e().callFunction(fn, construct("Number", {Value(8)}), {})), "8") << method;
    }
}

TEST_F(Library, DateFieldsInTheLocalZone)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const Value d = construct("Date", {Value(2004), Value(6), Value(2), Value(14), Value(30)});
    EXPECT_EQ(str(call(d, "getHours")), "14");
    EXPECT_EQ(str(call(d, "getUTCHours")), "12");
    EXPECT_EQ(str(call(d, "getTimezoneOffset")), "-120");
    EXPECT_EQ(str(call(d, "getDay")), "5");
    EXPECT_EQ(str(d), "Fri Jul 2 14:30:00 GMT+0200 2004");
    // Setters carry over: the 32nd of July is the 1st of August.
    call(d, "setDate", {Value(32)});
    EXPECT_EQ(str(call(d, "getMonth")), "7");
    EXPECT_EQ(str(call(d, "getDate")), "1");
    call(d, "setUTCFullYear", {Value(1999), Value(11), Value(31)});
    EXPECT_EQ(str(call(d, "getUTCFullYear")), "1999");
    EXPECT_EQ(str(call(d, "getYear")), "99");
    EXPECT_EQ(str(call(construct("Date", {Value(0)}), "getTime")), "0");
    EXPECT_EQ(str(call(construct("Date", {Value(std::nan(""))}), "getFullYear")), "NaN");
    Object *date = global("Date").asObject();
    EXPECT_EQ(str(e().callFunction(date->get(e(), "UTC").asObject(), Value(), std::vector<Value>{Value(2000), Value(0), Value(1)})),
              "946684800000");
    unsetenv("TZ");
    tzset();
}

TEST_F(Library, BroadcasterCallsListenersInOrder)
{
    Object *source = e().makeObject();
    e().callMethod(global("AsBroadcaster"), "initialize", std::vector<Value>{Value(source)});
    ASSERT_TRUE(source->get(e(), "_listeners").isObject());
    Object *a = e().makeObject();
    Object *b = e().makeObject();
    // Each listener's onPing writes the order it was called in and its argument on itself.
    static int calls;
    calls = 0;
    FunctionObject *ping = e().makeNative("onPing", [](NativeCall &c) {
        c.thisObject()->set(c.engine, "order", Value(++calls));
        c.thisObject()->set(c.engine, "got", c.arg(0));
        return Value();
    });
    a->set(e(), "onPing", Value(static_cast<Object *>(ping)));
    b->set(e(), "onPing", Value(static_cast<Object *>(ping)));
    EXPECT_EQ(str(call(Value(source), "addListener", {Value(a)})), "true");
    EXPECT_EQ(str(call(Value(source), "addListener", {Value(b)})), "true");
    EXPECT_EQ(str(call(Value(source), "addListener", {Value(a)})), "true"); // moves to the end
    EXPECT_EQ(str(source->get(e(), "_listeners").asObject()->get(e(), "length")), "2");
    EXPECT_TRUE(source->get(e(), "_listeners").asObject()->get(e(), "1").strictEquals(Value(a)));
    EXPECT_EQ(str(call(Value(source), "removeListener", {Value(b)})), "true");
    EXPECT_EQ(str(call(Value(source), "removeListener", {Value(b)})), "false");
    EXPECT_EQ(str(call(Value(source), "addListener", {Value(b)})), "true");
    EXPECT_EQ(str(call(Value(source), "broadcastMessage", {Value("onPing"), Value("x")})), "true");
    EXPECT_EQ(str(a->get(e(), "order")), "1");
    EXPECT_EQ(str(b->get(e(), "order")), "2");
    EXPECT_EQ(str(b->get(e(), "got")), "x");
    EXPECT_TRUE(call(Value(e().makeObject()), "broadcastMessage", {Value("onPing")}).isUndefined());
}

TEST_F(Library, KeyStageAndSystem)
{
    stage.player->keyDown(37, 0);
    EXPECT_EQ(str(call(global("Key"), "isDown", {Value(37)})), "true");
    EXPECT_EQ(str(call(global("Key"), "getCode")), "37");
    EXPECT_EQ(str(call(global("Key"), "isToggled", {Value(37)})), "true");
    stage.player->keyUp(37, 0);
    EXPECT_EQ(str(call(global("Key"), "isDown", {Value(37)})), "false");
    EXPECT_EQ(str(call(global("Key"), "isToggled", {Value(37)})), "true");
    EXPECT_EQ(str(global("Key").asObject()->get(e(), "LEFT")), "37");

    Object *stage = global("Stage").asObject();
    EXPECT_EQ(str(stage->get(e(), "width")), "200");
    EXPECT_EQ(str(stage->get(e(), "height")), "150");
    stage->set(e(), "align", Value("br"));
    EXPECT_EQ(str(stage->get(e(), "align")), "RB");
    stage->set(e(), "scaleMode", Value("noscale"));
    EXPECT_EQ(stageScaleMode(e()), "noScale");
    setStageViewSize(e(), 800, 600);
    EXPECT_EQ(str(stage->get(e(), "width")), "800");
    stage->set(e(), "scaleMode", Value("bogus"));
    EXPECT_EQ(stageScaleMode(e()), "noScale");

    Object *caps = global("System").asObject()->get(e(), "capabilities").asObject();
    EXPECT_EQ(str(caps->get(e(), "version")), "LNX 6,0,79,0");
    EXPECT_EQ(str(caps->get(e(), "os")), "Linux");
    EXPECT_NE(str(caps->get(e(), "serverString")).find("V=LNX%206%2C0%2C79%2C0"), std::string::npos);
    EXPECT_EQ(str(e().rootClip()->get(e(), "$version")), "LNX 6,0,79,0");
}

TEST_F(Library, GlobalConversionFunctions)
{
    auto callGlobal = [&](const char *name, std::vector<Value> args) {
        return str(e().callFunction(global(name).asObject(), Value(), args));
    };
    struct Case
    {
        const char *function;
        std::vector<Value> args;
        const char *expected;
    };
    const Case cases[] = {
        {"parseInt", {Value("  566765s")}, "566765"},
        {"parseInt", {Value("ff"), Value(16)}, "255"},
        {"parseInt", {Value("0x1A")}, "26"},
        {"parseInt", {Value("017")}, "15"},
        {"parseInt", {Value("12"), Value(1)}, "NaN"},
        {"parseInt", {}, "NaN"},
        {"parseFloat", {Value("8.4e6xyz")}, "8400000"},
        {"parseFloat", {Value("x1")}, "NaN"},
        {"escape", {Value(" a&b")}, "%20a%26b"},
        {"unescape", {Value("%20a%26b")}, " a&b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callGlobal(c.function, c.args), c.expected) << c.function;
    EXPECT_TRUE(e().callFunction(global("escape").asObject(), Value(), {}).isUndefined());
}

TEST_F(Library, ASnativeFindsTheNumberedFunctions)
{
    auto native = [&](int cls, int index) {
        return e().callFunction(global("ASnative").asObject(), Value(), std::vector<Value>{Value(cls), Value(index)});
    };
    // Each call gives a function object of its own over the named function's native.
    auto nativeOf = [](const Value &v) {
        return v.asObject() && v.asObject()->isFunction() ? static_cast<FunctionObject *>(v.asObject())->native : nullptr;
    };
    Object *objectProto = e().objectPrototype();
    EXPECT_EQ(nativeOf(native(101, 5)), nativeOf(objectProto->get(e(), "hasOwnProperty")));
    EXPECT_EQ(nativeOf(native(100, 2)), nativeOf(global("parseInt")));
    EXPECT_EQ(nativeOf(native(200, 17)), nativeOf(global("Math").asObject()->get(e(), "pow")));
    EXPECT_NE(nativeOf(native(200, 17)), nullptr);
    EXPECT_NE(native(200, 17).asObject(), native(200, 17).asObject());
    // The number keeps the function when the script's name for it changes.
    objectProto->set(e(), "hasOwnProperty", Value(7));
    EXPECT_TRUE(native(101, 5).asObject()->isFunction());
    EXPECT_TRUE(native(101, 999).isUndefined());
    EXPECT_TRUE(native(-1, 0).isUndefined());
    const Value upper = e().callFunction(native(251, 3).asObject(), Value("abc"), {});
    EXPECT_EQ(str(upper), "ABC");
}

TEST_F(Library, ASSetPropFlagsChangesTheNamedProperties)
{
    struct Case
    {
        const char *name;
        Value names;
        int set;
        int clear;
        uint8_t before;
        uint8_t after; // of property "a"; "b" is never named
    };
    const Case cases[] = {
        {"hide one", Value("a"), 1, 0, 0, PropFlags::DontEnum},
        {"list with spaces names nothing else", Value("a, b"), 4, 0, 0, PropFlags::ReadOnly},
        {"clear then set", Value("a"), 1, 7, PropFlags::ReadOnly | PropFlags::DontDelete, PropFlags::DontEnum},
        {"null names all", Value::null(), 2, 0, 0, PropFlags::DontDelete},
        {"absent name", Value("c"), 7, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Object *o = e().makeObject();
        o->defineOwn("a", Value(1), c.before);
        o->defineOwn("b", Value(2), 0);
        e().callFunction(global("ASSetPropFlags").asObject(), Value(),
                         std::vector<Value>{Value(o), c.names, Value(c.set), Value(c.clear)});
        EXPECT_EQ(o->findOwn("a")->flags, c.after) << c.name;
        const uint8_t bExpected = c.names.isNull() ? uint8_t(c.set) : 0;
        EXPECT_EQ(o->findOwn("b")->flags, bExpected) << c.name;
    }
    // An array of names works as the string does.
    Object *o = e().makeObject();
    o->defineOwn("x", Value(1));
    o->defineOwn("y", Value(1));
    e().callFunction(global("ASSetPropFlags").asObject(), Value(),
                     std::vector<Value>{Value(o), array({Value("y")}), Value(1)});
    EXPECT_EQ(o->ownKeys(), std::vector<std::string>{"x"});
}

TEST_F(Library, AllowDomainWantsADomain)
{
    Object *security = global("System").asObject()->get(e(), "security").asObject();
    EXPECT_FALSE(call(Value(security), "allowDomain").asBoolean());
    EXPECT_TRUE(call(Value(security), "allowDomain", {Value()}).asBoolean());
    EXPECT_TRUE(call(Value(security), "allowDomain", {Value("example.org")}).asBoolean());
}

TEST_F(Library, ClassesOfDevicesTheProgramDoesNotOffer)
{
    // No screen reader, no connections, no video source.
    Object *accessibility = global("Accessibility").asObject();
    ASSERT_NE(accessibility, nullptr);
    EXPECT_EQ(accessibility->proto(), e().objectPrototype());
    EXPECT_FALSE(call(Value(accessibility), "isActive").asBoolean());
    const Value socket = construct("XMLSocket");
    EXPECT_FALSE(call(socket, "connect", {Value("localhost"), Value(1024)}).asBoolean());
    EXPECT_TRUE(call(socket, "send", {Value("<a/>")}).isUndefined());
    EXPECT_EQ(typeOf(global("Video")), std::string("function"));
}

TEST_F(Library, XmlSocketOnDataHandsADocumentToOnXml)
{
    const Value socket = construct("XMLSocket");
    struct Keep
    {
        static Value onXml(NativeCall &call)
        {
            call.thisObject()->set(call.engine, "got", call.arg(0));
            return {};
        }
    };
    socket.asObject()->set(e(), "onXML", Value(static_cast<Object *>(e().makeNative("onXML", Keep::onXml))));
    call(socket, "onData", {Value("<a b=\"1\"/>")});
    const Value got = socket.asObject()->get(e(), "got");
    ASSERT_TRUE(got.isObject());
    EXPECT_EQ(str(got), "<a b=\"1\" />");
}

TEST_F(Library, ContextMenuItems)
{
    const Value menu = construct("ContextMenu", {Value("handler")});
    EXPECT_EQ(str(menu.asObject()->get(e(), "onSelect")), "handler");
    Object *items = menu.asObject()->get(e(), "builtInItems").asObject();
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->get(e(), "zoom").asBoolean());
    call(menu, "hideBuiltInItems");
    EXPECT_FALSE(items->get(e(), "print").asBoolean());
    call(menu.asObject()->get(e(), "customItems"), "push", {Value("item")});
    const Value copy = call(menu, "copy");
    ASSERT_TRUE(copy.isObject());
    EXPECT_NE(copy.asObject()->get(e(), "builtInItems").asObject(), items);
    EXPECT_FALSE(copy.asObject()->get(e(), "builtInItems").asObject()->get(e(), "save").asBoolean());
    EXPECT_EQ(str(copy.asObject()->get(e(), "customItems")), "item");
}

TEST_F(LibraryV5, VersionFiveSeesNoVideoNorAccessibilityMethods)
{
    EXPECT_TRUE(global("Video").isUndefined());
    EXPECT_TRUE(global("Accessibility").asObject()->get(e(), "isActive").isUndefined());
}

TEST_F(Library, ClipsOwnTheirVariablesNotTheirChildren)
{
    const Value root(static_cast<Object *>(e().rootClip()));
    call(root, "createEmptyMovieClip", {Value("kid"), Value(1)});
    EXPECT_EQ(typeOf(root.asObject()->get(e(), "kid")), std::string("movieclip"));
    EXPECT_FALSE(call(root, "hasOwnProperty", {Value("kid")}).asBoolean());
    EXPECT_FALSE(call(root, "hasOwnProperty", {Value("_x")}).asBoolean());
    root.asObject()->set(e(), "v", Value(1));
    EXPECT_TRUE(call(root, "hasOwnProperty", {Value("v")}).asBoolean());
}

TEST_F(Library, SelfReferenceEndsWithoutCrashing)
{
    // An array that holds itself, and String's toString borrowed by a plain object: both would
    // convert forever; the nesting bound stops them.
    const Value a = array({Value(1)});
    a.asObject()->set(e(), "1", a);
    EXPECT_EQ(str(a).substr(0, 4), "1,1,");
    Object *o = e().makeObject();
    o->set(e(), "toString", global("String").asObject()->get(e(), "prototype").asObject()->get(e(), "toString"));
    EXPECT_EQ(str(Value(o)), "[object Object]");
    Object *charAt = global("String").asObject()->get(e(), "prototype").asObject()->get(e(), "charAt").asObject();
    EXPECT_EQ(str(e().callFunction(charAt, Value(o), std::vector<Value>{Value(1)})), "o");
}

} // namespace
