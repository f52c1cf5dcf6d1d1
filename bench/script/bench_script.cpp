// Script-heavy movies, made by the project's writer, played with the script engine and without
// it (the player alone skips their scripts), side by side in one run: the median time of a
// frame (tick and draw at 778x408), the scripts' share of it, and the actions run per second.
//   loops of arithmetic, string building, property access on objects and on clips, array
//   sorting, function calls, and 200 clips each moving itself on enterFrame.
#include "actionasm.h"
#include "moviebuilder.h"

#include "format/writer.h"
#include "render/offscreenstage.h"
#include "script/engine.h"
#include "script/interpreter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using scripttest::Asm;
using swf::ActionCode;

namespace {

// Assembles script bytecode for a set of workloads, wraps each in a looping two-frame movie and
// plays that movie twice, without and with an Engine attached to the player. Both plays tick and
// draw the same movie at the same size, so the difference between their ticks is the scripts'
// cost. Workloads keep their state in script variables, which a guarded setup creates on the first
// visit to frame one. The first few frames of a play are left untimed, so that setup falls outside
// the medians and the action count.
const QSize StageSize(778, 408);

// for (i = 0; i < n; i++) body
Asm loop(int n, const Asm &body)
{
    // The code is laid out as test, If, body and increment, Jump. The condition is inverted by Not
    // because If jumps when its operand is true, and here it has to leave the loop. Since the test
    // comes first, n = 0 runs the body no times.
    Asm a;
    a.str("i").num(0).op(ActionCode::SetVariable);
    Asm test;
    test.str("i").op(ActionCode::GetVariable).num(n).op(ActionCode::Less2).op(ActionCode::Not);
    Asm step = body;
    step.str("i").str("i").op(ActionCode::GetVariable).op(ActionCode::Increment).op(ActionCode::SetVariable);
    // A jump takes 5 bytes: one for the code, two for the length and two for the offset. Offsets
    // count from the end of the jump instruction and are signed 16-bit, so the body has to stay
    // under 32 KiB.
    const int16_t jumpSize = 5;
    const int16_t bodySize = int16_t(step.size() + jumpSize);
    a.append(test);
    a.jump(ActionCode::If, bodySize);
    a.append(step);
    // Goes back over this jump, the body, the If and the test. With a test of 20 bytes and a step
    // of 40, bodySize is 45: the If skips 45 bytes and this jump moves by -(20 + 5 + 45) = -70, to
    // the start of the test.
    a.jump(ActionCode::Jump, int16_t(-(int(test.size()) + 5 + bodySize)));
    return a;
}

// The workloads below fill this by position, so the order of the fields matters. The name is not
// owned and points to a string literal.
struct Workload
{
    const char *name;
    std::vector<swf::Tag> tags; // definitions and placements of the first frame
    Asm setup;                  // run once
    Asm perFrame;               // run every frame
};

// Two frames that both run the work, looping; the first frame sets up on its first visit.
std::shared_ptr<const swf::Movie> movieOf(Workload w)
{
    using namespace testmovie;
    std::vector<swf::Tag> tags = std::move(w.tags);
    Asm once = w.setup;
    // Setting the flag is part of the skipped block, so the block has the right length to jump
    // over even when a workload has no setup of its own.
    once.str("ready").boolean(true).op(ActionCode::SetVariable);
    Asm first;
    // On the first visit "ready" is undefined, which counts as false, so the setup runs. On later
    // visits the If skips exactly once.size() bytes and lands on the per-frame work.
    first.str("ready").op(ActionCode::GetVariable).jump(ActionCode::If, int16_t(once.size())).append(once).append(w.perFrame);
    tags.push_back(actions(first.bytes()));
    tags.push_back(showFrame());
    tags.push_back(actions(w.perFrame.bytes()));
    tags.push_back(showFrame());
    swf::Movie m = movie(std::move(tags), StageSize.width(), StageSize.height(), 30);
    return std::make_shared<const swf::Movie>(std::move(m));
}

std::vector<Workload> workloads()
{
    using namespace testmovie;
    std::vector<Workload> list;
    const swf::Rgba blue{0, 0, 200, 255};
    auto base = [&] { return std::vector<swf::Tag>{rectShape(1, blue, 0, 0, 40, 40), place(1, 1)}; };
    {
        // s = (s + i * 3) % 1000
        Asm body;
        // SetVariable takes the value from the top of the stack and the name below it, hence the
        // name is pushed first. From s = 0 the values run 0, 3, 9, 18 for i = 0 to 3; the modulo
        // keeps s below 1000 over all frames.
        body.str("s").str("s").op(ActionCode::GetVariable).str("i").op(ActionCode::GetVariable).num(3)
            .op(ActionCode::Multiply).op(ActionCode::Add2).num(1000).op(ActionCode::Modulo).op(ActionCode::SetVariable);
        Asm setup;
        setup.str("s").num(0).op(ActionCode::SetVariable);
        list.push_back({"arithmetic, 2000 iterations a frame", base(), setup, loop(2000, body)});
    }
    {
        // t = ""; t = t + "ab" (500 times)
        Asm body;
        body.str("t").str("t").op(ActionCode::GetVariable).str("ab").op(ActionCode::Add2).op(ActionCode::SetVariable);
        Asm frame;
        // Emptied each frame, so the string ends at 1000 characters every time; otherwise the
        // appends would get dearer from frame to frame.
        frame.str("t").str("").op(ActionCode::SetVariable);
        frame.append(loop(500, body));
        list.push_back({"string building, 500 appends a frame", base(), Asm(), frame});
    }
    {
        // o.x = o.x + 1
        Asm setup;
        setup.str("o").num(0).op(ActionCode::InitObject).op(ActionCode::SetVariable);
        Asm body;
        // The object and member name for SetMember go on the stack first and wait under the
        // operands of the read and the addition.
        body.str("o").op(ActionCode::GetVariable).str("x").str("o").op(ActionCode::GetVariable).str("x")
            .op(ActionCode::GetMember).num(1).op(ActionCode::Add2).op(ActionCode::SetMember);
        list.push_back({"object property access, 2000 a frame", base(), setup, loop(2000, body)});
    }
    {
        // box._x = (box._x + 1) % 700 on a placed clip
        std::vector<swf::Tag> t{rectShape(1, blue, 0, 0, 40, 40), sprite(2, {place(1, 1), showFrame()}),
                                placeNamed(1, 2, "box")};
        Asm body;
        body.str("box").op(ActionCode::GetVariable).str("_x").str("box").op(ActionCode::GetVariable).str("_x")
            .op(ActionCode::GetMember).num(1).op(ActionCode::Add2).num(700).op(ActionCode::Modulo)
            .op(ActionCode::SetMember);
        list.push_back({"clip property access, 1000 a frame", t, Asm(), loop(1000, body)});
    }
    {
        // a = []; a.push((i * 7919) % 1000) 300 times; a.sort(Array.NUMERIC)
        Asm body;
        // Arguments go first, then their count, the object and the method name. The result of push
        // is popped, or the stack would grow by one value per pass. The values begin 0, 919, 838,
        // 757, so the sort has real work to do.
        body.str("i").op(ActionCode::GetVariable).num(7919).op(ActionCode::Multiply).num(1000)
            .op(ActionCode::Modulo).num(1).str("a").op(ActionCode::GetVariable).str("push")
            .op(ActionCode::CallMethod).op(ActionCode::Pop);
        Asm frame;
        frame.str("a").num(0).op(ActionCode::InitArray).op(ActionCode::SetVariable);
        frame.append(loop(300, body));
        // 16 is Array.NUMERIC, the one argument; without it the numbers would be sorted as
        // strings.
        frame.num(16).num(1).str("a").op(ActionCode::GetVariable).str("sort").op(ActionCode::CallMethod)
            .op(ActionCode::Pop);
        list.push_back({"array of 300 built and sorted a frame", base(), Asm(), frame});
    }
    {
        // function f(x) { return x + 1 }; n = f(n)
        Asm fbody;
        fbody.str("x").op(ActionCode::GetVariable).num(1).op(ActionCode::Add2).op(ActionCode::Return);
        Asm setup;
        setup.function("f", {"x"}, fbody).str("n").num(0).op(ActionCode::SetVariable);
        Asm body;
        // CallFunction finds the argument, then the count 1, then the name on top, and leaves the
        // result above the waiting "n" for SetVariable.
        body.str("n").str("n").op(ActionCode::GetVariable).num(1).str("f").op(ActionCode::CallFunction)
            .op(ActionCode::SetVariable);
        list.push_back({"function calls, 1000 a frame", base(), setup, loop(1000, body)});
    }
    {
        // 200 clips, each: onClipEvent(enterFrame) { _x = (_x + 3) % 700 }
        Asm move;
        move.str("_x").str("_x").op(ActionCode::GetVariable).num(3).op(ActionCode::Add2).num(700)
            .op(ActionCode::Modulo).op(ActionCode::SetVariable);
        std::vector<swf::Tag> t{rectShape(1, blue, 0, 0, 10, 10), sprite(2, {place(1, 1), showFrame()})};
        // Each clip has a depth of its own, 1 to 200, since a depth holds one object. The work
        // sits in the clips' own handlers, so the frame scripts carry only the "ready" guard.
        for (int c = 0; c < 200; ++c)
            t.push_back(placeNamed(uint16_t(c + 1), 2, "c" + std::to_string(c), translate((c * 37) % 700, (c * 13) % 380),
                                   clipEvents({{swf::ClipEvent::EnterFrame, move.bytes()}})));
        list.push_back({"200 clips moving on enterFrame", t, Asm(), Asm()});
    }
    return list;
}

// For an even count this is the upper of the two middle values: of 60 sorted times, the one at
// index 30.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Timing
{
    double frameMs = 0; // tick and draw
    double tickMs = 0;  // tick alone
    uint64_t actions = 0;
};

Timing play(const std::shared_ptr<const swf::Movie> &movie, bool scripts, int frames)
{
    swf::OffscreenStage stage;
    stage.load(movie);
    // Declared after the stage, so it is destroyed first, while the player it refers to still
    // exists.
    std::unique_ptr<swf::script::Engine> engine;
    if (scripts)
        engine = std::make_unique<swf::script::Engine>(*stage.player());
    swf::RenderOptions options;
    for (int i = 0; i < 5; ++i) {
        stage.tick();
        stage.render(StageSize, options);
    }
    // Read after the untimed frames, because the counter runs over the engine's whole life and
    // only the difference belongs to the timed ones.
    const uint64_t before = engine ? engine->interpreter().actionsRunInAll() : 0;
    std::vector<double> frame, tick;
    QElapsedTimer t;
    for (int i = 0; i < frames; ++i) {
        t.start();
        stage.tick();
        // The clock keeps running through the draw, so the later reading covers tick and draw
        // together.
        const double ticked = t.nsecsElapsed() / 1e6;
        stage.render(StageSize, options);
        frame.push_back(t.nsecsElapsed() / 1e6);
        tick.push_back(ticked);
    }
    Timing r{median(frame), median(tick), engine ? engine->interpreter().actionsRunInAll() - before : 0};
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when the application object is built, so this has to come before it;
    // a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // An argument that is not a number reads as 0 and gives the minimum of 5 frames.
    const int frames = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    QTextStream out(stdout);
    out << "Frame time at 778x408, 30 fps (a frame may take 33.3 ms); median of " << frames << " frames\n";
    out << QStringLiteral("  %1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("movie"), -40)
               .arg(QStringLiteral("no scripts"), 11)
               .arg(QStringLiteral("scripts"), 9)
               .arg(QStringLiteral("script ms"), 10)
               .arg(QStringLiteral("actions/s"), 12);
    for (Workload &w : workloads()) {
        const char *name = w.name;
        const auto movie = movieOf(std::move(w));
        const Timing plain = play(movie, false, frames);
        const Timing scripted = play(movie, true, frames);
        // The actions of the timed frames over the time their ticks took (median tick x frames).
        const double actionsPerSecond = scripted.tickMs > 0 ? scripted.actions / (scripted.tickMs * frames / 1000.0) : 0;
        // The script column compares ticks alone, leaving drawing out, and noise can make it
        // slightly negative. For the rate, 600,000 actions over 60 frames with a 2 ms median tick
        // make 0.12 s, or 5 M a second; the tick's time includes the player's own work.
        out << QStringLiteral("  %1 %2 %3 %4 %5\n")
                   .arg(QString::fromLatin1(name), -40)
                   .arg(QStringLiteral("%1 ms").arg(plain.frameMs, 0, 'f', 2), 11)
                   .arg(QStringLiteral("%1 ms").arg(scripted.frameMs, 0, 'f', 2), 9)
                   .arg(QStringLiteral("%1").arg(scripted.tickMs - plain.tickMs, 0, 'f', 2), 10)
                   .arg(QStringLiteral("%1 M").arg(actionsPerSecond / 1e6, 0, 'f', 2), 12);
    }
    return 0;
}
