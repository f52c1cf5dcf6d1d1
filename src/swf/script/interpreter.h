// The AVM1 interpreter: a loop over decoded actions, one method per opcode. Frame scripts,
// button and clip actions and function bodies all run here, on the engine's stack, with a
// scope chain (the target clip, closures' scopes, activations, `with` objects).
#pragma once

#include "object.h"
#include "value.h"

#include "format/actions.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace swf::script {

class Engine;
struct Frame;

// Decoded action bytes: the records in order, and what jumps need to find them.
struct Program
{
    Bytes bytes;
    std::vector<ActionRecord> records;
    // Functions defined in this program, by the DefineFunction's index; made on first run.
    mutable std::unordered_map<size_t, std::shared_ptr<const FunctionCode>> functions;
    // Index of the record at `offset`; records.size() for the end; -1 when no record starts there.
    long indexAt(uint32_t offset) const;
};

struct FunctionCode
{
    std::string name;
    struct Param
    {
        uint8_t reg = 0; // DefineFunction2: register it goes to (0: none, the name is a local)
        std::string name;
    };
    std::vector<Param> params;
    bool isFunction2 = false;
    uint8_t registerCount = 0;
    uint16_t flags = 0; // DefineFunction2's preload/suppress bits
    std::shared_ptr<const Program> body;
    std::shared_ptr<const std::vector<std::string>> constants; // the pool at definition
    int version = 6;
};

// DefineFunction2 flag bits.
namespace Function2 {
constexpr uint16_t PreloadThis = 0x01, SuppressThis = 0x02, PreloadArguments = 0x04, SuppressArguments = 0x08;
constexpr uint16_t PreloadSuper = 0x10, SuppressSuper = 0x20, PreloadRoot = 0x40, PreloadParent = 0x80;
constexpr uint16_t PreloadGlobal = 0x100;
} // namespace Function2

class Interpreter
{
public:
    explicit Interpreter(Engine &engine);
    ~Interpreter();

    // Runs a script with `target` (a clip object) as target, `this` and base scope. With
    // `keepStack` what it leaves on the stack stays there for the caller (Call shares its stack).
    void runScript(std::span<const uint8_t> bytes, Object *target, bool keepStack = false);
    // Calls a script function.
    Value callScript(FunctionObject *fn, const Value &thisValue, std::span<const Value> args, bool constructing);

    // The four registers scripts outside DefineFunction2 bodies share.
    std::array<Value, 4> &globalRegisters() { return m_globalRegisters; }
    int depth() const { return m_depth; }
    // Script frames (functions and scripts) running now.
    size_t frameCount() const { return m_frames.size(); }
    // Whether the innermost running function was called by `new`.
    bool runningConstructor() const;
    // What a target path ("a.b", "/a/b", "_level0:a", a variable holding a clip) leads to from
    // the running script's target, as its own actions would find it (from the root when no
    // script runs); undefined when it leads nowhere.
    Value scriptTargetPath(std::string_view path);

    // Work a native function did for the running script (elements it went through, pieces it
    // made), counted as that many actions against the script's budget.
    // False when that passes the budget: the native should then do nothing more.
    bool chargeActions(uint64_t count);
    // A frame tick begins: its scripts' actions are counted from here.
    void startFrame() { m_frameStart = actionsRunInAll(); }
    // Actions run since the interpreter was made (for benchmarks).
    uint64_t actionsRunInAll() const { return m_actionsBefore + m_actionsRun; }
    void markRoots(Marker &m);

private:
    class Run;
    std::shared_ptr<const Program> program(std::span<const uint8_t> bytes);
    // Runs a script function; the status of how it ended (see interpreter.cpp).
    int invoke(FunctionObject *fn, const Value &thisValue, std::vector<Value> &args, Object *home, Value &result,
               bool constructing = false);

    Engine &m_engine;
    std::array<Value, 4> m_globalRegisters;
    std::vector<Value> m_stack;
    std::vector<Frame *> m_frames; // running frames, innermost last (their scopes are roots)
    std::unordered_map<const uint8_t *, std::shared_ptr<const Program>> m_programs;
    size_t m_stackBase = 0;     // the running frame's share of the stack starts here
    int m_depth = 0;
    uint64_t m_actionsRun = 0;  // since the outermost script started
    uint64_t m_actionsBefore = 0; // in the outermost scripts before that
    uint64_t m_workStepsSeen = 0; // the player's work steps already counted as actions
    uint64_t m_frameStart = 0;    // actionsRunInAll() when the frame tick began
    bool m_aborting = false;    // a limit was hit: unwind the whole script
    Value m_thrown;             // what Throw threw, while it unwinds
};

} // namespace swf::script
