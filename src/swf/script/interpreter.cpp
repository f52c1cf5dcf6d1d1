#include "interpreter.h"

#include "clip.h"
#include "engine.h"
#include "format/asciicase.h"
#include "textfieldclass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace swf::script {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Reads an action's payload; an overrun leaves `ok` false and reads give zero.
class PayloadReader
{
public:
    explicit PayloadReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    uint8_t u8()
    {
        if (m_pos + 1 > m_bytes.size())
            return fail();
        return m_bytes[m_pos++];
    }
    uint16_t u16()
    {
        if (m_pos + 2 > m_bytes.size())
            return fail();
        const uint16_t v = uint16_t(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t u32()
    {
        if (m_pos + 4 > m_bytes.size())
            return fail();
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | m_bytes[m_pos + size_t(i)];
        m_pos += 4;
        return v;
    }
    std::string string()
    {
        const auto start = m_bytes.begin() + long(m_pos);
        const auto end = std::find(start, m_bytes.end(), uint8_t(0));
        if (end == m_bytes.end()) {
            // Unterminated: take the rest (some tools omit the last zero).
            std::string s(start, end);
            m_pos = m_bytes.size();
            return s;
        }
        std::string s(start, end);
        m_pos += s.size() + 1;
        return s;
    }

private:
    uint8_t fail()
    {
        m_ok = false;
        m_pos = m_bytes.size();
        return 0;
    }
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

// LUMORA_SCRIPT_DEBUG=1 lists every action run on standard error, for working on the engine.
bool debugActions()
{
    static const bool on = std::getenv("LUMORA_SCRIPT_DEBUG") != nullptr;
    return on;
}

// How a run of actions ended.
enum class Status : uint8_t {
    Normal, // ran off its end or reached End
    Return,
    Throw,  // the engine's thrown value is set
    Abort,  // limit or malformed code: the whole script stops
    Leave,  // a branch left a `with` or `try` block for f.leaveTarget in an enclosing one
};

// UTF-8 helpers for the multibyte string actions and version 6 strings.
std::vector<uint32_t> decodeUtf8(std::string_view s)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            if (extra < 0 || i + size_t(extra) > s.size() - 1 + 1) {
                out.push_back(c);
                ++i;
                continue;
            }
        }
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 0x07);
        bool good = i + size_t(extra) < s.size() || extra == 0;
        for (int k = 1; good && k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d & 0xc0) != 0x80)
                good = false;
            else
                cp = (cp << 6) | (d & 0x3f);
        }
        if (!good) {
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string encodeUtf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xc0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        s += char(0xe0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3f));
        s += char(0x80 | (cp & 0x3f));
    } else {
        s += char(0xf0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3f));
        s += char(0x80 | ((cp >> 6) & 0x3f));
        s += char(0x80 | (cp & 0x3f));
    }
    return s;
}

std::string encodeUtf8(const std::vector<uint32_t> &cps, size_t from, size_t count)
{
    std::string s;
    for (size_t i = from; i < cps.size() && i < from + count; ++i)
        s += encodeUtf8(cps[i]);
    return s;
}

// `super`: member reads start above the prototype the running method came from, calls keep
// the original `this`.
// A function call's local variables: a scope entry of its own kind, never a `this`.
class Activation final : public Object
{
public:
    Activation() : Object(nullptr) {}
    bool isActivation() const override { return true; }
};

class SuperObject final : public Object
{
public:
    SuperObject(Object *home, Value self) : Object(home ? home->proto() : nullptr), m_home(home), m_this(std::move(self)) {}
    bool isSuper() const override { return true; }
    Object *home() const { return m_home; }
    const Value &self() const { return m_this; }
    void markChildren(Marker &m) override
    {
        m.mark(m_home);
        m.mark(m_this);
    }

private:
    Object *m_home;
    Value m_this;
};

// The property numbers of GetProperty and SetProperty.
const char *const propertyNames[] = {"_x",         "_y",         "_xscale",  "_yscale",       "_currentframe", "_totalframes",
                                     "_alpha",     "_visible",   "_width",   "_height",       "_rotation",     "_target",
                                     "_framesloaded", "_name",   "_droptarget", "_url",       "_highquality",  "_focusrect",
                                     "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// GetProperty's number: its whole part, toward zero (-0.8 is _x); -1 for one out of the table,
// however far, or NaN.
int propertyIndex(double n)
{
    return n > -1 && n < double(std::size(propertyNames)) ? int(n) : -1;
}

} // namespace

struct Frame
{
    std::shared_ptr<const Program> program;
    std::vector<Object *> scope;    // innermost last; scope[0] is the base clip
    Object *target = nullptr;        // current target (SetTarget); nullptr when it names nothing
    Object *originalTarget = nullptr;
    bool targetLost = false;         // SetTarget named nothing: timeline actions go to the root
    // A DefineFunction2 body that preloads or suppresses this/arguments/super has no such names.
    uint16_t hiddenNames = 0;
    Value thisValue;
    std::vector<Value> localRegisters; // DefineFunction2 bodies
    std::shared_ptr<const std::vector<std::string>> constants;
    int version = 6;
    FunctionObject *callee = nullptr;
    bool constructing = false;    // the function was called by `new`
    Object *activation = nullptr; // locals of a function
    Object *arguments = nullptr;
    Object *home = nullptr;       // prototype the running method was found on (for super)
    ClipObject *owner = nullptr;  // a frame or event script's clip: the script ends when it goes
    size_t pc = 0;                // index of the next record
    uint32_t blockStart = 0;      // offsets a branch may reach: [blockStart, blockEnd]
    uint32_t blockEnd = 0;
    int withDepth = 0;            // `with` blocks open in this frame
    uint32_t leaveTarget = 0;     // where a branch out of a block goes (Status::Leave)
    Value returnValue;
};

// `with` blocks nest 13 deep in one script or function; a deeper one is skipped.
constexpr int MaxWithDepth = 13;
constexpr uint64_t WorkStepsPerAction = 32;

long Program::indexAt(uint32_t offset) const
{
    if (offset >= bytes.size())
        return offset == bytes.size() ? long(records.size()) : -1;
    size_t lo = 0, hi = records.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (records[mid].offset < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < records.size() && records[lo].offset == offset ? long(lo) : -1;
}

// The opcode methods; one per action.
class Interpreter::Run
{
public:
    Run(Interpreter &in, Frame &f) : in(in), e(in.m_engine), f(f) {}

    Status exec(size_t begin, uint32_t endOffset);
    // A target path from the frame's target, as its actions resolve one.
    Value targetPathFromTarget(std::string_view path, bool *found) { return targetPath(path, f.target, found); }

private:
    Interpreter &in;
    Engine &e;
    Frame &f;

    // Stack.
    Value pop()
    {
        if (in.m_stack.size() <= in.m_stackBase)
            return {};
        Value v = std::move(in.m_stack.back());
        in.m_stack.pop_back();
        return v;
    }
    void push(Value v) { in.m_stack.push_back(std::move(v)); }
    // The two operands of a binary operator, converted first operand first (a valueOf that
    // traces shows the order).
    void popNumbers(double &a, double &b)
    {
        const Value vb = pop(), va = pop();
        a = num(va);
        b = num(vb);
    }
    Value &top()
    {
        if (in.m_stack.size() <= in.m_stackBase)
            in.m_stack.emplace_back();
        return in.m_stack.back();
    }

    int version() const { return f.version; }
    double num(const Value &v) { return toNumber(e, v, f.version); }
    std::string str(const Value &v) { return toString(e, v, f.version); }
    bool boolean(const Value &v) { return toBoolean(v, f.version); }
    // Comparison results are booleans in every version (Flash 4 files print them as 1 and 0).
    Value truth(bool b) { return Value(b); }
    bool nameEq(std::string_view a, std::string_view b) const { return e.sameName(a, b); }

    Status malformed(const ActionRecord &r, const std::string &why)
    {
        e.problem(std::string(actionName(r.code)) + " at offset " + std::to_string(r.offset) + ": " + why);
        return Status::Abort;
    }
    Status jumpTo(const ActionRecord &r, int16_t delta);
    // A block has ended with `s` and the enclosing block is current again: a branch that
    // left the inner block lands here when its target lies in this block.
    Status land(Status s);

    // Variables and paths.
    ClipObject *targetClip();
    ClipObject *clipOf(Object *o) { return o && o->isClip() ? e.resolveClip(Value(o)) : nullptr; }
    ClipObject *parentOf(ClipObject *clip);
    ClipObject *levelClip(std::string_view name);
    // Where a target path leads (tellTarget, GetProperty, "path:var", "path:frame"): clips and,
    // at the end, whatever value the last name holds. *found is false when a name leads nowhere.
    Value targetPath(std::string_view path, Object *base, bool *found);
    Value targetPathV4(std::string_view path, Object *base, bool *found);
    ClipObject *targetPathClip(std::string_view path, Object *base);
    // A target path that ends at a string or number: the player warns in its log, as the
    // debugging player did for authors.
    void warnIfPrimitive(bool found, const Value &v)
    {
        if (found && (v.isString() || v.isNumber() || v.isBoolean()))
            e.warning("Parameters of primitive types are no longer coerced into the required type - Object.");
    }
    // A name of a clip or member below `cur` (levels and _root anywhere); false when none.
    bool memberOf(const Value &cur, std::string_view name, Value &out);
    // GetVariable's readings of a name that is a path.
    Value varInClip(const Value &clip, std::string_view rest);
    Value dotPath(std::string_view path, const Value *start);
    Value slashPath(std::string_view path);
    Value getVariable(std::string_view name);
    void setVariable(std::string_view name, const Value &value);
    // `holder` gets the scope object the name was found on (nullptr for keywords and _global).
    bool lookupPlain(std::string_view name, Value &out, Object **holder = nullptr);
    DisplayObject *scrolledField(const Value &object, std::string_view name);
    bool lookupScope(std::string_view name, Value &out, Object **holder = nullptr);
    void defineLocal(std::string_view name, const Value &value);
    // delete of a variable by name or path (Delete2): the innermost scope object that has it
    // loses it.
    bool deleteVariable(const std::string &name);
    // The object a path name ("/a:x", "_root.a.x") points into and the name left; false when the
    // name is no path. `holder` is null when the path leads nowhere.
    bool splitPath(std::string_view name, Object *&holder, std::string_view &leaf, bool &slashVar);
    Object *varBase();
    Value getMember(const Value &object, const std::string &name);
    Value orResolved(Object *o, const std::string &name, Value found);
    Value boxed(const Value &primitive);
    bool classIsNative(const Value &primitive);
    void setMember(const Value &object, const std::string &name, const Value &value);
    Object *resolveTargetValue(const Value &v);
    ClipObject *childClipOf(const Value &parent, std::string_view name);

    // An action that pops `count` values (arguments, array and object members) costs as many
    // actions: one of them can ask for a million, and a loop of them would run on for hours.
    // False (the script stopped) when that is past the budget; then nothing is popped.
    bool charge(size_t count);
    // Why the script must stop (a bound besides its own action count), or nullptr.
    const char *pastBounds();

    // Calls.
    std::vector<Value> popArgs();
    // `constructing`: a native runs as `new` runs it (super() into a built-in class).
    Status callValue(const Value &fn, const Value &thisValue, std::vector<Value> &args, Object *home, Value &result,
                     bool constructing = false);
    Status callSuperConstructor(SuperObject *super, std::vector<Value> &args, Value &result);

    // Timeline helpers.
    TimelineInstance *targetTimeline();
    void gotoFrame(TimelineInstance *t, int frameIndex, bool play);
    bool gotoLabelOf(TimelineInstance *t, const std::string &label, bool play);
    void gotoValue(const Value &frame, bool play, int bias);
    ClipObject *splitFramePath(std::string &frame, ClipObject *target, bool &named);
    Value clipProperty(Object *clip, int index);

    // Opcodes.
    Status dispatch(const ActionRecord &r);
    Status opPush(const ActionRecord &r);
    Status opDefineFunction(const ActionRecord &r, bool v2);
    Status opWith(const ActionRecord &r);
    Status opTry(const ActionRecord &r);
    Status opGetURL2(const ActionRecord &r);
    Status opGotoFrame2(const ActionRecord &r);
    Status opWaitForFrame(const ActionRecord &r, bool fromStack);
    Status opCall();
    Status opCallFunction();
    Status opCallMethod();
    Status opNewObject();
    Status opNewMethod();
    Status opEnumerate(bool fromStack);
    void opAdd2();
    void opLess2(bool swapped);
    void opEquals2();
    void opStringExtract(bool multibyte);
    void opSetTarget(const std::string &target);
    void setTargetClip(ClipObject *clip, const std::string &what);
    Status opStoreRegister(const ActionRecord &r);
    Status opConstantPool(const ActionRecord &r);
    void opTrace();
    void opGetProperty();
    void opSetProperty();
    Status opInstanceOf();
    void opExtends();
    void opCloneSprite();
    void opRemoveSprite();
    void opStartDrag();
    void opGetURL(const std::string &url, const std::string &target);
    Value *registerAt(size_t n);
};

Interpreter::Interpreter(Engine &engine) : m_engine(engine) {}
Interpreter::~Interpreter() = default;

std::shared_ptr<const Program> Interpreter::program(std::span<const uint8_t> bytes)
{
    const auto it = m_programs.find(bytes.data());
    if (it != m_programs.end() && it->second->bytes.size() == bytes.size()
        && std::equal(bytes.begin(), bytes.end(), it->second->bytes.begin()))
        return it->second;
    auto p = std::make_shared<Program>();
    p->bytes.assign(bytes.begin(), bytes.end());
    Expected<std::vector<ActionRecord>> parsed = parseActions(p->bytes);
    if (!parsed) {
        m_engine.problem("script not run: " + parsed.error());
        return nullptr;
    }
    p->records = std::move(*parsed);
    // Keep the cache small: scripts of a movie are few, but tests and generated code are not.
    if (m_programs.size() > 4096)
        m_programs.clear();
    m_programs[bytes.data()] = p;
    return p;
}

namespace {

// Whether a clip lives in a button's state, itself or through its parents. Removing a button
// does not stop the scripts of the clips it shows, as removing a clip stops its own.
bool inButtonState(const ClipObject *clip)
{
    for (TimelineInstance *t = clip->timeline(); t;) {
        const DisplayObject *o = t->owner();
        if (!o || t->level() >= 0)
            return false;
        if (o->holder || !o->parent)
            return true;
        t = o->parent;
    }
    return true; // gone already
}

} // namespace

void Interpreter::runScript(std::span<const uint8_t> bytes, Object *target, bool keepStack)
{
    // A frame script that calls itself (Call) nests as a function that does.
    if (m_depth >= m_engine.maxRecursion()) {
        m_engine.problem("script stopped: more than " + std::to_string(m_engine.maxRecursion()) + " nested calls");
        m_aborting = true;
        return;
    }
    const std::shared_ptr<const Program> prog = program(bytes);
    if (!prog || !target)
        return;
    Frame f;
    f.program = prog;
    f.scope.push_back(target);
    f.target = f.originalTarget = target;
    f.thisValue = Value(target);
    f.version = m_engine.version();
    f.blockEnd = uint32_t(prog->bytes.size());
    if (target->isClip() && !inButtonState(static_cast<ClipObject *>(target)))
        f.owner = static_cast<ClipObject *>(target);
    if (m_depth == 0) {
        m_actionsBefore += m_actionsRun;
        m_actionsRun = 0;
        m_workStepsSeen = m_engine.player().workSteps();
    }
    const size_t base = m_stackBase;
    m_stackBase = m_stack.size();
    m_frames.push_back(&f);
    ++m_depth;
    Run run(*this, f);
    const Status s = run.exec(0, f.blockEnd);
    --m_depth;
    m_frames.pop_back();
    if (!keepStack)
        m_stack.resize(m_stackBase);
    m_stackBase = base;
    if (s == Status::Throw) {
        m_engine.problem("uncaught exception: " + toString(m_engine, m_thrown, m_engine.version()));
        m_thrown = Value();
    }
    if (s == Status::Abort && m_depth == 0)
        m_aborting = false;
}

Value Interpreter::callScript(FunctionObject *fn, const Value &thisValue, std::span<const Value> args, bool constructing)
{
    Value result;
    Object *home = thisValue.asObject() ? thisValue.asObject()->proto() : nullptr;
    std::vector<Value> a(args.begin(), args.end());
    // Called from outside any script (a timer, an event): a script of its own, which a stop
    // ends alone.
    const bool outermost = m_depth == 0;
    if (outermost) {
        m_actionsBefore += m_actionsRun;
        m_actionsRun = 0;
        m_workStepsSeen = m_engine.player().workSteps();
    }
    const int s = invoke(fn, thisValue, a, home, result, constructing);
    if (outermost && s == int(Status::Abort))
        m_aborting = false;
    return result;
}

// Runs a script function; Abort and Throw come back as its status.
bool Interpreter::runningConstructor() const
{
    return !m_frames.empty() && m_frames.back()->constructing;
}

Value Interpreter::scriptTargetPath(std::string_view path)
{
    Frame outside;
    if (m_frames.empty()) {
        outside.target = outside.originalTarget = m_engine.rootClip();
        outside.version = m_engine.version();
    }
    Run run(*this, m_frames.empty() ? outside : *m_frames.back());
    bool found = false;
    const Value v = run.targetPathFromTarget(path, &found);
    return found ? v : Value();
}

int Interpreter::invoke(FunctionObject *fn, const Value &thisValue, std::vector<Value> &args, Object *home, Value &result,
                        bool constructing)
{
    result = Value();
    if (m_aborting)
        return int(Status::Abort);
    const FunctionCode &code = *fn->code;
    if (m_depth >= m_engine.maxRecursion()) {
        m_engine.problem("script stopped: more than " + std::to_string(m_engine.maxRecursion()) + " nested calls");
        m_aborting = true;
        return int(Status::Abort);
    }
    Frame f;
    f.program = code.body;
    f.constants = code.constants;
    f.version = code.version;
    f.callee = fn;
    f.constructing = constructing;
    f.home = home;
    f.scope = fn->scope;
    Object *base = fn->definedIn ? fn->definedIn : (f.scope.empty() ? nullptr : f.scope.front());
    if (ClipObject *clip = base && base->isClip() ? m_engine.resolveClip(Value(base)) : nullptr)
        base = clip;
    if (!base)
        base = m_engine.rootClip();
    if (f.scope.empty())
        f.scope.push_back(base);
    f.target = f.originalTarget = base;
    // A version 5 function acts on the timeline that calls it (GetProperty "", tellTarget's
    // way back); its variables still come from where it was defined. Version 6 keeps the latter.
    if (code.version <= 5 && !m_frames.empty() && m_frames.back()->target)
        f.target = f.originalTarget = m_frames.back()->target;
    f.thisValue = thisValue;
    f.blockEnd = uint32_t(code.body->bytes.size());

    Object *activation = m_engine.heap().make<Activation>();
    f.activation = activation;
    f.scope.push_back(activation);

    // arguments: an array of the values passed, with callee and caller.
    const bool wantArguments = !code.isFunction2 || (code.flags & (Function2::PreloadArguments)) ||
                               !(code.flags & Function2::SuppressArguments);
    if (wantArguments) {
        Object *argsObj = m_engine.makeArray(args);
        argsObj->defineOwn("callee", Value(fn), PropFlags::DontEnum);
        // The caller is the function of the frame below, or a native that frame called (a
        // method such as meth calling toLowerCase).
        Frame *caller = m_frames.empty() ? nullptr : m_frames.back();
        Object *callerFn = m_engine.nativeCalledAt(m_frames.size());
        if (!callerFn && caller)
            callerFn = caller->callee;
        argsObj->defineOwn("caller", callerFn ? Value(callerFn) : Value::null(), PropFlags::DontEnum);
        f.arguments = argsObj;
    }

    if (code.isFunction2) {
        f.hiddenNames = code.flags & (Function2::PreloadThis | Function2::SuppressThis | Function2::PreloadArguments |
                                      Function2::SuppressArguments | Function2::PreloadSuper | Function2::SuppressSuper);
        f.localRegisters.resize(std::max<size_t>(code.registerCount, 1));
        size_t reg = 1;
        auto preload = [&](uint16_t bit, const Value &v) {
            if ((code.flags & bit) && reg < f.localRegisters.size())
                f.localRegisters[reg++] = v;
        };
        preload(Function2::PreloadThis, thisValue);
        preload(Function2::PreloadArguments, f.arguments ? Value(f.arguments) : Value());
        if (code.flags & Function2::PreloadSuper)
            preload(Function2::PreloadSuper, Value(static_cast<Object *>(m_engine.heap().make<SuperObject>(home, thisValue))));
        ClipObject *baseClip = base->isClip() ? static_cast<ClipObject *>(base) : nullptr;
        if (code.flags & Function2::PreloadRoot)
            preload(Function2::PreloadRoot, Value(static_cast<Object *>(m_engine.rootClip())));
        if (code.flags & Function2::PreloadParent) {
            Value parent;
            if (baseClip)
                parent = baseClip->get(m_engine, "_parent");
            preload(Function2::PreloadParent, parent);
        }
        preload(Function2::PreloadGlobal, Value(m_engine.global()));
        for (size_t i = 0; i < code.params.size(); ++i) {
            const Value v = i < args.size() ? args[i] : Value();
            const FunctionCode::Param &p = code.params[i];
            if (p.reg != 0 && p.reg < f.localRegisters.size())
                f.localRegisters[p.reg] = v;
            else if (p.reg == 0)
                activation->defineOwn(p.name, v);
        }
        if (!(code.flags & Function2::SuppressArguments) && !(code.flags & Function2::PreloadArguments) && f.arguments)
            activation->defineOwn("arguments", Value(f.arguments), PropFlags::DontEnum);
    } else {
        if (f.arguments)
            activation->defineOwn("arguments", Value(f.arguments), PropFlags::DontEnum);
        for (size_t i = 0; i < code.params.size(); ++i)
            activation->defineOwn(code.params[i].name, i < args.size() ? args[i] : Value());
    }

    const size_t savedBase = m_stackBase;
    m_stackBase = m_stack.size();
    m_frames.push_back(&f);
    ++m_depth;
    Run run(*this, f);
    Status s = run.exec(0, f.blockEnd);
    --m_depth;
    m_frames.pop_back();
    m_stack.resize(m_stackBase);
    m_stackBase = savedBase;
    if (s == Status::Return || s == Status::Normal) {
        result = f.returnValue;
        return int(Status::Normal);
    }
    return int(s);
}

void Interpreter::markRoots(Marker &m)
{
    for (const Value &v : m_globalRegisters)
        m.mark(v);
    for (const Value &v : m_stack)
        m.mark(v);
    m.mark(m_thrown);
    for (Frame *f : m_frames) {
        for (Object *o : f->scope)
            m.mark(o);
        m.mark(f->target);
        m.mark(f->originalTarget);
        m.mark(f->thisValue);
        for (const Value &v : f->localRegisters)
            m.mark(v);
        m.mark(f->callee);
        m.mark(f->activation);
        m.mark(f->arguments);
        m.mark(f->home);
        m.mark(f->returnValue);
    }
}

// ---------------------------------------------------------------------------------------------
// The loop

Status Interpreter::Run::exec(size_t begin, uint32_t endOffset)
{
    const std::vector<ActionRecord> &records = f.program->records;
    f.pc = begin;
    while (f.pc < records.size()) {
        const ActionRecord &r = records[f.pc];
        if (r.offset >= endOffset)
            break;
        ++f.pc;
        if (in.m_aborting)
            return Status::Abort;
        if (++in.m_actionsRun > e.actionLimit()) {
            e.problem("script stopped: it ran too long");
            in.m_aborting = true;
            return Status::Abort;
        }
        // The other bounds move slowly: looking at them every 64 actions is soon enough.
        if ((in.m_actionsRun & 63) == 0) {
            if (const char *why = pastBounds()) {
                e.problem(std::string("script stopped: ") + why);
                in.m_aborting = true;
                return Status::Abort;
            }
        }
        const Status s = dispatch(r);
        if (debugActions()) {
            const Value t = in.m_stack.size() > in.m_stackBase ? in.m_stack.back() : Value();
            std::fprintf(stderr, "[%d] %u %s -> %s %s\n", in.m_depth, r.offset, actionName(r.code), typeOf(t),
                         t.isObject() ? "" : toString(e, t, 6).substr(0, 60).c_str());
        }
        if (s == Status::Abort)
            in.m_aborting = true;
        if (s != Status::Normal)
            return s;
        if (r.code == ActionCode::End)
            return Status::Normal;
        // A script whose clip left the display list (a goto that removed it, removeMovieClip)
        // runs no further, whatever its target.
        if (f.owner && !f.owner->alive())
            return Status::Normal;
    }
    return Status::Normal;
}

Status Interpreter::Run::jumpTo(const ActionRecord &r, int16_t delta)
{
    const int64_t next = int64_t(r.offset) + 3 + int64_t(r.payload.size());
    const int64_t target = next + delta;
    if (target < 0 || target > int64_t(f.program->bytes.size()))
        return malformed(r, "branch leaves its script");
    const long idx = f.program->indexAt(uint32_t(target));
    if (idx < 0)
        return malformed(r, "branch into the middle of an action");
    // Compilers end a try block with a jump over its catch block, and `break` leaves a `with`
    // block: the blocks around unwind (finally blocks run) up to the one holding the target.
    if (target < int64_t(f.blockStart) || target > int64_t(f.blockEnd)) {
        f.leaveTarget = uint32_t(target);
        return Status::Leave;
    }
    f.pc = size_t(idx);
    return Status::Normal;
}

Status Interpreter::Run::land(Status s)
{
    if (s != Status::Leave || f.leaveTarget < f.blockStart || f.leaveTarget > f.blockEnd)
        return s;
    f.pc = size_t(f.program->indexAt(f.leaveTarget));
    return Status::Normal;
}

Status Interpreter::Run::dispatch(const ActionRecord &r)
{
    switch (r.code) {
    case ActionCode::End: return Status::Normal;

    // Timeline control of the target.
    case ActionCode::NextFrame:
        if (TimelineInstance *t = targetTimeline())
            gotoFrame(t, t->frame() + 1, false);
        return Status::Normal;
    case ActionCode::PreviousFrame:
        if (TimelineInstance *t = targetTimeline())
            gotoFrame(t, std::max(0, t->frame() - 1), false);
        return Status::Normal;
    case ActionCode::Play:
        if (TimelineInstance *t = targetTimeline())
            e.player().setPlaying(*t, true);
        return Status::Normal;
    case ActionCode::Stop:
        if (TimelineInstance *t = targetTimeline())
            e.player().setPlaying(*t, false);
        return Status::Normal;
    case ActionCode::ToggleQuality:
        e.player().toggleQuality();
        return Status::Normal;
    case ActionCode::StopSounds: e.stopSounds(); return Status::Normal;
    case ActionCode::GotoFrame: {
        PayloadReader p(r.payload);
        const uint16_t frame = p.u16();
        if (!p.ok())
            return malformed(r, "short payload");
        if (TimelineInstance *t = targetTimeline())
            gotoFrame(t, frame, false);
        return Status::Normal;
    }
    case ActionCode::GoToLabel: {
        PayloadReader p(r.payload);
        const std::string label = p.string();
        if (TimelineInstance *t = targetTimeline())
            gotoLabelOf(t, label, false);
        return Status::Normal;
    }
    case ActionCode::GetURL: {
        PayloadReader p(r.payload);
        const std::string url = p.string();
        const std::string target = p.string();
        opGetURL(url, target);
        return Status::Normal;
    }
    case ActionCode::WaitForFrame: return opWaitForFrame(r, false);
    case ActionCode::WaitForFrame2: return opWaitForFrame(r, true);
    case ActionCode::SetTarget: {
        PayloadReader p(r.payload);
        opSetTarget(p.string());
        return Status::Normal;
    }
    case ActionCode::SetTarget2: {
        const Value v = pop();
        if (v.isMovieClip() && f.version >= 6) {
            // Version 6 looks the clip up again by its path: of two clips with one name the
            // lower takes it, whichever the reference held.
            const std::string path = e.clipTargetPath(v);
            if (path.empty())
                setTargetClip(nullptr, "a clip that is gone");
            else
                opSetTarget(path);
        } else if (v.isMovieClip()) {
            setTargetClip(clipOf(v.asObject()), "a clip that is gone");
        } else {
            opSetTarget(str(v));
        }
        return Status::Normal;
    }

    // Flash 4 arithmetic and logic.
    case ActionCode::Add: {
        double a, b;
        popNumbers(a, b);
        push(Value(a + b));
        return Status::Normal;
    }
    case ActionCode::Subtract: {
        double a, b;
        popNumbers(a, b);
        push(Value(a - b));
        return Status::Normal;
    }
    case ActionCode::Multiply: {
        double a, b;
        popNumbers(a, b);
        push(Value(a * b));
        return Status::Normal;
    }
    case ActionCode::Divide: {
        double a, b;
        popNumbers(a, b);
        // Flash 4 had no Infinity: a division by zero gives the text it showed.
        if (b == 0 && f.version <= 4)
            push(Value("#ERROR#"));
        else
            push(Value(a / b));
        return Status::Normal;
    }
    case ActionCode::Equals: {
        // Equals converts its second operand first.
        const Value vb = pop(), va = pop();
        const double b = num(vb), a = num(va);
        push(truth(a == b));
        return Status::Normal;
    }
    case ActionCode::Less: {
        double a, b;
        popNumbers(a, b);
        push(truth(a < b));
        return Status::Normal;
    }
    case ActionCode::And: {
        const Value vb = pop(), va = pop();
        const bool a = boolean(va), b = boolean(vb);
        push(truth(a && b));
        return Status::Normal;
    }
    case ActionCode::Or: {
        const Value vb = pop(), va = pop();
        const bool a = boolean(va), b = boolean(vb);
        push(truth(a || b));
        return Status::Normal;
    }
    case ActionCode::Not: push(truth(!boolean(pop()))); return Status::Normal;
    case ActionCode::StringEquals: {
        const Value vb = pop(), va = pop();
        const std::string a = str(va), b = str(vb);
        push(truth(a == b));
        return Status::Normal;
    }
    case ActionCode::StringLess: {
        const Value vb = pop(), va = pop();
        const std::string a = str(va), b = str(vb);
        push(truth(a < b));
        return Status::Normal;
    }
    case ActionCode::StringGreater: {
        const Value vb = pop(), va = pop();
        const std::string a = str(va), b = str(vb);
        push(truth(a > b));
        return Status::Normal;
    }
    case ActionCode::StringAdd: {
        const Value vb = pop(), va = pop();
        const std::string a = str(va), b = str(vb);
        if (a.size() + b.size() > ScriptLimits::MaxStringBytes)
            return malformed(r, "string too long");
        push(Value(a + b));
        return Status::Normal;
    }
    case ActionCode::StringLength: {
        const std::string s = str(pop());
        push(Value(double(f.version >= 6 ? decodeUtf8(s).size() : s.size())));
        return Status::Normal;
    }
    case ActionCode::MBStringLength: push(Value(double(decodeUtf8(str(pop())).size()))); return Status::Normal;
    case ActionCode::StringExtract: opStringExtract(f.version >= 6); return Status::Normal;
    case ActionCode::MBStringExtract: opStringExtract(true); return Status::Normal;
    case ActionCode::CharToAscii: {
        const std::string s = str(pop());
        if (s.empty()) {
            push(Value(0));
        } else if (f.version >= 6) {
            push(Value(double(decodeUtf8(s)[0])));
        } else {
            push(Value(double(static_cast<unsigned char>(s[0]))));
        }
        return Status::Normal;
    }
    case ActionCode::MBCharToAscii: {
        // Version 5 files read the first byte, as ord() does.
        const std::string s = str(pop());
        if (!s.empty() && f.version < 6)
            push(Value(double(static_cast<unsigned char>(s[0]))));
        else
            push(Value(s.empty() ? 0.0 : double(decodeUtf8(s)[0])));
        return Status::Normal;
    }
    case ActionCode::AsciiToChar: {
        const uint32_t code = uint32_t(toInt32(num(pop()))) & (f.version >= 6 ? 0xffff : 0xff);
        if (code == 0)
            push(Value(""));
        else if (f.version >= 6)
            push(Value(encodeUtf8(code)));
        else
            push(Value(std::string(1, char(code))));
        return Status::Normal;
    }
    case ActionCode::MBAsciiToChar: {
        const uint32_t code = uint32_t(toInt32(num(pop()))) & 0xffff;
        push(Value(code ? encodeUtf8(code) : std::string()));
        return Status::Normal;
    }
    // int() wraps to 32 bits: int(2147483648) is -2147483648, int(Infinity) 0.
    case ActionCode::ToInteger: push(Value(double(toInt32(num(pop()))))); return Status::Normal;
    case ActionCode::Pop: pop(); return Status::Normal;
    case ActionCode::Push: return opPush(r);
    case ActionCode::Jump: {
        PayloadReader p(r.payload);
        const auto delta = int16_t(p.u16());
        if (!p.ok())
            return malformed(r, "short payload");
        return jumpTo(r, delta);
    }
    case ActionCode::If: {
        PayloadReader p(r.payload);
        const auto delta = int16_t(p.u16());
        if (!p.ok())
            return malformed(r, "short payload");
        if (boolean(pop()))
            return jumpTo(r, delta);
        return Status::Normal;
    }
    case ActionCode::GetVariable: {
        const std::string name = str(pop());
        push(getVariable(name));
        return Status::Normal;
    }
    case ActionCode::SetVariable: {
        const Value v = pop();
        setVariable(str(pop()), v);
        return Status::Normal;
    }
    case ActionCode::GetProperty: opGetProperty(); return Status::Normal;
    case ActionCode::SetProperty: opSetProperty(); return Status::Normal;
    case ActionCode::CloneSprite: opCloneSprite(); return Status::Normal;
    case ActionCode::RemoveSprite: opRemoveSprite(); return Status::Normal;
    case ActionCode::Trace: opTrace(); return Status::Normal;
    case ActionCode::StartDrag: opStartDrag(); return Status::Normal;
    case ActionCode::EndDrag: e.endDrag(); return Status::Normal;
    case ActionCode::RandomNumber: {
        const double max = toInteger(num(pop()));
        if (max <= 0) {
            push(Value(0));
        } else {
            std::uniform_real_distribution<double> dist(0.0, 1.0);
            push(Value(std::floor(dist(e.random()) * max)));
        }
        return Status::Normal;
    }
    case ActionCode::GetTime: push(Value(std::floor(e.movieTime()))); return Status::Normal;
    case ActionCode::GetURL2: return opGetURL2(r);
    case ActionCode::Call: return opCall();
    case ActionCode::GotoFrame2: return opGotoFrame2(r);

    // Flash 5.
    case ActionCode::Delete: {
        const std::string name = str(pop());
        // Some compilers write `delete v` as Delete with the name alone: with no object under
        // it, the variable of that name goes, as with Delete2.
        if (in.m_stack.size() <= in.m_stackBase) {
            push(Value(deleteVariable(name)));
            return Status::Normal;
        }
        const Value obj = pop();
        Object *o = e.toObject(obj);
        push(Value(o ? o->remove(e, name) : false));
        return Status::Normal;
    }
    case ActionCode::Delete2: push(Value(deleteVariable(str(pop())))); return Status::Normal;
    case ActionCode::DefineLocal: {
        const Value v = pop();
        defineLocal(str(pop()), v);
        return Status::Normal;
    }
    case ActionCode::DefineLocal2: {
        const std::string name = str(pop());
        if (f.activation) {
            if (!f.activation->findOwn(name))
                f.activation->defineOwn(name, Value());
        } else {
            Object *b = varBase();
            std::string_view leaf = name;
            bool slashVar = false;
            if (splitPath(name, b, leaf, slashVar) && !b)
                return Status::Normal;
            if (b && b->isClip())
                b = e.resolveClip(Value(b));
            if (b && !b->findOwn(leaf))
                b->set(e, leaf, Value());
        }
        return Status::Normal;
    }
    case ActionCode::CallFunction: return opCallFunction();
    case ActionCode::CallMethod: return opCallMethod();
    case ActionCode::Return:
        f.returnValue = pop();
        return Status::Return;
    case ActionCode::Modulo: {
        double a, b;
        popNumbers(a, b);
        push(Value(std::fmod(a, b)));
        return Status::Normal;
    }
    case ActionCode::NewObject: return opNewObject();
    case ActionCode::NewMethod: return opNewMethod();
    case ActionCode::InitArray: {
        const double n = num(pop());
        std::vector<Value> values;
        const size_t count = n > 0 ? size_t(std::min(n, 1e6)) : 0;
        if (!charge(count))
            return Status::Abort;
        for (size_t i = 0; i < count; ++i)
            values.push_back(pop());
        push(Value(e.makeArray(values)));
        return Status::Normal;
    }
    case ActionCode::InitObject: {
        const double n = num(pop());
        const size_t count = n > 0 ? size_t(std::min(n, 1e6)) : 0;
        if (!charge(count))
            return Status::Abort;
        std::vector<std::pair<std::string, Value>> pairs;
        for (size_t i = 0; i < count; ++i) {
            Value v = pop();
            pairs.emplace_back(str(pop()), std::move(v));
        }
        Object *o = e.makeObject();
        // Members are made as they pop, last first: for..in, newest first, then gives them in the
        // order of the source, as the original player does.
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
            o->set(e, it->first, it->second);
        push(Value(o));
        return Status::Normal;
    }
    case ActionCode::TypeOf: {
        // Version 5 scripts knew no text field objects: a field is one of the clips to them.
        const Value v = pop();
        const Object *o = v.asObject();
        const bool field = f.version < 6 && o && std::string_view(o->className()) == "TextField";
        push(Value(field ? "movieclip" : typeOf(v)));
        return Status::Normal;
    }
    case ActionCode::TargetPath: {
        const Value v = pop();
        if (v.isMovieClip())
            push(Value(e.clipTargetPath(v)));
        else
            push(Value());
        return Status::Normal;
    }
    case ActionCode::Enumerate: return opEnumerate(false);
    case ActionCode::Enumerate2: return opEnumerate(true);
    case ActionCode::Add2: opAdd2(); return Status::Normal;
    case ActionCode::Less2: opLess2(false); return Status::Normal;
    case ActionCode::Greater: opLess2(true); return Status::Normal;
    case ActionCode::Equals2: opEquals2(); return Status::Normal;
    case ActionCode::StrictEquals: {
        const Value b = pop(), a = pop();
        if (a.isMovieClip() && b.isMovieClip())
            push(Value(e.resolveClip(a) == e.resolveClip(b)));
        else
            push(Value(a.strictEquals(b)));
        return Status::Normal;
    }
    case ActionCode::ToNumber: push(Value(num(pop()))); return Status::Normal;
    case ActionCode::ToString: push(Value(str(pop()))); return Status::Normal;
    case ActionCode::PushDuplicate: {
        const Value v = top();
        push(v);
        return Status::Normal;
    }
    case ActionCode::StackSwap: {
        Value a = pop();
        Value b = pop();
        push(std::move(a));
        push(std::move(b));
        return Status::Normal;
    }
    case ActionCode::GetMember: {
        const Value name = pop();
        const Value obj = pop();
        push(getMember(obj, str(name)));
        return Status::Normal;
    }
    case ActionCode::SetMember: {
        const Value v = pop();
        const Value name = pop();
        const Value obj = pop();
        setMember(obj, str(name), v);
        return Status::Normal;
    }
    case ActionCode::Increment: push(Value(num(pop()) + 1)); return Status::Normal;
    case ActionCode::Decrement: push(Value(num(pop()) - 1)); return Status::Normal;
    case ActionCode::BitAnd: {
        double na, nb;
        popNumbers(na, nb);
        const int32_t a = toInt32(na), b = toInt32(nb);
        push(Value(double(a & b)));
        return Status::Normal;
    }
    case ActionCode::BitOr: {
        double na, nb;
        popNumbers(na, nb);
        const int32_t a = toInt32(na), b = toInt32(nb);
        push(Value(double(a | b)));
        return Status::Normal;
    }
    case ActionCode::BitXor: {
        double na, nb;
        popNumbers(na, nb);
        const int32_t a = toInt32(na), b = toInt32(nb);
        push(Value(double(a ^ b)));
        return Status::Normal;
    }
    case ActionCode::BitLShift: {
        double na, nb;
        popNumbers(na, nb);
        const uint32_t b = toUint32(nb) & 31;
        const int32_t a = toInt32(na);
        push(Value(double(int32_t(uint32_t(a) << b))));
        return Status::Normal;
    }
    case ActionCode::BitRShift: {
        double na, nb;
        popNumbers(na, nb);
        const uint32_t b = toUint32(nb) & 31;
        const int32_t a = toInt32(na);
        push(Value(double(a >> b)));
        return Status::Normal;
    }
    case ActionCode::BitURShift: {
        double na, nb;
        popNumbers(na, nb);
        const uint32_t b = toUint32(nb) & 31;
        const uint32_t a = toUint32(na);
        push(Value(double(a >> b)));
        return Status::Normal;
    }
    case ActionCode::StoreRegister: return opStoreRegister(r);
    case ActionCode::ConstantPool: return opConstantPool(r);
    case ActionCode::With: return opWith(r);
    case ActionCode::DefineFunction: return opDefineFunction(r, false);
    case ActionCode::DefineFunction2: return opDefineFunction(r, true);

    // Flash 6 and the ones Flash MX 2004 writes.
    case ActionCode::InstanceOf: return opInstanceOf();
    case ActionCode::Extends: opExtends(); return Status::Normal;
    case ActionCode::CastOp: {
        const Value obj = pop();
        const Value ctor = pop();
        push(obj);
        push(ctor);
        if (opInstanceOf() != Status::Normal)
            return Status::Abort;
        const bool is = pop().asBoolean();
        push(is ? obj : Value::null());
        return Status::Normal;
    }
    case ActionCode::ImplementsOp: {
        Object *ctor = pop().asObject();
        const double n = num(pop());
        const size_t count = n > 0 ? size_t(std::min(n, 1e5)) : 0;
        std::vector<Value> interfaces;
        for (size_t i = 0; i < count; ++i)
            interfaces.push_back(pop());
        if (ctor) {
            Object *proto = ctor->get(e, "prototype").asObject();
            if (proto)
                proto->defineOwn("__interfaces__", Value(e.makeArray(interfaces)), PropFlags::DontEnum);
        }
        return Status::Normal;
    }
    case ActionCode::Throw:
        in.m_thrown = pop();
        return Status::Throw;
    case ActionCode::Try: return opTry(r);
    }
    // Unknown codes are skipped, as the original player does.
    return Status::Normal;
}

// ---------------------------------------------------------------------------------------------
// Opcodes with payloads

Status Interpreter::Run::opPush(const ActionRecord &r)
{
    PayloadReader p(r.payload);
    while (!p.atEnd()) {
        const uint8_t type = p.u8();
        switch (type) {
        case 0: push(Value(p.string())); break;
        case 1: {
            const uint32_t bits = p.u32();
            float fl;
            std::memcpy(&fl, &bits, 4);
            push(Value(double(fl)));
            break;
        }
        case 2: push(Value::null()); break;
        case 3: push(Value()); break;
        case 4: {
            const uint8_t n = p.u8();
            const Value *reg = registerAt(n);
            push(reg ? *reg : Value());
            break;
        }
        case 5: push(Value(p.u8() != 0)); break;
        case 6: {
            // The high half comes first, each half little-endian.
            const uint64_t hi = p.u32();
            const uint64_t lo = p.u32();
            const uint64_t bits = (hi << 32) | lo;
            double d;
            std::memcpy(&d, &bits, 8);
            push(Value(d));
            break;
        }
        case 7: push(Value(double(int32_t(p.u32())))); break;
        case 8:
        case 9: {
            const uint16_t index = type == 8 ? p.u8() : p.u16();
            if (f.constants && index < f.constants->size())
                push(Value((*f.constants)[index]));
            else
                push(Value());
            break;
        }
        default: return malformed(r, "unknown value type " + std::to_string(type));
        }
        if (!p.ok())
            return malformed(r, "value cut off");
    }
    return Status::Normal;
}

Value *Interpreter::Run::registerAt(size_t n)
{
    if (!f.localRegisters.empty())
        return n < f.localRegisters.size() ? &f.localRegisters[n] : nullptr;
    return n < in.m_globalRegisters.size() ? &in.m_globalRegisters[n] : nullptr;
}

Status Interpreter::Run::opStoreRegister(const ActionRecord &r)
{
    PayloadReader p(r.payload);
    const uint8_t n = p.u8();
    if (!p.ok())
        return malformed(r, "short payload");
    if (Value *reg = registerAt(n))
        *reg = top();
    return Status::Normal;
}

Status Interpreter::Run::opConstantPool(const ActionRecord &r)
{
    PayloadReader p(r.payload);
    const uint16_t count = p.u16();
    auto pool = std::make_shared<std::vector<std::string>>();
    pool->reserve(count);
    for (uint16_t i = 0; i < count && p.ok(); ++i) {
        if (p.atEnd())
            break; // a pool cut short keeps what it has
        pool->push_back(p.string());
    }
    f.constants = std::move(pool);
    return Status::Normal;
}

Status Interpreter::Run::opDefineFunction(const ActionRecord &r, bool v2)
{
    const size_t index = f.pc - 1;
    std::shared_ptr<const FunctionCode> code;
    PayloadReader p(r.payload);
    auto fc = std::make_shared<FunctionCode>();
    fc->isFunction2 = v2;
    fc->name = p.string();
    const uint16_t numParams = p.u16();
    if (v2) {
        fc->registerCount = p.u8();
        fc->flags = p.u16();
    }
    for (uint16_t i = 0; i < numParams && p.ok(); ++i) {
        FunctionCode::Param param;
        if (v2)
            param.reg = p.u8();
        param.name = p.string();
        fc->params.push_back(std::move(param));
    }
    const uint16_t codeSize = p.u16();
    if (!p.ok())
        return malformed(r, "short payload");
    const size_t bodyStart = size_t(r.offset) + 3 + r.payload.size();
    if (bodyStart + codeSize > f.program->bytes.size())
        return malformed(r, "body runs past the end of its script");
    const auto cached = f.program->functions.find(index);
    std::shared_ptr<const Program> body;
    if (cached != f.program->functions.end()) {
        body = cached->second->body;
    } else {
        auto prog = std::make_shared<Program>();
        prog->bytes.assign(f.program->bytes.begin() + long(bodyStart), f.program->bytes.begin() + long(bodyStart + codeSize));
        Expected<std::vector<ActionRecord>> parsed = parseActions(prog->bytes);
        if (!parsed)
            return malformed(r, "body: " + parsed.error());
        prog->records = std::move(*parsed);
        body = prog;
    }
    fc->body = body;
    fc->constants = f.constants;
    // Function bodies follow Flash 5's rules even in Flash 4 files.
    fc->version = std::max(f.version, 5);
    f.program->functions[index] = fc;

    auto *fn = e.heap().make<FunctionObject>(e.functionPrototypeFor(f.version));
    e.giveConstructor(fn);
    fn->name = fc->name;
    fn->code = fc;
    // Closures came with version 6: a version 5 function sees its timeline and _global only.
    if (f.version >= 6 || f.scope.empty())
        fn->scope = f.scope;
    else
        fn->scope.assign(1, f.scope.front());
    fn->definedIn = f.scope.empty() ? nullptr : f.scope.front();
    Object *proto = e.makeObject();
    proto->defineOwn("constructor", Value(static_cast<Object *>(fn)), PropFlags::DontEnum);
    fn->defineOwn("prototype", Value(proto), PropFlags::DontEnum | PropFlags::DontDelete);

    // Skip the body.
    const long after = f.program->indexAt(uint32_t(bodyStart + codeSize));
    if (after < 0)
        return malformed(r, "body ends inside an action");
    f.pc = size_t(after);

    if (fc->name.empty())
        push(Value(static_cast<Object *>(fn)));
    else
        defineLocal(fc->name, Value(static_cast<Object *>(fn)));
    return Status::Normal;
}

Status Interpreter::Run::opWith(const ActionRecord &r)
{
    PayloadReader p(r.payload);
    const uint16_t size = p.u16();
    if (!p.ok())
        return malformed(r, "short payload");
    const Value v = pop();
    const uint32_t start = r.offset + 3 + uint32_t(r.payload.size());
    const uint32_t end = start + size;
    if (end > f.blockEnd)
        return malformed(r, "block runs past its enclosing block");
    const long startIdx = f.program->indexAt(start);
    const long endIdx = f.program->indexAt(end);
    if (startIdx < 0 || endIdx < 0)
        return malformed(r, "block ends inside an action");
    // with(undefined) and with(null) skip their block, as does one nested too deep.
    if (v.isNullish() || f.withDepth >= MaxWithDepth) {
        f.pc = size_t(endIdx);
        return Status::Normal;
    }
    Object *o = e.toObject(v);
    const uint32_t savedStart = f.blockStart, savedEnd = f.blockEnd;
    const size_t scopeSize = f.scope.size();
    if (o)
        f.scope.push_back(o);
    f.blockStart = start;
    f.blockEnd = end;
    ++f.withDepth;
    const Status s = exec(size_t(startIdx), end);
    --f.withDepth;
    f.blockStart = savedStart;
    f.blockEnd = savedEnd;
    f.scope.resize(scopeSize);
    if (s == Status::Leave)
        return land(s);
    if (s != Status::Normal)
        return s;
    if (f.pc < size_t(endIdx) || f.program->records.size() <= f.pc || f.program->records[f.pc].offset >= end)
        f.pc = size_t(endIdx);
    return Status::Normal;
}

Status Interpreter::Run::opTry(const ActionRecord &r)
{
    PayloadReader p(r.payload);
    const uint8_t flags = p.u8();
    const uint16_t trySize = p.u16();
    const uint16_t catchSize = p.u16();
    const uint16_t finallySize = p.u16();
    const bool catchInRegister = flags & 0x04;
    std::string catchName;
    uint8_t catchRegister = 0;
    if (catchInRegister)
        catchRegister = p.u8();
    else
        catchName = p.string();
    if (!p.ok())
        return malformed(r, "short payload");
    const uint32_t tryStart = r.offset + 3 + uint32_t(r.payload.size());
    const uint32_t catchStart = tryStart + trySize;
    const uint32_t finallyStart = catchStart + catchSize;
    const uint32_t end = finallyStart + finallySize;
    if (end > f.blockEnd)
        return malformed(r, "block runs past its enclosing block");
    const long idx[] = {f.program->indexAt(tryStart), f.program->indexAt(catchStart), f.program->indexAt(finallyStart),
                        f.program->indexAt(end)};
    for (long i : idx) {
        if (i < 0)
            return malformed(r, "block ends inside an action");
    }
    const uint32_t savedStart = f.blockStart, savedEnd = f.blockEnd;
    auto runBlock = [&](uint32_t start, uint32_t stop, long startIdx) {
        f.blockStart = start;
        f.blockEnd = stop;
        const Status s = exec(size_t(startIdx), stop);
        f.blockStart = savedStart;
        f.blockEnd = savedEnd;
        return s;
    };
    // A branch from the try or catch block to the finally block or past the statement is how
    // compilers end those blocks: the block ended normally.
    auto endedNormally = [&](Status st) {
        return st == Status::Leave && (f.leaveTarget == finallyStart || f.leaveTarget == end) ? Status::Normal : st;
    };
    Status s = endedNormally(runBlock(tryStart, catchStart, idx[0]));
    if (s == Status::Throw && (flags & 0x01)) {
        const Value thrown = in.m_thrown;
        in.m_thrown = Value();
        if (catchInRegister) {
            if (Value *reg = registerAt(catchRegister))
                *reg = thrown;
        } else {
            defineLocal(catchName, thrown);
        }
        s = endedNormally(runBlock(catchStart, finallyStart, idx[1]));
    }
    if (flags & 0x02) {
        // The finally block runs however the others ended (but not when the script is stopped);
        // ending abruptly itself, it replaces their ending.
        if (s == Status::Abort)
            return s;
        const Value pendingThrow = in.m_thrown;
        const Value pendingReturn = f.returnValue;
        const uint32_t pendingTarget = f.leaveTarget;
        in.m_thrown = Value();
        const Status fs = endedNormally(runBlock(finallyStart, end, idx[2]));
        if (fs != Status::Normal)
            s = fs;
        else {
            in.m_thrown = pendingThrow;
            f.returnValue = pendingReturn;
            f.leaveTarget = pendingTarget;
        }
    }
    if (s != Status::Normal)
        return land(s);
    f.pc = size_t(idx[3]);
    return Status::Normal;
}

Status Interpreter::Run::opWaitForFrame(const ActionRecord &r, bool fromStack)
{
    PayloadReader p(r.payload);
    int frame = 0;
    if (!fromStack)
        frame = p.u16();
    const uint8_t skip = p.u8();
    if (!p.ok())
        return malformed(r, "short payload");
    bool loaded = true;
    if (fromStack) {
        const Value v = pop();
        (void)v;
    }
    (void)frame;
    // Movies are read before the frame that needs them plays: every frame counts as loaded.
    if (!loaded) {
        f.pc = std::min(f.pc + skip, f.program->records.size());
    }
    return Status::Normal;
}

Status Interpreter::Run::opGetURL2(const ActionRecord &r)
{
    PayloadReader p(r.payload);
    const uint8_t flags = p.u8();
    const std::string target = str(pop());
    const std::string url = str(pop());
    if (flags & 0x40) {
        // loadMovie / loadVariables into a clip: left to the engine's loader.
        e.loadInto(url, target, flags & 0x80, targetClip());
        return Status::Normal;
    }
    if (flags & 0x80) {
        e.loadInto(url, target, true, targetClip());
        return Status::Normal;
    }
    opGetURL(url, target);
    return Status::Normal;
}

void Interpreter::Run::opGetURL(const std::string &url, const std::string &target)
{
    if (url.size() >= 10 && swf::equalsIgnoringCase(std::string_view(url).substr(0, 10), "fscommand:"))
        return; // the stage ignores FSCommand, as the original program's container did
    if (target.size() > 6 && swf::equalsIgnoringCase(std::string_view(target).substr(0, 6), "_level")) {
        e.loadInto(url, target, false, targetClip());
        return;
    }
    e.openUrl(url, target);
}

Status Interpreter::Run::opGotoFrame2(const ActionRecord &r)
{
    PayloadReader p(r.payload);
    const uint8_t flags = p.u8();
    int bias = 0;
    if (flags & 0x02)
        bias = p.u16();
    if (!p.ok())
        return malformed(r, "short payload");
    gotoValue(pop(), flags & 0x01, bias);
    return Status::Normal;
}

// Call: runs the actions of a frame of a clip ("/clip:frame" or a frame of the target) now,
// without going there.
Status Interpreter::Run::opCall()
{
    const Value v = pop();
    std::string frame = str(v);
    bool named = false;
    ClipObject *clip = splitFramePath(frame, targetClip(), named);
    if (!clip || !clip->timeline())
        return Status::Normal;
    TimelineInstance *t = clip->timeline();
    int index = -1;
    const double n = stringToNumber(frame, 5);
    if (!std::isnan(n))
        index = int(std::clamp(n, -2147483647.0, 2147483647.0)) - 1; // far ones past every end
    else
        index = t->def().frameOfLabel(frame);
    if (index < 0 || index >= t->def().frameCount())
        return Status::Normal;
    for (const Tag *tag : t->def().frames[size_t(index)].tags) {
        if (const auto *a = std::get_if<DoAction>(&tag->body))
            in.runScript(a->actions, clip, true);
    }
    return in.m_aborting ? Status::Abort : Status::Normal;
}

// ---------------------------------------------------------------------------------------------
// Calls

bool Interpreter::chargeActions(uint64_t count)
{
    m_actionsRun += count;
    return m_depth == 0 || m_actionsRun <= m_engine.actionLimit();
}

const char *Interpreter::Run::pastBounds()
{
    // Looking a name up walks a display list, which scripts can fill with thousands of clips,
    // and a load reads a whole movie: the player's work steps cost an action for every
    // WorkStepsPerAction.
    if (const uint64_t steps = e.player().workSteps() - in.m_workStepsSeen; steps >= WorkStepsPerAction) {
        in.m_workStepsSeen += steps / WorkStepsPerAction * WorkStepsPerAction;
        in.m_actionsRun += steps / WorkStepsPerAction;
        if (in.m_actionsRun > e.actionLimit())
            return "it ran too long";
    }
    if (in.actionsRunInAll() - in.m_frameStart > e.frameActionLimit())
        return "the frame's scripts ran too long";
    if (liveTextBytes() > ScriptLimits::MaxLiveTextBytes)
        return "it holds too much text";
    if (liveProperties() > e.propertyLimit())
        return "its objects hold too many properties";
    if (e.heap().size() > ScriptLimits::MaxObjects)
        return "it holds too many objects";
    return nullptr;
}

bool Interpreter::Run::charge(size_t count)
{
    in.m_actionsRun += count;
    if (in.m_actionsRun <= e.actionLimit())
        return true;
    e.problem("script stopped: it ran too long");
    in.m_aborting = true;
    return false;
}

std::vector<Value> Interpreter::Run::popArgs()
{
    const double n = num(pop());
    const size_t count = n > 0 ? size_t(std::min(n, 65535.0)) : 0;
    if (!charge(count))
        return {};
    std::vector<Value> args;
    args.reserve(count);
    for (size_t i = 0; i < count; ++i)
        args.push_back(pop());
    return args;
}

Status Interpreter::Run::callValue(const Value &fnValue, const Value &thisValue, std::vector<Value> &args, Object *home,
                                   Value &result, bool constructing)
{
    result = Value();
    Object *fnObj = fnValue.asObject();
    if (!fnObj || !fnObj->isFunction())
        return Status::Normal;
    auto *fn = static_cast<FunctionObject *>(fnObj);
    if (fn->native) {
        NativeCall call{e, thisValue, args, fn, f.version, constructing};
        result = e.runNative(fn, call);
        return in.m_aborting ? Status::Abort : Status::Normal;
    }
    if (!fn->code)
        return Status::Normal;
    const auto s = Status(in.invoke(fn, thisValue, args, home, result));
    if (s == Status::Throw || s == Status::Abort)
        return s;
    return Status::Normal;
}

Status Interpreter::Run::opCallFunction()
{
    const std::string name = str(pop());
    std::vector<Value> args = popArgs();
    if (in.m_aborting)
        return Status::Abort;
    // A function found on a `with` object (a clip too) or among a function's locals is called as
    // a method of that object (the locals' object included); one found on the timeline at the
    // scope's base gets the target.
    Value fn;
    Object *holder = nullptr;
    if (name.find_first_of(":/.") == std::string::npos)
        lookupPlain(name, fn, &holder);
    else
        fn = getVariable(name);
    Value self = f.target ? Value(f.target) : Value();
    Object *base = f.scope.empty() ? nullptr : f.scope.front();
    if (ClipObject *c = base && base->isClip() ? e.resolveClip(Value(base)) : nullptr)
        base = c;
    if (holder && holder != base)
        self = Value(holder);
    Value result;
    Status s;
    // super(...) calls the constructor above the running method's prototype.
    if (Object *o = fn.asObject(); o && o->isSuper())
        s = callSuperConstructor(static_cast<SuperObject *>(o), args, result);
    else
        s = callValue(fn, self, args, nullptr, result);
    push(result);
    return s;
}

Status Interpreter::Run::callSuperConstructor(SuperObject *super, std::vector<Value> &args, Value &result)
{
    Object *home = super->home();
    Value ctor = home ? home->get(e, "__constructor__") : Value();
    if (!ctor.isObject() && home && home->proto())
        ctor = home->proto()->get(e, "constructor");
    // A built-in constructor works on the instance as `new` would have it: a plain object takes
    // the class's state (a Date subclass gets a time), one with a state of its own keeps it.
    return callValue(ctor, super->self(), args, home ? home->proto() : nullptr, result, true);
}

Status Interpreter::Run::opCallMethod()
{
    const Value nameValue = pop();
    const Value objValue = pop();
    std::vector<Value> args = popArgs();
    if (in.m_aborting)
        return Status::Abort;
    Value result;
    Status s = Status::Normal;
    Object *maybeSuper = objValue.asObject();
    auto *super = maybeSuper && maybeSuper->isSuper() ? static_cast<SuperObject *>(maybeSuper) : nullptr;
    const bool noName = nameValue.isUndefined() || (nameValue.isString() && nameValue.asString().empty());
    if (noName) {
        if (super) {
            s = callSuperConstructor(super, args, result);
        } else {
            s = callValue(objValue, Value(), args, nullptr, result);
        }
        push(result);
        return s;
    }
    const std::string name = str(nameValue);
    // A method's super is one step up from the prototype of the object it was called on (or
    // from the running method's super), wherever along the chain the method was found: an
    // inherited method that calls super.same() runs itself again one level higher.
    if (super) {
        Object *start = super->home() ? super->home()->proto() : nullptr;
        const Value fn = start ? start->get(e, name) : Value();
        s = callValue(fn, super->self(), args, start, result);
        push(result);
        return s;
    }
    Object *o = e.toObject(objValue);
    if (!o) {
        push(Value());
        return Status::Normal;
    }
    const bool primitive = !objValue.isObject() && !objValue.isMovieClip();
    const Value boxedSelf = primitive && !classIsNative(objValue) ? boxed(objValue) : Value();
    if (Object *b = boxedSelf.asObject())
        o = b;
    const Value fn = objValue.isObject() ? orResolved(o, name, o->get(e, name)) : o->get(e, name);
    Value self = objValue.isMovieClip() ? Value(static_cast<Object *>(e.resolveClip(objValue))) : objValue;
    // A script method called on a string, number or boolean gets a wrapper made for the call
    // as `this`; the built-in methods work on the primitive itself.
    if (primitive) {
        const auto *f = static_cast<const FunctionObject *>(fn.asObject());
        if (boxedSelf.isObject())
            self = boxedSelf;
        else if (f && f->isFunction() && !f->native)
            self = boxed(objValue);
    }
    // A primitive's methods run from its class's prototype.
    Object *home = objValue.isObject() || objValue.isMovieClip() ? o->proto() : o;
    s = callValue(fn, self, args, home, result);
    push(result);
    return s;
}

Status Interpreter::Run::opNewObject()
{
    const std::string name = str(pop());
    std::vector<Value> args = popArgs();
    if (in.m_aborting)
        return Status::Abort;
    const Value ctor = getVariable(name);
    // Flash 4 files have no classes at all: the player warns of `new` there (later files fail
    // quietly, as `new Key()` does).
    if (f.version <= 4 && ctor.isUndefined())
        e.warning("Warning: " + name + " is not a function");
    push(e.construct(ctor.asObject(), args));
    return in.m_aborting ? Status::Abort : Status::Normal;
}

Status Interpreter::Run::opNewMethod()
{
    const Value nameValue = pop();
    const Value objValue = pop();
    std::vector<Value> args = popArgs();
    if (in.m_aborting)
        return Status::Abort;
    Value ctor;
    if (nameValue.isUndefined() || (nameValue.isString() && nameValue.asString().empty()))
        ctor = objValue;
    else
        ctor = getMember(objValue, str(nameValue));
    push(e.construct(ctor.asObject(), args));
    return in.m_aborting ? Status::Abort : Status::Normal;
}

Status Interpreter::Run::opEnumerate(bool fromStack)
{
    Value v = pop();
    if (!fromStack) {
        // Enumerate takes a variable's name.
        v = getVariable(str(v));
    }
    push(Value()); // end marker
    Object *o = v.isObject() ? e.toObject(v) : nullptr;
    if (!o)
        return Status::Normal;
    const std::vector<std::string> names = o->enumerate(e);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        push(Value(*it));
    return Status::Normal;
}

// ---------------------------------------------------------------------------------------------
// Operators

void Interpreter::Run::opAdd2()
{
    const Value b0 = pop(), a0 = pop();
    const Value a = toAddOperand(e, a0, f.version), b = toAddOperand(e, b0, f.version);
    if (a.isString() || b.isString()) {
        std::string s = addOperandText(e, a0, a, f.version);
        s += addOperandText(e, b0, b, f.version);
        if (s.size() > ScriptLimits::MaxStringBytes)
            s.resize(ScriptLimits::MaxStringBytes);
        push(Value(std::move(s)));
        return;
    }
    push(Value(addOperandNumber(e, a, f.version) + addOperandNumber(e, b, f.version)));
}

// Less2 (a < b) and Greater (a > b, as b < a); undefined when either side is NaN.
void Interpreter::Run::opLess2(bool swapped)
{
    Value b = pop(), a = pop();
    if (swapped)
        std::swap(a, b);
    // An object whose valueOf gives no primitive is never less, nor greater: the comparison
    // stops there, before the other side's valueOf runs. A clip is no number (undefined below).
    const auto noPrimitive = [](const Value &v) { return v.isObject() && !v.isMovieClip(); };
    const Value pa = toPrimitive(e, a, f.version);
    if (noPrimitive(pa)) {
        push(Value(false));
        return;
    }
    const Value pb = toPrimitive(e, b, f.version);
    if (noPrimitive(pb)) {
        push(Value(false));
        return;
    }
    if (pa.isString() && pb.isString()) {
        push(Value(pa.asString() < pb.asString()));
        return;
    }
    const double x = num(pa), y = num(pb);
    if (std::isnan(x) || std::isnan(y)) {
        push(Value());
        return;
    }
    push(Value(x < y));
}

void Interpreter::Run::opEquals2()
{
    Value b = pop(), a = pop();
    auto eq = [&](Value x, Value y) -> bool {
        for (int round = 0; round < 4; ++round) {
            if (x.type() == y.type() && !(f.version <= 5 && x.isObject() && !x.isMovieClip())) {
                if (x.isMovieClip())
                    return e.resolveClip(x) == e.resolveClip(y);
                return x.strictEquals(y);
            }
            if (x.isNullish() && y.isNullish())
                return true;
            // An object with no valueOf or toString (such as _global) counts as undefined.
            if (x.isObject() && y.isNullish()) {
                x = toPrimitive(e, x, f.version);
                return x.isNullish();
            }
            if (y.isObject() && x.isNullish()) {
                y = toPrimitive(e, y, f.version);
                return y.isNullish();
            }
            if (x.isNullish() || y.isNullish())
                return false;
            if (x.isNumber() && y.isString())
                return x.asNumber() == num(y);
            if (x.isString() && y.isNumber())
                return num(x) == y.asNumber();
            if (x.isBoolean()) {
                x = Value(num(x));
                continue;
            }
            if (y.isBoolean()) {
                y = Value(num(y));
                continue;
            }
            if (x.isObject() && y.isObject()) {
                // Two objects compare by their valueOf() (two Number objects of 1 are equal).
                if (x.asObject() == y.asObject())
                    return true;
                const Value px = toPrimitive(e, x, f.version), py = toPrimitive(e, y, f.version);
                if (px.isObject() && py.isObject())
                    return px.asObject() == py.asObject();
                x = px;
                y = py;
                continue;
            }
            if (x.isObject()) {
                x = toPrimitive(e, x, f.version);
                if (x.isObject())
                    return false;
                continue;
            }
            if (y.isObject()) {
                y = toPrimitive(e, y, f.version);
                if (y.isObject())
                    return false;
                continue;
            }
            return false;
        }
        return false;
    };
    push(Value(eq(a, b)));
}

void Interpreter::Run::opStringExtract(bool multibyte)
{
    const double countN = num(pop());
    const double indexN = num(pop());
    const std::string s = str(pop());
    // 1-based; an index before the start counts from 1, a negative count means the rest.
    int64_t index = std::isnan(indexN) ? 0 : int64_t(std::clamp(indexN, -1e12, 1e12)) - 1;
    int64_t count = std::isnan(countN) ? 0 : int64_t(std::max(-1.0, std::min(countN, 1e12)));
    if (index < 0)
        index = 0;
    if (multibyte) {
        const std::vector<uint32_t> cps = decodeUtf8(s);
        if (size_t(index) >= cps.size()) {
            push(Value(""));
            return;
        }
        const size_t n = count < 0 ? cps.size() : size_t(count);
        push(Value(encodeUtf8(cps, size_t(index), n)));
        return;
    }
    if (size_t(index) >= s.size()) {
        push(Value(""));
        return;
    }
    push(Value(s.substr(size_t(index), count < 0 ? std::string::npos : size_t(count))));
}

void Interpreter::Run::opTrace()
{
    const Value v = pop();
    // trace() shows undefined by name whatever the file's version.
    e.trace(v.isUndefined() ? std::string("undefined") : str(v));
}

// The original player walks the object's prototype chain until it finds the prototype or the
// chain ends: on a chain that loops it never comes back. Here the script that asked stops, as
// a script the player stops for running too long.
Status Interpreter::Run::opInstanceOf()
{
    Object *ctor = pop().asObject();
    const Value v = pop();
    Object *o = v.isObject() ? e.toObject(v) : nullptr;
    if (!ctor || !o) {
        push(Value(false));
        return Status::Normal;
    }
    Object *proto = ctor->get(e, "prototype").asObject();
    // A prototype hidden from this file's version still counts (a version 5 TextField's).
    if (Property *p = proto ? nullptr : ctor->findOwnAnyVersion("prototype"); p && !p->getter)
        proto = p->value.asObject();
    std::unordered_set<const Object *> seen;
    for (Object *p = o->proto(); p; p = p->proto()) {
        if (!seen.insert(p).second) {
            e.problem("script stopped: instanceof on a prototype chain that loops");
            return Status::Abort;
        }
        if (p == proto) {
            push(Value(true));
            return Status::Normal;
        }
        // Interfaces a class declares (ImplementsOp).
        if (const Property *ifs = p->findOwn("__interfaces__")) {
            if (Object *list = ifs->value.asObject()) {
                const double n = toNumber(e, list->get(e, "length"), f.version);
                for (int i = 0; i < 256 && double(i) < n; ++i) {
                    // An interface matches by its prototype: a class sharing it counts too.
                    Object *iface = list->get(e, std::to_string(i)).asObject();
                    if (iface && (iface == ctor || (proto && iface->get(e, "prototype").asObject() == proto))) {
                        push(Value(true));
                        return Status::Normal;
                    }
                }
            }
        }
    }
    push(Value(false));
    return Status::Normal;
}

void Interpreter::Run::opExtends()
{
    Object *superclass = pop().asObject();
    Object *subclass = pop().asObject();
    if (!superclass || !subclass)
        return;
    Object *superProto = superclass->get(e, "prototype").asObject();
    Object *proto = e.makeObject(superProto ? superProto : e.objectPrototype());
    proto->defineOwn("__constructor__", Value(superclass), PropFlags::DontEnum | PropFlags::Since6);
    subclass->set(e, "prototype", Value(proto));
}

// ---------------------------------------------------------------------------------------------
// Variables and paths

ClipObject *Interpreter::Run::targetClip()
{
    return clipOf(f.target);
}

TimelineInstance *Interpreter::Run::targetTimeline()
{
    ClipObject *clip = f.targetLost ? e.rootClip() : targetClip();
    return clip ? clip->timeline() : nullptr;
}

ClipObject *Interpreter::Run::parentOf(ClipObject *clip)
{
    if (!clip)
        return nullptr;
    DisplayObject *obj = clip->displayObject(e);
    return obj && obj->parent ? e.clipObject(obj->parent) : nullptr;
}

ClipObject *Interpreter::Run::levelClip(std::string_view name)
{
    // _level0 is the movie; other levels hold nothing yet.
    if (name.size() > 6 && name.substr(6) == "0")
        return e.rootClip();
    return e.levelClip(std::string(name.substr(6)));
}

Object *Interpreter::Run::varBase()
{
    return f.scope.empty() ? nullptr : f.scope.front();
}

// The clip of `parent`'s display list with that instance name, if any.
ClipObject *Interpreter::Run::childClipOf(const Value &parent, std::string_view name)
{
    ClipObject *c = clipOf(parent.asObject());
    TimelineInstance *t = c ? c->timeline() : nullptr;
    DisplayObject *child = t ? e.player().childByName(*t, name) : nullptr;
    return child && child->timeline ? e.clipObject(child->timeline.get()) : nullptr;
}

namespace {
// The length of "_levelN" (or "_flashN", an older spelling players still accept) at the start
// of `path`; 0 when it does not start with one.
size_t levelPrefixLength(std::string_view path, Engine &e)
{
    if (path.size() <= 6 || !(e.sameName(path.substr(0, 6), "_level") || e.sameName(path.substr(0, 6), "_flash")))
        return 0;
    size_t k = 6;
    while (k < path.size() && path[k] >= '0' && path[k] <= '9')
        ++k;
    return k > 6 ? k : 0;
}

bool isLevelName(std::string_view name, Engine &e)
{
    const size_t n = levelPrefixLength(name, e);
    return n && n == name.size();
}
}

bool Interpreter::Run::memberOf(const Value &cur, std::string_view name, Value &out)
{
    if (isLevelName(name, e)) {
        ClipObject *l = levelClip(name);
        out = l ? Value(static_cast<Object *>(l)) : Value();
        return l != nullptr;
    }
    if (nameEq(name, "_root")) {
        out = Value(static_cast<Object *>(e.rootClip()));
        return true;
    }
    if (ClipObject *child = childClipOf(cur, name)) {
        out = Value(static_cast<Object *>(child));
        return true;
    }
    if (DisplayObject *field = scrolledField(cur, name)) {
        out = Value(double(nameEq(name, "scroll") ? field->text->scroll() : field->text->maxScroll()));
        return true;
    }
    Object *o = e.toObject(cur);
    if (!o)
        return false;
    out = o->get(e, std::string(name));
    if (o->isClip())
        out.setOrigin(o);
    return !out.isUndefined() && !out.isNull();
}

// Version 5 and later: '/' and ':' separate names everywhere, '.' only until the first '/';
// ".." after '/' or ':' (or first) is the parent; "//" and a leading '.' lead nowhere; empty
// names between ':' and '.' are skipped.
Value Interpreter::Run::targetPath(std::string_view path, Object *base, bool *found)
{
    if (f.version <= 4)
        return targetPathV4(path, base, found);
    *found = false;
    Value cur = base ? Value(base) : Value();
    const size_t n = path.size();
    size_t i = 0;
    bool slash = false;
    if (n && path[0] == '/') {
        cur = Value(static_cast<Object *>(e.rootClip()));
        i = 1;
        slash = true;
        if (i < n && path[i] == '/')
            return {};
    }
    while (i < n) {
        const bool parent = path.substr(i, 2) == ".." && (i + 2 == n || path[i + 2] == '/' || path[i + 2] == ':')
                            && (i == 0 || path[i - 1] == '/' || path[i - 1] == ':');
        if (parent) {
            ClipObject *p = parentOf(clipOf(cur.asObject()));
            if (!p)
                return {};
            cur = Value(static_cast<Object *>(p));
            i += 2;
        } else {
            size_t j = i;
            while (j < n && path[j] != '/' && path[j] != ':' && !(path[j] == '.' && !slash))
                ++j;
            const std::string_view name = path.substr(i, j - i);
            if (name.empty()) {
                if (i == 0 && j < n && path[j] == '.')
                    return {};
            } else {
                Value next;
                if (!memberOf(cur, name, next))
                    return {};
                cur = next;
            }
            i = j;
        }
        if (i < n) {
            if (path[i] == '/') {
                slash = true;
                if (i + 1 < n && path[i + 1] == '/')
                    return {};
            }
            ++i;
        }
    }
    *found = true;
    return cur;
}

// Flash 4 target paths are slash paths of clip names; a level may only come first, and then
// only what follows its first '/' counts.
Value Interpreter::Run::targetPathV4(std::string_view path, Object *base, bool *found)
{
    *found = false;
    Value cur = base ? Value(base) : Value();
    size_t i = 0;
    if (const size_t k = levelPrefixLength(path, e)) {
        ClipObject *l = levelClip(path.substr(0, k));
        if (!l)
            return {};
        cur = Value(static_cast<Object *>(l));
        const size_t slash = path.find('/');
        if (slash == std::string_view::npos) {
            *found = true;
            return cur;
        }
        i = slash + 1;
    } else if (!path.empty() && path[0] == '/') {
        cur = Value(static_cast<Object *>(e.rootClip()));
        i = 1;
    }
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        const std::string_view name = path.substr(i, j - i);
        if (name.empty())
            return {}; // "//"; a trailing '/' ends the loop before
        ClipObject *next = name == ".." ? parentOf(clipOf(cur.asObject())) : childClipOf(cur, name);
        if (!next)
            return {};
        cur = Value(static_cast<Object *>(next));
        i = j + 1;
    }
    *found = true;
    return cur;
}

ClipObject *Interpreter::Run::targetPathClip(std::string_view path, Object *base)
{
    bool found = false;
    const Value v = targetPath(path, base, &found);
    return found && v.isMovieClip() ? e.resolveClip(v) : nullptr;
}

// "name", "a.b.c": the first name is a variable in scope (or a member of `start`), the rest
// members; an empty first name leads nowhere.
Value Interpreter::Run::dotPath(std::string_view path, const Value *start)
{
    size_t dot = path.find('.');
    std::string_view first = path.substr(0, dot);
    if (first.empty())
        return {};
    Value cur;
    Object *holder = nullptr;
    if (start) {
        if (!memberOf(*start, first, cur))
            return {};
    } else if (!lookupPlain(first, cur, &holder)) {
        return {};
    }
    if (holder && holder->isClip())
        cur.setOrigin(holder);
    while (dot != std::string_view::npos) {
        const size_t next = path.find('.', dot + 1);
        const std::string_view name = path.substr(dot + 1, next == std::string_view::npos ? next : next - dot - 1);
        Value v;
        if (!memberOf(cur, name, v))
            return {};
        cur = v;
        dot = next;
    }
    return cur;
}

// "/a/b", "a/b/": clips only, from the root or the current target; ".." is no name here.
Value Interpreter::Run::slashPath(std::string_view path)
{
    Value cur = path[0] == '/' ? Value(static_cast<Object *>(e.rootClip())) : (f.target ? Value(f.target) : Value());
    size_t i = path[0] == '/' ? 1 : 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        if (j == i)
            return {}; // "//"
        Value next;
        if (!memberOf(cur, path.substr(i, j - i), next) || !next.isMovieClip())
            return {};
        cur = next;
        i = j + 1;
    }
    return cur;
}

// What follows "path:" in a variable name, read in `clip` (a clip or another object): more
// "path:" parts, a dot path, or a name taken as it stands.
Value Interpreter::Run::varInClip(const Value &clip, std::string_view rest)
{
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
        if (colon == 0)
            return {};
        bool found = false;
        const Value c = targetPath(rest.substr(0, colon), clip.asObject(), &found);
        return found && c.isObject() ? varInClip(c, rest.substr(colon + 1)) : Value();
    }
    if (rest.find('.') != std::string_view::npos && rest.find('/') == std::string_view::npos)
        return dotPath(rest, &clip);
    Value out;
    memberOf(clip, rest, out);
    return out;
}

bool Interpreter::Run::lookupPlain(std::string_view name, Value &out, Object **holder)
{
    // Flash 4 files have no keywords for clips: "this", "_root" are plain variable names there.
    if (f.version <= 4)
        return lookupScope(name, out, holder);
    using namespace Function2;
    if (nameEq(name, "this")) {
        if (f.hiddenNames & (PreloadThis | SuppressThis)) {
            // Not this call's: version 6 reads the timeline around the function, version 5 nothing.
            if (f.version < 6 || f.scope.empty())
                return false;
            out = Value(f.scope.front());
            return true;
        }
        out = f.thisValue;
        return true;
    }
    // _global came with version 6; older files see a plain (undefined) variable.
    if (f.version >= 6 && nameEq(name, "_global")) {
        out = Value(e.global());
        return true;
    }
    if (nameEq(name, "arguments") && f.arguments && f.activation && !f.activation->findOwn("arguments") &&
        !(f.hiddenNames & (PreloadArguments | SuppressArguments))) {
        out = Value(f.arguments);
        return true;
    }
    // super came with version 6; older files see a plain (undefined) variable.
    if (f.version >= 6 && nameEq(name, "super") && f.callee && !(f.hiddenNames & (PreloadSuper | SuppressSuper))) {
        out = Value(static_cast<Object *>(e.heap().make<SuperObject>(f.home, f.thisValue)));
        return true;
    }
    if (nameEq(name, "_root")) {
        out = Value(static_cast<Object *>(e.rootClip()));
        return true;
    }
    if (isLevelName(name, e)) {
        ClipObject *l = levelClip(name);
        out = l ? Value(static_cast<Object *>(l)) : Value();
        return l != nullptr;
    }
    return lookupScope(name, out, holder);
}

bool Interpreter::Run::lookupScope(std::string_view name, Value &out, Object **holder)
{
    for (auto it = f.scope.rbegin(); it != f.scope.rend(); ++it) {
        Object *o = *it;
        if (o->isClip()) {
            ClipObject *c = e.resolveClip(Value(o));
            if (!c)
                continue;
            o = c;
        }
        if (o->has(e, name)) {
            out = o->get(e, name);
            if (holder)
                *holder = o;
            return true;
        }
    }
    // Flash 4 had no globals: NaN, Infinity and the rest are plain, unset names there.
    if (f.version >= 5 && e.global()->has(e, name)) {
        out = e.global()->get(e, name);
        return true;
    }
    return false;
}

Value Interpreter::Run::getVariable(std::string_view name)
{
    const size_t colon = name.find(':');
    if (f.version <= 4) {
        // Flash 4 has no clip values, and no dot paths: "/a:x" or a plain name.
        Value out;
        if (colon != std::string_view::npos) {
            ClipObject *clip = colon ? targetPathClip(name.substr(0, colon), f.target) : nullptr;
            const std::string_view var = name.substr(colon + 1);
            // Clip properties are GetProperty's alone there: "/a:_x" is an unset variable.
            if (!clip || clipPropertyIndex(var) >= 0)
                return {};
            out = clip->get(e, std::string(var));
        } else {
            lookupPlain(name, out);
        }
        return out.isMovieClip() ? Value() : out;
    }
    if (colon != std::string_view::npos) {
        // The path may end at any object ("/menu/:x" where menu is an object variable).
        bool found = false;
        const Value holder = colon ? targetPath(name.substr(0, colon), f.target, &found) : Value();
        return found && holder.isObject() ? varInClip(holder, name.substr(colon + 1)) : Value();
    }
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        // "/a/b.x": a member of the clip the slash path leads to.
        const size_t dot = name.find('.', slash);
        if (dot == std::string_view::npos)
            return slashPath(name);
        ClipObject *clip = targetPathClip(name.substr(0, dot), f.target);
        if (!clip)
            return {};
        const Value c(static_cast<Object *>(clip));
        return dotPath(name.substr(dot + 1), &c);
    }
    if (name.find('.') != std::string_view::npos)
        return dotPath(name, nullptr);
    Value out;
    Object *holder = nullptr;
    lookupPlain(name, out, &holder);
    if (holder && holder->isClip())
        out.setOrigin(holder);
    return out;
}

bool Interpreter::Run::splitPath(std::string_view name, Object *&holder, std::string_view &leaf, bool &slashVar)
{
    size_t sep = name.rfind(':');
    slashVar = sep != std::string_view::npos;
    if (!slashVar) {
        sep = name.find_last_of(f.version >= 5 ? "./" : "/");
        if (sep == std::string_view::npos || sep == 0 || name.find("..") != std::string_view::npos)
            return false;
    }
    bool found = false;
    const std::string_view path = name.substr(0, sep);
    Value obj = targetPath(path, f.target, &found);
    warnIfPrimitive(found, obj);
    // "this.x", "_global.x", "local.x": a dot path's first name may be a variable in scope.
    if (!found && f.version >= 5 && path.find_first_of("/:") == std::string_view::npos) {
        obj = dotPath(path, nullptr);
        found = obj.isObject();
    }
    holder = found && obj.isObject() ? obj.asObject() : nullptr;
    leaf = name.substr(sep + 1);
    return true;
}

void Interpreter::Run::setVariable(std::string_view name, const Value &value)
{
    Object *holder = nullptr;
    std::string_view leaf;
    bool slashVar = false;
    if (splitPath(name, holder, leaf, slashVar)) {
        if (holder)
            holder->set(e, leaf, value);
        // "/path:var" into nothing is dropped; a dotted name that leads nowhere is a plain name.
        if (holder || slashVar)
            return;
    }
    for (auto it = f.scope.rbegin(); it != f.scope.rend(); ++it) {
        Object *o = *it;
        if (o->isClip()) {
            ClipObject *c = e.resolveClip(Value(o));
            if (!c)
                continue;
            o = c;
        }
        // The first scope object that has the name takes it; a clip only when the name is its
        // own variable or property (not one its prototype gives, nor a child clip). The base clip
        // takes a new variable.
        const bool holds = o->isClip() ? o->findOwn(name) || clipPropertyIndex(name) >= 0 : o->has(e, name);
        if (holds || it + 1 == f.scope.rend()) {
            o->set(e, name, value);
            return;
        }
    }
}

bool Interpreter::Run::deleteVariable(const std::string &name)
{
    // "o.b", "/clip:v": the member where the path leads.
    Object *holder = nullptr;
    std::string_view leaf;
    bool slashVar = false;
    if (splitPath(name, holder, leaf, slashVar))
        return holder ? holder->remove(e, leaf) : false;
    for (auto it = f.scope.rbegin(); it != f.scope.rend(); ++it) {
        Object *o = *it;
        if (o->isClip())
            o = e.resolveClip(Value(o));
        // A function's locals stay: delete of one is false, and a variable of that name further
        // out is not reached.
        if (o && o->findOwn(name))
            return !o->isActivation() && o->remove(e, name);
    }
    return e.global()->findOwn(name) ? e.global()->remove(e, name) : false;
}

void Interpreter::Run::defineLocal(std::string_view name, const Value &value)
{
    if (f.activation) {
        f.activation->defineOwn(name, value);
        return;
    }
    // Outside functions `var` with a path sets the variable where the path leads, if anywhere.
    Object *holder = nullptr;
    std::string_view leaf;
    bool slashVar = false;
    if (splitPath(name, holder, leaf, slashVar)) {
        if (holder)
            holder->set(e, leaf, value);
        return;
    }
    Object *base = varBase();
    if (base && base->isClip())
        base = e.resolveClip(Value(base));
    if (base)
        base->set(e, name, value);
}

Value Interpreter::Run::getMember(const Value &object, const std::string &name)
{
    if (DisplayObject *field = scrolledField(object, name))
        return Value(double(nameEq(name, "scroll") ? field->text->scroll() : field->text->maxScroll()));
    Object *o = e.toObject(object);
    if (!o)
        return {};
    if (o->isSuper()) {
        auto *super = static_cast<SuperObject *>(o);
        Object *start = super->home() ? super->home()->proto() : nullptr;
        return start ? start->get(e, name) : Value();
    }
    // A primitive's members come from its class, with the primitive as `this` for getters; a
    // script that put a constructor of its own in the class's place gets the members of what
    // that constructor makes.
    if (!object.isObject() && !classIsNative(object)) {
        const Value made = boxed(object);
        Object *b = made.asObject();
        return b ? b->get(e, name) : Value();
    }
    if (!object.isObject()) {
        if (object.isString() && nameEq(name, "length"))
            return Value(double(f.version >= 6 ? decodeUtf8(object.asString()).size() : object.asString().size()));
        return o->get(e, name);
    }
    Value v = orResolved(o, name, o->get(e, name));
    if (o->isClip())
        v.setOrigin(o);
    return v;
}

// "myText.scroll" and "myText.maxscroll": the field that shows the variable just read.
DisplayObject *Interpreter::Run::scrolledField(const Value &object, std::string_view name)
{
    if (!object.origin() || !(nameEq(name, "scroll") || nameEq(name, "maxscroll")))
        return nullptr;
    return fieldShowing(e, object);
}

// The constructor of a primitive's class, as the global name finds it now.
static Object *primitiveClass(Engine &e, const Value &primitive)
{
    const char *cls = primitive.isString() ? "String" : primitive.isNumber() ? "Number" : "Boolean";
    Object *ctor = e.global()->get(e, cls).asObject();
    return ctor && ctor->isFunction() ? ctor : nullptr;
}

bool Interpreter::Run::classIsNative(const Value &primitive)
{
    if (!primitive.isString() && !primitive.isNumber() && !primitive.isBoolean())
        return true;
    const auto *ctor = static_cast<const FunctionObject *>(primitiveClass(e, primitive));
    return !ctor || ctor->native;
}

// A wrapper of a primitive made by `new` of its class's constructor (undefined when there is none).
Value Interpreter::Run::boxed(const Value &primitive)
{
    Object *ctor = primitiveClass(e, primitive);
    return ctor ? e.construct(ctor, std::span<const Value>(&primitive, 1)) : Value();
}

// A member a script asks for that the object does not have goes to its __resolve method, if it
// has one. Only scripts' own reads do: the player looking for event methods never does.
Value Interpreter::Run::orResolved(Object *o, const std::string &name, Value found)
{
    if (!found.isUndefined() || nameEq(name, "__resolve") || o->has(e, name))
        return found;
    const Value resolver = o->get(e, "__resolve");
    Object *fn = resolver.asObject();
    if (!fn || !fn->isFunction())
        return found;
    const Value arg(name);
    return e.callFunction(fn, Value(o), std::span<const Value>(&arg, 1));
}

void Interpreter::Run::setMember(const Value &object, const std::string &name, const Value &value)
{
    if (DisplayObject *field = nameEq(name, "scroll") ? scrolledField(object, name) : nullptr) {
        const double line = num(value);
        if (std::isfinite(line))
            field->text->setScroll(int(std::clamp(line, -1e6, 1e6)));
        return;
    }
    if (!object.isObject())
        return;
    Object *o = e.toObject(object);
    if (o)
        o->set(e, name, value);
}

void Interpreter::Run::opSetTarget(const std::string &target)
{
    if (target.empty()) {
        f.target = f.originalTarget;
        f.targetLost = false;
        if (!f.scope.empty())
            f.scope[0] = f.originalTarget;
        return;
    }
    bool found = false;
    const Value v = targetPath(target, f.originalTarget, &found);
    warnIfPrimitive(found, v);
    setTargetClip(found && v.isMovieClip() ? e.resolveClip(v) : nullptr, "\"" + target + "\"");
}

void Interpreter::Run::setTargetClip(ClipObject *clip, const std::string &what)
{
    // A target that names no clip sends the block to the root: its gotos move the root's
    // timeline and its names are the root's; but it has no properties of its own
    // (getProperty("", _target) is undefined there).
    f.target = clip;
    f.targetLost = !clip;
    if (!clip)
        e.problem("tellTarget: no clip at " + what);
    Object *base = clip ? clip : e.rootClip();
    if (base && !f.scope.empty())
        f.scope[0] = base;
}

Object *Interpreter::Run::resolveTargetValue(const Value &v)
{
    if (v.isMovieClip())
        return e.resolveClip(v);
    const std::string path = str(v);
    if (path.empty())
        return targetClip();
    bool found = false;
    const Value r = targetPath(path, f.target, &found);
    warnIfPrimitive(found, r);
    if (!found)
        return nullptr;
    if (r.isMovieClip())
        return e.resolveClip(r);
    // Text fields answer GetProperty and SetProperty too.
    Object *o = r.asObject();
    return o && std::string_view(o->className()) == "TextField" ? o : nullptr;
}

void Interpreter::Run::opGetProperty()
{
    const int i = propertyIndex(num(pop()));
    Object *clip = resolveTargetValue(pop());
    if (!clip || i < 0) {
        push(Value());
        return;
    }
    push(clip->get(e, propertyNames[i]));
}

void Interpreter::Run::opSetProperty()
{
    const Value value = pop();
    const int i = propertyIndex(num(pop()));
    Object *clip = resolveTargetValue(pop());
    if (!clip || i < 0)
        return;
    clip->set(e, propertyNames[i], value);
}

// The depth operand is as the timeline counts depths: duplicateMovieClip(mc, name, d) is
// compiled to push d + 16384.
void Interpreter::Run::opCloneSprite()
{
    const double depth = std::trunc(num(pop())) - 16384;
    const std::string name = str(pop());
    Object *source = resolveTargetValue(pop());
    if (!(depth >= std::numeric_limits<int32_t>::min() && depth <= std::numeric_limits<int32_t>::max()))
        return;
    if (ClipObject *clip = clipOf(source))
        e.duplicateClip(clip, name, int(depth));
}

void Interpreter::Run::opRemoveSprite()
{
    if (ClipObject *clip = clipOf(resolveTargetValue(pop())))
        e.removeClip(clip);
}

void Interpreter::Run::opStartDrag()
{
    Object *target = resolveTargetValue(pop());
    const bool lockCenter = boolean(pop());
    const bool constrain = boolean(pop());
    double box[4] = {0, 0, 0, 0};
    if (constrain) {
        box[3] = num(pop()); // y2
        box[2] = num(pop()); // x2
        box[1] = num(pop()); // y1
        box[0] = num(pop()); // x1
    }
    if (ClipObject *clip = clipOf(target))
        e.startDrag(clip->displayObject(e), lockCenter, constrain ? box : nullptr);
}

// ---------------------------------------------------------------------------------------------
// Timeline helpers

void Interpreter::Run::gotoFrame(TimelineInstance *t, int frameIndex, bool play)
{
    if (!t || frameIndex < 0)
        return;
    e.player().gotoFrameOf(*t, frameIndex, play);
}

bool Interpreter::Run::gotoLabelOf(TimelineInstance *t, const std::string &label, bool play)
{
    if (!t)
        return false;
    const int frame = e.frameOfLabel(*t, label);
    if (frame < 0)
        return false;
    gotoFrame(t, frame, play);
    return true;
}

// A frame named with its clip: "path:frame", or in dot syntax "path.frame" when the path names
// a clip (slashes never end the path: "/a/b/4" is a frame of the target, and "4.8" with no clip
// "4" is a label). Leaves the frame in `frame` and returns the clip it belongs to (`target` when
// none is named); `named` tells whether one was, nullptr then meaning it is not there.
ClipObject *Interpreter::Run::splitFramePath(std::string &frame, ClipObject *target, bool &named)
{
    named = false;
    const size_t colon = frame.rfind(':');
    if (colon != std::string::npos) {
        named = true;
        ClipObject *clip = targetPathClip(frame.substr(0, colon), f.target);
        frame = frame.substr(colon + 1);
        return clip;
    }
    const size_t dot = frame.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return target;
    ClipObject *clip = targetPathClip(frame.substr(0, dot), f.target);
    if (!clip)
        return target;
    named = true;
    frame = frame.substr(dot + 1);
    return clip;
}

// GotoFrame2's operand: a frame number, a label, or "path:frame". Text is a frame number only
// when it is digits alone ("Infinity" and "4.8" are labels), and so is a number with a
// fraction, by the way it prints.
void Interpreter::Run::gotoValue(const Value &frame, bool play, int bias)
{
    TimelineInstance *t = targetTimeline();
    const bool fraction = frame.isNumber() && std::isfinite(frame.asNumber())
                          && frame.asNumber() != std::trunc(frame.asNumber());
    // An object names its frame by its text (toString), a String object by the text it holds.
    Object *object = frame.isObject() && !frame.isMovieClip() ? frame.asObject() : nullptr;
    if (frame.isString() || fraction || object) {
        std::string s = object && object->primitive().isString() ? object->primitive().asString() : str(frame);
        bool named = false;
        ClipObject *clip = splitFramePath(s, nullptr, named);
        if (named)
            t = clip ? clip->timeline() : nullptr;
        if (!t)
            return;
        const bool digits = !s.empty() && s.size() <= 9
                            && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            gotoFrame(t, std::stoi(s) - 1 + bias, play);
            return;
        }
        gotoLabelOf(t, s, play);
        return;
    }
    const double n = num(frame);
    if (!std::isfinite(n) || !t)
        return;
    gotoFrame(t, int(std::clamp(n, -1e9, 1e9)) - 1 + bias, play);
}

} // namespace swf::script
