#include "intervals.h"

#include "builtins.h"
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace swf::script {

namespace {

// Calls of one interval in one tick at most, however short it is.
constexpr int kMaxCatchUp = 10;
// Live intervals at most; setInterval past this gives no id.
constexpr size_t kMaxIntervals = 10000;

struct Interval
{
    int id = 0;
    Value function;      // the function form: setInterval(fn, ms, args...)
    Value object;        // the method form: setInterval(obj, "name", ms, args...)
    std::string method;
    std::vector<Value> args;
    double period = 0;
    double next = 0;
    bool once = false; // setTimeout: gone after its call
};

class IntervalTable final : public Object
{
public:
    using Object::Object;
    const char *className() const override { return "Intervals"; }
    void markChildren(Marker &m) override
    {
        for (const Interval &i : intervals) {
            m.mark(i.function);
            m.mark(i.object);
            for (const Value &v : i.args)
                m.mark(v);
        }
    }
    std::vector<Interval> intervals;
    int nextId = 1;
};

IntervalTable *table(Engine &engine)
{
    return static_cast<IntervalTable *>(engine.prototypeOf("__intervals"));
}

Value addTimer(NativeCall &call, bool once)
{
    IntervalTable *t = table(call.engine);
    if (!t || call.count() < 2 || t->intervals.size() >= kMaxIntervals)
        return {};
    Interval interval;
    size_t next = 0;
    Object *first = call.args[0].asObject();
    if (first && first->isFunction()) {
        interval.function = call.args[0];
        next = 1;
    } else if (call.args[0].isObject() && call.count() >= 3) {
        interval.object = call.args[0];
        interval.method = call.string(1);
        next = 2;
    } else {
        return {};
    }
    double period = call.number(next);
    if (std::isnan(period) || period < 0)
        period = 0;
    interval.period = period;
    interval.next = call.engine.movieTime() + period;
    interval.args.assign(call.args.begin() + static_cast<std::ptrdiff_t>(next + 1), call.args.end());
    interval.id = t->nextId++;
    interval.once = once;
    t->intervals.push_back(std::move(interval));
    return Value(double(t->intervals.back().id));
}

Value setIntervalFn(NativeCall &call)
{
    return addTimer(call, false);
}

// setTimeout takes setInterval's arguments and calls once; its ids are the intervals' (either
// clear function ends either).
Value setTimeoutFn(NativeCall &call)
{
    return addTimer(call, true);
}

Value clearIntervalFn(NativeCall &call)
{
    IntervalTable *t = table(call.engine);
    if (!t || call.count() == 0)
        return {};
    const double id = call.number(0);
    std::erase_if(t->intervals, [&](const Interval &i) { return i.id == id; });
    return {};
}

const NativeMethod globalFunctions[] = {
    {"setInterval", setIntervalFn},
    {"clearInterval", clearIntervalFn},
    {"setTimeout", setTimeoutFn},
    {"clearTimeout", clearIntervalFn},
};

} // namespace

void runIntervals(Engine &engine, double nowMs)
{
    IntervalTable *t = table(engine);
    if (!t)
        return;
    // Those set up during this round wait for the next one.
    std::vector<int> due;
    for (const Interval &i : t->intervals) {
        if (i.next <= nowMs)
            due.push_back(i.id);
    }
    // The intervals due take turns, each called once a round; what their calls queued (the
    // scripts of frames a goto reached, with their init actions) runs after each round.
    for (int round = 0; round < kMaxCatchUp; ++round) {
        bool called = false;
        for (int id : due) {
            // Each call's garbage may be collected before the next: a timer throwing away a
            // large array at every call should not hold them all until the frame ends.
            engine.maybeCollectBetweenCalls();
            auto it = std::find_if(t->intervals.begin(), t->intervals.end(), [&](const Interval &i) { return i.id == id; });
            if (it == t->intervals.end() || it->next > nowMs)
                continue;
            // A zero period would never catch up: it runs once a tick.
            it->next = it->period > 0 ? it->next + it->period : nowMs + 1;
            const Interval copy = *it; // the call may clear or add intervals
            called = true;
            if (copy.once)
                t->intervals.erase(it);
            if (copy.function.isObject()) {
                engine.callFunction(copy.function.asObject(), Value(), copy.args);
            } else if (Object *o = engine.toObject(copy.object)) {
                const Value fn = o->get(engine, copy.method);
                engine.callFunction(fn.asObject(), copy.object, copy.args);
            }
        }
        if (!called)
            break;
        engine.player().runQueuedActions();
    }
    // Far behind (a long script, a stalled machine): skip what was missed.
    for (Interval &i : t->intervals) {
        if (i.next <= nowMs && std::find(due.begin(), due.end(), i.id) != due.end())
            i.next = nowMs + i.period;
    }
}

void installIntervals(Engine &engine)
{
    auto *t = engine.heap().make<IntervalTable>(nullptr);
    engine.setPrototypeOf("__intervals", t);
    engine.defineMethods(engine.global(), globalFunctions);
}

} // namespace swf::script
