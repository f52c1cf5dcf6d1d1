// Writes bit-packed and byte-aligned SWF values; the mirror of BitReader. A value that does not
// fit its field fails the writer (sticky, like the reader): the caller checks ok() once per
// record.
#pragma once

#include "types.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace swf {

// Bits needed for a value in an unsigned or signed (two's complement) field.
unsigned unsignedBits(uint32_t v);
unsigned signedBits(int32_t v);

class BitWriter {
public:
    void writeUB(uint32_t v, unsigned n);
    void writeSB(int32_t v, unsigned n);
    void writeFB(int32_t v, unsigned n) { writeSB(v, n); }
    void writeTwips(Twips v, unsigned n) { writeSB(v.value, n); }
    void writeFlag(bool b) { writeUB(b ? 1 : 0, 1); }
    // Pads a partly written byte with zero bits.
    void alignToByte();

    void writeU8(uint8_t v);
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeS16(int16_t v) { writeU16(static_cast<uint16_t>(v)); }
    void writeString(std::string_view s); // with its terminating zero
    void writeBytes(std::span<const uint8_t> b);

    void writeRect(const Rect &r);
    void writeMatrix(const Matrix &m);
    void writeCxForm(const CxForm &c, bool withAlpha);
    void writeRgb(Rgba c);
    void writeRgba(Rgba c);

    size_t size() const { return m_out.size(); } // bytes so far, a partly written one counting
    Bytes &bytes() { return m_out; }
    // Overwrites a byte-aligned 16/32-bit value written earlier (lengths and offsets).
    void patchU16(size_t at, uint16_t v);
    void patchU32(size_t at, uint32_t v);
    Bytes take() { alignToByte(); return std::move(m_out); }

    bool ok() const { return !m_failed; }
    const std::string &error() const { return m_error; }
    void fail(std::string reason);

private:
    void writeBits(uint32_t v, unsigned n);

    Bytes m_out;
    unsigned m_bit = 0; // bits used in the last byte of m_out (0: none partly written)
    bool m_failed = false;
    std::string m_error;
};

} // namespace swf
