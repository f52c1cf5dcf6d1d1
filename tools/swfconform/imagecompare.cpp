#include "imagecompare.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

QImage opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

int channelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

bool flatAt(const QImage &ref, int x, int y)
{
    const QRgb c = ref.pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= ref.width() || ny >= ref.height())
                continue;
            if (ref.pixel(nx, ny) != c)
                return false;
        }
    }
    return true;
}

} // namespace

ImageDiff compareImages(const QImage &rendered, const QImage &reference)
{
    ImageDiff d;
    const QImage a = opaque(rendered);
    const QImage b = opaque(reference);
    d.sizeMismatch = a.size() != b.size();
    d.pixels = qint64(b.width()) * b.height();
    for (int y = 0; y < b.height(); ++y) {
        const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        const QRgb *ra = y < a.height() ? reinterpret_cast<const QRgb *>(a.constScanLine(y)) : nullptr;
        for (int x = 0; x < b.width(); ++x) {
            const int diff = (ra && x < a.width()) ? channelDiff(ra[x], rb[x]) : 255;
            if (diff > 3)
                ++d.over3;
            if (diff > 24)
                ++d.over24;
            if (diff > d.maxFlatDiff && flatAt(b, x, y))
                d.maxFlatDiff = diff;
        }
    }
    return d;
}

bool isBlank(const QImage &image)
{
    if (image.isNull())
        return true;
    const QImage a = opaque(image);
    const QRgb first = a.pixel(0, 0);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (row[x] != first)
                return false;
        }
    }
    return true;
}

QImage diffImage(const QImage &rendered, const QImage &reference)
{
    const QImage a = opaque(rendered);
    const QImage b = opaque(reference);
    QImage out(b.size(), QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const QRgb rb = b.pixel(x, y);
            const int diff = (x < a.width() && y < a.height()) ? channelDiff(a.pixel(x, y), rb) : 255;
            const int g = qGray(rb) / 2 + 64;
            if (diff > 24)
                out.setPixel(x, y, qRgb(255, 0, 0));
            else if (diff > 3)
                out.setPixel(x, y, qRgb(255, 220, 0));
            else
                out.setPixel(x, y, qRgb(g, g, g));
        }
    }
    return out;
}
