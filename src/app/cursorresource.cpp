#include "cursorresource.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPixmap>

#include <cstdint>

Q_LOGGING_CATEGORY(lcCursor, "lumora.cursor", QtInfoMsg)

namespace {

constexpr int DirectoryHeaderSize = 6;
constexpr int DirectoryEntrySize = 16;
constexpr int BitmapInfoHeaderSize = 40;
constexpr int MaxCursorSide = 256;
constexpr std::uint16_t CursorResourceType = 2;
constexpr std::uint32_t BiRgb = 0;

class LittleEndian
{
public:
    explicit LittleEndian(const QByteArray &bytes)
        : m_bytes(reinterpret_cast<const unsigned char *>(bytes.constData())), m_size(bytes.size())
    {
    }
    bool has(qint64 offset, qint64 count) const { return offset >= 0 && count >= 0 && offset + count <= m_size; }
    std::uint8_t u8(qint64 at) const { return m_bytes[at]; }
    std::uint16_t u16(qint64 at) const { return std::uint16_t(m_bytes[at] | m_bytes[at + 1] << 8); }
    std::uint32_t u32(qint64 at) const
    {
        return std::uint32_t(m_bytes[at]) | std::uint32_t(m_bytes[at + 1]) << 8
               | std::uint32_t(m_bytes[at + 2]) << 16 | std::uint32_t(m_bytes[at + 3]) << 24;
    }
    std::int32_t s32(qint64 at) const { return static_cast<std::int32_t>(u32(at)); }

private:
    const unsigned char *m_bytes;
    qint64 m_size;
};

struct Entry
{
    int width = 0;
    int height = 0;
    QPoint hotSpot;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// A device-independent bitmap as cursors store it: the colour picture, then the 1-bit AND mask,
// both bottom-up; the header's height counts both.
std::optional<QImage> decodeDib(const LittleEndian &in, qint64 at, qint64 length)
{
    if (length < BitmapInfoHeaderSize || !in.has(at, BitmapInfoHeaderSize))
        return std::nullopt;
    const std::uint32_t headerSize = in.u32(at);
    const std::int32_t width = in.s32(at + 4);
    const std::int32_t doubleHeight = in.s32(at + 8);
    const int bitCount = in.u16(at + 14);
    const std::uint32_t compression = in.u32(at + 16);
    const std::uint32_t colorsUsed = in.u32(at + 32);
    if (headerSize < BitmapInfoHeaderSize || headerSize > std::uint32_t(length) || width <= 0
        || width > MaxCursorSide || doubleHeight <= 0 || doubleHeight % 2 != 0
        || doubleHeight / 2 > MaxCursorSide || compression != BiRgb)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    const int height = doubleHeight / 2;

    qint64 pos = at + headerSize;
    QList<QRgb> palette;
    if (bitCount <= 8) {
        const std::uint32_t full = 1u << bitCount;
        const std::uint32_t count = colorsUsed == 0 ? full : colorsUsed;
        if (count > full || !in.has(pos, qint64(count) * 4))
            return std::nullopt;
        for (std::uint32_t i = 0; i < count; ++i, pos += 4)
            palette.append(qRgb(in.u8(pos + 2), in.u8(pos + 1), in.u8(pos)));
    }
    const qint64 colourStride = ((qint64(width) * bitCount + 31) / 32) * 4;
    const qint64 maskStride = ((qint64(width) + 31) / 32) * 4;
    const qint64 colourAt = pos;
    const qint64 maskAt = colourAt + colourStride * height;
    if (!in.has(colourAt, colourStride * height + maskStride * height) || maskAt + maskStride * height > at + length)
        return std::nullopt;

    QImage image(width, height, QImage::Format_ARGB32);
    bool anyAlpha = false;
    if (bitCount == 32) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                anyAlpha = anyAlpha || in.u8(colourAt + (height - 1 - y) * colourStride + x * 4 + 3) != 0;
    }
    for (int y = 0; y < height; ++y) {
        const qint64 row = colourAt + qint64(height - 1 - y) * colourStride;
        const qint64 maskRow = maskAt + qint64(height - 1 - y) * maskStride;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb colour = 0;
            int alpha = 255;
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const qint64 bit = qint64(x) * bitCount;
                const int shift = 8 - bitCount - int(bit % 8);
                const int value = (in.u8(row + bit / 8) >> shift) & ((1 << bitCount) - 1);
                if (value >= palette.size())
                    return std::nullopt;
                colour = palette[value];
                break;
            }
            case 24:
                colour = qRgb(in.u8(row + x * 3 + 2), in.u8(row + x * 3 + 1), in.u8(row + x * 3));
                break;
            case 32:
                colour = qRgb(in.u8(row + x * 4 + 2), in.u8(row + x * 4 + 1), in.u8(row + x * 4));
                alpha = in.u8(row + x * 4 + 3);
                break;
            }
            if (!anyAlpha) {
                const bool masked = (in.u8(maskRow + x / 8) >> (7 - x % 8)) & 1;
                // Masked and black: transparent. Masked and not black inverts the screen below,
                // which an image cannot do: black stays visible on any background.
                const bool black = (colour & 0x00FFFFFFu) == 0;
                alpha = masked && black ? 0 : 255;
                if (masked && !black)
                    colour = qRgb(0, 0, 0);
            }
            line[x] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha);
        }
    }
    return image;
}

} // namespace

std::optional<CursorImage> DecodeCursorFile(const QByteArray &bytes)
{
    const LittleEndian in(bytes);
    if (!in.has(0, DirectoryHeaderSize) || in.u16(0) != 0 || in.u16(2) != CursorResourceType)
        return std::nullopt;
    const int count = in.u16(4);
    if (count == 0 || !in.has(DirectoryHeaderSize, qint64(count) * DirectoryEntrySize))
        return std::nullopt;

    std::optional<Entry> best;
    for (int i = 0; i < count; ++i) {
        const qint64 at = DirectoryHeaderSize + qint64(i) * DirectoryEntrySize;
        Entry e;
        e.width = in.u8(at) == 0 ? 256 : in.u8(at);
        e.height = in.u8(at + 1) == 0 ? 256 : in.u8(at + 1);
        e.hotSpot = QPoint(in.u16(at + 4), in.u16(at + 6));
        e.size = in.u32(at + 8);
        e.offset = in.u32(at + 12);
        if (!in.has(e.offset, e.size))
            continue;
        const bool standard = e.width == 32 && e.height == 32;
        if (!best || (standard && !(best->width == 32 && best->height == 32))
            || (!(best->width == 32 && best->height == 32) && e.width * e.height > best->width * best->height))
            best = e;
    }
    if (!best)
        return std::nullopt;

    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    QImage image;
    const QByteArray data = bytes.mid(best->offset, best->size);
    if (data.startsWith(pngSignature)) {
        image = QImage::fromData(data, "PNG").convertToFormat(QImage::Format_ARGB32);
        if (image.isNull() || image.width() > MaxCursorSide || image.height() > MaxCursorSide)
            return std::nullopt;
    } else {
        const auto dib = decodeDib(in, best->offset, best->size);
        if (!dib)
            return std::nullopt;
        image = *dib;
    }
    const QPoint hot(std::min(best->hotSpot.x(), image.width() - 1), std::min(best->hotSpot.y(), image.height() - 1));
    return CursorImage{image, hot};
}

std::optional<QCursor> LoadCursorResource(const QString &name)
{
    QFile file(QStringLiteral(":/cursors/%1.cur").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCursor) << "no cursor resource" << name;
        return std::nullopt;
    }
    const auto cursor = DecodeCursorFile(file.readAll());
    if (!cursor) {
        qCWarning(lcCursor) << "cursor resource" << name << "cannot be read";
        return std::nullopt;
    }
    return QCursor(QPixmap::fromImage(cursor->image), cursor->hotSpot.x(), cursor->hotSpot.y());
}
