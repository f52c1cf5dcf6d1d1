// Small action programs run through the engine: operators per version, variables and scope,
// functions, and limits on hostile code.
#include "actionasm.h"
#include "scriptfixture.h"

#include "script/clip.h"

#include <gtest/gtest.h>

using namespace scripttest;
using swf::ActionCode;

namespace {

std::vector<std::string> runProgram(uint8_t version, const Asm &code, std::vector<std::string> *problems = nullptr)
{
    Stage stage(movieOf(version, {testmovie::actions(code.bytes()), testmovie::showFrame()}));
    stage.player->tick();
    if (problems)
        *problems = stage.engine->problems();
    return stage.traces.lines;
}

// 16 nested with blocks over new objects, each adding its letter to `s`; then s is traced.
Asm nestedWiths(int depth)
{
    Asm inner;
    for (int i = depth - 1; i >= 0; --i) {
        const std::string letter(1, char('a' + i));
        Asm level;
        level.str("s").str("s").op(ActionCode::GetVariable).str(letter).op(ActionCode::Add2).op(ActionCode::SetVariable);
        level.append(inner);
        inner = Asm().num(0).op(ActionCode::InitObject).withBlock(level);
    }
    return Asm().str("s").str("").op(ActionCode::SetVariable).append(inner)
        .str("s").op(ActionCode::GetVariable).trace().str("done").trace();
}

// a = 120 on the timeline; outer() { var a = 1; function inner() { return a; } return inner(); }
Asm closureProgram()
{
    const Asm inner = Asm().str("a").op(ActionCode::GetVariable).op(ActionCode::Return);
    const Asm outer = Asm()
                          .str("a").num(1).op(ActionCode::DefineLocal)
                          .function("inner", {}, inner)
                          .num(0).str("inner").op(ActionCode::CallFunction).op(ActionCode::Return);
    return Asm().str("a").num(120).op(ActionCode::SetVariable).function("outer", {}, outer)
        .num(0).str("outer").op(ActionCode::CallFunction).trace();
}

// o = {f: function2 (this in r1) { trace(typeof r1); trace(typeof this); }}; o.f();
Asm preloadedThisProgram()
{
    const Asm body = Asm().reg(1).op(ActionCode::TypeOf).trace()
                         .str("this").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace();
    return Asm().str("o").str("f").function2("", 2, 0x0001, body).num(1).op(ActionCode::InitObject)
        .op(ActionCode::SetVariable)
        .num(0).str("o").op(ActionCode::GetVariable).str("f").op(ActionCode::CallMethod).op(ActionCode::Pop);
}

// Object(1) == Object(1), each boxed by Object called as a function.
Asm boxedOnesEqual()
{
    return Asm().num(1).num(1).str("Object").op(ActionCode::CallFunction)
        .num(1).num(1).str("Object").op(ActionCode::CallFunction).op(ActionCode::Equals2).trace();
}

// f = function() {}; trace(f == undefined); trace(typeof f.call); trace("<" + f + ">"); trace(f);
Asm functionConversions()
{
    auto f = [] { return Asm().str("f").op(ActionCode::GetVariable); };
    return Asm().str("f").function("", {}, Asm()).op(ActionCode::SetVariable)
        .append(f()).undef().op(ActionCode::Equals2).trace()
        .append(f()).str("call").op(ActionCode::GetMember).op(ActionCode::TypeOf).trace()
        .str("<").append(f()).op(ActionCode::Add2).str(">").op(ActionCode::Add2).trace()
        .append(f()).trace();
}

// o.valueOf gives an object, o.toString gives what `result` pushes; trace("" + o).
Asm addWithConversions(const Asm &result)
{
    auto o = [] { return Asm().str("o").op(ActionCode::GetVariable); };
    return Asm().str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
        .append(o()).str("valueOf").function("", {}, Asm().num(0).op(ActionCode::InitObject).op(ActionCode::Return))
        .op(ActionCode::SetMember)
        .append(o()).str("toString").function("", {}, Asm().append(result).op(ActionCode::Return))
        .op(ActionCode::SetMember)
        .str("").append(o()).op(ActionCode::Add2).trace();
}

// trace(typeof(x + y)); trace(x + y); with x and y what `operand` pushes (each made anew).
Asm addTraced(const Asm &left, const Asm &right)
{
    return Asm().append(left).append(right).op(ActionCode::Add2).op(ActionCode::TypeOf).trace()
        .append(left).append(right).op(ActionCode::Add2).trace();
}

Asm newObject(const char *ctor, double arg)
{
    return Asm().num(arg).num(1).str(ctor).op(ActionCode::NewObject);
}

// name, then name.member: what pushes the value of a global's member.
Asm member(const char *name, const char *memberName)
{
    return Asm().str(name).op(ActionCode::GetVariable).str(memberName).op(ActionCode::GetMember);
}

// ASSetPropFlags(what `object` pushes, names, set, clear).
Asm setPropFlags(const Asm &object, const char *names, double set, double clear)
{
    return Asm().num(clear).num(set).str(names).append(object).num(4).str("ASSetPropFlags")
        .op(ActionCode::CallFunction).op(ActionCode::Pop);
}

// trace(delete String.prototype.toString) before and after its DontDelete bit is cleared.
Asm deleteBuiltinMethod()
{
    const Asm proto = member("String", "prototype");
    return Asm().append(proto).str("toString").op(ActionCode::Delete).trace()
        .append(setPropFlags(proto, "toString", 0, 2))
        .append(proto).str("toString").op(ActionCode::Delete).trace();
}

// A function's __proto__ as each version sees it, before and after its Since6 bit is cleared.
Asm functionProto()
{
    const Asm number = Asm().str("Number").op(ActionCode::GetVariable);
    return Asm().append(member("Number", "__proto__")).op(ActionCode::TypeOf).trace()
        .append(member("Number", "toString")).op(ActionCode::TypeOf).trace()
        .append(setPropFlags(number, "__proto__", 0, 128))
        .append(member("Number", "__proto__")).op(ActionCode::TypeOf).trace()
        .append(member("Number", "toString")).op(ActionCode::TypeOf).trace();
}

// o.m = 1; ASSetPropFlags(o, "m", bits); trace(o.m).
Asm hiddenByBits(double bits)
{
    const Asm o = Asm().str("o").op(ActionCode::GetVariable);
    return Asm().str("o").str("m").num(1).num(1).op(ActionCode::InitObject).op(ActionCode::SetVariable)
        .append(setPropFlags(o, "m", bits, 0)).append(member("o", "m")).trace();
}

// String.prototype.self = function() { return this; }; trace(typeof "s".self());
// trace("s".self() == "s"); trace("s".self() === "s".self()).
Asm primitiveThis()
{
    const Asm call = Asm().num(0).str("s").str("self").op(ActionCode::CallMethod);
    return Asm().append(member("String", "prototype")).str("self")
        .function("", {}, Asm().str("this").op(ActionCode::GetVariable).op(ActionCode::Return))
        .op(ActionCode::SetMember)
        .append(call).op(ActionCode::TypeOf).trace()
        .append(call).str("s").op(ActionCode::Equals2).trace()
        .append(call).append(call).op(ActionCode::StrictEquals).trace();
}

struct ProgramCase
{
    const char *name;
    uint8_t version;
    Asm code;
    std::vector<std::string> expected;
};

class InterpreterPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(InterpreterPrograms, TracesWhatTheOriginalPlayerTraces)
{
    const ProgramCase &c = GetParam();
    EXPECT_EQ(runProgram(c.version, c.code), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InterpreterPrograms,
    ::testing::Values(
        // Flash 4 reads the number at the start of a string; Flash 5 wants all of it.
        ProgramCase{"add_v4", 4, Asm().str("12abc").num(1).op(ActionCode::Add).trace(), {"13"}},
        ProgramCase{"add_v5", 5, Asm().str("12abc").num(1).op(ActionCode::Add).trace(), {"NaN"}},
        ProgramCase{"add2_concat", 5, Asm().str("1").num(2).op(ActionCode::Add2).trace(), {"12"}},
        ProgramCase{"divide_zero_v4", 4, Asm().num(3).num(0).op(ActionCode::Divide).trace(), {"#ERROR#"}},
        ProgramCase{"divide_zero_v5", 5, Asm().num(3).num(0).op(ActionCode::Divide).trace(), {"Infinity"}},
        ProgramCase{"bool_v4_prints_digits", 4, Asm().num(1).num(1).op(ActionCode::Equals).trace(), {"1"}},
        // Flash 4 had no globals: NaN is an unset name, 0 in a comparison; Flash 5 sees the number.
        ProgramCase{"no_globals_v4", 4, Asm().num(0).str("NaN").op(ActionCode::GetVariable).op(ActionCode::Equals).trace(),
                    {"1"}},
        ProgramCase{"globals_v5", 5, Asm().num(0).str("NaN").op(ActionCode::GetVariable).op(ActionCode::Equals).trace(),
                    {"false"}},
        // Flash 4 reads a clip's properties with GetProperty only; Flash 5 also by path.
        ProgramCase{"property_as_variable_v4", 4, Asm().str("/:_xscale").op(ActionCode::GetVariable).trace(), {"undefined"}},
        ProgramCase{"property_as_variable_v5", 5, Asm().str("/:_xscale").op(ActionCode::GetVariable).trace(), {"100"}},
        // An object counts as 0 in Flash 4's arithmetic, so dividing by one is its division by zero.
        ProgramCase{"object_divisor_v4", 4, Asm().num(3).num(0).op(ActionCode::InitObject).op(ActionCode::Divide).trace(),
                    {"#ERROR#"}},
        ProgramCase{"object_divisor_v5", 5, Asm().num(3).num(0).op(ActionCode::InitObject).op(ActionCode::Divide).trace(),
                    {"NaN"}},
        // setProperty with text that is no number leaves the property, even in Flash 4 (which
        // otherwise reads such text as 0); the quality starts HIGH and is set by name only.
        ProgramCase{"set_property_ignores_text_v4", 4,
                    Asm().str("").num(0).num(7).op(ActionCode::SetProperty)
                        .str("").num(0).str("abc").op(ActionCode::SetProperty)
                        .str("").num(0).op(ActionCode::GetProperty).trace()
                        .str("").num(0).undef().op(ActionCode::SetProperty)
                        .str("").num(0).op(ActionCode::GetProperty).trace()
                        .str("").num(19).op(ActionCode::GetProperty).trace()
                        .str("").num(19).str("x").op(ActionCode::SetProperty)
                        .str("").num(19).op(ActionCode::GetProperty).trace()
                        .str("").num(19).str("low").op(ActionCode::SetProperty)
                        .str("").num(19).op(ActionCode::GetProperty).trace(),
                    {"7", "7", "HIGH", "HIGH", "LOW"}},
        // Property numbers past the table, however far (and NaN), name no property; a fraction
        // counts as its whole part, toward zero.
        ProgramCase{"property_numbers_out_of_range", 6,
                    Asm().str("").num(1e300).num(5).op(ActionCode::SetProperty)
                        .str("").num(1e300).op(ActionCode::GetProperty).trace()
                        .str("").num(-1e300).op(ActionCode::GetProperty).trace()
                        .str("").num(std::nan("")).op(ActionCode::GetProperty).trace()
                        .str("").num(22).op(ActionCode::GetProperty).trace()
                        .str("").num(2.9).op(ActionCode::GetProperty).trace()
                        .str("").num(-0.8).op(ActionCode::GetProperty).trace(),
                    {"undefined", "undefined", "undefined", "undefined", "100", "0"}},
        ProgramCase{"undefined_traces_by_name", 6, Asm().undef().trace(), {"undefined"}},
        ProgramCase{"undefined_in_string_v6", 6, Asm().str("a").undef().op(ActionCode::Add2).trace(), {"a"}},
        ProgramCase{"names_ignore_case_v6", 6,
                    Asm().str("Foo").num(7).op(ActionCode::SetVariable).str("FOO").op(ActionCode::GetVariable).trace(),
                    {"7"}},
        // _global is a name of version 6 files; older ones see an undefined variable.
        ProgramCase{"global_v5", 5, Asm().str("_global").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace(),
                    {"undefined"}},
        ProgramCase{"global_v6", 6, Asm().str("_global").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace(),
                    {"object"}},
        ProgramCase{"global_path_v5", 5, Asm().str("_global.Math").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace(),
                    {"undefined"}},
        // with(null) and with(undefined) skip their block.
        ProgramCase{"with_null_skips_block", 6,
                    Asm().null().withBlock(Asm().str("in").trace()).undef().withBlock(Asm().str("in2").trace())
                        .str("after").trace(),
                    {"after"}},
        ProgramCase{"with_nests_13_deep", 6, nestedWiths(16), {"abcdefghijklm", "done"}},
        // A function found on a with object runs with that object as `this`.
        ProgramCase{"with_function_this", 6,
                    Asm()
                        .function("getName", {}, Asm().str("this").op(ActionCode::GetVariable).str("name")
                                                     .op(ActionCode::GetMember).op(ActionCode::Return))
                        .str("name").str("timeline").op(ActionCode::SetVariable)
                        .str("name").str("obj").str("f").str("getName").op(ActionCode::GetVariable).num(2)
                        .op(ActionCode::InitObject)
                        .withBlock(Asm().num(0).str("f").op(ActionCode::CallFunction).trace())
                        .num(0).str("getName").op(ActionCode::CallFunction).trace(),
                    {"obj", "timeline"}},
        // delete of a function's local is false and keeps it (the timeline's variable of that
        // name included); outside, delete takes the timeline's variable.
        ProgramCase{"delete_keeps_locals", 6,
                    Asm()
                        .str("e").str("timeline").op(ActionCode::SetVariable)
                        .function("f", {}, Asm().str("e").str("local").op(ActionCode::DefineLocal)
                                               .str("e").op(ActionCode::Delete2).trace()
                                               .str("e").op(ActionCode::GetVariable).trace())
                        .num(0).str("f").op(ActionCode::CallFunction).op(ActionCode::Pop)
                        .str("e").op(ActionCode::GetVariable).trace()
                        .str("e").op(ActionCode::Delete2).trace()
                        .str("e").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace(),
                    {"false", "local", "timeline", "true", "undefined"}},
        // Version 5 compares two objects by their valueOf; version 6 by identity.
        ProgramCase{"equals2_boxed_v5", 5, boxedOnesEqual(), {"true"}},
        ProgramCase{"equals2_boxed_v6", 6, boxedOnesEqual(), {"false"}},
        // A version 5 function has nothing behind it: no valueOf (so it equals undefined and adds
        // as nothing), no call method; it still prints as its type.
        ProgramCase{"function_bare_v5", 5, functionConversions(), {"true", "undefined", "<>", "[type Function]"}},
        ProgramCase{"function_bare_v6", 6, functionConversions(),
                    {"false", "function", "<[type Function]>", "[type Function]"}},
        // Add2: valueOf first; when that gives an object, toString's text, and anything but text
        // from it reads as the object's type.
        ProgramCase{"add_falls_back_to_tostring", 6, addWithConversions(Asm().str("text")), {"text"}},
        ProgramCase{"add_type_when_tostring_gives_no_text", 6, addWithConversions(Asm().num(4)), {"[type Object]"}},
        // Text is added only when one side is a string after valueOf: two objects add as numbers.
        ProgramCase{"add_two_objects_is_nan", 6,
                    addTraced(Asm().num(0).op(ActionCode::InitObject), Asm().num(0).op(ActionCode::InitObject)),
                    {"number", "NaN"}},
        ProgramCase{"add_object_to_text", 6, addTraced(Asm().num(0).op(ActionCode::InitObject), Asm().str("!")),
                    {"string", "[object Object]!"}},
        // A version 6 Date adds as its text (toString first); a version 5 one as its time.
        ProgramCase{"add_date_v5", 5, addTraced(newObject("Date", 1), Asm().num(1)), {"number", "2"}},
        ProgramCase{"add_date_v6_is_text", 6,
                    Asm().str("d").append(newObject("Date", 1)).op(ActionCode::SetVariable)
                        .str("d").op(ActionCode::GetVariable).num(1).op(ActionCode::Add2).op(ActionCode::TypeOf).trace()
                        .str("d").op(ActionCode::GetVariable).num(1).op(ActionCode::Add2)
                        .num(0).str("d").op(ActionCode::GetVariable).str("toString").op(ActionCode::CallMethod)
                        .num(1).op(ActionCode::Add2).op(ActionCode::Equals2).trace(),
                    {"string", "true"}},
        // One found among a function's locals runs with the locals' object as `this`: a local named
        // "x" shows through it, the timeline's "x" does not.
        ProgramCase{"local_function_this", 6,
                    Asm()
                        .function("show", {}, Asm().str("this").op(ActionCode::GetVariable).str("x")
                                                  .op(ActionCode::GetMember).op(ActionCode::Return))
                        .str("x").str("timeline").op(ActionCode::SetVariable)
                        .function("outer", {}, Asm().str("x").str("local").op(ActionCode::DefineLocal)
                                                   .str("g").str("show").op(ActionCode::GetVariable)
                                                   .op(ActionCode::DefineLocal)
                                                   .num(0).str("g").op(ActionCode::CallFunction).op(ActionCode::Return))
                        .num(0).str("outer").op(ActionCode::CallFunction).trace()
                        .num(0).str("show").op(ActionCode::CallFunction).trace(),
                    {"local", "timeline"}},
        // A dotted name whose path names nothing is undefined, even where a variable has that name.
        ProgramCase{"dotted_name_is_a_path_only", 6,
                    Asm().str("g.h").str("x").num(1).op(ActionCode::InitObject)
                        .withBlock(Asm().str("g.h").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace()),
                    {"undefined"}},
        // In a with block, a clip takes a variable only when the variable is its own.
        ProgramCase{"with_clip_sets_own_variables_only", 6,
                    Asm()
                        .num(1).str("mc").num(2).str("createEmptyMovieClip").op(ActionCode::CallFunction).op(ActionCode::Pop)
                        .str("MovieClip").op(ActionCode::GetVariable).str("prototype").op(ActionCode::GetMember)
                        .str("inh").str("proto").op(ActionCode::SetMember)
                        .str("mc").op(ActionCode::GetVariable).str("own").str("old").op(ActionCode::SetMember)
                        .str("mc").op(ActionCode::GetVariable)
                        .withBlock(Asm().str("inh").str("set").op(ActionCode::SetVariable)
                                       .str("own").str("new").op(ActionCode::SetVariable)
                                       .str("inh").op(ActionCode::GetVariable).trace())
                        .str("mc.own").op(ActionCode::GetVariable).trace()
                        .str("inh").op(ActionCode::GetVariable).trace(),
                    {"proto", "new", "set"}},
        // A clip made by a script has its onConstruct called, with the clip as `this`, before
        // createEmptyMovieClip returns.
        ProgramCase{"on_construct_for_new_clip", 6,
                    Asm()
                        .str("MovieClip").op(ActionCode::GetVariable).str("prototype").op(ActionCode::GetMember)
                        .str("onConstruct")
                        .function("", {}, Asm().str("made ").str("this").op(ActionCode::GetVariable).str("_name")
                                              .op(ActionCode::GetMember).op(ActionCode::Add2).trace())
                        .op(ActionCode::SetMember)
                        .num(3).str("kid").num(2).str("createEmptyMovieClip").op(ActionCode::CallFunction)
                        .op(ActionCode::Pop).str("after").trace(),
                    {"made kid", "after"}},
        // Built-in methods and a String's length are not deleted until a script clears their
        // DontDelete bit.
        ProgramCase{"builtin_method_dont_delete", 6, deleteBuiltinMethod(), {"false", "true"}},
        ProgramCase{"string_length_dont_delete", 6,
                    Asm().str("a").str("abc").num(1).str("String").op(ActionCode::NewObject).op(ActionCode::SetVariable)
                        .str("a").op(ActionCode::GetVariable).str("length").op(ActionCode::Delete).trace()
                        .append(member("a", "length")).trace(),
                    {"false", "3"}},
        // A function's __proto__ is there for version 6 files; version 5 ones see nothing behind
        // it until its Since6 bit is cleared.
        ProgramCase{"function_proto_v5", 5, functionProto(), {"undefined", "undefined", "object", "function"}},
        ProgramCase{"function_proto_v6", 6, functionProto(), {"object", "function", "object", "function"}},
        // Bit 0x100 hides a property from version 6 files alone.
        ProgramCase{"flag_256_v5", 5, hiddenByBits(256), {"1"}},
        ProgramCase{"flag_256_v6", 6, hiddenByBits(256), {"undefined"}},
        // int() wraps to 32 bits.
        ProgramCase{"int_wraps", 5,
                    Asm().num(2147483648.0).op(ActionCode::ToInteger).trace()
                        .num(-2147483649.0).op(ActionCode::ToInteger).trace()
                        .num(1e10).op(ActionCode::ToInteger).trace()
                        .num(-7.9).op(ActionCode::ToInteger).trace()
                        .str("Infinity").op(ActionCode::GetVariable).op(ActionCode::ToInteger).trace(),
                    {"-2147483648", "2147483647", "1410065408", "-7", "0"}},
        // A script method called on a string gets a new String object as `this` each time.
        ProgramCase{"primitive_this_v5", 5, primitiveThis(), {"object", "true", "false"}},
        ProgramCase{"primitive_this_v6", 6, primitiveThis(), {"object", "true", "false"}},
        // A string's members come from what the global String makes, when a script replaced it.
        ProgramCase{"replaced_string_class", 6,
                    Asm().str("_global").op(ActionCode::GetVariable).str("String")
                        .function("", {}, Asm().str("this").op(ActionCode::GetVariable).str("id").str("mine")
                                              .op(ActionCode::SetMember))
                        .op(ActionCode::SetMember)
                        .str("s").str("id").op(ActionCode::GetMember).trace(),
                    {"mine"}},
        // mbord reads the first byte in version 5 files, the first character in version 6 ones.
        ProgramCase{"mbord_v5", 5, Asm().str("\xC7\xA6").op(ActionCode::MBCharToAscii).trace(), {"199"}},
        ProgramCase{"mbord_v6", 6, Asm().str("\xC7\xA6").op(ActionCode::MBCharToAscii).trace(), {"486"}},
        // Number.prototype holds no number: version 5 compares it equal to null.
        ProgramCase{"number_prototype_no_value_v5", 5,
                    Asm().append(member("Number", "prototype")).null().op(ActionCode::Equals2).trace()
                        .append(member("Number", "prototype")).num(0).op(ActionCode::Equals2).trace(),
                    {"true", "false"}},
        // Closures came with version 6: a version 5 function does not see the locals around it.
        ProgramCase{"closures_v5", 5, closureProgram(), {"120"}},
        ProgramCase{"closures_v6", 6, closureProgram(), {"1"}},
        // A target that names no clip: the names read are the root's, the clip has no
        // properties (its _target is undefined); "" goes back.
        ProgramCase{"tell_target_nothing", 6,
                    Asm().str("n").str("root").op(ActionCode::SetVariable)
                        .num(1).str("c").num(2).str("createEmptyMovieClip").op(ActionCode::CallFunction)
                        .str("n").str("c").op(ActionCode::SetMember)
                        .setTarget("c").str("n").op(ActionCode::GetVariable).trace()
                        .setTarget("nothing").str("n").op(ActionCode::GetVariable).trace()
                        .str("").num(11).op(ActionCode::GetProperty).trace()
                        .setTarget("").str("n").op(ActionCode::GetVariable).trace(),
                    {"c", "root", "undefined", "root"}},
        // Version 6 finds a clip given to tellTarget again by its path: of two clips with one name
        // the lower one answers, even for a reference to the upper.
        ProgramCase{"tell_target_clip_by_path_v6", 6,
                    Asm().num(6).str("twin").num(2).str("createEmptyMovieClip").op(ActionCode::CallFunction)
                        .str("n").str("lower").op(ActionCode::SetMember)
                        .str("upper").num(7).str("twin").num(2).str("createEmptyMovieClip").op(ActionCode::CallFunction)
                        .op(ActionCode::SetVariable)
                        .str("upper").op(ActionCode::GetVariable).str("n").str("upper").op(ActionCode::SetMember)
                        .str("upper").op(ActionCode::GetVariable).op(ActionCode::SetTarget2)
                        .str("n").op(ActionCode::GetVariable).trace().setTarget(""),
                    {"lower"}},
        // A function that takes `this` in a register has no name "this": version 5 finds
        // nothing, version 6 the timeline around it (here called on an object).
        ProgramCase{"preloaded_this_hides_the_name_v5", 5, preloadedThisProgram(), {"object", "undefined"}},
        ProgramCase{"preloaded_this_hides_the_name_v6", 6, preloadedThisProgram(), {"object", "movieclip"}},
        // __proto__ set to null reads back null, and the object inherits nothing after.
        ProgramCase{"proto_set_to_null", 6,
                    Asm().str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
                        .str("o").op(ActionCode::GetVariable).str("__proto__").null().op(ActionCode::SetMember)
                        .str("o").op(ActionCode::GetVariable).str("__proto__").op(ActionCode::GetMember).null()
                        .op(ActionCode::StrictEquals).trace()
                        .str("o").op(ActionCode::GetVariable).str("toString").op(ActionCode::GetMember)
                        .op(ActionCode::TypeOf).trace(),
                    {"true", "undefined"}},
        // delete by name: a variable, a path's member, and Delete given the name alone (as some
        // compilers write `delete o.b`); a function's prototype stays.
        ProgramCase{"delete_by_name", 6,
                    Asm().str("v").num(5).op(ActionCode::SetVariable).str("v").op(ActionCode::Delete2).trace()
                        .str("v").op(ActionCode::GetVariable).trace()
                        .str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
                        .str("o").op(ActionCode::GetVariable).str("b").num(5).op(ActionCode::SetMember)
                        .str("o.b").op(ActionCode::Delete).trace()
                        .str("o.b").op(ActionCode::GetVariable).trace()
                        .function("f", {}, Asm())
                        .str("f").op(ActionCode::GetVariable).str("prototype").op(ActionCode::Delete).trace()
                        .str("f").op(ActionCode::GetVariable).str("prototype").op(ActionCode::GetMember)
                        .op(ActionCode::TypeOf).trace(),
                    {"true", "undefined", "true", "undefined", "false", "object"}},
        // super() called as a function (CallFunction "super") runs the constructor above, with the
        // object being made as `this`.
        ProgramCase{"super_called_as_function", 6,
                    Asm()
                        .function("A", {}, Asm().str("A:").str("this").op(ActionCode::GetVariable).str("tag")
                                               .op(ActionCode::GetMember).op(ActionCode::Add2).trace())
                        .function("B", {}, Asm().num(0).str("super").op(ActionCode::CallFunction).op(ActionCode::Pop))
                        .str("B").op(ActionCode::GetVariable).str("prototype").num(0).str("A")
                        .op(ActionCode::NewObject).op(ActionCode::SetMember)
                        .str("B").op(ActionCode::GetVariable).str("prototype").op(ActionCode::GetMember)
                        .str("tag").str("b").op(ActionCode::SetMember)
                        .num(0).str("B").op(ActionCode::NewObject).op(ActionCode::Pop),
                    {"A:", "A:b"}},
        ProgramCase{"less2_nan_is_undefined", 6, Asm().num(1).str("x").op(ActionCode::Less2).trace(), {"undefined"}},
        // An object with no primitive value is neither less nor greater: false, and the other
        // side's valueOf is not asked (here it would trace "asked").
        ProgramCase{"less2_object_is_false", 5,
                    Asm().num(0).op(ActionCode::InitObject)
                        .str("valueOf").function("", {}, Asm().str("asked").trace().num(1).op(ActionCode::Return))
                        .num(1).op(ActionCode::InitObject).op(ActionCode::Less2).trace()
                        .num(0).op(ActionCode::InitObject).num(0).op(ActionCode::Less2).trace(),
                    {"false", "false"}},
        // Outside functions `var` with a path sets the variable where it leads (nothing when it leads
        // nowhere); inside one it is a local of that literal name.
        ProgramCase{"define_local_with_path", 6,
                    Asm().str("/:a").str("A").op(ActionCode::DefineLocal)
                        .str("a").op(ActionCode::GetVariable).trace()
                        .str("/none/:b").str("B").op(ActionCode::DefineLocal)
                        .str("b").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace()
                        .str("_root.c").op(ActionCode::DefineLocal2)
                        .str("c").num(1).str("_root").op(ActionCode::GetVariable).str("hasOwnProperty")
                        .op(ActionCode::CallMethod).trace()
                        .function("f", {}, Asm().str("_root.d").str("D").op(ActionCode::DefineLocal))
                        .num(0).str("f").op(ActionCode::CallFunction).op(ActionCode::Pop)
                        .str("d").op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace(),
                    {"A", "undefined", "true", "undefined"}},
        // The root has no name until a script gives it one, converted as Flash 5 on converts
        // (true is "true" in a Flash 4 file too).
        ProgramCase{"root_name_set_by_script_v4", 4,
                    Asm().str("").str("_level0").num(13).op(ActionCode::GetProperty).op(ActionCode::StringAdd).trace()
                        .str("_level0").num(13).boolean(true).op(ActionCode::SetProperty)
                        .str("_level0").num(13).op(ActionCode::GetProperty).trace(),
                    {"", "true"}},
        // A Flash 4 clip scaled to nothing across reads its rotation as 90 degrees.
        ProgramCase{"rotation_of_a_flattened_clip_v4", 4,
                    Asm().str("_level0").num(2).num(0).op(ActionCode::SetProperty)
                        .str("_level0").num(10).num(30).op(ActionCode::SetProperty)
                        .str("_level0").num(10).op(ActionCode::GetProperty).trace(),
                    {"90"}},
        ProgramCase{"slash_path_variable", 5,
                    Asm().str("/:v").str("root").op(ActionCode::SetVariable).str("v").op(ActionCode::GetVariable).trace(),
                    {"root"}},
        ProgramCase{"function_call", 6,
                    Asm()
                        .function("inc", {"x"},
                                  Asm().str("x").op(ActionCode::GetVariable).op(ActionCode::Increment).op(ActionCode::Return))
                        .num(41)
                        .num(1)
                        .str("inc")
                        .op(ActionCode::CallFunction)
                        .trace(),
                    {"42"}},
        // InitObject makes its members as it pops them, last first, and for..in gives the newest
        // first: so a literal enumerates in the order of its source.
        ProgramCase{"object_literal_enumerates_in_source_order", 6,
                    Asm()
                        .str("a").num(1).str("b").num(2).num(2).op(ActionCode::InitObject)
                        .op(ActionCode::Enumerate2)
                        // loop: dup; push null; equals2; if end; trace; jump loop
                        .op(ActionCode::PushDuplicate).with(ActionCode::Push, {2}).op(ActionCode::Equals2)
                        .jump(ActionCode::If, 6).trace().jump(ActionCode::Jump, -17)
                        .op(ActionCode::Pop),
                    {"a", "b"}}));

TEST(InterpreterLimits, RunawayLoopIsStoppedAndTheMovieGoesOn)
{
    std::vector<std::string> problems;
    // trace("before"); while (true) {}
    const auto lines = runProgram(6, Asm().str("before").trace().jump(ActionCode::Jump, -5), &problems);
    EXPECT_EQ(lines, std::vector<std::string>{"before"});
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("too long"), std::string::npos) << problems.front();
}

TEST(InterpreterLimits, EndlessRecursionStopsAtTheDepthLimit)
{
    std::vector<std::string> problems;
    const Asm body = Asm().num(0).str("f").op(ActionCode::CallFunction);
    const auto lines = runProgram(6, Asm().function("f", {}, body).num(0).str("f").op(ActionCode::CallFunction).str("after").trace(),
                                  &problems);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("nested calls"), std::string::npos) << problems.front();
    // The whole script stops: nothing after the call runs.
    EXPECT_TRUE(lines.empty());
}

// Actions that pop a count of values (a call's arguments, an array's or object's members) cost
// one action a value, so a loop asking for a thousand at a time, with the stack empty, stops
// within the budget after a few turns instead of running a thousand times as long.
TEST(InterpreterLimits, ValuesPoppedByCountCountAgainstTheBudget)
{
    struct Case
    {
        const char *name;
        Asm op; // pops a count and its values, leaves one value
    };
    const Case cases[] = {
        {"InitArray", Asm().num(1000).op(ActionCode::InitArray)},
        {"InitObject", Asm().num(1000).op(ActionCode::InitObject)},
        {"CallFunction", Asm().num(1000).str("f").op(ActionCode::CallFunction)},
        {"CallMethod", Asm().num(1000).str("Math").op(ActionCode::GetVariable).str("max").op(ActionCode::CallMethod)},
        {"NewObject", Asm().num(1000).str("Array").op(ActionCode::NewObject)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // function f() {} n = 0; while (true) { trace(++n); op; }
        const Asm body = Asm()
                             .str("n").str("n").op(ActionCode::GetVariable).op(ActionCode::Increment)
                             .op(ActionCode::SetVariable)
                             .str("n").op(ActionCode::GetVariable).trace()
                             .append(c.op).op(ActionCode::Pop);
        const Asm program = Asm()
                                .function("f", {}, Asm())
                                .str("n").num(0).op(ActionCode::SetVariable)
                                .append(body)
                                .jump(ActionCode::Jump, int16_t(-int(body.size()) - 5));
        Stage stage(movieOf(6, {testmovie::actions(program.bytes()), testmovie::showFrame()}));
        stage.engine->setActionLimit(20000);
        stage.player->tick();
        ASSERT_FALSE(stage.traces.lines.empty());
        EXPECT_LE(stage.traces.lines.size(), 20u) << "turns of the loop before it was stopped";
        ASSERT_FALSE(stage.engine->problems().empty());
        EXPECT_NE(stage.engine->problems().front().find("too long"), std::string::npos);
    }
}

// Looking a name up walks the display list: in one that scripts filled with thousands of clips,
// a loop of look-ups spends the budget in far fewer turns than in a short list.
TEST(InterpreterLimits, NameLookUpsInLongDisplayListsCountAsWork)
{
    const auto turnsWith = [](int clips) {
        // for (i = 0; i < clips; i++) _root.createEmptyMovieClip("c" + i, i);
        const Asm make = Asm()
                             .str("i").op(ActionCode::GetVariable)
                             .str("c").str("i").op(ActionCode::GetVariable).op(ActionCode::Add2)
                             .num(2).str("_root").op(ActionCode::GetVariable).str("createEmptyMovieClip")
                             .op(ActionCode::CallMethod).op(ActionCode::Pop)
                             .str("i").str("i").op(ActionCode::GetVariable).op(ActionCode::Increment)
                             .op(ActionCode::SetVariable)
                             .str("i").op(ActionCode::GetVariable).num(clips).op(ActionCode::Less2);
        const Asm fill = Asm().str("i").num(0).op(ActionCode::SetVariable).append(make)
                             .jump(ActionCode::If, int16_t(-int(make.size()) - 5));
        // n = 0; while (true) { n++; _root.missing; }
        const Asm look = Asm()
                             .str("n").str("n").op(ActionCode::GetVariable).op(ActionCode::Increment)
                             .op(ActionCode::SetVariable)
                             .str("_root.missing").op(ActionCode::GetVariable).op(ActionCode::Pop);
        const Asm loop = Asm().str("n").num(0).op(ActionCode::SetVariable).append(look)
                             .jump(ActionCode::Jump, int16_t(-int(look.size()) - 5));
        Stage stage(movieOf(6, {testmovie::actions(fill.bytes()), testmovie::showFrame(),
                                testmovie::actions(loop.bytes()), testmovie::stopAction(), testmovie::showFrame()}));
        stage.engine->setActionLimit(200000);
        stage.player->tick();
        stage.player->tick();
        swf::script::ClipObject *root = stage.engine->clipObjectOf(stage.player->level(0));
        return toNumber(*stage.engine, root->get(*stage.engine, "n"), 6);
    };
    const double few = turnsWith(10), many = turnsWith(5000);
    EXPECT_GT(few, 10000);
    EXPECT_LT(many, few / 10) << "turns with 5000 clips against " << few << " with 10";
    EXPECT_GT(many, 0);
}

// Long strings are shared by the values copied from them, and the text all values hold is
// bounded: a script that keeps one 16 MB string in 150 places goes on, one that keeps making
// new ones is stopped once they pass the limit.
TEST(InterpreterLimits, TextHeldIsSharedAndBounded)
{
    const auto run = [](const Asm &element, std::vector<std::string> *problems, size_t *live) {
        // s = "x"; 24 times: s = s + s; a = []; do { n++; a.push(element); } while (n < 150)
        const Asm doubling = Asm()
                                 .str("s").str("s").op(ActionCode::GetVariable).str("s").op(ActionCode::GetVariable)
                                 .op(ActionCode::Add2).op(ActionCode::SetVariable)
                                 .str("k").str("k").op(ActionCode::GetVariable).op(ActionCode::Increment)
                                 .op(ActionCode::SetVariable)
                                 .str("k").op(ActionCode::GetVariable).num(24).op(ActionCode::Less2);
        const Asm keep = Asm()
                             .str("n").str("n").op(ActionCode::GetVariable).op(ActionCode::Increment)
                             .op(ActionCode::SetVariable)
                             .append(element).num(1).str("a").op(ActionCode::GetVariable).str("push")
                             .op(ActionCode::CallMethod).op(ActionCode::Pop)
                             .str("n").op(ActionCode::GetVariable).num(150).op(ActionCode::Less2);
        const Asm program = Asm()
                                .str("s").str("x").op(ActionCode::SetVariable).str("k").num(0).op(ActionCode::SetVariable)
                                .append(doubling).jump(ActionCode::If, int16_t(-int(doubling.size()) - 5))
                                .str("a").num(0).op(ActionCode::InitArray).op(ActionCode::SetVariable)
                                .str("n").num(0).op(ActionCode::SetVariable)
                                .append(keep).jump(ActionCode::If, int16_t(-int(keep.size()) - 5))
                                .str("n").op(ActionCode::GetVariable).trace();
        Stage stage(movieOf(6, {testmovie::actions(program.bytes()), testmovie::showFrame()}));
        stage.player->tick();
        *problems = stage.engine->problems();
        *live = swf::script::liveTextBytes();
        return stage.traces.lines;
    };
    std::vector<std::string> problems;
    size_t live = 0;
    const auto same = run(Asm().str("s").op(ActionCode::GetVariable), &problems, &live);
    EXPECT_EQ(same, std::vector<std::string>{"150"});
    EXPECT_TRUE(problems.empty());
    EXPECT_LT(live, size_t(64) << 20) << "one string, shared";

    const auto fresh = run(Asm().str("s").op(ActionCode::GetVariable).str("n").op(ActionCode::GetVariable)
                               .op(ActionCode::Add2), &problems, &live);
    EXPECT_TRUE(fresh.empty()) << "stopped before the end";
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("too much text"), std::string::npos) << problems.front();
    EXPECT_LE(live, swf::script::ScriptLimits::MaxLiveTextBytes + 2 * swf::script::ScriptLimits::MaxStringBytes);
    EXPECT_LT(swf::script::liveTextBytes(), size_t(1) << 20) << "all freed with the stage";
}

// Natives count the elements they go through, the pieces they make and the kilobytes of text
// they read as actions: a loop of calls over a thousand elements (or a megabyte of text) stops
// within the budget after a few turns.
TEST(InterpreterLimits, NativesCountTheElementsTheyGoThrough)
{
    const auto method = [](const std::string &object, const std::string &name, const Asm &args, int count) {
        return Asm().append(args).num(count).str(object).op(ActionCode::GetVariable).str(name).op(ActionCode::CallMethod);
    };
    // t = "ab" doubled 19 times (1 MB).
    const Asm tDoubling = Asm()
                              .str("t").str("t").op(ActionCode::GetVariable).str("t").op(ActionCode::GetVariable)
                              .op(ActionCode::Add2).op(ActionCode::SetVariable)
                              .str("j").str("j").op(ActionCode::GetVariable).op(ActionCode::Increment).op(ActionCode::SetVariable)
                              .str("j").op(ActionCode::GetVariable).num(19).op(ActionCode::Less2);
    const Asm longText = Asm().str("t").str("ab").op(ActionCode::SetVariable).str("j").num(0).op(ActionCode::SetVariable)
                             .append(tDoubling).jump(ActionCode::If, int16_t(-int(tDoubling.size()) - 5));
    // a = new Array(1000); s = "ab" doubled 9 times (1024 characters).
    const Asm doubling = Asm()
                             .str("s").str("s").op(ActionCode::GetVariable).str("s").op(ActionCode::GetVariable)
                             .op(ActionCode::Add2).op(ActionCode::SetVariable)
                             .str("k").str("k").op(ActionCode::GetVariable).op(ActionCode::Increment).op(ActionCode::SetVariable)
                             .str("k").op(ActionCode::GetVariable).num(9).op(ActionCode::Less2);
    const Asm setup = Asm()
                          .str("a").num(1000).num(1).str("Array").op(ActionCode::NewObject).op(ActionCode::SetVariable)
                          .str("s").str("ab").op(ActionCode::SetVariable).str("k").num(0).op(ActionCode::SetVariable)
                          .append(doubling).jump(ActionCode::If, int16_t(-int(doubling.size()) - 5))
                          .append(longText);
    struct Case
    {
        const char *name;
        Asm op; // leaves one value
    };
    const Case cases[] = {
        {"join", method("a", "join", Asm(), 0)},
        {"slice", method("a", "slice", Asm(), 0)},
        {"reverse", method("a", "reverse", Asm(), 0)},
        {"split", method("s", "split", Asm().str(""), 1)},
        {"charAt of a long text", method("t", "charAt", Asm().num(0), 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Asm body = Asm()
                             .str("n").str("n").op(ActionCode::GetVariable).op(ActionCode::Increment)
                             .op(ActionCode::SetVariable)
                             .str("n").op(ActionCode::GetVariable).trace()
                             .append(c.op).op(ActionCode::Pop);
        const Asm program = Asm().append(setup).str("n").num(0).op(ActionCode::SetVariable).append(body)
                                .jump(ActionCode::Jump, int16_t(-int(body.size()) - 5));
        Stage stage(movieOf(6, {testmovie::actions(program.bytes()), testmovie::showFrame()}));
        stage.engine->setActionLimit(20000);
        stage.player->tick();
        ASSERT_FALSE(stage.traces.lines.empty());
        EXPECT_LE(stage.traces.lines.size(), 20u) << "turns of the loop before it was stopped";
    }
}

// concat() stops once its text passes the longest string a script may make (64 MB): twenty
// more 4 MB strings on one give at most 68 MB, not 84.
TEST(InterpreterLimits, ConcatStopsAtTheLongestString)
{
    // t = "x" doubled 22 times (4 MB); trace(t.concat(t, ... 20 times).length <= 68 MB)
    const Asm step = Asm()
                         .str("t").str("t").op(ActionCode::GetVariable).str("t").op(ActionCode::GetVariable)
                         .op(ActionCode::Add2).op(ActionCode::SetVariable)
                         .str("k").str("k").op(ActionCode::GetVariable).op(ActionCode::Increment).op(ActionCode::SetVariable)
                         .str("k").op(ActionCode::GetVariable).num(22).op(ActionCode::Less2);
    Asm args;
    for (int i = 0; i < 20; ++i)
        args.str("t").op(ActionCode::GetVariable);
    const Asm program = Asm()
                            .str("t").str("x").op(ActionCode::SetVariable).str("k").num(0).op(ActionCode::SetVariable)
                            .append(step).jump(ActionCode::If, int16_t(-int(step.size()) - 5))
                            .append(args).num(20).str("t").op(ActionCode::GetVariable).str("concat").op(ActionCode::CallMethod)
                            .str("length").op(ActionCode::GetMember).num(68 << 20).op(ActionCode::Greater)
                            .op(ActionCode::Not).trace();
    Stage stage(movieOf(6, {testmovie::actions(program.bytes()), testmovie::showFrame()}));
    stage.player->tick();
    EXPECT_EQ(stage.traces.lines, std::vector<std::string>{"true"});
}

// All the scripts of a frame tick share a budget of their own: twenty clips each running a loop
// of 70,000 actions on enterFrame finish only as many as fit in it, and the next tick runs them
// again with a new one.
TEST(InterpreterLimits, TheFramesScriptsShareABudget)
{
    // i = 0; do { i++; } while (i < 10000); _root.done++;
    const Asm loop = Asm()
                         .str("i").str("i").op(ActionCode::GetVariable).op(ActionCode::Increment).op(ActionCode::SetVariable)
                         .str("i").op(ActionCode::GetVariable).num(10000).op(ActionCode::Less2);
    const Asm work = Asm()
                         .str("i").num(0).op(ActionCode::SetVariable)
                         .append(loop).jump(ActionCode::If, int16_t(-int(loop.size()) - 5))
                         .str("_root.done").str("_root.done").op(ActionCode::GetVariable).op(ActionCode::Increment)
                         .op(ActionCode::SetVariable);
    std::vector<swf::Tag> tags{testmovie::sprite(10, {testmovie::showFrame()}),
                               testmovie::actions(Asm().str("done").num(0).op(ActionCode::SetVariable).bytes())};
    for (uint16_t d = 1; d <= 20; ++d)
        tags.push_back(testmovie::placeNamed(d, 10, "c" + std::to_string(d), std::nullopt,
                                             testmovie::clipEvents({{swf::ClipEvent::EnterFrame, work.bytes()}})));
    tags.push_back(testmovie::stopAction());
    tags.push_back(testmovie::showFrame());
    const auto done = [](Stage &stage) {
        swf::script::ClipObject *root = stage.engine->clipObjectOf(stage.player->level(0));
        return toNumber(*stage.engine, root->get(*stage.engine, "done"), 6);
    };
    Stage all(movieOf(6, tags));
    for (int i = 0; i < 3; ++i)
        all.player->tick();
    const double unbounded = done(all);
    EXPECT_EQ(unbounded, 40) << "enterFrame runs from the second tick on";

    Stage bounded(movieOf(6, tags));
    bounded.engine->setFrameActionLimit(300'000);
    bounded.player->tick();
    bounded.player->tick();
    const double first = done(bounded);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 5);
    bounded.player->tick();
    EXPECT_GT(done(bounded), first) << "a new tick, a new budget";
    ASSERT_FALSE(bounded.engine->problems().empty());
    EXPECT_NE(bounded.engine->problems().front().find("frame's scripts"), std::string::npos);
}

// The properties all objects hold are bounded too: a loop adding members without end is
// stopped once they pass the limit (here 20,000 above what the engine holds already).
TEST(InterpreterLimits, PropertiesHeldAreBounded)
{
    // o = {}; i = 0; while (true) { o["p" + i] = i; i++; }
    const Asm body = Asm()
                         .str("o").op(ActionCode::GetVariable).str("p").str("i").op(ActionCode::GetVariable)
                         .op(ActionCode::Add2).str("i").op(ActionCode::GetVariable).op(ActionCode::SetMember)
                         .str("i").str("i").op(ActionCode::GetVariable).op(ActionCode::Increment).op(ActionCode::SetVariable);
    const Asm program = Asm()
                            .str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
                            .str("i").num(0).op(ActionCode::SetVariable)
                            .append(body).jump(ActionCode::Jump, int16_t(-int(body.size()) - 5));
    Stage stage(movieOf(6, {testmovie::actions(program.bytes()), testmovie::showFrame()}));
    const size_t before = swf::script::liveProperties();
    stage.engine->setPropertyLimit(before + 20000);
    stage.player->tick();
    ASSERT_FALSE(stage.engine->problems().empty());
    EXPECT_NE(stage.engine->problems().front().find("too many properties"), std::string::npos)
        << stage.engine->problems().front();
    EXPECT_LE(swf::script::liveProperties(), before + 20010);
    swf::script::ClipObject *root = stage.engine->clipObjectOf(stage.player->level(0));
    EXPECT_GT(toNumber(*stage.engine, root->get(*stage.engine, "i"), 6), 19000);
}

// Garbage counts by what it holds as well as by how many objects it is: a frame that drops an
// array of 20,000 elements each time it runs has it collected long before the properties all
// objects may hold (here 100,000 above what the engine holds already) run out.
// a = new Array(20000).join(",").split(","); n++; (the array a held before is garbage now)
Asm replaceALargeArray()
{
    return Asm()
        .str("a").str(",").num(1)
        .str(",").num(1).num(20000).num(1).str("Array").op(ActionCode::NewObject)
        .str("join").op(ActionCode::CallMethod)
        .str("split").op(ActionCode::CallMethod).op(ActionCode::SetVariable)
        .str("n").str("n").op(ActionCode::GetVariable).op(ActionCode::Increment)
        .op(ActionCode::SetVariable);
}

TEST(InterpreterLimits, LargeGarbageIsCollectedBeforeItCountsAgainstTheLimit)
{
    const Asm program = replaceALargeArray();
    Stage stage(movieOf(6, {testmovie::actions(program.bytes()), testmovie::showFrame(), testmovie::showFrame()}));
    const size_t before = swf::script::liveProperties();
    stage.engine->setPropertyLimit(before + 100000);
    for (int i = 0; i < 40; ++i)
        stage.player->tick();
    EXPECT_TRUE(stage.engine->problems().empty()) << stage.engine->problems().front();
    swf::script::ClipObject *root = stage.engine->clipObjectOf(stage.player->level(0));
    EXPECT_EQ(toNumber(*stage.engine, root->get(*stage.engine, "n"), 6), 20) << "every pass ran whole";
    EXPECT_EQ(toNumber(*stage.engine, root->get(*stage.engine, "a")
                                          .asObject()->get(*stage.engine, "length"), 6), 20000);
    EXPECT_LE(swf::script::liveProperties(), before + 100000);
}

// The same between the calls a tick's timers make: an interval due ten times in one tick, each
// call dropping an array of 20,000 elements, holds one at a time, not all ten.
TEST(InterpreterLimits, TimersGarbageIsCollectedBetweenTheirCalls)
{
    // setInterval(function () { a = new Array(20000).join(",").split(","); n++; ... }, 1), the
    // body long enough for the script's bounds to be looked at while it runs.
    Asm body = replaceALargeArray();
    for (int i = 0; i < 100; ++i)
        body.num(0).op(ActionCode::Pop);
    const Asm program = Asm().num(1).function("", {}, body).num(2).str("setInterval").op(ActionCode::CallFunction)
                            .op(ActionCode::Pop);
    Stage stage(movieOf(6, {testmovie::actions(program.bytes()), testmovie::stopAction(), testmovie::showFrame()}));
    const size_t before = swf::script::liveProperties();
    stage.engine->setPropertyLimit(before + 100000);
    for (int i = 0; i < 4; ++i)
        stage.player->tick();
    EXPECT_TRUE(stage.engine->problems().empty()) << stage.engine->problems().front();
    swf::script::ClipObject *root = stage.engine->clipObjectOf(stage.player->level(0));
    EXPECT_GE(toNumber(*stage.engine, root->get(*stage.engine, "n"), 6), 20) << "ten calls a tick";
    EXPECT_LE(swf::script::liveProperties(), before + 100000);
}

// A frame script that calls its own frame (Call) nests as a function calling itself does, and
// stops at the same depth; the frame's script after the call does not run.
TEST(InterpreterLimits, AFrameCallingItselfStopsAtTheDepthLimit)
{
    std::vector<std::string> problems;
    const Asm callsItself = Asm().str("n").str("n").op(ActionCode::GetVariable).op(ActionCode::Increment)
                                .op(ActionCode::SetVariable)
                                .str("2").with(ActionCode::Call, {}).str("after").trace();
    Stage stage(movieOf(6, {testmovie::actions(Asm().str("n").num(0).op(ActionCode::SetVariable)
                                                    .str("2").with(ActionCode::Call, {}).str("n").op(ActionCode::GetVariable)
                                                    .trace().bytes()),
                            testmovie::stopAction(), testmovie::showFrame(), testmovie::actions(callsItself.bytes()),
                            testmovie::showFrame()}));
    stage.player->tick();
    ASSERT_FALSE(stage.engine->problems().empty());
    EXPECT_NE(stage.engine->problems().front().find("nested calls"), std::string::npos) << stage.engine->problems().front();
    EXPECT_TRUE(stage.traces.lines.empty()) << "the whole script stops";
}

TEST(InterpreterLimits, MalformedBytecodeIsRejectedCleanly)
{
    const std::vector<Asm> programs = {
        Asm().str("x").trace().jump(ActionCode::Jump, 1000),     // branch past the script
        Asm().str("x").trace().jump(ActionCode::Jump, -1000),    // branch before it
        Asm().str("x").trace().jump(ActionCode::Jump, -2),       // into the middle of an action
        Asm().str("x").trace().with(ActionCode::Push, {0x2a}),   // unknown push type
        Asm().str("x").trace().with(ActionCode::GotoFrame, {1}), // short payload
        Asm().str("x").trace().with(ActionCode::With, {0xff, 0x7f}), // block past the end
    };
    for (const Asm &p : programs) {
        std::vector<std::string> problems;
        const auto lines = runProgram(6, p, &problems);
        EXPECT_EQ(lines, std::vector<std::string>{"x"});
        EXPECT_FALSE(problems.empty());
    }
}

} // namespace
