/*
 * Builds whole JPEG, BMP, cursor and icon files in memory; the JPEG compression itself is handed
 * to the swf encoder. The small writers append little-endian fields to a growing byte array, and
 * rows of pixels follow bottom-up in the Windows formats. The cursor and icon encoders assemble
 * header, palette, colour rows and mask first and put the directory in front last, because it
 * stores the finished image's size. Cursor and icon input of the wrong shape comes back as an
 * error text with no bytes.
 */
#include "encoders.h"

#include <QtEndian>

#include "format/jpeg.h"

#include <algorithm>

namespace {

void putU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The 40-byte BITMAPINFOHEADER.
void putInfoHeader(QByteArray &out, int width, int height, int bitCount, quint32 imageSize, int coloursUsed)
{
    putU32(out, 40);
    putU32(out, quint32(width));
    // Icon and cursor callers pass 64 here for a 32-row picture, since the field counts the colour
    // rows and the mask rows together.
    putU32(out, quint32(height));
    putU16(out, 1);
    putU16(out, quint16(bitCount));
    putU32(out, 0); // BI_RGB
    putU32(out, imageSize);
    putU32(out, 2835); // 72 dpi in pixels per metre
    putU32(out, 2835);
    // Must equal the number of palette entries the caller appends right after this header; 0 with
    // 24 bits means that no palette follows.
    putU32(out, quint32(coloursUsed));
    putU32(out, 0);
}

} // namespace

EncodeResult encodeJpeg(const QImage &image, int quality)
{
    // Fixes the layout at one 32-bit QRgb per pixel, which the cast of the scan lines below relies
    // on.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    swf::Bitmap bitmap;
    bitmap.width = uint32_t(opaque.width());
    bitmap.height = uint32_t(opaque.height());
    bitmap.pixels.resize(size_t(bitmap.width) * bitmap.height);
    for (int y = 0; y < opaque.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        // Row y starts at y * width in the flat pixel vector, and the top byte is forced to 0xFF
        // so that the encoder gets opaque pixels.
        std::transform(line, line + opaque.width(), bitmap.pixels.begin() + qsizetype(y) * opaque.width(),
                       [](QRgb pixel) { return uint32_t(pixel) | 0xFF000000u; });
    }
    const auto encoded = swf::encodeJpeg(bitmap, swf::JpegEncodeOptions{.quality = quality,
                                                                     .fullResolutionChroma = true,
                                                                     .jfif102At72Dpi = true,
                                                                     .optimizeCoding = true});
    if (!encoded.ok())
        return {{}, QString::fromStdString(encoded.error())};
    const swf::Bytes &bytes = encoded.value();
    // The byte array copies the data, so the result outlives the local `encoded`.
    return {QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())), {}};
}

EncodeResult encodeBmp24(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and give (15 + 3) & ~3 =
    // 16, while 4 pixels stay at 12.
    const int rowBytes = (rgb.width() * 3 + 3) & ~3;
    const quint32 pixelBytes = quint32(rowBytes * rgb.height());
    QByteArray out;
    out.append("BM");
    putU32(out, 14 + 40 + pixelBytes);
    putU32(out, 0);
    // Pixels start at byte 54, straight after the two headers, as there is no palette.
    putU32(out, 14 + 40);
    putInfoHeader(out, rgb.width(), rgb.height(), 24, pixelBytes, 0);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const uchar *line = rgb.constScanLine(y);
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < rgb.width(); ++x) {
            // RGB888 holds red first and the BMP wants blue first, so the outer bytes swap.
            // Padding bytes keep the zero the row was filled with.
            row[x * 3] = char(line[x * 3 + 2]);
            row[x * 3 + 1] = char(line[x * 3 + 1]);
            row[x * 3 + 2] = char(line[x * 3]);
        }
        out.append(row);
    }
    return {out, {}};
}

namespace {
// ICONDIR + one ICONDIRENTRY, for icons (type 1) and cursors (type 2). For a cursor the
// entry's planes and bit-count fields hold the hot spot.
QByteArray directory(quint16 type, quint8 colourCount, quint16 field4, quint16 field6, quint32 imageSize)
{
    QByteArray out;
    putU16(out, 0);
    putU16(out, type);
    putU16(out, 1);
    out.append(char(32));
    out.append(char(32));
    out.append(char(colourCount));
    out.append(char(0));
    putU16(out, field4);
    putU16(out, field6);
    putU32(out, imageSize);
    // The image data is expected at byte 22, so the caller has to append it directly after this
    // directory.
    putU32(out, 6 + 16);
    return out;
}

// The AND mask (1 = transparent), bottom-up, 4 bytes a row.
QByteArray andMask(const QList<QList<bool>> &transparent)
{
    QByteArray out;
    for (int y = 31; y >= 0; --y) {
        quint32 bits = 0;
        for (int x = 0; x < 32; ++x)
            if (transparent[y][x])
                bits |= 0x80000000u >> x;
        char bytes[4];
        // Pixel 0 sits in the highest bit and big-endian order writes that byte first, so the
        // leftmost pixel lands in the top bit of the row's first byte.
        qToBigEndian(bits, bytes);
        out.append(bytes, 4);
    }
    return out;
}
} // namespace

EncodeResult encodeCursor(const QList<QList<CursorPixel>> &pixels, QPoint hotSpot)
{
    // Both dimensions are checked before the loops below index the lists from 0 to 31.
    if (pixels.size() != 32)
        return {{}, QStringLiteral("a cursor needs 32 rows, got %1").arg(pixels.size())};
    for (const auto &row : pixels)
        if (row.size() != 32)
            return {{}, QStringLiteral("a cursor row needs 32 pixels, got %1").arg(row.size())};
    if (hotSpot.x() < 0 || hotSpot.x() > 31 || hotSpot.y() < 0 || hotSpot.y() > 31)
        return {{}, QStringLiteral("hot spot outside the cursor")};

    QByteArray image;
    // The image size is 32 colour rows plus 32 mask rows of 4 bytes: 256.
    putInfoHeader(image, 32, 64, 1, 2 * 32 * 4, 2);
    putU32(image, 0x00000000); // palette 0: black
    putU32(image, 0x00FFFFFF); // palette 1: white
    QList<QList<bool>> transparent(32, QList<bool>(32, false));
    for (int y = 31; y >= 0; --y) {
        quint32 bits = 0;
        for (int x = 0; x < 32; ++x) {
            // Black and transparent both leave a 0 bit here. The mask tells them apart: where it
            // is 1 the screen pixel is kept, and XOR with 0 does not change it.
            if (pixels[y][x] == CursorPixel::White)
                bits |= 0x80000000u >> x;
            transparent[y][x] = pixels[y][x] == CursorPixel::Transparent;
        }
        char bytes[4];
        qToBigEndian(bits, bytes);
        image.append(bytes, 4);
    }
    image.append(andMask(transparent));
    QByteArray out = directory(2, 2, quint16(hotSpot.x()), quint16(hotSpot.y()), quint32(image.size()));
    out.append(image);
    return {out, {}};
}

EncodeResult encodeIcon16(const QImage &source, const QList<QColor> &palette)
{
    if (source.size() != QSize(32, 32))
        return {{}, QStringLiteral("an icon needs 32 x 32 pixels")};
    if (palette.size() != 16)
        return {{}, QStringLiteral("a 16-colour icon needs 16 palette colours, got %1").arg(palette.size())};
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);

    QByteArray out;
    // 32 rows of 16 bytes for the colours and 32 rows of 4 for the mask make 640.
    putInfoHeader(out, 32, 64, 4, 32 * 16 + 32 * 4, 16);
    // Written little-endian, 0x00RRGGBB becomes blue, green, red, zero, the byte order of a
    // palette entry.
    for (const QColor &colour : palette)
        putU32(out, quint32(colour.rgb() & 0x00FFFFFF));
    // Transparent pixels must be black in the colour bitmap so that AND-then-XOR leaves the
    // screen as it was.
    int blackIndex = -1;
    for (int i = 0; i < 16 && blackIndex < 0; ++i)
        if ((palette[i].rgb() & 0x00FFFFFF) == 0)
            blackIndex = i;
    if (blackIndex < 0)
        return {{}, QStringLiteral("an icon palette needs black")};
    QList<QList<bool>> transparent(32, QList<bool>(32, false));
    for (int y = 31; y >= 0; --y) {
        QByteArray row(16, '\0');
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = image.pixel(x, y);
            int index = blackIndex;
            // Alpha 127 is transparent and 128 opaque, as the format has no level between; a
            // transparent pixel keeps the black index set above.
            if (qAlpha(pixel) < 128) {
                transparent[y][x] = true;
            } else {
                int best = INT_MAX;
                for (int i = 0; i < 16; ++i) {
                    const int dr = qRed(pixel) - palette[i].red();
                    const int dg = qGreen(pixel) - palette[i].green();
                    const int db = qBlue(pixel) - palette[i].blue();
                    // Green weighs most: a difference of 10 costs 400 in green, 300 in red and 200
                    // in blue. The largest sum, 9 * 255 * 255, fits an int, and on a tie the
                    // earlier palette entry stays.
                    const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (distance < best) {
                        best = distance;
                        index = i;
                    }
                }
            }
            // Two pixels share a byte, the even one in the high half: index 5 followed by index 10
            // gives 0x5A. The OR needs the row to start zeroed.
            row[x / 2] = char(uchar(row[x / 2]) | (x % 2 == 0 ? index << 4 : index));
        }
        out.append(row);
    }
    out.append(andMask(transparent));
    QByteArray file = directory(1, 16, 1, 4, quint32(out.size()));
    file.append(out);
    return {file, {}};
}
