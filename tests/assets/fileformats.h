#pragma once

// Small readers of the headers of the asset files, written apart from the encoders so that the
// tests check the files against the formats rather than against the code that wrote them.

#include <QByteArray>
#include <QList>
#include <QRgb>

struct JpegHeader
{
    bool valid = false;
    bool jfif = false;
    int jfifMajor = 0, jfifMinor = 0;
    int densityUnits = -1, xDensity = 0, yDensity = 0;
    int frameMarker = 0; // 0xC0 baseline, 0xC1 extended, 0xC2 progressive...
    int precision = 0, width = 0, height = 0;
    QList<int> sampling; // one byte per component: horizontal << 4 | vertical
};
JpegHeader readJpegHeader(const QByteArray &bytes);

struct BmpHeader
{
    bool valid = false;
    quint32 fileSize = 0, dataOffset = 0, infoSize = 0, compression = 0;
    int width = 0, height = 0, bitCount = 0;
};
BmpHeader readBmpHeader(const QByteArray &bytes);

// A 32 x 32 cursor or icon: its directory entry and its decoded pixels (alpha 0 where the AND
// mask says transparent).
struct IconFile
{
    bool valid = false;
    int type = 0, count = 0;
    int width = 0, height = 0, colourCount = 0;
    int field4 = 0, field6 = 0; // planes and bit count for icons, hot spot for cursors
    int infoHeight = 0, bitCount = 0;
    QList<QRgb> palette;
    QList<QList<QRgb>> pixels; // [y][x], top row first
    int invertingPixels = 0;   // masked pixels whose colour is not black: they would invert the screen
};
IconFile readIconFile(const QByteArray &bytes);
