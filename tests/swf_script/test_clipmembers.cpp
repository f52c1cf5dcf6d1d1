// MovieClip.prototype's members as files of each version see them, and what the methods that
// version 5 and 6 files share do with odd arguments (meth, getSWFVersion, _lockroot, level names,
// properties set to nothing, ToggleQuality, points without coordinates).
#include "actionasm.h"
#include "scriptfixture.h"

#include "script/clip.h"
#include "script/object.h"

#include <gtest/gtest.h>

#include <cmath>

#include <initializer_list>

using namespace scripttest;
using swf::ActionCode;
using namespace swf::script;

namespace {

Asm setMember(const Asm &obj, const std::string &name, const Asm &value)
{
    return Asm().append(obj).str(name).append(value).op(ActionCode::SetMember);
}

// obj.method(args...), the arguments' code given first to last.
Asm callMethod(const Asm &obj, const std::string &method, std::initializer_list<Asm> args = {})
{
    Asm a;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        a.append(*it);
    return a.num(double(args.size())).append(obj).str(method).op(ActionCode::CallMethod);
}

struct LibraryClips : ::testing::Test
{
    explicit LibraryClips(uint8_t version = 6) : stage(movieOf(version, {testmovie::showFrame()})) {}
    Engine &e() { return *stage.engine; }
    Stage stage;
};

struct LibraryClipsV5 : LibraryClips
{
    LibraryClipsV5() : LibraryClips(5) {}
};

// Every member is the prototype's own in every version (hasOwnProperty sees them all); files
// older than the player that brought one do not see it.
TEST(LibraryClipsVersions, LaterMembersHideBehindTheirVersion)
{
    const struct
    {
        const char *name;
        int since;
    } cases[] = {
        {"attachMovie", 5}, {"meth", 5}, {"getSWFVersion", 5}, {"enabled", 5}, {"useHandCursor", 5},
        {"_lockroot", 5}, {"createTextField", 5}, {"attachAudio", 6}, {"attachVideo", 6}, {"tabIndex", 6},
        {"getNextHighestDepth", 7}, {"getInstanceAtDepth", 7}, {"filters", 8}, {"getRect", 8}, {"transform", 8},
    };
    for (const uint8_t version : {uint8_t(5), uint8_t(6)}) {
        Stage stage(movieOf(version, {testmovie::showFrame()}));
        Engine &e = *stage.engine;
        Object *proto = e.prototypeOf("MovieClip");
        ASSERT_NE(proto, nullptr);
        for (const auto &c : cases) {
            const std::string what = std::string(c.name) + " in version " + std::to_string(version);
            EXPECT_NE(proto->findOwnAnyVersion(c.name), nullptr) << what;
            EXPECT_EQ(proto->findOwn(c.name) != nullptr, version >= c.since) << what;
        }
        // Flash 6 members a script sets itself are no members of the prototype.
        for (const char *name : {"focusEnabled", "hitArea", "tabEnabled", "tabChildren", "trackAsMenu", "_alpha"})
            EXPECT_EQ(proto->findOwnAnyVersion(name), nullptr) << name;
    }
}

// enabled and useHandCursor are plain values on the prototype: a clip's own value hides them
// until it is deleted.
TEST_F(LibraryClipsV5, EnabledIsAPlainValueAClipMayOverride)
{
    const Asm code = Asm()
                         .append(member(var("_root"), "enabled")).op(ActionCode::TypeOf).trace()
                         .append(setMember(var("_root"), "enabled", Asm().str("a string")))
                         .append(member(var("_root"), "enabled")).trace()
                         .append(var("_root")).str("enabled").op(ActionCode::Delete).trace()
                         .append(member(var("_root"), "enabled")).trace()
                         .append(member(var("_root"), "useHandCursor")).trace();
    EXPECT_EQ(run(5, code), (std::vector<std::string>{"boolean", "a string", "true", "true", "true"}));
}

// meth(x) asks x.toLowerCase() for the method: 2 for "post", 1 for "get", else 0.
TEST(LibraryClipsMeth, MethodFromWhatToLowerCaseGives)
{
    const Asm toLower = Asm().str("get").op(ActionCode::Return);
    const Asm code = Asm()
                         .append(callMethod(var("_root"), "meth")).trace()
                         .append(callMethod(var("_root"), "meth", {Asm().str("POSt")})).trace()
                         .append(callMethod(var("_root"), "meth", {Asm().str("posted")})).trace()
                         .append(callMethod(var("_root"), "meth", {Asm().str("geT")})).trace()
                         .append(callMethod(var("_root"), "meth", {Asm().num(1)})).trace()
                         // A plain object with a toLowerCase of its own; its toString is not asked.
                         .str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
                         .append(setMember(var("o"), "toString", Asm().function("", {}, Asm().str("post").op(ActionCode::Return))))
                         .append(callMethod(var("_root"), "meth", {var("o")})).trace()
                         .append(setMember(var("o"), "toLowerCase", Asm().function("", {}, toLower)))
                         .append(callMethod(var("_root"), "meth", {var("o")})).trace()
                         // Borrowed by a plain object, it works the same.
                         .append(setMember(var("o"), "meth", member(member(var("MovieClip"), "prototype"), "meth")))
                         .append(callMethod(var("o"), "meth", {Asm().str("post")})).trace();
    for (const uint8_t version : {uint8_t(5), uint8_t(6)})
        EXPECT_EQ(run(version, code), (std::vector<std::string>{"0", "2", "0", "1", "0", "0", "1", "2"}))
            << "version " << int(version);
}

// A script function that a native calls has that native as its arguments.caller.
TEST(LibraryClipsMeth, ToLowerCaseSeesMethAsItsCaller)
{
    const Asm arguments = var("arguments");
    const Asm body = Asm()
                         .append(member(arguments, "caller")).op(ActionCode::TypeOf).trace()
                         .append(member(arguments, "caller")).append(member(member(var("MovieClip"), "prototype"), "meth"))
                         .op(ActionCode::StrictEquals).trace()
                         .str("post").op(ActionCode::Return);
    const Asm code = Asm()
                         .append(setMember(member(var("Number"), "prototype"), "toLowerCase", Asm().function("", {}, body)))
                         .append(callMethod(var("_root"), "meth", {Asm().num(1)})).trace();
    for (const uint8_t version : {uint8_t(5), uint8_t(6)})
        EXPECT_EQ(run(version, code), (std::vector<std::string>{"function", "true", "2"})) << "version " << int(version);
}

// loadVariables and getURL call the clip's meth, whatever a script put there, with their
// method argument when there is one.
TEST(LibraryClipsMeth, LoadVariablesAndGetUrlAskMeth)
{
    const Asm spy = Asm().str("meth ").str("arguments").op(ActionCode::GetVariable).str("length")
                        .op(ActionCode::GetMember).op(ActionCode::Add2).trace();
    const Asm code = Asm()
                         .append(setMember(var("_root"), "meth", Asm().function("", {}, spy)))
                         .append(callMethod(var("_root"), "loadVariables", {Asm().str(""), Asm().str("GET")}))
                         .append(callMethod(var("_root"), "loadVariables"))
                         .append(callMethod(var("_root"), "getURL", {Asm().str(""), Asm().str(""), Asm().str("post")}))
                         .append(callMethod(var("_root"), "getURL", {Asm().str("")}));
    EXPECT_EQ(run(5, code), (std::vector<std::string>{"meth 1", "meth 0", "meth 1", "meth 0"}));
}

// getSWFVersion: the version of the movie a clip (or a version 5 file's field) came from; -1 on
// other objects.
TEST(LibraryClipsVersion, GetSwfVersionOfClipsFieldsAndOthers)
{
    const Asm code = Asm()
                         .append(callMethod(var("_root"), "getSWFVersion")).trace()
                         .append(callMethod(var("_root"), "createTextField",
                                            {Asm().str("f"), Asm().num(3), Asm().num(0), Asm().num(0), Asm().num(50), Asm().num(20)}))
                         .op(ActionCode::Pop)
                         .append(callMethod(member(var("_root"), "f"), "getSWFVersion")).trace()
                         .str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable)
                         .append(setMember(var("o"), "v", member(member(var("MovieClip"), "prototype"), "getSWFVersion")))
                         .append(callMethod(var("o"), "v")).trace();
    EXPECT_EQ(run(5, code), (std::vector<std::string>{"5", "5", "-1"}));
    // A version 6 field is a TextField, without the clips' methods.
    EXPECT_EQ(run(6, code), (std::vector<std::string>{"6", "undefined", "-1"}));
}

// A version 5 file's text fields are clips to it: typeof says so, and they inherit the clips'
// prototype (though its toString is Object's).
TEST(LibraryClipsVersion, VersionFiveFieldsAreClips)
{
    const Asm code = Asm()
                         .append(callMethod(var("_root"), "createTextField",
                                            {Asm().str("f"), Asm().num(3), Asm().num(0), Asm().num(0), Asm().num(50), Asm().num(20)}))
                         .op(ActionCode::Pop)
                         .append(member(var("_root"), "f")).op(ActionCode::TypeOf).trace()
                         .append(member(var("_root"), "f")).append(var("MovieClip")).op(ActionCode::InstanceOf).trace()
                         .append(callMethod(member(var("_root"), "f"), "toString")).trace();
    EXPECT_EQ(run(5, code), (std::vector<std::string>{"movieclip", "true", "[object Object]"}));
    EXPECT_EQ(run(6, code), (std::vector<std::string>{"object", "false", "[object Object]"}));
}

// _lockroot is a clip's boolean; on the prototype itself it reads nothing.
TEST(LibraryClipsVersion, LockRootIsABooleanOfClips)
{
    const Asm code = Asm()
                         .append(member(var("_root"), "_lockroot")).trace()
                         .append(setMember(var("_root"), "_lockroot", Asm().num(56)))
                         .append(member(var("_root"), "_lockroot")).trace()
                         .append(setMember(var("_root"), "_lockroot", Asm().str("")))
                         .append(member(var("_root"), "_lockroot")).trace()
                         .append(member(member(var("MovieClip"), "prototype"), "_lockroot")).op(ActionCode::TypeOf).trace();
    EXPECT_EQ(run(5, code), (std::vector<std::string>{"false", "true", "false", "undefined"}));
}

// A clip's _levelN member is that level (_level alone is level 0); other objects have none.
TEST_F(LibraryClipsV5, LevelNamesAreMembersOfClips)
{
    Object *r = e().rootClip();
    for (const char *name : {"_level0", "_level", "_LEVEL0"})
        EXPECT_EQ(r->get(e(), name).asObject(), r) << name;
    EXPECT_TRUE(r->get(e(), "_level7").isUndefined());
    EXPECT_TRUE(r->get(e(), "_level0x").isUndefined());
    EXPECT_TRUE(e().makeObject()->get(e(), "_level0").isUndefined());
}

// A property set to undefined, null or NaN keeps its value; undefined * -1 is 0 to these
// files and does set it.
TEST(LibraryClipsProperties, NothingLeavesAPropertyAsItWas)
{
    const struct
    {
        const char *what;
        Asm value;
        const char *expected;
    } cases[] = {
        {"undefined", Asm().undef(), "50"},
        {"null", Asm().null(), "50"},
        {"NaN", Asm().num(0).num(0).op(ActionCode::Divide), "50"},
        {"undefined * -1", Asm().undef().num(-1).op(ActionCode::Multiply), "0"},
        {"a number", Asm().num(25), "25"},
    };
    for (const uint8_t version : {uint8_t(5), uint8_t(6)}) {
        for (const auto &c : cases) {
            const Asm code = Asm()
                                 .str("_alpha").num(50).op(ActionCode::SetVariable)
                                 .str("_alpha").append(c.value).op(ActionCode::SetVariable)
                                 .append(var("_alpha")).trace();
            EXPECT_EQ(run(version, code), std::vector<std::string>{c.expected}) << c.what << " in version " << int(version);
        }
    }
}

// ToggleQuality: high goes to low, low and medium to high.
TEST(LibraryClipsProperties, ToggleQualityGoesBetweenHighAndLow)
{
    const Asm quality = member(var("_root"), "_quality");
    const Asm code = Asm()
                         .append(quality).trace()
                         .op(ActionCode::ToggleQuality).append(quality).trace()
                         .op(ActionCode::ToggleQuality).append(quality).trace()
                         .append(setMember(var("_root"), "_quality", Asm().str("medium")))
                         .op(ActionCode::ToggleQuality).append(quality).trace()
                         .append(setMember(var("_root"), "_quality", Asm().str("best")))
                         .op(ActionCode::ToggleQuality).append(quality).trace();
    EXPECT_EQ(run(5, code), (std::vector<std::string>{"HIGH", "LOW", "HIGH", "HIGH", "LOW"}));
}

// startDrag's bounds: NaN counts as 0 and far ones are held within range, so the clip still
// follows the pointer inside them.
TEST(LibraryClipsProperties, DragBoundsTakeNaNAndFarValues)
{
    const Asm code = callMethod(var("mc"), "startDrag",
                                {Asm().boolean(true), Asm().num(std::nan("")), Asm().num(0), Asm().num(1e12), Asm().num(20)});
    Stage stage(movieOf(6, {testmovie::sprite(10, {testmovie::showFrame()}), testmovie::placeNamed(1, 10, "mc"),
                            testmovie::actions(Asm().append(code).op(ActionCode::Pop).bytes()), testmovie::showFrame()}));
    stage.player->tick();
    swf::DisplayObject *mc = stage.player->childByName(stage.player->root(), "mc");
    ASSERT_NE(mc, nullptr);
    stage.player->mouseMove(70 * 20, 50 * 20);
    EXPECT_DOUBLE_EQ(stage.player->x(*mc), 70);
    EXPECT_DOUBLE_EQ(stage.player->y(*mc), 20);
    stage.player->mouseMove(-30 * 20, -5 * 20);
    EXPECT_DOUBLE_EQ(stage.player->x(*mc), 0);
    EXPECT_DOUBLE_EQ(stage.player->y(*mc), 0);
}

// Numbers far out of range: a frame number goes where any past the end goes, a depth is
// refused, bounds of a clip scaled beyond measure are held at the largest, colour offsets
// wrap as the others do, a field's box is held within range.
TEST(LibraryClipsProperties, FarNumbersActAsTheNearestInRange)
{
    const auto frameAfter = [](const Asm &frame) {
        return Asm().append(callMethod(var("mc"), "gotoAndStop", {frame})).op(ActionCode::Pop)
            .append(member(var("mc"), "_currentframe")).trace();
    };
    const Asm code = Asm()
                         .append(frameAfter(Asm().num(1000)))
                         .append(frameAfter(Asm().num(2)))
                         .append(frameAfter(Asm().num(1e20)))
                         .append(frameAfter(Asm().num(2)))
                         .append(frameAfter(Asm().str("1e20")))
                         .append(callMethod(var("mc"), "swapDepths", {Asm().num(1e20)})).op(ActionCode::Pop)
                         .append(callMethod(var("mc"), "getDepth")).trace()
                         .append(setMember(var("mc"), "_xscale", Asm().num(1e300)))
                         .append(member(var("mc"), "_width")).trace()
                         .str("c").append(var("mc")).num(1).str("Color").op(ActionCode::NewObject).op(ActionCode::SetVariable)
                         .append(callMethod(var("c"), "setTransform",
                                            {Asm().str("rb").num(1e20 + 65536.0 * 256).str("gb").num(300).num(2)
                                                 .op(ActionCode::InitObject)}))
                         .op(ActionCode::Pop)
                         .append(callMethod(var("c"), "getRGB")).trace()
                         .append(callMethod(var("_root"), "createTextField",
                                            {Asm().str("big"), Asm().num(5), Asm().num(0), Asm().num(0), Asm().num(-1e20),
                                             Asm().num(1e20)}))
                         .op(ActionCode::Pop)
                         .append(member(var("big"), "_width")).trace()
                         .append(member(var("big"), "_height")).trace();
    Stage stage(movieOf(6, {testmovie::rectShape(1, swf::Rgba{255, 0, 0, 255}, 0, 0, 10, 10),
                            testmovie::sprite(10, {testmovie::place(1, 1), testmovie::showFrame(), testmovie::showFrame(),
                                                   testmovie::showFrame()}),
                            testmovie::placeNamed(1, 10, "mc"), testmovie::actions(code.bytes()), testmovie::showFrame()}));
    stage.player->tick();
    const std::vector<std::string> &lines = stage.traces.lines;
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[2], lines[0]) << "1e20 as any frame past the end";
    EXPECT_EQ(lines[4], lines[0]) << "\"1e20\" too";
    EXPECT_EQ(lines[1], "2");
    EXPECT_EQ(lines[5], "-16383") << "the depth stays";
    EXPECT_EQ(lines[6], "107374182.35") << "the largest width there is";
    // rb wraps to 0 in 16 bits as 65536 * 256 does; gb 300 stays, or'ed in unmasked.
    EXPECT_EQ(lines[7], std::to_string(300 << 8));
    // A field's box is held within half the twips there are each way.
    EXPECT_EQ(lines[8], "53687091.2");
    EXPECT_EQ(lines[9], "53687091.2");
}

// localToGlobal and globalToLocal leave a point without both coordinates alone.
TEST(LibraryClipsProperties, PointsWithoutBothCoordinatesStay)
{
    const Asm code = Asm()
                         .append(setMember(var("_root"), "_x", Asm().num(10)))
                         .str("o").str("x").num(2).num(1).op(ActionCode::InitObject).op(ActionCode::SetVariable)
                         .append(callMethod(var("_root"), "localToGlobal", {var("o")})).op(ActionCode::Pop)
                         .append(member(var("o"), "x")).trace()
                         .append(member(var("o"), "y")).op(ActionCode::TypeOf).trace()
                         .str("p").str("x").num(2).str("y").num(3).num(2).op(ActionCode::InitObject).op(ActionCode::SetVariable)
                         .append(callMethod(var("_root"), "localToGlobal", {var("p")})).op(ActionCode::Pop)
                         .append(member(var("p"), "x")).trace()
                         .append(member(var("p"), "y")).trace();
    EXPECT_EQ(run(5, code), (std::vector<std::string>{"2", "undefined", "12", "3"}));
}

} // namespace

// setMask takes a clip, or a path that the calling script resolves from its own target (here
// the root, so a sibling's bare name and a variable holding a clip lead to it); null and
// undefined take the mask away. A path that leads nowhere, or an object that only converts to
// a path, gives false and leaves the mask as it was; no argument gives undefined.
TEST(LibraryClipsMasks, SetMaskTakesClipsPathsAndNothing)
{
    Asm pathObject;
    pathObject.str("toString").function("", {}, Asm().str("m").op(ActionCode::Return)).num(1).op(ActionCode::InitObject);
    const struct
    {
        const char *what;
        Asm arg;
        bool none; // setMask() itself
        bool maskedBefore;
        const char *returned;
        bool maskedAfter;
    } cases[] = {
        {"the clip", var("m"), false, false, "true", true},
        {"a sibling's name", Asm().str("m"), false, false, "true", true},
        {"a dot path", Asm().str("_root.m"), false, false, "true", true},
        {"a level path", Asm().str("_level0:m"), false, false, "true", true},
        {"a number naming a variable", Asm().num(7), false, false, "true", true},
        {"a path to nothing", Asm().str("nothing"), false, true, "false", true},
        {"an object converting to a path", pathObject, false, true, "false", true},
        {"null", Asm().null(), false, true, "true", false},
        {"undefined", Asm().undef(), false, true, "true", false},
        {"no argument", Asm(), true, true, "undefined", true},
    };
    for (const auto &c : cases) {
        Asm code = Asm()
                       .append(callMethod(var("_root"), "createEmptyMovieClip", {Asm().str("a"), Asm().num(1)}))
                       .op(ActionCode::Pop)
                       .append(callMethod(var("_root"), "createEmptyMovieClip", {Asm().str("m"), Asm().num(2)}))
                       .op(ActionCode::Pop)
                       .append(setMember(var("_root"), "7", var("m")));
        if (c.maskedBefore)
            code.append(callMethod(var("a"), "setMask", {var("m")})).op(ActionCode::Pop);
        code.append(c.none ? callMethod(var("a"), "setMask") : callMethod(var("a"), "setMask", {c.arg})).trace();
        Stage stage(movieOf(6, {testmovie::actions(code.bytes()), testmovie::showFrame()}));
        stage.player->tick();
        EXPECT_EQ(stage.traces.lines, std::vector<std::string>{c.returned}) << c.what;
        Engine &e = *stage.engine;
        auto clip = [&](const char *name) {
            ClipObject *o = e.resolveClip(e.rootClip()->get(e, name));
            return o ? o->displayObject(e) : nullptr;
        };
        ASSERT_TRUE(clip("a") && clip("m")) << c.what;
        EXPECT_EQ(stage.player->maskOf(*clip("a")), c.maskedAfter ? clip("m") : nullptr) << c.what;
    }
}
