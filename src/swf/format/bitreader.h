// Reads the SWF's bit-packed and byte-aligned values from a bounded span.
//
// Failure is sticky: the first overrun (or a caller's fail()) records a reason, every later read
// returns zero, and the caller checks ok() once per record instead of after every field.
#pragma once

#include "types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace swf {

class BitReader {
public:
    BitReader() = default;
    explicit BitReader(std::span<const uint8_t> data, size_t baseOffset = 0)
        : m_data(data), m_baseOffset(baseOffset) {}

    // Bit fields, most significant bit first. n may be 0 (reads nothing, gives 0) up to 32.
    uint32_t readUB(unsigned n);
    int32_t readSB(unsigned n);
    int32_t readFB(unsigned n) { return readSB(n); } // 16.16 fixed point, kept raw
    Twips readTwips(unsigned n) { return Twips{readSB(n)}; }
    bool readFlag() { return readUB(1) != 0; }
    // Drops the rest of a partly read byte; byte reads do this themselves.
    void alignToByte()
    {
        if (m_bit != 0) {
            ++m_pos;
            m_bit = 0;
        }
    }

    // Byte-aligned little-endian values.
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    int16_t readS16() { return static_cast<int16_t>(readU16()); }
    int32_t readS32() { return static_cast<int32_t>(readU32()); }
    // A zero-terminated string; the terminator is consumed, not returned. A string that runs to
    // the end of the data without one is an overrun.
    std::string readString();
    // n bytes as a view into the data (empty on overrun).
    std::span<const uint8_t> readBytes(size_t n);
    // Everything left.
    std::span<const uint8_t> readRest();
    Bytes readBytesCopy(size_t n) { auto s = readBytes(n); return Bytes(s.begin(), s.end()); }
    Bytes readRestCopy() { auto s = readRest(); return Bytes(s.begin(), s.end()); }

    // A reader over the next n bytes, which this reader skips. On overrun both fail.
    BitReader sub(size_t n);

    // Composite records shared by many tags.
    Rect readRect();
    Matrix readMatrix();
    CxForm readCxForm(bool withAlpha);
    Rgba readRgb();
    Rgba readRgba();

    bool ok() const { return !m_failed; }
    const std::string &error() const { return m_error; }
    // Marks the reader failed with a reason unless it already failed (the first reason stays).
    void fail(std::string reason);

    size_t position() const { return m_pos + (m_bit != 0 ? 1 : 0); } // bytes consumed, a partly read byte counting
    size_t size() const { return m_data.size(); }
    size_t remaining() const { return m_data.size() - std::min(position(), m_data.size()); }
    bool atEnd() const { return remaining() == 0; }
    size_t absoluteOffset() const { return m_baseOffset + position(); } // in the whole file
    // Moves to a byte position inside the data (fails beyond it).
    void seek(size_t pos);

private:
    bool need(size_t bytes, const char *what);

    std::span<const uint8_t> m_data;
    size_t m_baseOffset = 0;
    size_t m_pos = 0;   // index of the current byte
    unsigned m_bit = 0; // bits of m_data[m_pos] already consumed (0..7); when nonzero, m_pos's byte is "in use"
    bool m_failed = false;
    std::string m_error;
};

} // namespace swf
