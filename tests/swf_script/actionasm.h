#pragma once

// Builds action bytes for tests: pushes, plain actions, and actions with payloads.

#include "format/actions.h"

#include <cstring>
#include <string>
#include <vector>

namespace scripttest {

class Asm
{
public:
    Asm &str(const std::string &s)
    {
        std::vector<uint8_t> p{0};
        p.insert(p.end(), s.begin(), s.end());
        p.push_back(0);
        return with(swf::ActionCode::Push, p);
    }
    Asm &num(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        const uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
        std::vector<uint8_t> p{6};
        for (uint32_t w : {hi, lo})
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(w >> (8 * i)));
        return with(swf::ActionCode::Push, p);
    }
    Asm &boolean(bool b) { return with(swf::ActionCode::Push, {5, uint8_t(b)}); }
    Asm &undef() { return with(swf::ActionCode::Push, {3}); }
    Asm &reg(uint8_t n) { return with(swf::ActionCode::Push, {4, n}); }
    Asm &op(swf::ActionCode c)
    {
        m_bytes.push_back(uint8_t(c));
        return *this;
    }
    Asm &with(swf::ActionCode c, const std::vector<uint8_t> &payload)
    {
        m_bytes.push_back(uint8_t(c));
        m_bytes.push_back(uint8_t(payload.size()));
        m_bytes.push_back(uint8_t(payload.size() >> 8));
        m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    Asm &jump(swf::ActionCode c, int16_t delta) { return with(c, {uint8_t(delta), uint8_t(uint16_t(delta) >> 8)}); }
    // DefineFunction name(params) { body }.
    Asm &function(const std::string &name, const std::vector<std::string> &params, const Asm &body)
    {
        std::vector<uint8_t> p(name.begin(), name.end());
        p.push_back(0);
        p.push_back(uint8_t(params.size()));
        p.push_back(0);
        for (const std::string &param : params) {
            p.insert(p.end(), param.begin(), param.end());
            p.push_back(0);
        }
        const size_t size = body.m_bytes.size();
        p.push_back(uint8_t(size));
        p.push_back(uint8_t(size >> 8));
        with(swf::ActionCode::DefineFunction, p);
        m_bytes.insert(m_bytes.end(), body.m_bytes.begin(), body.m_bytes.end());
        return *this;
    }
    // DefineFunction2 name() with `registers` registers and the given preload/suppress flags.
    Asm &function2(const std::string &name, uint8_t registers, uint16_t flags, const Asm &body)
    {
        std::vector<uint8_t> p(name.begin(), name.end());
        p.push_back(0);
        p.insert(p.end(), {0, 0, registers, uint8_t(flags), uint8_t(flags >> 8)});
        const size_t size = body.m_bytes.size();
        p.push_back(uint8_t(size));
        p.push_back(uint8_t(size >> 8));
        with(swf::ActionCode::DefineFunction2, p);
        m_bytes.insert(m_bytes.end(), body.m_bytes.begin(), body.m_bytes.end());
        return *this;
    }
    Asm &null() { return with(swf::ActionCode::Push, {2}); }
    // tellTarget(path) as Flash 4 writes it; "" goes back to the script's own clip.
    Asm &setTarget(const std::string &path)
    {
        std::vector<uint8_t> p(path.begin(), path.end());
        p.push_back(0);
        return with(swf::ActionCode::SetTarget, p);
    }
    // With over the value on the stack: { body }.
    Asm &withBlock(const Asm &body)
    {
        const size_t size = body.m_bytes.size();
        with(swf::ActionCode::With, {uint8_t(size), uint8_t(size >> 8)});
        m_bytes.insert(m_bytes.end(), body.m_bytes.begin(), body.m_bytes.end());
        return *this;
    }
    // try { tryBody } catch (name) { catchBody } finally { finallyBody }: a block is left out
    // when its Asm is null; a catch name starting with 'r' and a digit catches into that register.
    Asm &tryBlock(const Asm &tryBody, const Asm *catchBody, const std::string &catchName, const Asm *finallyBody)
    {
        const bool inRegister = catchName.size() == 2 && catchName[0] == 'r' && catchName[1] >= '0' && catchName[1] <= '9';
        const size_t t = tryBody.size(), c = catchBody ? catchBody->size() : 0, f = finallyBody ? finallyBody->size() : 0;
        std::vector<uint8_t> p{uint8_t((catchBody ? 1 : 0) | (finallyBody ? 2 : 0) | (inRegister ? 4 : 0)),
                               uint8_t(t), uint8_t(t >> 8), uint8_t(c), uint8_t(c >> 8), uint8_t(f), uint8_t(f >> 8)};
        if (inRegister)
            p.push_back(uint8_t(catchName[1] - '0'));
        else {
            p.insert(p.end(), catchName.begin(), catchName.end());
            p.push_back(0);
        }
        with(swf::ActionCode::Try, p);
        append(tryBody);
        if (catchBody)
            append(*catchBody);
        if (finallyBody)
            append(*finallyBody);
        return *this;
    }
    Asm &append(const Asm &more)
    {
        m_bytes.insert(m_bytes.end(), more.m_bytes.begin(), more.m_bytes.end());
        return *this;
    }
    Asm &trace() { return op(swf::ActionCode::Trace); }
    size_t size() const { return m_bytes.size(); }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> b = m_bytes;
        b.push_back(0);
        return b;
    }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace scripttest
