// The timeline and the display list as scripts see them: depths and their ranges, names the
// timeline gives and keeps, frames called from scripts, and what a jump back keeps.
#include "actionasm.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

using namespace scripttest;
using namespace testmovie;
using swf::ActionCode;

namespace {

const swf::Rgba red{255, 0, 0, 255};

// Pushes of a value from a variable or a path ("a.b").
Asm get(const std::string &name)
{
    return Asm().str(name).op(ActionCode::GetVariable);
}

// object.method(args...) with the arguments pushed by `args` (last first), its result left.
Asm callMethod(const std::string &object, const std::string &method, const Asm &args, int count)
{
    return Asm().append(args).num(count).append(get(object)).str(method).op(ActionCode::CallMethod);
}

Asm traceOf(const Asm &value)
{
    return Asm().append(value).trace();
}

Asm traceTypeOf(const std::string &name)
{
    return Asm().append(get(name)).op(ActionCode::TypeOf).trace();
}

Asm traceDepth(const std::string &name)
{
    return traceOf(callMethod(name, "getDepth", Asm(), 0));
}

struct TimelineCase
{
    const char *name;
    std::vector<swf::Tag> tags;
    int ticks;
    std::vector<std::string> expected;
    uint8_t version = 6;
};

std::vector<std::string> play(std::vector<swf::Tag> tags, int ticks, uint8_t version = 6)
{
    auto m = std::make_shared<swf::Movie>(movie(std::move(tags)));
    m->header.version = version;
    Stage stage(std::move(m));
    for (int i = 0; i < ticks; ++i)
        stage.player->tick();
    return stage.traces.lines;
}

class TimelineRules : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(TimelineRules, TraceAsTheOriginalPlayer)
{
    const TimelineCase &c = GetParam();
    EXPECT_EQ(play(c.tags, c.ticks, c.version), c.expected);
}

// A frame script that leaves "a" on the stack, in frame 1 of sprite 10.
Tag leavesA()
{
    // Its own constant pool: ["a"].
    std::vector<uint8_t> pool{uint8_t(ActionCode::ConstantPool), 4, 0, 1, 0, 'a', 0};
    std::vector<uint8_t> push{uint8_t(ActionCode::Push), 2, 0, 8, 0, 0};
    pool.insert(pool.end(), push.begin(), push.end());
    return actions(pool);
}

// Calls frame 1 of "c" with its own pool ["b"]: what the called frame left is added to "b".
std::vector<uint8_t> callerOfFrameOne()
{
    std::vector<uint8_t> b{uint8_t(ActionCode::ConstantPool), 4, 0, 1, 0, 'b', 0};
    const std::vector<uint8_t> call = Asm().str("c:1").with(ActionCode::Call, {}).bytes();
    b.insert(b.end(), call.begin(), call.end() - 1);
    const std::vector<uint8_t> rest{uint8_t(ActionCode::Push), 2, 0, 8, 0, uint8_t(ActionCode::Add2),
                                    uint8_t(ActionCode::Trace), 0};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

std::vector<TimelineCase> cases()
{
    std::vector<TimelineCase> out;

    out.push_back({"CallLeavesTheFramesStackToTheCallerButNotItsPool",
                   {sprite(10, {leavesA(), showFrame()}), placeNamed(1, 10, "c"), showFrame(),
                    actions(callerOfFrameOne()), stopAction(), showFrame()},
                   2,
                   {"ab"}});

    // duplicateMovieClip compiled as CloneSprite pushes the depth plus 16384.
    out.push_back({"CloneSpriteTakesTimelineDepths",
                   {sprite(10, {showFrame()}), placeNamed(1, 10, "mc"),
                    actions(Asm()
                                .str("mc").str("dup").num(16385).op(ActionCode::CloneSprite)
                                .append(traceDepth("dup"))
                                .str("mc").str("low").num(0).op(ActionCode::CloneSprite)
                                .append(traceDepth("low"))
                                .str("mc").str("deeper").num(-1).op(ActionCode::CloneSprite)
                                .append(traceTypeOf("deeper"))
                                .bytes()),
                    showFrame()},
                   1,
                   {"1", "-16384", "undefined"}});

    // A copy made at the original's own depth takes its place: the original is gone.
    out.push_back({"CloneSpriteIntoTheOriginalsDepthReplacesIt",
                   {sprite(10, {showFrame()}), placeNamed(1, 10, "mc"),
                    actions(Asm()
                                .str("mc").str("dup").num(1).op(ActionCode::CloneSprite)
                                .append(traceTypeOf("mc"))
                                .append(traceDepth("dup"))
                                .append(traceOf(get("dup._name")))
                                .bytes()),
                    showFrame()},
                   1,
                   {"undefined", "-16383", "dup"}});

    // attachMovie and duplicateMovieClip take -16384..2130690044; createEmptyMovieClip any
    // depth, but a clip outside that range is not swapped; removeMovieClip takes only 0..1048575.
    auto attachAt = [](const std::string &name, double depth) {
        return Asm().append(callMethod("_root", "attachMovie", Asm().num(depth).str(name).str("lib"), 3)).op(ActionCode::Pop)
            .append(traceTypeOf(name));
    };
    auto emptyAt = [](const std::string &name, double depth) {
        return Asm().append(callMethod("_root", "createEmptyMovieClip", Asm().num(depth).str(name), 2)).op(ActionCode::Pop)
            .append(traceDepth(name));
    };
    out.push_back({"DepthRangesOfMadeClips",
                   {sprite(10, {showFrame()}), exportAssets(10, "lib"),
                    actions(Asm()
                                .append(attachAt("a1", -16384))
                                .append(attachAt("a2", -16385))
                                .append(attachAt("a3", 2130690044))
                                .append(attachAt("a4", 2130690045))
                                .append(emptyAt("e1", -30000))
                                .append(emptyAt("e2", 2130690045))
                                .append(callMethod("e1", "swapDepths", Asm().num(5), 1)).op(ActionCode::Pop)
                                .append(traceDepth("e1"))
                                .append(callMethod("e2", "removeMovieClip", Asm(), 0)).op(ActionCode::Pop)
                                .append(traceTypeOf("e2"))
                                .append(callMethod("a3", "removeMovieClip", Asm(), 0)).op(ActionCode::Pop)
                                .append(traceTypeOf("a3"))
                                .bytes()),
                    showFrame()},
                   1,
                   {"movieclip", "undefined", "movieclip", "undefined", "-30000", "2130690045", "-30000", "movieclip",
                    "movieclip"}});

    // A clip made below the timeline's depths still plays: it hears its enterFrame.
    out.push_back({"AClipMadeBelowTheTimelinesDepthsPlays",
                   {showFrame(),
                    actions(Asm()
                                .append(callMethod("_root", "createEmptyMovieClip", Asm().num(-20000).str("deep"), 2))
                                .op(ActionCode::Pop)
                                .append(get("deep"))
                                .str("onEnterFrame")
                                .function("", {}, Asm().str("tick").trace())
                                .op(ActionCode::SetMember)
                                .bytes()),
                    stopAction(), showFrame()},
                   4,
                   {"tick", "tick"}});

    // A named shape has no object: its name stands for the clip holding it.
    out.push_back({"ANamedShapeIsItsParent",
                   {rectShape(1, red, 0, 0, 10, 10), sprite(10, {placeNamed(1, 1, "shape"), showFrame()}),
                    placeNamed(1, 10, "mc"),
                    actions(Asm()
                                .append(traceTypeOf("mc.shape"))
                                .append(traceOf(get("mc.shape")))
                                .append(get("mc.shape")).append(get("mc")).op(ActionCode::Equals2).trace()
                                .bytes()),
                    showFrame()},
                   1,
                   {"movieclip", "_level0.mc", "true"}});

    // A move (with or without a new character) keeps the name the object was placed with.
    out.push_back({"AMoveKeepsTheName",
                   {rectShape(1, red, 0, 0, 10, 10), rectShape(2, red, 0, 0, 20, 20), sprite(10, {showFrame()}),
                    placeNamed(1, 10, "first"), placeNamed(2, 1, "shapeA"), showFrame(),
                    [] {
                        PlaceObject2 p;
                        p.depth = 1;
                        p.move = true;
                        p.matrix = translate(7, 0);
                        p.name = "second";
                        return tag(TagCode::PlaceObject2, p);
                    }(),
                    [] {
                        PlaceObject2 p;
                        p.depth = 2;
                        p.move = true;
                        p.characterId = 2;
                        p.name = "shapeB";
                        return tag(TagCode::PlaceObject2, p);
                    }(),
                    actions(Asm()
                                .append(traceTypeOf("second"))
                                .append(traceOf(get("first._x")))
                                .append(traceTypeOf("shapeB"))
                                .append(traceTypeOf("shapeA"))
                                .bytes()),
                    stopAction(), showFrame()},
                   2,
                   {"undefined", "7", "undefined", "movieclip"}});
    // Jumps back. The last frame's script goes to frame 1 (0-based 0) and stops, then traces.
    auto placeRatio = [](uint16_t depth, uint16_t id, const std::string &name, uint16_t ratio) {
        PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.name = name;
        p.ratio = ratio;
        return tag(TagCode::PlaceObject2, p);
    };
    auto gotoFirstThen = [](const Asm &then) {
        return actions(Asm().with(ActionCode::GotoFrame, {0, 0}).op(ActionCode::Stop).append(then).bytes());
    };
    auto types = [](std::initializer_list<const char *> names) {
        Asm a;
        for (const char *n : names)
            a.append(traceTypeOf(n));
        return a;
    };
    // At the timeline's depths an object stays where the target frame places one of the same
    // ratio (keeping its name, even for another sprite); another ratio makes the target's anew.
    out.push_back({"JumpBackKeepsAnObjectPlacedWithTheSameRatio",
                   {sprite(10, {showFrame()}), sprite(11, {showFrame()}), placeRatio(3, 10, "a", 5),
                    placeRatio(4, 10, "b", 5), showFrame(), remove(3), remove(4), showFrame(),
                    placeRatio(3, 11, "c", 5), placeRatio(4, 11, "d", 9),
                    gotoFirstThen(types({"a", "b", "c", "d"})), showFrame()},
                   3,
                   {"undefined", "movieclip", "movieclip", "undefined"}});
    // A script's clip at one of the timeline's depths goes, and the timeline's object returns;
    // the timeline's objects at the scripts' depths stay.
    out.push_back({"JumpBackRemovesScriptClipsAtTimelineDepths",
                   {sprite(10, {showFrame()}), placeNamed(4, 10, "s"), placeNamed(20000, 10, "high"), showFrame(),
                    actions(Asm()
                                .str("s").str("low").num(16374).op(ActionCode::CloneSprite)
                                .str("s").str("top").num(16390).op(ActionCode::CloneSprite)
                                .str("s").str("dup").num(4).op(ActionCode::CloneSprite)
                                .append(types({"s"}))
                                .bytes()),
                    showFrame(), gotoFirstThen(types({"s", "dup", "low", "top", "high"})), showFrame()},
                   3,
                   {"undefined", "movieclip", "undefined", "undefined", "movieclip", "movieclip"}});
    // swapDepths: a clip the timeline placed, moved to a script depth, stays there whenever it
    // was placed; the target frame places its own at the timeline's depth again.
    out.push_back({"JumpBackAndSwappedClips",
                   {sprite(10, {showFrame()}), placeNamed(2, 10, "early"), showFrame(), placeNamed(3, 10, "late"),
                    actions(Asm()
                                .append(callMethod("early", "swapDepths", Asm().num(7), 1)).op(ActionCode::Pop)
                                .append(callMethod("late", "swapDepths", Asm().num(8), 1)).op(ActionCode::Pop)
                                .bytes()),
                    showFrame(),
                    gotoFirstThen(Asm().append(types({"early", "late"})).append(traceDepth("late"))),
                    showFrame()},
                   3,
                   {"movieclip", "movieclip", "8"}});
    // gotoAndStop(value): digits alone are a frame, other text a label; a number with a fraction
    // is the label it prints as; no such frame or label leaves the timeline where it is.
    auto gotoValue = [](const Asm &value) {
        return Asm().append(value).with(ActionCode::GotoFrame2, {0}).append(traceOf(get("_currentframe")));
    };
    out.push_back({"GotoValuesAsFramesOrLabels",
                   {showFrame(), label("2.5"), showFrame(), label("Infinity"), showFrame(), label("x"), showFrame(),
                    actions(Asm()
                                .append(gotoValue(Asm().str("2")))
                                .append(gotoValue(Asm().str("x")))
                                .append(gotoValue(Asm().num(2.5)))
                                .append(gotoValue(Asm().str("Infinity")))
                                .append(gotoValue(Asm().str("nothing")))
                                .append(gotoValue(Asm().num(1)))
                                .append(gotoValue(Asm().num(0)))
                                .append(gotoValue(Asm().str("99")))
                                .bytes()),
                    showFrame(), showFrame()},
                   5,
                   {"2", "4", "2", "3", "3", "1", "1", "6"}});
    // An object names its frame by its text, not its number; a String object by the text it
    // holds, whatever its toString says.
    auto returning = [](const Asm &value) { return Asm().function("", {}, Asm().append(value).op(ActionCode::Return)); };
    out.push_back({"GotoTakesAnObjectByItsText",
                   {showFrame(), showFrame(), showFrame(), label("three"), showFrame(),
                    actions(Asm()
                                .append(get("String")).str("prototype").op(ActionCode::GetMember)
                                .str("toString").append(returning(Asm().str("1"))).op(ActionCode::SetMember)
                                .append(gotoValue(Asm().str("toString").append(returning(Asm().str("2"))).num(1)
                                                      .op(ActionCode::InitObject)))
                                .append(gotoValue(Asm().str("valueOf").append(returning(Asm().num(1))).num(1)
                                                      .op(ActionCode::InitObject)))
                                .append(gotoValue(Asm().str("three").num(1).str("String").op(ActionCode::NewObject)))
                                .bytes()),
                    showFrame()},
                   5,
                   {"2", "2", "4"}});
    // A jump past the last frame goes through to it, but the frame asked for is never reached:
    // no frame's script runs.
    out.push_back({"AJumpPastTheEndRunsNoScript",
                   {actions(Asm().with(ActionCode::GotoFrame, {98, 0}).op(ActionCode::Stop)
                                .append(traceOf(get("_currentframe"))).bytes()),
                    showFrame(), showFrame(), actions(Asm().str("frame 3").trace().bytes()), showFrame()},
                   3,
                   {"3"}});
    // The clip of a frame (GotoFrame2, Call) may be named in dot syntax, "path.frame"; a slash
    // never ends the path, and text whose part before the dot names no clip is a label.
    out.push_back({"FramePathsInDotSyntax",
                   {sprite(10, {stopAction(), showFrame(), actions(Asm().str("mc 2").trace().bytes()), showFrame(),
                                actions(Asm().str("mc 3").trace().bytes()), showFrame()}),
                    placeNamed(1, 10, "mc"),
                    actions(Asm()
                                .str("_root.mc.2").with(ActionCode::Call, {})
                                .append(gotoValue(Asm().str("/mc/2")))
                                .append(gotoValue(Asm().str("1.5")))
                                .str("mc.3").with(ActionCode::GotoFrame2, {0})
                                .append(traceOf(get("mc._currentframe")))
                                .op(ActionCode::Stop)
                                .bytes()),
                    showFrame(), label("1.5"), showFrame()},
                   1,
                   {"mc 2", "1", "2", "3", "mc 3"}});
    // removeMovieClip takes clips at script depths 0 to 1048575 only.
    auto removedAt = [](const std::string &name, double depth) {
        return Asm()
            .append(callMethod("_root", "createEmptyMovieClip", Asm().num(depth).str(name), 2)).op(ActionCode::Pop)
            .append(callMethod(name, "removeMovieClip", Asm(), 0)).op(ActionCode::Pop)
            .append(traceTypeOf(name));
    };
    out.push_back({"RemoveMovieClipStopsAbove1048575",
                   {actions(Asm()
                                .append(removedAt("zero", 0))
                                .append(removedAt("top", 1048575))
                                .append(removedAt("above", 1048576))
                                .append(removedAt("below", -1))
                                .bytes()),
                    showFrame()},
                   1,
                   {"undefined", "undefined", "movieclip", "movieclip"}});
    // duplicateMovieClip copied onto a button duplicates the button.
    out.push_back({"DuplicateMovieClipOnAButton",
                   {rectShape(1, red, 0, 0, 10, 10), button2(20, {buttonRecord(1, 1, "uodh")}), placeNamed(1, 20, "b"),
                    actions(Asm()
                                .append(get("b")).str("dupl")
                                .append(get("MovieClip")).str("prototype").op(ActionCode::GetMember)
                                .str("duplicateMovieClip").op(ActionCode::GetMember)
                                .op(ActionCode::SetMember)
                                .append(traceOf(callMethod("b", "dupl", Asm().num(5).str("copy"), 2)))
                                .append(traceTypeOf("copy"))
                                .append(traceDepth("copy"))
                                .bytes()),
                    showFrame()},
                   1,
                   {"_level0.copy", "object", "5"}});
    // A method defined on the root and called from a clip's frame: in version 5 its target
    // (GetProperty "", tellTarget "") is the calling clip, in version 6 the root it was
    // defined in. Its variables come from the root in both.
    auto functionTarget = [](uint8_t version, std::vector<std::string> expected) {
        const Asm body = Asm()
                             .str("").num(11).op(ActionCode::GetProperty).trace()
                             .append(traceOf(get("where")))
                             .setTarget("").str("").num(11).op(ActionCode::GetProperty).trace();
        return TimelineCase{version == 5 ? "FunctionTargetIsTheCallerInVersion5" : "FunctionTargetIsItsTimelineInVersion6",
                            {sprite(10, {showFrame(), actions(Asm().num(0).str("f").op(ActionCode::CallFunction)
                                                                  .op(ActionCode::Pop).bytes()),
                                         stopAction(), showFrame()}),
                             placeNamed(1, 10, "mc"),
                             actions(Asm().str("where").str("root").op(ActionCode::SetVariable)
                                         .append(get("MovieClip")).str("prototype").op(ActionCode::GetMember)
                                         .str("f").function("", {}, body).op(ActionCode::SetMember)
                                         .bytes()),
                             stopAction(), showFrame()},
                            2,
                            std::move(expected),
                            version};
    };
    out.push_back(functionTarget(5, {"/mc", "root", "/mc"}));
    out.push_back(functionTarget(6, {"/", "root", "/"}));

    // A clip's frame script sends the root to frame 2, which removes the clip: the script ends
    // there. Removing only its target does not end it, nor removing the button that shows it.
    auto gotoRootFrame2 = [](const std::string &target) {
        return actions(Asm().setTarget(target)
                           .append(callMethod("_root", "gotoAndStop", Asm().num(2), 1)).op(ActionCode::Pop)
                           .setTarget("").str("after").trace().bytes());
    };
    auto rootFrame2 = actions(Asm().str("root 2").trace().bytes());
    // As frames advance, a clip's enterFrame and new frame's script come after those of the
    // clips inside it; the clips of one timeline go from the highest depth down.
    auto traceInFrame2 = [](const std::string &text) {
        return std::vector<Tag>{showFrame(), actions(Asm().str(text).trace().bytes()), stopAction(), showFrame()};
    };
    out.push_back({"InnerClipsRunFirstAsFramesAdvance",
                   {sprite(11, traceInFrame2("inner 2")),
                    [&] {
                        std::vector<Tag> outer{placeNamed(1, 11, "inner")};
                        for (Tag &t : traceInFrame2("outer 2"))
                            outer.push_back(std::move(t));
                        return sprite(10, std::move(outer));
                    }(),
                    sprite(12, traceInFrame2("sibling 2")),
                    placeNamed(1, 10, "outer", std::nullopt,
                               clipEvents({{ClipEvent::EnterFrame, Asm().str("outer enterFrame").trace().bytes()}})),
                    placeNamed(2, 12, "sibling"), showFrame(), actions(Asm().str("root 2").trace().bytes()), stopAction(),
                    showFrame()},
                   2,
                   {"sibling 2", "inner 2", "outer enterFrame", "outer 2", "root 2"}});

    out.push_back({"AScriptEndsWhenItsClipIsRemoved",
                   {sprite(10, {gotoRootFrame2("/mc"), showFrame()}), placeNamed(1, 10, "mc"), stopAction(), showFrame(),
                    remove(1), rootFrame2, showFrame()},
                   2,
                   {"root 2"}});
    out.push_back({"AScriptGoesOnWhenItsTargetIsRemoved",
                   {sprite(10, {gotoRootFrame2("/other"), showFrame()}), sprite(11, {showFrame()}),
                    placeNamed(1, 11, "other"), placeNamed(2, 10, "mc"), stopAction(), showFrame(), remove(1), rootFrame2,
                    showFrame()},
                   2,
                   {"after", "root 2"}});
    out.push_back({"AScriptInAButtonGoesOnWhenTheButtonIsRemoved",
                   {sprite(10, {gotoRootFrame2(""), showFrame()}), button2(20, {buttonRecord(10, 1, "uodh")}),
                    place(1, 20), stopAction(), showFrame(), remove(1), rootFrame2, showFrame()},
                   2,
                   {"after", "root 2"}});

    // A target path names clips: a child clip wins over a variable of the same name (a
    // function "tip" beside the clip "tip" it duplicates).
    out.push_back({"TargetPathsFindClipsBeforeVariables",
                   {sprite(10, {showFrame()}), placeNamed(1, 10, "tip"),
                    actions(Asm()
                                .str("tip").function("", {}, Asm()).op(ActionCode::SetVariable)
                                .str("_root.tip").str("copy").num(16385).op(ActionCode::CloneSprite)
                                .append(traceTypeOf("copy"))
                                .str("copy").num(0).num(42).op(ActionCode::SetProperty)
                                .append(traceOf(get("copy._x")))
                                .append(traceOf(get("_root._x")))
                                .bytes()),
                    showFrame()},
                   1,
                   {"movieclip", "42", "0"}});

    // Init actions inside a sprite run when an instance of it is first made, once for the
    // sprite they are for however many sprites carry them.
    out.push_back({"InitActionsInASpriteRunOnceWhenItIsFirstMade",
                   {sprite(10, {showFrame()}),
                    sprite(11, {initActions(10, Asm().str("init 10").trace().bytes()), showFrame()}),
                    sprite(12, {initActions(10, Asm().str("again").trace().bytes()), showFrame()}),
                    actions(Asm().str("frame").trace().bytes()), placeNamed(1, 11, "a"), placeNamed(2, 12, "b"),
                    placeNamed(3, 11, "c"), showFrame()},
                   1,
                   {"init 10", "frame"}});

    // enterFrame reaches every clip, however deep, before the frame actions the tick reaches.
    out.push_back({"EnterFrameComesBeforeTheFrameActions",
                   {sprite(10, {showFrame()}), sprite(11, {placeNamed(1, 10, "g"), showFrame()}),
                    placeNamed(1, 11, "c"),
                    actions(Asm()
                                .append(get("c.g"))
                                .str("onEnterFrame")
                                .function("", {}, Asm().str("enter").trace())
                                .op(ActionCode::SetMember)
                                .bytes()),
                    showFrame(), actions(Asm().str("frame 2").trace().op(ActionCode::Stop).bytes()), showFrame()},
                   2,
                   {"enter", "frame 2"}});

    // Inside with(clip), a function found on the clip is called on it, natives included.
    out.push_back({"WithCallsTheClipsMethodsOnIt",
                   {sprite(10, {showFrame()}), placeNamed(3, 10, "mc"),
                    actions(Asm()
                                .append(get("mc"))
                                .str("who")
                                .function("", {}, Asm().append(get("this")).str("_name").op(ActionCode::GetMember).trace())
                                .op(ActionCode::SetMember)
                                .append(get("mc"))
                                .withBlock(Asm()
                                               .num(0).str("who").op(ActionCode::CallFunction).op(ActionCode::Pop)
                                               .num(0).str("getDepth").op(ActionCode::CallFunction).trace())
                                .bytes()),
                    showFrame()},
                   1,
                   {"mc", "-16381"}});

    // A member a script reads that is not there goes to __resolve; the player's own look-ups
    // for event methods do not.
    out.push_back({"ResolveAnswersMissingMembersOfScriptsOnly",
                   {showFrame(),
                    actions(Asm()
                                .append(callMethod("_root", "createEmptyMovieClip", Asm().num(1).str("r"), 2))
                                .op(ActionCode::Pop)
                                .append(get("r"))
                                .str("__resolve")
                                .function("", {"n"}, Asm().str("r:").append(get("n")).op(ActionCode::Add2)
                                                         .op(ActionCode::Return))
                                .op(ActionCode::SetMember)
                                .append(get("r")).str("missing").op(ActionCode::GetMember).trace()
                                .append(get("r")).str("missing").str("own").op(ActionCode::SetMember)
                                .append(get("r")).str("missing").op(ActionCode::GetMember).trace()
                                .append(traceOf(callMethod("r", "m", Asm(), 0)))
                                .op(ActionCode::Stop)
                                .bytes()),
                    showFrame()},
                   3,
                   {"r:missing", "own", "undefined"}});

    // Object.registerClass: a clip of the symbol, placed by the timeline or attached, is made an
    // instance of the class; the constructor runs after attachMovie's init object is copied.
    const Asm constructor = Asm()
                                .str("C ")
                                .append(get("this")).str("_name").op(ActionCode::GetMember).op(ActionCode::Add2)
                                .str(" ").op(ActionCode::Add2)
                                .append(get("this")).str("p").op(ActionCode::GetMember).op(ActionCode::Add2)
                                .trace();
    const Asm hello = Asm().str("hello ").append(get("this")).str("_name").op(ActionCode::GetMember)
                          .op(ActionCode::Add2).trace();
    out.push_back({"RegisteredClassesConstructTheirClips",
                   {sprite(10, {showFrame()}), exportAssets(10, "lib"),
                    initActions(10, Asm()
                                        .function("C", {}, constructor)
                                        .append(get("C")).str("prototype").op(ActionCode::GetMember)
                                        .str("hello").function("", {}, hello).op(ActionCode::SetMember)
                                        .append(get("C")).str("lib").num(2).append(get("Object"))
                                        .str("registerClass").op(ActionCode::CallMethod).op(ActionCode::Pop)
                                        .bytes()),
                    placeNamed(1, 10, "placed"),
                    actions(Asm()
                                .append(callMethod("placed", "hello", Asm(), 0)).op(ActionCode::Pop)
                                .append(callMethod("_root", "attachMovie",
                                                   Asm().str("p").num(7).num(1).op(ActionCode::InitObject)
                                                       .num(5).str("att").str("lib"),
                                                   4))
                                .op(ActionCode::Pop)
                                .append(callMethod("att", "hello", Asm(), 0)).op(ActionCode::Pop)
                                .append(get("att")).append(get("C")).op(ActionCode::InstanceOf).trace()
                                .bytes()),
                    showFrame()},
                   1,
                   {"C placed ", "hello placed", "C att 7", "hello att", "true"}});

    // What follows a timeline's last ShowFrame is no frame (_framesloaded leaves it out): it runs
    // once, init actions first, when the timeline moves on past its last frame; with no frames
    // at all, as the timeline starts, on no frame.
    auto says = [](const std::string &text) { return actions(Asm().str(text).trace().bytes()); };
    out.push_back({"TagsAfterTheLastFrameRunOnceAsTheTimelineMovesOn",
                   {sprite(10, {showFrame()}), says("frame 1"), showFrame(), says("after"),
                    initActions(10, Asm().str("init").trace().bytes()), actions(traceOf(get("_framesloaded")).bytes())},
                   4,
                   {"frame 1", "init", "after", "1"}});
    out.push_back({"ASpritesTailRunsOnceAfterItsLastFrame",
                   {sprite(10, {says("mc 1"), showFrame(), says("mc tail")}), placeNamed(1, 10, "mc"), showFrame(),
                    showFrame()},
                   5,
                   {"mc 1", "mc tail"}});
    out.push_back({"ASpriteWithoutFramesRunsItsTagsOnNoFrame",
                   {sprite(10, {actions(traceOf(get("_currentframe")).append(traceOf(get("_totalframes"))).bytes())}),
                    placeNamed(1, 10, "mc"), showFrame(), showFrame()},
                   4,
                   {"0", "0"}});
    // A sprite's _totalframes and _framesloaded are what its header declares, whatever its tags hold.
    out.push_back({"ASpritesFrameCountsAreItsHeaders",
                   {sprite(10, {}, 2), sprite(11, {showFrame(), showFrame()}, 1), placeNamed(1, 10, "two"),
                    placeNamed(2, 11, "one"),
                    actions(Asm()
                                .append(traceOf(get("two._totalframes")))
                                .append(traceOf(get("two._framesloaded")))
                                .append(traceOf(get("one._totalframes")))
                                .append(traceOf(get("one._framesloaded")))
                                .bytes()),
                    stopAction(), showFrame()},
                   1,
                   {"2", "2", "1", "1"}});
    // A sprite whose tag list has no End tag plays to its last frame and stays there.
    out.push_back({"ASpriteWithoutAnEndTagNeverLoops",
                   {sprite(10, {says("open 1"), showFrame(), says("open 2"), showFrame()}, std::nullopt, false),
                    sprite(11, {says("closed 1"), showFrame(), says("closed 2"), showFrame()}),
                    placeNamed(1, 10, "open"), placeNamed(2, 11, "closed"), stopAction(), showFrame()},
                   4,
                   {"open 1", "closed 1", "closed 2", "open 2", "closed 1", "closed 2"}});

    // Intervals due in one tick take turns, and what their calls queued runs after each round:
    // the init actions a goto reaches wait for the script that jumped, then run before the
    // frame's own scripts (here they clear both intervals before a second round).
    auto every = [](const std::string &id, const std::string &fn) {
        return Asm().str(id).num(1).append(get(fn)).num(2).str("setInterval").op(ActionCode::CallFunction)
            .op(ActionCode::SetVariable);
    };
    auto clear = [](const std::string &id) {
        return Asm().append(get(id)).num(1).str("clearInterval").op(ActionCode::CallFunction).op(ActionCode::Pop);
    };
    out.push_back({"IntervalsTakeTurnsAndInitActionsAGotoReachesWaitForTheScript",
                   {sprite(10, {showFrame()}),
                    actions(Asm()
                                .str("f1")
                                .function("", {}, Asm().str("one").trace().with(ActionCode::GotoFrame, {2, 0})
                                                      .str("one after").trace())
                                .op(ActionCode::SetVariable)
                                .str("f2").function("", {}, Asm().str("two").trace()).op(ActionCode::SetVariable)
                                .append(every("i1", "f1"))
                                .append(every("i2", "f2"))
                                .op(ActionCode::Stop)
                                .bytes()),
                    showFrame(), showFrame(),
                    initActions(10, Asm().str("init").trace().append(clear("i1")).append(clear("i2")).bytes()),
                    says("frame 3"), showFrame()},
                   4,
                   {"one", "one after", "two", "init", "frame 3"}});

    // A jump back makes and removes a clip that the frames on the way place and remove: its
    // construction runs after the jumping script, its unload after the frame's other scripts,
    // which still find it.
    out.push_back({"AJumpBackMakesAndRemovesTheClipsOnTheWay",
                   {sprite(10, {showFrame()}), showFrame(),
                    placeNamed(1, 10, "mc", std::nullopt,
                               clipEvents({{ClipEvent::Construct, Asm().str("construct").trace().bytes()},
                                           {ClipEvent::Unload, Asm().str("unload").trace().bytes()}})),
                    showFrame(), remove(1), showFrame(), showFrame(),
                    actions(Asm().with(ActionCode::GotoFrame, {3, 0}).op(ActionCode::Stop).bytes()),
                    actions(traceTypeOf("mc").bytes()), showFrame()},
                   6,
                   {"construct", "unload", "construct", "movieclip", "unload"}});

    // Clips that a goto's frames place and remove (with unload handlers) wait at the negative
    // depth, sharing it; scripts find them there after their unloads ran, until the timeline
    // moves on.
    auto unloadSays = [](const std::string &name) {
        return clipEvents({{ClipEvent::Unload, Asm().str("unload " + name).trace().bytes()}});
    };
    out.push_back({"ClipsAGotoRemovesWaitTogetherUntilTheNextFrame",
                   {sprite(10, {showFrame()}),
                    actions(Asm().with(ActionCode::GotoFrame, {5, 0}).op(ActionCode::Play).bytes()),
                    actions(Asm().append(traceTypeOf("a")).append(traceTypeOf("b")).bytes()), showFrame(),
                    placeNamed(5, 10, "a", std::nullopt, unloadSays("a")), showFrame(), remove(5), showFrame(),
                    placeNamed(5, 10, "b", std::nullopt, unloadSays("b")), showFrame(), remove(5), showFrame(),
                    actions(Asm()
                                .append(traceDepth("a")).append(traceOf(get("a._name")))
                                .append(traceDepth("b")).append(traceOf(get("b._name")))
                                .bytes()),
                    showFrame(), actions(Asm().append(traceTypeOf("a")).append(traceTypeOf("b")).bytes()),
                    stopAction(), showFrame()},
                   3,
                   {"movieclip", "movieclip", "unload a", "unload b", "-16390", "a", "-16390", "b", "undefined",
                    "undefined"}});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Timeline, TimelineRules, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<TimelineCase> &info) { return std::string(info.param.name); });

} // namespace
