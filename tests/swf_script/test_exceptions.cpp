// try/catch/finally and throw as compilers write them (blocks ended by jumps over the next
// block, break out of a block), and the Error class scripts throw.
#include "actionasm.h"
#include "scriptfixture.h"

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

Asm say(const std::string &s)
{
    return Asm().str(s).trace();
}

// try { body; (jump over the catch block) } catch (e) { trace(e) } finally { trace("finally") }
Asm compiledTry(Asm body, const std::string &catchName = "e", bool withFinally = true)
{
    const Asm catchBody = catchName.size() == 2 && catchName[0] == 'r'
                              ? Asm().reg(uint8_t(catchName[1] - '0')).trace()
                              : Asm().str(catchName).op(ActionCode::GetVariable).trace();
    body.jump(ActionCode::Jump, int16_t(catchBody.size()));
    const Asm finallyBody = say("finally");
    return Asm().tryBlock(body, &catchBody, catchName, withFinally ? &finallyBody : nullptr);
}

Asm callAndTrace(const std::string &fn)
{
    return Asm().num(0).str(fn).op(ActionCode::CallFunction).trace();
}

// new Error(args...).method()
Asm errorMethod(const std::vector<std::string> &args, const std::string &method)
{
    Asm a;
    a.num(0);
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.str(*it);
    return a.num(double(args.size())).str("Error").op(ActionCode::NewObject).str(method).op(ActionCode::CallMethod);
}

struct TryCase
{
    const char *name;
    Asm code;
    std::vector<std::string> expected;
};

class InterpreterTry : public ::testing::TestWithParam<TryCase> {};

TEST_P(InterpreterTry, RunsBlocksAsTheOriginalPlayer)
{
    const TryCase &c = GetParam();
    for (uint8_t version : {5, 6})
        EXPECT_EQ(runProgram(version, c.code), c.expected) << c.name << " v" << int(version);
}

const Asm finallyOnly = say("finally");
const Asm innerTry = Asm().tryBlock(Asm().str("in").op(ActionCode::Throw), nullptr, "", &finallyOnly);
const Asm skipped = say("skipped");
const Asm outerCatch = Asm().str("outer ").str("e").op(ActionCode::GetVariable).op(ActionCode::Add2).trace();
const Asm innerFinallyReturns = Asm().str("from finally").op(ActionCode::Return);
const Asm returnInTry = Asm().str("from try").op(ActionCode::Return);

INSTANTIATE_TEST_SUITE_P(
    Table, InterpreterTry,
    ::testing::Values(
        TryCase{"body_jumps_over_catch_to_finally", compiledTry(say("try")).append(say("after")), {"try", "finally", "after"}},
        TryCase{"thrown_value_caught_then_finally", compiledTry(Asm().str("x").op(ActionCode::Throw).append(say("not run")))
                                                      .append(say("after")),
                {"x", "finally", "after"}},
        TryCase{"catch_into_register", compiledTry(Asm().num(7).op(ActionCode::Throw), "r1", false).append(say("after")),
                {"7", "after"}},
        // Nothing catches: the finally block runs, then the rest of the script is skipped.
        TryCase{"uncaught_runs_finally_and_stops",
                Asm().tryBlock(Asm().str("x").op(ActionCode::Throw), nullptr, "", &finallyOnly).append(say("after")),
                {"finally"}},
        TryCase{"thrown_through_a_call",
                Asm().function("f", {}, Asm().str("deep").op(ActionCode::Throw))
                    .append(compiledTry(Asm().num(0).str("f").op(ActionCode::CallFunction).op(ActionCode::Pop)
                                            .append(say("not run")),
                                        "e", false)),
                {"deep"}},
        TryCase{"return_in_finally_replaces_the_throw",
                Asm().function("f", {}, Asm().tryBlock(Asm().str("t").op(ActionCode::Throw), nullptr, "", &innerFinallyReturns))
                    .append(callAndTrace("f")),
                {"from finally"}},
        TryCase{"return_in_try_runs_finally_first",
                Asm().function("g", {}, Asm().tryBlock(returnInTry, nullptr, "", &finallyOnly)).append(callAndTrace("g")),
                {"finally", "from try"}},
        // A jump from the try block past the whole statement (a break) still runs finally.
        TryCase{"break_out_of_try_runs_finally",
                Asm().tryBlock(say("try").jump(ActionCode::Jump, int16_t(finallyOnly.size() + skipped.size())), nullptr, "",
                               &finallyOnly)
                    .append(skipped).append(say("landed")),
                {"try", "finally", "landed"}},
        TryCase{"inner_finally_then_outer_catch",
                Asm().tryBlock(Asm(innerTry).jump(ActionCode::Jump, int16_t(outerCatch.size())), &outerCatch, "e", nullptr)
                    .append(say("after")),
                {"finally", "outer in", "after"}},
        TryCase{"break_out_of_with",
                Asm().num(0).op(ActionCode::InitObject)
                    .withBlock(say("in").jump(ActionCode::Jump, int16_t(say("not run").size() + skipped.size()))
                                   .append(say("not run")))
                    .append(skipped).append(say("landed")),
                {"in", "landed"}},
        // Error: the message as given, "Error" from the prototype otherwise; no object without new.
        TryCase{"error_message_and_name",
                errorMethod({"boom"}, "toString").trace()
                    .num(0).num(0).str("Error").op(ActionCode::NewObject).str("toString").op(ActionCode::CallMethod).trace()
                    .num(0).num(0).str("Error").op(ActionCode::NewObject).str("name").op(ActionCode::GetMember).trace()
                    .str("x").num(1).str("Error").op(ActionCode::CallFunction).op(ActionCode::TypeOf).trace(),
                {"boom", "Error", "Error", "undefined"}},
        TryCase{"thrown_error_caught",
                compiledTry(Asm().str("bad").num(1).str("Error").op(ActionCode::NewObject).op(ActionCode::Throw), "e", false)
                    .str("e").op(ActionCode::GetVariable).str("message").op(ActionCode::GetMember).trace(),
                {"bad", "bad"}}));

TEST(InterpreterTryLimits, MalformedTryBlocksAreRejectedCleanly)
{
    const std::vector<Asm> programs = {
        say("x").with(ActionCode::Try, {3, 0xff, 0x7f, 0, 0, 0, 0, 'e', 0}), // try block past the end
        say("x").with(ActionCode::Try, {3, 1, 0}),                             // short payload
        say("x").tryBlock(Asm().jump(ActionCode::Jump, 30000), nullptr, "", &finallyOnly), // jump out of the script
    };
    for (const Asm &p : programs) {
        std::vector<std::string> problems;
        const auto lines = runProgram(6, p, &problems);
        EXPECT_EQ(lines.front(), "x");
        EXPECT_FALSE(problems.empty());
    }
}

} // namespace
