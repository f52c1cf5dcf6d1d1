// Writes the play fuzzer's seeds: small movies, each driving one part of the player and its
// scripts (loads, timers, typing and focus, buttons, the display list over time), so that the
// fuzzer starts from movies that reach them. Run as `swf_play_seeds DIR`; the seeds in this
// folder were written so.
#include "actionasm.h"
#include "moviebuilder.h"

#include "format/writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace testmovie;
using scripttest::Asm;
using swf::ActionCode;

namespace {

Asm get(const std::string &name) { return Asm().str(name).op(ActionCode::GetVariable); }

Asm set(const std::string &name, const Asm &value)
{
    return Asm().str(name).append(value).op(ActionCode::SetVariable);
}

// name(args...), the result left on the stack; `args` pushed last first.
Asm call(const std::string &name, const Asm &args, int count)
{
    return Asm().append(args).num(count).str(name).op(ActionCode::CallFunction);
}

// object.method(args...), the result left on the stack.
Asm method(const Asm &object, const std::string &name, const Asm &args, int count)
{
    return Asm().append(args).num(count).append(object).str(name).op(ActionCode::CallMethod);
}

Asm drop(const Asm &value) { return Asm().append(value).op(ActionCode::Pop); }

Asm setMember(const Asm &object, const std::string &name, const Asm &value)
{
    return Asm().append(object).str(name).append(value).op(ActionCode::SetMember);
}

Asm construct(const std::string &cls, const Asm &args, int count)
{
    return Asm().append(args).num(count).str(cls).op(ActionCode::NewObject);
}

// function () { body }, left on the stack.
Asm fn(const Asm &body) { return Asm().function("", {}, body); }

// for (name in object) { body }, the name on the stack as the body starts (which takes it).
Asm forIn(const std::string &object, const Asm &body)
{
    const Asm head = Asm().op(ActionCode::PushDuplicate).null().op(ActionCode::Equals2);
    const int16_t jumpSize = 5;
    return Asm()
        .append(get(object))
        .op(ActionCode::Enumerate2)
        .append(head)
        .jump(ActionCode::If, int16_t(body.size() + jumpSize))
        .append(body)
        .jump(ActionCode::Jump, int16_t(-int(head.size() + jumpSize + body.size() + jumpSize)))
        .op(ActionCode::Pop);
}

Asm traced(const Asm &value) { return Asm().append(value).trace(); }

Tag script(const Asm &a) { return actions(a.bytes()); }

Tag editText(uint16_t id, const std::string &variable, const std::string &text, bool input)
{
    DefineEditText e;
    e.characterId = id;
    e.bounds = Rect{Twips{0}, Twips{1600}, Twips{0}, Twips{400}};
    e.wordWrap = true;
    e.multiline = true;
    e.readOnly = !input;
    e.border = true;
    e.fontHeight = Twips{240};
    e.textColor = Rgba{0, 0, 0, 255};
    e.maxLength = input ? std::optional<uint16_t>(40) : std::nullopt;
    e.variableName = variable;
    e.initialText = text;
    return tag(TagCode::DefineEditText, e);
}

struct Seed
{
    const char *name;
    std::vector<Tag> tags;
};

std::vector<Seed> seeds()
{
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    std::vector<Seed> out;

    // duplicateMovieClip into the original's own depth, by the action and by the method, and
    // a copy of the copy over it again on the next frame.
    out.push_back({"clone-own-depth",
                   {rectShape(1, red, 0, 0, 20, 20), sprite(10, {place(1, 1), showFrame()}), placeNamed(1, 10, "mc"),
                    script(Asm()
                               .str("mc").str("dup").num(1).op(ActionCode::CloneSprite)
                               .append(drop(method(get("dup"), "duplicateMovieClip",
                                                   Asm().append(method(get("dup"), "getDepth", Asm(), 0)).str("again"), 2)))
                               .append(traced(get("again").op(ActionCode::TypeOf)))),
                    showFrame(),
                    script(Asm().str("again").str("last").num(1).op(ActionCode::CloneSprite)),
                    showFrame()}});

    // What scripts load: a movie into a clip and into a level, variables, an XML document and
    // sounds, streaming and not, with their handlers; the fuzzer's loader answers by name.
    out.push_back({"loads",
                   {rectShape(1, blue, 0, 0, 30, 30), sprite(10, {place(1, 1), showFrame()}), placeNamed(1, 10, "holder"),
                    script(Asm()
                               .append(drop(method(get("holder"), "loadMovie", Asm().str("self.swf"), 1)))
                               .append(drop(call("loadMovieNum", Asm().num(3).str("self.swf"), 2)))
                               .append(set("lv", construct("LoadVars", Asm(), 0)))
                               .append(setMember(get("lv"), "onLoad", fn(traced(get("lv.a")))))
                               .append(drop(method(get("lv"), "load", Asm().str("vars.txt"), 1)))
                               .append(set("x", construct("XML", Asm(), 0)))
                               .append(setMember(get("x"), "onLoad", fn(traced(get("x.firstChild.nodeName")))))
                               .append(drop(method(get("x"), "load", Asm().str("doc.xml"), 1)))
                               .append(drop(call("loadVariables", Asm().str("holder").str("more.txt"), 2)))
                               .append(set("s", construct("Sound", Asm(), 0)))
                               .append(setMember(get("s"), "onLoad", fn(drop(method(get("s"), "start", Asm(), 0)))))
                               .append(setMember(get("s"), "onSoundComplete", fn(traced(Asm().str("done")))))
                               .append(drop(method(get("s"), "loadSound", Asm().boolean(false).str("voice.mp3"), 2)))
                               .append(set("t", construct("Sound", Asm().append(get("holder")), 1)))
                               .append(drop(method(get("t"), "loadSound", Asm().boolean(true).str("music.mp3"), 2)))),
                    showFrame(), showFrame(),
                    script(Asm()
                               .append(traced(method(get("s"), "getDuration", Asm(), 0)))
                               .append(drop(call("unloadMovieNum", Asm().num(3), 1)))
                               .append(drop(method(get("holder"), "unloadMovie", Asm(), 0)))),
                    showFrame()}});

    // Intervals and timeouts taking turns, one clearing another; for..in over an object that
    // loses and gains members as it is walked.
    const Asm tick = Asm()
                         .append(set("n", Asm().append(get("n")).num(1).op(ActionCode::Add2)))
                         .append(traced(get("n")));
    const Asm walkBody = Asm()
                             .trace()
                             .append(Asm().str("o.z").num(9).op(ActionCode::SetVariable))
                             .append(drop(Asm().append(get("o")).str("c").op(ActionCode::Delete)));
    out.push_back({"timers-enumeration",
                   {script(Asm()
                               .append(set("n", Asm().num(0)))
                               .append(set("i", call("setInterval", Asm().num(30).append(fn(tick)), 2)))
                               .append(set("t", call("setTimeout", Asm().num(100).append(fn(drop(
                                                     call("clearInterval", Asm().append(get("i")), 1)))), 2)))
                               .append(drop(call("setTimeout", Asm().num(0).append(fn(traced(Asm().str("zero")))), 2)))
                               .append(set("o", Asm().str("b").num(1).str("a").num(2).str("c").num(3).num(3)
                                                    .op(ActionCode::InitObject)))
                               .append(forIn("o", walkBody))),
                    showFrame(), showFrame(), showFrame(), showFrame()}});

    // An input field bound to a variable, focused from a script, with key and change handlers;
    // a field made by a script shows HTML and masks a clip.
    out.push_back({"typing-focus",
                   {editText(2, "answer", "type here", true), editText(3, "shown", "", false),
                    rectShape(1, red, 0, 0, 60, 60), sprite(10, {place(1, 1), showFrame()}),
                    placeNamed(1, 2, "entry"), placeNamed(2, 3, "echo", translate(0, 30)),
                    placeNamed(3, 10, "masked", translate(10, 50)),
                    script(Asm()
                               .append(drop(method(get("Selection"), "setFocus", Asm().str("entry"), 1)))
                               .append(set("k", construct("Object", Asm(), 0)))
                               .append(setMember(get("k"), "onKeyDown",
                                                 fn(set("shown", method(get("Key"), "getAscii", Asm(), 0)))))
                               .append(drop(method(get("Key"), "addListener", Asm().append(get("k")), 1)))
                               .append(setMember(get("entry"), "onChanged", fn(traced(get("answer")))))
                               .append(drop(method(get("_root"), "createTextField",
                                                   Asm().num(40).num(60).num(10).num(5).num(4).str("tf"), 6)))
                               .append(setMember(get("tf"), "html", Asm().boolean(true)))
                               .append(setMember(get("tf"), "htmlText", Asm().str("<p align='center'><b>b</b><font size='30'>big</font></p>")))
                               .append(drop(method(get("masked"), "setMask", Asm().append(get("tf")), 1)))),
                    showFrame(), showFrame(),
                    script(Asm().append(drop(method(get("Selection"), "setFocus", Asm().null(), 1)))), showFrame()}});

    // A button whose states hold clips with unload handlers, whose release jumps the timeline
    // back, so that its clips are made again.
    ButtonCondAction back = onRelease(Asm().op(ActionCode::PreviousFrame).op(ActionCode::Play).bytes());
    ButtonCondAction press;
    press.condOverUpToOverDown = true;
    press.actions = Asm().str("pressed").trace().bytes();
    out.push_back({"button-states",
                   {rectShape(1, red, 0, 0, 50, 50), rectShape(2, blue, 0, 0, 50, 50),
                    sprite(10, {place(1, 1), showFrame(), place(2, 2), showFrame()}),
                    button2(20, {buttonRecord(10, 1, "u"), buttonRecord(2, 2, "od"), buttonRecord(1, 3, "h")},
                            {back, press}),
                    placeNamed(1, 20, "b",
                               std::nullopt, std::nullopt),
                    placeNamed(2, 10, "c", translate(50, 0), clipEvents({{swf::ClipEvent::Unload, Asm().str("unload").trace().bytes()}})),
                    showFrame(),
                    remove(2), showFrame(),
                    script(Asm().op(ActionCode::Stop)), showFrame()}});

    // Objects sharing a depth, a clip removed while its unload handler waits, jumps back over
    // frames that placed and removed things, and a sprite whose frames end before its tags do.
    out.push_back({"display-list-tails",
                   {rectShape(1, red, 0, 0, 20, 20), rectShape(2, blue, 0, 0, 20, 20),
                    sprite(10, {place(1, 1), showFrame(), remove(1), place(1, 2), showFrame(), place(2, 1)}, 1),
                    placeNamed(1, 10, "a"), placeNamed(2, 10, "b", translate(30, 0)), showFrame(),
                    script(Asm()
                               .append(setMember(get("a"), "onUnload", fn(traced(Asm().str("a gone")))))
                               .append(drop(method(get("a"), "swapDepths", Asm().append(get("b")), 1)))
                               .append(drop(method(get("b"), "swapDepths", Asm().num(100), 1)))
                               .append(drop(method(get("b"), "removeMovieClip", Asm(), 0)))),
                    remove(1), replace(2, 1), showFrame(),
                    script(Asm().num(1).op(ActionCode::GotoFrame2).op(ActionCode::Play)), place(5, 10),
                    showFrame()}});

    // Calls, arrays and objects asking for far more values than the stack holds, in a loop:
    // each pops its count, so the budget stops the loop within a turn or two.
    const Asm greedy = Asm()
                           .num(65535).str("f").op(ActionCode::CallFunction).op(ActionCode::Pop)
                           .num(1e6).op(ActionCode::InitArray).op(ActionCode::Pop)
                           .num(1e6).op(ActionCode::InitObject).op(ActionCode::Pop)
                           .num(65535).str("Array").op(ActionCode::NewObject).op(ActionCode::Pop);
    out.push_back({"counted-pops",
                   {script(Asm().function("f", {}, Asm()).append(greedy).jump(ActionCode::Jump, int16_t(-int(greedy.size()) - 5))),
                    showFrame()}});

    // Hostile calls: drag bounds of NaN and far away, loads into hundreds of levels and into one
    // clip again and again, joins of a long array in a loop.
    const Asm loadLoop = Asm()
                             .append(drop(call("loadMovieNum", Asm().append(get("i")).str("self.swf"), 2)))
                             .append(drop(method(get("holder"), "loadMovie", Asm().str("self.swf"), 1)))
                             .append(set("i", Asm().append(get("i")).op(ActionCode::Increment)))
                             .append(get("i")).num(300).op(ActionCode::Less2);
    const Asm joinLoop = Asm().append(drop(method(get("a"), "join", Asm(), 0)));
    out.push_back({"hostile-calls",
                   {rectShape(1, red, 0, 0, 20, 20), sprite(10, {place(1, 1), showFrame()}), placeNamed(1, 10, "holder"),
                    script(Asm()
                               .append(drop(method(get("holder"), "startDrag",
                                                   Asm().num(20).num(1e12).num(0).num(std::nan("")).boolean(true), 5)))
                               .append(set("i", Asm().num(1)))
                               .append(loadLoop)
                               .jump(ActionCode::If, int16_t(-int(loadLoop.size()) - 5))
                               .append(set("a", construct("Array", Asm().num(100000), 1)))
                               .append(joinLoop)
                               .jump(ActionCode::Jump, int16_t(-int(joinLoop.size()) - 5))),
                    showFrame()}});

    // Recursion through natives: an array holding itself joined, a toString and a valueOf that
    // convert their own object, a sort whose comparison sorts again.
    out.push_back({"native-recursion",
                   {script(Asm()
                               .append(set("a", Asm().num(0).op(ActionCode::InitArray)))
                               .append(setMember(get("a"), "0", get("a")))
                               .append(traced(method(get("a"), "join", Asm(), 0)))
                               .append(set("o", Asm().num(0).op(ActionCode::InitObject)))
                               .append(setMember(get("o"), "toString",
                                                 fn(Asm().str("").str("this").op(ActionCode::GetVariable)
                                                        .op(ActionCode::Add2).op(ActionCode::Return))))
                               .append(traced(get("o")))),
                    script(Asm()
                               .append(set("p", Asm().num(0).op(ActionCode::InitObject)))
                               .append(setMember(get("p"), "valueOf",
                                                 fn(Asm().str("this").op(ActionCode::GetVariable).num(1)
                                                        .op(ActionCode::Add2).op(ActionCode::Return))))
                               .append(traced(Asm().append(get("p")).num(2).op(ActionCode::Multiply)))),
                    script(Asm()
                               .append(set("b", Asm().num(3).num(1).num(2).num(3).op(ActionCode::InitArray)))
                               .function("cmp", {"x", "y"},
                                         Asm().append(drop(method(get("b"), "sort", get("cmp"), 1))).num(0)
                                             .op(ActionCode::Return))
                               .append(drop(method(get("b"), "sort", get("cmp"), 1)))),
                    showFrame()}});

    // Numbers no movie means: huge, infinite and NaN scales, positions, depths, frames, colour
    // offsets, field sizes and points, each set and then read back or drawn.
    Asm hostile;
    for (const char *prop : {"_xscale", "_yscale", "_x", "_rotation", "_width", "_alpha"}) {
        hostile.append(setMember(get("mc"), prop, Asm().num(1e300)))
            .append(traced(method(get("mc"), "getBounds", get("_root"), 1)))
            .append(traced(Asm().append(get("mc")).str("_height").op(ActionCode::GetMember)));
    }
    hostile.append(drop(method(get("mc"), "hitTest", Asm().boolean(true).num(-1e300).num(1e300), 3)))
        .append(drop(method(get("mc"), "swapDepths", Asm().num(1e20), 1)))
        .append(drop(method(get("mc"), "gotoAndStop", Asm().num(1e20), 1)))
        .append(drop(method(get("mc"), "gotoAndPlay", Asm().str("Infinity"), 1)))
        .append(Asm().str("mc:1e20").with(ActionCode::Call, {}))
        .append(set("c", construct("Color", get("mc"), 1)))
        .append(drop(method(get("c"), "setTransform",
                            Asm().str("ra").num(1e20).str("rb").num(-1e20).str("gb").num(std::nan(""))
                                .str("aa").num(1e300).num(4).op(ActionCode::InitObject), 1)))
        .append(traced(method(get("c"), "getRGB", Asm(), 0)))
        .append(drop(method(get("c"), "setRGB", Asm().num(1e20), 1)))
        .append(drop(method(get("_root"), "createTextField",
                            Asm().num(1e20).num(-1e20).num(1e300).num(-1e300).num(1e20).str("big"), 6)))
        .append(set("pt", Asm().str("x").num(1e300).str("y").num(-1e300).num(2).op(ActionCode::InitObject)))
        .append(drop(method(get("mc"), "localToGlobal", get("pt"), 1)))
        .append(drop(method(get("mc"), "globalToLocal", get("pt"), 1)));
    out.push_back({"hostile-values",
                   {rectShape(1, red, 0, 0, 20, 20), sprite(10, {place(1, 1), showFrame(), showFrame()}),
                    placeNamed(1, 10, "mc"), script(hostile), showFrame(), showFrame()}});

    // Far numbers through the other classes: text field sizes, scrolling and formats, sound
    // volume, pan, offsets and loops, characters and radixes, array lengths, dates, timers.
    const Asm far = Asm().num(1e20);
    Asm more;
    more.append(drop(method(get("_root"), "createTextField",
                            Asm().num(100).num(100).num(0).num(0).num(2).str("tf"), 6)));
    for (const char *prop : {"_width", "_height", "scroll", "hscroll", "maxChars", "_xscale", "textColor"})
        more.append(setMember(get("tf"), prop, Asm().num(-1e20))).append(traced(Asm().append(get("tf")).str(prop).op(ActionCode::GetMember)));
    more.append(set("fmt", construct("TextFormat", Asm(), 0)));
    for (const char *prop : {"size", "indent", "leading", "leftMargin", "rightMargin", "blockIndent"})
        more.append(setMember(get("fmt"), prop, far));
    more.append(drop(method(get("tf"), "setTextFormat", get("fmt"), 1)))
        .append(setMember(get("tf"), "html", Asm().boolean(true)))
        .append(setMember(get("tf"), "htmlText", Asm().str("<font size='99999999999'>a</font><p indent='-1e20'>b</p>")))
        .append(traced(Asm().append(get("tf")).str("textWidth").op(ActionCode::GetMember)))
        .append(set("snd", construct("Sound", Asm(), 0)))
        .append(drop(method(get("snd"), "setVolume", far, 1)))
        .append(drop(method(get("snd"), "setPan", Asm().num(-1e20), 1)))
        .append(drop(method(get("snd"), "start", Asm().num(1e20).num(1e20), 2)))
        .append(traced(call("String.fromCharCode", Asm().num(-1e20).num(1e20), 2)))
        .append(traced(method(Asm().num(1e20), "toString", Asm().num(1e20), 1)))
        .append(traced(construct("Date", Asm().num(1e300), 1)))
        .append(traced(construct("Date", Asm().num(1e20).num(1e20).num(1e20), 3)))
        .append(drop(call("setInterval", Asm().num(-1e20).append(fn(Asm())), 2)))
        .append(drop(call("setTimeout", Asm().num(1e300).append(fn(Asm())), 2)))
        .append(traced(call("Math.pow", Asm().num(1e20).num(1e20), 2)))
        .append(traced(call("parseInt", Asm().num(1e20).str("123"), 2)))
        .append(traced(Asm().num(1e20).num(-1e20).op(ActionCode::Modulo)))
        .append(traced(Asm().num(1e300).num(40).op(ActionCode::BitLShift)))
        .append(traced(Asm().num(1e20).op(ActionCode::AsciiToChar)))
        .append(traced(Asm().str("abc").num(1e20).num(-1e20).op(ActionCode::StringExtract)))
        .append(traced(Asm().str("abc").num(-1e20).num(1e20).op(ActionCode::MBStringExtract)))
        .append(traced(Asm().num(1e20).op(ActionCode::RandomNumber)))
        .append(traced(Asm().num(1e20).op(ActionCode::ToInteger)))
        .append(set("arr", construct("Array", Asm(), 0)))
        .append(setMember(get("arr"), "length", Asm().num(-1e20)))
        .append(setMember(get("arr"), "length", far))
        .append(traced(Asm().append(method(get("arr"), "slice", Asm().num(1e20).num(-1e20), 2)).str("length").op(ActionCode::GetMember)))
        .append(traced(Asm().append(method(get("arr"), "splice", Asm().num(-1e20).num(1e20), 2)).str("length").op(ActionCode::GetMember)));
    out.push_back({"far-numbers", {script(more), showFrame(), showFrame()}});

    // Objects given a built-in's state through super(), as script classes that extend Date,
    // XML, LoadVars, Sound and the rest make them, then used through their class's methods; one
    // that already has a state (an array) asked to take another.
    Asm subclasses;
    const Asm superCall = drop(Asm().num(0).append(get("super")).undef().op(ActionCode::CallMethod));
    const char *classes[][3] = {{"Date", "setFullYear", "2004"}, {"XML", "parseXML", "<a><b/></a>"},
                                {"LoadVars", "load", "vars.txt"}, {"Sound", "loadSound", "voice.mp3"},
                                {"Error", "toString", ""},         {"Number", "valueOf", ""},
                                {"XMLNode", "cloneNode", "1"},     {"TextFormat", "getTextExtent", "abc"}};
    for (const auto &c : classes) {
        const Asm proto = Asm()
                              .str("__proto__").append(get(std::string(c[0]) + ".prototype"))
                              .str("__constructor__").append(get(c[0]))
                              .str("init").append(fn(superCall))
                              .num(3).op(ActionCode::InitObject);
        for (const char *base : {"o", "a"}) {
            const Asm target = get(base);
            subclasses.append(set("o", construct("Object", Asm(), 0)))
                .append(set("a", construct("Array", Asm(), 0)))
                .append(setMember(target, "__proto__", proto))
                .append(drop(method(target, "init", Asm(), 0)))
                .append(traced(method(target, c[1], Asm().str(c[2]), 1)))
                .append(traced(method(target, "toString", Asm(), 0)));
        }
    }
    out.push_back({"subclassed-builtins", {script(subclasses), showFrame(), showFrame()}});

    // A frame script calling its own frame, and a function calling a frame that calls it back.
    out.push_back({"frame-call-recursion",
                   {script(Asm().function("f", {}, Asm().str("2").with(ActionCode::Call, {}))
                               .str("2").with(ActionCode::Call, {})),
                    stopAction(), showFrame(),
                    script(Asm().str("2").with(ActionCode::Call, {}).append(drop(call("f", Asm(), 0)))), showFrame()}});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    for (const Seed &s : seeds()) {
        swf::Movie m = movie(s.tags, 120, 100);
        const swf::Expected<swf::Bytes> bytes = swf::writeMovie(m);
        if (!bytes) {
            std::fprintf(stderr, "%s: %s\n", s.name, bytes.error().c_str());
            return 1;
        }
        std::ofstream f(dir / (std::string(s.name) + ".swf"), std::ios::binary);
        f.write(reinterpret_cast<const char *>(bytes->data()), std::streamsize(bytes->size()));
        if (!f)
            return 1;
    }
    return 0;
}
