#include "interpreter.h"

#include "engine.h"

namespace swf::script {

struct Frame
{
};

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

Interpreter::Interpreter(Engine &engine) : m_engine(engine) {}
Interpreter::~Interpreter() = default;

void Interpreter::runScript(std::span<const uint8_t>, Object *) {}

Value Interpreter::callScript(FunctionObject *, const Value &, std::span<const Value>, bool)
{
    return {};
}

void Interpreter::markRoots(Marker &m)
{
    for (const Value &v : m_globalRegisters)
        m.mark(v);
    for (const Value &v : m_stack)
        m.mark(v);
}

} // namespace swf::script
