#pragma once

#include <QImage>

// How far a rendered picture lies from a reference picture.
struct ImageDiff
{
    qint64 pixels = 0;        // pixels compared (the reference's size)
    qint64 over3 = 0;         // pixels off by more than 3 in any channel
    qint64 over24 = 0;        // pixels off by more than 24 in any channel
    int maxFlatDiff = 0;      // largest difference where the reference is flat (3x3 alike)
    bool sizeMismatch = false;

    double over3Share() const { return pixels ? double(over3) / double(pixels) : 0.0; }
    double over24Share() const { return pixels ? double(over24) / double(pixels) : 0.0; }
};

// Compares colour channels after laying both pictures over white (the references are opaque in
// effect; a few carry an alpha channel that is all opaque). Pixels that one picture lacks because
// the sizes differ count as off by the full amount.
ImageDiff compareImages(const QImage &rendered, const QImage &reference);

// One colour all over.
bool isBlank(const QImage &image);

// A picture of where they differ: grey reference, red where over 24, yellow where over 3.
QImage diffImage(const QImage &rendered, const QImage &reference);
