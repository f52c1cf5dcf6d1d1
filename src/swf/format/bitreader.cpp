/*
 * Reads bit fields and byte values from a span by moving one shared cursor, m_pos and m_bit. Byte
 * reads align the cursor and then ask need() whether enough data is left; readUB makes its own
 * check in bits. The composite records are built from these primitives, so an overrun in any field
 * marks the whole reader failed and the remaining fields read as zero.
 */
#include "bitreader.h"

#include <cstring>

namespace swf {

void BitReader::fail(std::string reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_error = std::move(reason);
}

// Bounds check for the byte-aligned reads, which must align first because they index from m_pos.
// On overrun the cursor jumps to the end, so a loop that runs until atEnd() stops.
bool BitReader::need(size_t bytes, const char *what)
{
    if (m_failed)
        return false;
    // Comparing with what is left, rather than adding to m_pos, keeps a huge count from
    // overflowing.
    if (bytes > remaining()) {
        fail(std::string("data ends inside ") + what + " at offset " + std::to_string(absoluteOffset()));
        m_pos = m_data.size();
        m_bit = 0;
        return false;
    }
    return true;
}

// Builds the value from the top down, taking from each byte as many bits as it can. With m_bit at
// 5 and n = 6, it takes the low three bits of the current byte, then the top three of the next.
uint32_t BitReader::readUB(unsigned n)
{
    if (n == 0 || m_failed)
        return 0;
    if (n > 32) {
        fail("bit field wider than 32 bits at offset " + std::to_string(absoluteOffset()));
        return 0;
    }
    // Bits available: the rest of the current byte plus the whole bytes after it.
    const size_t bitsLeft = m_pos < m_data.size() ? (m_data.size() - m_pos) * 8 - m_bit : 0;
    // The whole field is checked before a bit is taken, so the loop needs no test of its own and a
    // cut-off field gives 0, not a partial value.
    if (n > bitsLeft) {
        fail("data ends inside a bit field at offset " + std::to_string(absoluteOffset()));
        m_pos = m_data.size();
        m_bit = 0;
        return 0;
    }
    uint64_t value = 0;
    unsigned want = n;
    while (want > 0) {
        const unsigned avail = 8 - m_bit;
        const unsigned take = want < avail ? want : avail;
        const uint8_t byte = m_data[m_pos];
        const unsigned shift = avail - take;
        const uint8_t bits = static_cast<uint8_t>((byte >> shift) & ((1u << take) - 1));
        value = (value << take) | bits;
        want -= take;
        m_bit += take;
        if (m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
    }
    return static_cast<uint32_t>(value);
}

int32_t BitReader::readSB(unsigned n)
{
    const uint32_t raw = readUB(n);
    // Width 0 has no sign bit, and n - 1 would make the shift below invalid. At 32 bits the value
    // already fills the type.
    if (n == 0 || n >= 32)
        return static_cast<int32_t>(raw);
    // Extends the sign by flipping the sign bit and subtracting it. For n = 5, raw 30 gives (30 ^
    // 16) - 16 = -2, while raw 6 gives 22 - 16 = 6.
    const uint32_t sign = 1u << (n - 1);
    return static_cast<int32_t>((raw ^ sign) - sign);
}

uint8_t BitReader::readU8()
{
    alignToByte();
    if (!need(1, "a byte"))
        return 0;
    return m_data[m_pos++];
}

uint16_t BitReader::readU16()
{
    alignToByte();
    if (!need(2, "a 16-bit value"))
        return 0;
    const uint16_t v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

uint32_t BitReader::readU32()
{
    alignToByte();
    if (!need(4, "a 32-bit value"))
        return 0;
    // Widening each byte before the shift matters for the last one: 0x80 or more shifted by 24
    // would not fit a signed int.
    const uint32_t v = uint32_t(m_data[m_pos]) | (uint32_t(m_data[m_pos + 1]) << 8)
        | (uint32_t(m_data[m_pos + 2]) << 16) | (uint32_t(m_data[m_pos + 3]) << 24);
    m_pos += 4;
    return v;
}

// An empty string and a failed read both return an empty result; only ok() tells them apart.
std::string BitReader::readString()
{
    alignToByte();
    if (m_failed)
        return {};
    const size_t start = m_pos;
    const void *nul = m_pos < m_data.size() ? std::memchr(m_data.data() + m_pos, 0, m_data.size() - m_pos) : nullptr;
    if (!nul) {
        fail("unterminated string at offset " + std::to_string(absoluteOffset()));
        m_pos = m_data.size();
        return {};
    }
    const size_t end = static_cast<const uint8_t *>(nul) - m_data.data();
    m_pos = end + 1;
    return std::string(reinterpret_cast<const char *>(m_data.data() + start), end - start);
}

// The view points into the data the reader was built on and is valid only as long as that data is.
std::span<const uint8_t> BitReader::readBytes(size_t n)
{
    alignToByte();
    if (!need(n, "a block of bytes"))
        return {};
    auto s = m_data.subspan(m_pos, n);
    m_pos += n;
    return s;
}

std::span<const uint8_t> BitReader::readRest()
{
    alignToByte();
    if (m_failed)
        return {};
    auto s = m_data.subspan(std::min(m_pos, m_data.size()));
    m_pos = m_data.size();
    return s;
}

BitReader BitReader::sub(size_t n)
{
    alignToByte();
    // Taken after aligning but before readBytes moves on, so the new reader reports offsets within
    // the whole file.
    const size_t base = absoluteOffset();
    auto bytes = readBytes(n);
    BitReader r(bytes, base);
    // Without this the child would look like a good reader over an empty record.
    if (m_failed)
        r.fail(m_error);
    return r;
}

// `pos` counts from the start of this reader's own data, and the end itself is allowed. A rejected
// seek leaves the cursor where it was, and a failed reader cannot be revived by seeking.
void BitReader::seek(size_t pos)
{
    if (m_failed)
        return;
    if (pos > m_data.size()) {
        fail("offset " + std::to_string(m_baseOffset + pos) + " lies beyond the record's end");
        return;
    }
    m_pos = pos;
    m_bit = 0;
}

Rect BitReader::readRect()
{
    alignToByte();
    Rect r;
    // One width serves all four values. Width 0 makes them all zero, and the record then takes a
    // single byte.
    const unsigned nbits = readUB(5);
    r.xMin = readTwips(nbits);
    r.xMax = readTwips(nbits);
    r.yMin = readTwips(nbits);
    r.yMax = readTwips(nbits);
    alignToByte();
    return r;
}

// Scale and rotation are each optional and keep the defaults of Matrix when absent. The
// translation has no flag and is always read.
Matrix BitReader::readMatrix()
{
    alignToByte();
    Matrix m;
    if (readFlag()) {
        const unsigned n = readUB(5);
        m.scaleX = readFB(n);
        m.scaleY = readFB(n);
    }
    if (readFlag()) {
        const unsigned n = readUB(5);
        m.rotateSkew0 = readFB(n);
        m.rotateSkew1 = readFB(n);
    }
    const unsigned n = readUB(5);
    m.translateX = readTwips(n);
    m.translateY = readTwips(n);
    alignToByte();
    return m;
}

CxForm BitReader::readCxForm(bool withAlpha)
{
    alignToByte();
    CxForm c;
    // The flag for the add terms comes first, yet the multiply terms are stored first. The width
    // has four bits, so values are at most 15 bits wide and the casts to int16_t lose nothing.
    const bool hasAdd = readFlag();
    const bool hasMult = readFlag();
    const unsigned n = readUB(4);
    if (hasMult) {
        c.redMult = static_cast<int16_t>(readSB(n));
        c.greenMult = static_cast<int16_t>(readSB(n));
        c.blueMult = static_cast<int16_t>(readSB(n));
        if (withAlpha)
            c.alphaMult = static_cast<int16_t>(readSB(n));
    }
    if (hasAdd) {
        c.redAdd = static_cast<int16_t>(readSB(n));
        c.greenAdd = static_cast<int16_t>(readSB(n));
        c.blueAdd = static_cast<int16_t>(readSB(n));
        if (withAlpha)
            c.alphaAdd = static_cast<int16_t>(readSB(n));
    }
    alignToByte();
    return c;
}

Rgba BitReader::readRgb()
{
    Rgba c;
    c.r = readU8();
    c.g = readU8();
    c.b = readU8();
    return c;
}

Rgba BitReader::readRgba()
{
    Rgba c;
    c.r = readU8();
    c.g = readU8();
    c.b = readU8();
    c.a = readU8();
    return c;
}

} // namespace swf
