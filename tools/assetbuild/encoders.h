#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

// File encoders for the embedded assets. Each returns the complete file, or an error message.
struct EncodeResult
{
    QByteArray bytes;
    QString error; // empty on success
};

// Baseline JFIF 1.02 at 72 dpi, 8 bits, three components, no chroma subsampling.
EncodeResult encodeJpeg(const QImage &image, int quality);

// Uncompressed 24-bit Windows BMP (bottom-up rows, 40-byte information header).
EncodeResult encodeBmp24(const QImage &image);

// One pixel of a monochrome cursor.
enum class CursorPixel { Transparent, Black, White };

// A Windows .cur holding one 32 x 32 cursor at 1 bit per pixel with its AND mask.
// `pixels` holds 32 rows of 32 values, top row first.
EncodeResult encodeCursor(const QList<QList<CursorPixel>> &pixels, QPoint hotSpot);

// A Windows .ico holding one 32 x 32 icon at 4 bits per pixel with a 16-colour palette.
// Pixels of `image` with alpha below 128 become transparent; the others take the nearest
// palette colour.
EncodeResult encodeIcon16(const QImage &image, const QList<QColor> &palette);
