/*
 * Decodes the headers of JPEG, BMP and single-image icon or cursor files into plain structs. Each
 * reader starts from a struct of defaults and sets valid just before its successful return, so an
 * early return gives valid false, perhaps with some fields already filled. BMP and icon numbers go
 * through the little-endian helpers, while JPEG stores its numbers high byte first, so they are
 * put together from single bytes.
 */
#include "fileformats.h"

#include <QtEndian>

namespace {
quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qint32 s32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}
int byteAt(const QByteArray &b, qsizetype at)
{
    // The cast keeps 0xFF at 255 where char is signed; the marker comparisons and the shifts in
    // the readers rely on that.
    return uchar(b.at(at));
}
} // namespace

JpegHeader readJpegHeader(const QByteArray &b)
{
    JpegHeader h;
    if (b.size() < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8)
        return h;
    qsizetype at = 2;
    while (at + 4 <= b.size()) {
        if (byteAt(b, at) != 0xFF)
            return h;
        const int marker = byteAt(b, at + 1);
        const int length = byteAt(b, at + 2) << 8 | byteAt(b, at + 3);
        const qsizetype body = at + 4;
        // The length counts its own two bytes, which lie before body. A segment at 2 with length
        // 16 has its body at 6 and the next marker at 6 + 16 - 2 = 20.
        if (body + length - 2 > b.size())
            return h;
        if (marker == 0xE0 && length >= 16 && b.mid(body, 5) == QByteArray("JFIF\0", 5)) {
            h.jfif = true;
            h.jfifMajor = byteAt(b, body + 5);
            h.jfifMinor = byteAt(b, body + 6);
            h.densityUnits = byteAt(b, body + 7);
            h.xDensity = byteAt(b, body + 8) << 8 | byteAt(b, body + 9);
            h.yDensity = byteAt(b, body + 10) << 8 | byteAt(b, body + 11);
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // C4, C8 and CC lie inside the frame marker range but do not start a frame, hence
            // their exclusion above.
            h.frameMarker = marker;
            h.precision = byteAt(b, body);
            h.height = byteAt(b, body + 1) << 8 | byteAt(b, body + 2);
            h.width = byteAt(b, body + 3) << 8 | byteAt(b, body + 4);
            const int components = byteAt(b, body + 5);
            for (int c = 0; c < components; ++c)
                h.sampling.append(byteAt(b, body + 6 + c * 3 + 1));
            h.valid = true;
            return h;
        } else if (marker == 0xDA) {
            return h; // scan before any frame header
        }
        at = body + length - 2;
    }
    return h;
}

BmpHeader readBmpHeader(const QByteArray &b)
{
    BmpHeader h;
    // 54 is the 14-byte file header plus the 40-byte info header.
    if (b.size() < 54 || !b.startsWith("BM"))
        return h;
    h.fileSize = u32(b, 2);
    h.dataOffset = u32(b, 10);
    h.infoSize = u32(b, 14);
    h.width = s32(b, 18);
    h.height = s32(b, 22);
    h.bitCount = u16(b, 28);
    h.compression = u32(b, 30);
    h.valid = true;
    return h;
}

IconFile readIconFile(const QByteArray &b)
{
    IconFile f;
    if (b.size() < 6 + 16 + 40)
        return f;
    f.type = u16(b, 2);
    f.count = u16(b, 4);
    f.width = byteAt(b, 6);
    f.height = byteAt(b, 7);
    f.colourCount = byteAt(b, 8);
    f.field4 = u16(b, 10);
    f.field6 = u16(b, 12);
    const quint32 size = u32(b, 14);
    const quint32 offset = u32(b, 18);
    if (offset + size > quint32(b.size()) || u32(b, offset) != 40)
        return f;
    const qsizetype info = offset;
    if (s32(b, info + 4) != 32)
        return f;
    f.infoHeight = s32(b, info + 8);
    f.bitCount = u16(b, info + 14);
    if (f.bitCount != 1 && f.bitCount != 4)
        return f;
    const int colours = 1 << f.bitCount;
    // The colour table follows the 40-byte info header. Its entries take four bytes each in the
    // order blue, green, red, unused, so the loop reads them backwards for qRgb.
    const qsizetype paletteAt = info + 40;
    for (int i = 0; i < colours; ++i)
        f.palette.append(qRgb(byteAt(b, paletteAt + i * 4 + 2), byteAt(b, paletteAt + i * 4 + 1),
                              byteAt(b, paletteAt + i * 4)));
    const qsizetype xorAt = paletteAt + colours * 4;
    const int xorRow = 32 * f.bitCount / 8; // both row sizes are already multiples of 4
    const qsizetype andAt = xorAt + 32 * xorRow;
    if (andAt + 32 * 4 > b.size())
        return f;
    f.pixels = QList<QList<QRgb>>(32, QList<QRgb>(32, 0));
    for (int row = 0; row < 32; ++row) {
        const int y = 31 - row; // bottom-up
        for (int x = 0; x < 32; ++x) {
            // The leftmost pixel is in the highest bits. At 1 bit, x = 10 is byte 1 shifted by 5;
            // at 4 bits, x = 5 is the low half of byte 2.
            int index;
            if (f.bitCount == 1)
                index = (byteAt(b, xorAt + row * xorRow + x / 8) >> (7 - x % 8)) & 1;
            else
                index = (byteAt(b, xorAt + row * xorRow + x / 2) >> (x % 2 == 0 ? 4 : 0)) & 0xF;
            const bool transparent = (byteAt(b, andAt + row * 4 + x / 8) >> (7 - x % 8)) & 1;
            // A masked pixel is XORed with the screen, and black leaves the screen as it is.
            if (transparent && (f.palette[index] & 0xFFFFFF) != 0)
                ++f.invertingPixels;
            f.pixels[y][x] = transparent ? 0u : (f.palette[index] | 0xFF000000u);
        }
    }
    f.valid = true;
    return f;
}
