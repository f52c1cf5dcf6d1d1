/*
 * Builds SWF records in one growing byte buffer. writeUB and writeSB check that a value fits and
 * pass it to writeBits, which packs it bit by bit; the byte writers start on a fresh byte. A value
 * that does not fit marks the writer failed, but its low bits are still written, so ok() has to be
 * checked before the bytes are used. The composite records work out the narrowest shared width
 * first and then write it ahead of the fields.
 */
#include "bitwriter.h"

#include <algorithm>
#include <bit>

namespace swf {

unsigned unsignedBits(uint32_t v)
{
    return static_cast<unsigned>(std::bit_width(v));
}

unsigned signedBits(int32_t v)
{
    // Zero needs no bits at all, because a field of width 0 reads back as 0.
    if (v == 0)
        return 0;
    // A negative value is inverted so that its leading ones become zeros, and one bit is added for
    // the sign: -8 becomes 7 and needs 3 + 1 = 4 bits, while 8 needs 5. Working unsigned also
    // covers the smallest int32_t, which needs 32.
    const uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return static_cast<unsigned>(std::bit_width(magnitude)) + 1;
}

void BitWriter::fail(std::string reason)
{
    if (!m_failed) {
        m_failed = true;
        m_error = std::move(reason);
    }
}

void BitWriter::writeSB(int32_t v, unsigned n)
{
    if (signedBits(v) > n)
        fail("value " + std::to_string(v) + " does not fit a " + std::to_string(n) + "-bit signed field");
    writeBits(static_cast<uint32_t>(v), n);
}

void BitWriter::writeUB(uint32_t v, unsigned n)
{
    if (n > 32 || unsignedBits(v) > n)
        fail("value " + std::to_string(v) + " does not fit a " + std::to_string(n) + "-bit field");
    writeBits(v, n);
}

void BitWriter::writeBits(uint32_t v, unsigned n)
{
    // A wider count would make the shift below invalid.
    n = std::min(n, 32u);
    for (unsigned i = n; i > 0; --i) {
        // When m_bit is 0 the last byte is full, or there is none yet. The new byte starts as
        // zero, so bits can simply be ORed in from the top: 5 in three bits gives 0xA0.
        if (m_bit == 0)
            m_out.push_back(0);
        const unsigned bit = (v >> (i - 1)) & 1u;
        m_out.back() |= static_cast<uint8_t>(bit << (7 - m_bit));
        m_bit = (m_bit + 1) & 7;
    }
}

void BitWriter::alignToByte()
{
    // The unused bits are already zero, so resetting the count is enough to make the next write
    // open a new byte.
    m_bit = 0;
}

void BitWriter::writeU8(uint8_t v)
{
    alignToByte();
    m_out.push_back(v);
}

void BitWriter::writeU16(uint16_t v)
{
    alignToByte();
    m_out.push_back(static_cast<uint8_t>(v));
    m_out.push_back(static_cast<uint8_t>(v >> 8));
}

void BitWriter::writeU32(uint32_t v)
{
    alignToByte();
    for (int i = 0; i < 4; ++i)
        m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void BitWriter::writeString(std::string_view s)
{
    alignToByte();
    m_out.insert(m_out.end(), s.begin(), s.end());
    m_out.push_back(0);
}

void BitWriter::writeBytes(std::span<const uint8_t> b)
{
    alignToByte();
    m_out.insert(m_out.end(), b.begin(), b.end());
}

void BitWriter::writeRect(const Rect &r)
{
    alignToByte();
    // The largest need decides for all four: 0, 11000, 0 and 8000 take 15 bits each, since 11000
    // has 14 bits plus the sign.
    const unsigned n = std::max({signedBits(r.xMin.value), signedBits(r.xMax.value), signedBits(r.yMin.value), signedBits(r.yMax.value)});
    writeUB(n, 5); // fails past 31 bits
    writeTwips(r.xMin, n);
    writeTwips(r.xMax, n);
    writeTwips(r.yMin, n);
    writeTwips(r.yMax, n);
    alignToByte();
}

// Scale is left out only when both factors are one, and rotation only when both are zero. Written
// that way, an identity matrix takes two flags and a width of 0, which is seven bits or one byte.
void BitWriter::writeMatrix(const Matrix &m)
{
    alignToByte();
    const bool hasScale = m.scaleX != Matrix::fixedOne || m.scaleY != Matrix::fixedOne;
    writeFlag(hasScale);
    if (hasScale) {
        const unsigned n = std::max(signedBits(m.scaleX), signedBits(m.scaleY));
        writeUB(n, 5);
        writeFB(m.scaleX, n);
        writeFB(m.scaleY, n);
    }
    const bool hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
    writeFlag(hasRotate);
    if (hasRotate) {
        const unsigned n = std::max(signedBits(m.rotateSkew0), signedBits(m.rotateSkew1));
        writeUB(n, 5);
        writeFB(m.rotateSkew0, n);
        writeFB(m.rotateSkew1, n);
    }
    const unsigned n = std::max(signedBits(m.translateX.value), signedBits(m.translateY.value));
    writeUB(n, 5);
    writeTwips(m.translateX, n);
    writeTwips(m.translateY, n);
    alignToByte();
}

void BitWriter::writeCxForm(const CxForm &c, bool withAlpha)
{
    alignToByte();
    const bool hasMult = c.redMult != CxForm::multOne || c.greenMult != CxForm::multOne || c.blueMult != CxForm::multOne
        || (withAlpha && c.alphaMult != CxForm::multOne);
    const bool hasAdd = c.redAdd != 0 || c.greenAdd != 0 || c.blueAdd != 0 || (withAlpha && c.alphaAdd != 0);
    // Both groups share one width, which stays 0 when neither is written. A multiplier of 256
    // needs 10 bits.
    unsigned n = 0;
    if (hasMult)
        n = std::max({n, signedBits(c.redMult), signedBits(c.greenMult), signedBits(c.blueMult), withAlpha ? signedBits(c.alphaMult) : 0u});
    if (hasAdd)
        n = std::max({n, signedBits(c.redAdd), signedBits(c.greenAdd), signedBits(c.blueAdd), withAlpha ? signedBits(c.alphaAdd) : 0u});
    writeFlag(hasAdd);
    writeFlag(hasMult);
    // Four bits hold widths up to 15, so a term outside -16384..16383 fails the writer here.
    writeUB(n, 4);
    if (hasMult) {
        writeSB(c.redMult, n);
        writeSB(c.greenMult, n);
        writeSB(c.blueMult, n);
        if (withAlpha)
            writeSB(c.alphaMult, n);
    }
    if (hasAdd) {
        writeSB(c.redAdd, n);
        writeSB(c.greenAdd, n);
        writeSB(c.blueAdd, n);
        if (withAlpha)
            writeSB(c.alphaAdd, n);
    }
    alignToByte();
}

void BitWriter::writeRgb(Rgba c)
{
    writeU8(c.r);
    writeU8(c.g);
    writeU8(c.b);
}

void BitWriter::writeRgba(Rgba c)
{
    writeRgb(c);
    writeU8(c.a);
}

// The bytes from `at` on must already have been written, as this neither checks nor extends the
// buffer. Taking size() just before writing a placeholder gives the right index.
void BitWriter::patchU16(size_t at, uint16_t v)
{
    m_out[at] = static_cast<uint8_t>(v);
    m_out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void BitWriter::patchU32(size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace swf
