// Paths as scripts write them: where a target path leads (tellTarget, GetProperty) and what a
// variable name that is a path reads (GetVariable, eval), in Flash 4 files and later ones, and
// the warning the player logs when a target path ends at a plain value.
#include "actionasm.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

using namespace scripttest;
using swf::ActionCode;

namespace {

struct Logged final : swf::script::TraceSink
{
    std::vector<std::string> lines;
    int warnings = 0;
    void trace(const std::string &line) override { lines.push_back(line); }
    void warning(const std::string &) override { ++warnings; }
};

// The root holds clip "a" (at x = 2) whose frame sets variable = "value" and which holds an empty
// clip "child"; the root's own frame sets root_var = 5 and then runs `probe`.
struct World
{
    Logged log;
    std::unique_ptr<swf::Player> player;
    std::unique_ptr<swf::script::Engine> engine;

    World(uint8_t version, const Asm &probe)
    {
        const Asm inner = Asm().str("variable").str("value").op(ActionCode::SetVariable);
        auto movie = movieOf(version, {testmovie::sprite(1, {testmovie::showFrame()}),
                                       testmovie::sprite(2, {testmovie::placeNamed(1, 1, "child"),
                                                             testmovie::actions(inner.bytes()), testmovie::showFrame()}),
                                       testmovie::placeNamed(1, 2, "a", testmovie::translate(2, 0)),
                                       testmovie::actions(Asm().str("root_var").num(5).op(ActionCode::SetVariable)
                                                              .append(probe).bytes()),
                                       testmovie::showFrame()});
        player = std::make_unique<swf::Player>(std::move(movie));
        engine = std::make_unique<swf::script::Engine>(*player);
        engine->setTraceSink(&log);
        player->tick();
    }
};

// "" + getProperty(path, _name), then typeof eval(path).
Asm probePath(const std::string &path)
{
    return Asm().str("").str(path).num(13).op(ActionCode::GetProperty).op(ActionCode::StringAdd).trace()
        .str(path).op(ActionCode::GetVariable).op(ActionCode::TypeOf).trace();
}

struct PathCase
{
    const char *path;
    const char *name4, *type4;   // Flash 4 file: the clip's _name ("" for the root or none), typeof
    const char *name6, *type6;   // Flash 6 file
    int warnings6;               // warnings a Flash 6 file logs (GetProperty warns, eval never)
};

class InterpreterPaths : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(InterpreterPaths, TargetAndVariableReadings)
{
    const PathCase &c = GetParam();
    World v4(4, probePath(c.path));
    EXPECT_EQ(v4.log.lines, (std::vector<std::string>{c.name4, c.type4})) << "Flash 4: " << c.path;
    EXPECT_EQ(v4.log.warnings, 0) << c.path;
    World v6(6, probePath(c.path));
    EXPECT_EQ(v6.log.lines, (std::vector<std::string>{c.name6, c.type6})) << "Flash 6: " << c.path;
    EXPECT_EQ(v6.log.warnings, c.warnings6) << c.path;
}

// A clip "fails" as the empty name; the root's name is empty too, so cases that must tell them
// apart go through "a" or "child".
INSTANTIATE_TEST_SUITE_P(
    Paths, InterpreterPaths,
    ::testing::Values(
        PathCase{"/a", "a", "undefined", "a", "movieclip", 0},        // Flash 4 has no clip values
        PathCase{"a/", "a", "undefined", "a", "movieclip", 0},
        PathCase{"//a", "", "undefined", "", "undefined", 0},
        PathCase{"a/child", "child", "undefined", "child", "movieclip", 0},
        PathCase{"a:child", "", "undefined", "child", "movieclip", 0},   // ':' separates from Flash 5 on
        PathCase{"a.child", "", "undefined", "child", "movieclip", 0},
        PathCase{"a/../a", "a", "undefined", "a", "undefined", 0},       // eval has no ".."
        PathCase{"a/..:a", "", "undefined", "a", "movieclip", 0},
        PathCase{"_level0.a/child", "", "undefined", "child", "undefined", 0},
        PathCase{"_level0/a.child", "", "undefined", "", "movieclip", 0}, // '.' no separator after '/'
        PathCase{"_level0:a.child", "", "undefined", "child", "movieclip", 0},
        PathCase{"_level0/::a", "", "undefined", "a", "undefined", 0},
        PathCase{"_flash0/a", "a", "undefined", "a", "movieclip", 0},
        PathCase{"a:_level0..", "", "undefined", "", "undefined", 0},
        PathCase{"this", "", "undefined", "", "movieclip", 0},
        PathCase{"../a", "", "undefined", "", "undefined", 0},
        PathCase{"a:variable", "", "string", "", "string", 1},         // a value, not a clip: warned
        PathCase{"a.variable", "", "undefined", "", "string", 1},
        PathCase{"/a.variable", "", "undefined", "", "string", 0},
        PathCase{"root_var", "", "number", "", "number", 1},
        PathCase{".root_var", "", "undefined", "", "undefined", 0}));

// tellTarget to a plain value changes nothing but the log; the names read are the root's.
TEST(InterpreterPathWarnings, TellTargetToAValueWarnsOnce)
{
    World w(6, Asm().setTarget("root_var").str("root_var").op(ActionCode::GetVariable).trace().setTarget(""));
    EXPECT_EQ(w.log.lines, std::vector<std::string>{"5"});
    EXPECT_EQ(w.log.warnings, 1);
}

// A script that keeps failing logs a hundred warnings and a last line saying so, then nothing.
TEST(InterpreterPathWarnings, WarningsStopAtTheLimit)
{
    struct All final : swf::script::TraceSink
    {
        std::vector<std::string> warnings;
        void trace(const std::string &) override {}
        void warning(const std::string &line) override { warnings.push_back(line); }
    } all;
    Asm loop;
    for (int i = 0; i < 120; ++i)
        loop.str("root_var").num(0).op(ActionCode::GetProperty).op(ActionCode::Pop);
    auto movie = movieOf(6, {testmovie::actions(Asm().str("root_var").num(5).op(ActionCode::SetVariable).append(loop).bytes()),
                             testmovie::showFrame()});
    swf::Player player(std::move(movie));
    swf::script::Engine engine(player);
    engine.setTraceSink(&all);
    player.tick();
    ASSERT_EQ(all.warnings.size(), 101u);
    EXPECT_EQ(all.warnings[0], "Parameters of primitive types are no longer coerced into the required type - Object.");
    EXPECT_EQ(all.warnings[100], "Warning: Reached warning limit of 100");
}

// Flash 4 files have no classes: `new` of a name nothing defines is warned of there only.
TEST(InterpreterPathWarnings, NewOfNothingWarnsInFlash4Only)
{
    const Asm code = Asm().num(0).str("Nothing").op(ActionCode::NewObject).op(ActionCode::TypeOf).trace();
    World v4(4, code);
    EXPECT_EQ(v4.log.warnings, 1);
    World v6(6, code);
    EXPECT_EQ(v6.log.warnings, 0);
    EXPECT_EQ(v6.log.lines, std::vector<std::string>{"undefined"});
}

} // namespace
