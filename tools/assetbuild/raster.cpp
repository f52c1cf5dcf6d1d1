/*
 * Draws SVG layers into images and builds the pictures of a button's states. renderLayers paints a
 * stack of layers, and snapToPalette reduces an opaque picture to given colours.
 * composeListPicture puts a face over its backdrop, first calling makeHalo for the shadow or glow
 * beneath it. makeHalo copies the face's alpha into a float array, grows it, blurs it in place and
 * then colours it. The helpers for that array agree on one layout, row after row at y * width + x,
 * so they must all be given the same width and height.
 */
#include "raster.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

QImage renderLayers(QSize size, const QList<Layer> &layers, const QString &assetsDir, std::optional<QColor> fill,
                    QString *error)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill ? *fill : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Layer &layer : layers) {
        const QString path = QDir(assetsDir).filePath(layer.svg);
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            *error = QStringLiteral("cannot read SVG %1").arg(path);
            return {};
        }
        // Has to precede the fitting below, which takes the proportions from the view box in
        // force.
        if (layer.viewBox)
            renderer.setViewBox(*layer.viewBox);
        const QRectF box = layer.rect.value_or(QRectF(QPointF(0, 0), QSizeF(size)));
        QRectF target = box;
        if (!layer.stretch) {
            // Keep the drawing's proportions, centred in the box.
            const QSizeF source = renderer.viewBoxF().size();
            // A 200 x 100 drawing in a 50 x 50 box becomes 50 x 25, and centring then puts its top
            // 12.5 pixels down.
            const QSizeF fitted = source.scaled(box.size(), Qt::KeepAspectRatio);
            target = QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        }
        // Drawn on a layer of its own first, so that a see-through layer fades as a whole
        // instead of each of its overlapping shapes showing through the next.
        QImage drawing(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be cleared before anything is blended
        // onto it.
        drawing.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the finished drawing is painted onto the
            // image.
            QPainter layerPainter(&drawing);
            layerPainter.setRenderHint(QPainter::Antialiasing);
            layerPainter.setRenderHint(QPainter::TextAntialiasing);
            layerPainter.setRenderHint(QPainter::SmoothPixmapTransform);
            if (layer.mirror) {
                // Together these map x to 2 * centre - x, which flips the drawing in place. For a
                // target from 10 to 30 the centre is 20, so 10 lands on 30 and 30 on 10.
                layerPainter.translate(target.center().x() * 2, 0);
                layerPainter.scale(-1, 1);
            }
            renderer.render(&layerPainter, target);
        }
        painter.setOpacity(layer.opacity);
        painter.drawImage(0, 0, drawing);
        painter.setOpacity(1.0);
    }
    painter.end();
    return image;
}

QImage snapToPalette(const QImage &image, const QList<QColor> &palette)
{
    // Gives each pixel 32 bits, which the QRgb access below relies on, and leaves the caller's
    // image unchanged.
    QImage result = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            int best = std::numeric_limits<int>::max();
            // An empty palette leaves the pixel as it was.
            QRgb nearest = line[x];
            for (const QColor &colour : palette) {
                const int dr = qRed(line[x]) - colour.red();
                const int dg = qGreen(line[x]) - colour.green();
                const int db = qBlue(line[x]) - colour.blue();
                const int distance = dr * dr + dg * dg + db * db;
                // The strict comparison lets the earlier palette entry win a tie. The largest
                // distance, 3 * 255 * 255 = 195075, fits easily in an int.
                if (distance < best) {
                    best = distance;
                    nearest = colour.rgb();
                }
            }
            line[x] = nearest;
        }
    }
    return result;
}

namespace {

// Alpha channel as floats, 0..1.
std::vector<float> alphaOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<float> alpha(size_t(argb.width()) * size_t(argb.height()));
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            alpha[size_t(y) * size_t(argb.width()) + size_t(x)] = float(qAlpha(line[x])) / 255.0f;
    }
    return alpha;
}

// Grows the shape: each pixel takes the largest alpha within `radius` (a disc).
void dilate(std::vector<float> &alpha, int width, int height, qreal radius)
{
    if (radius <= 0)
        return;
    const int r = int(std::ceil(radius));
    // Reads come from a copy; otherwise pixels already grown would be grown again by their
    // neighbours.
    const std::vector<float> source = alpha;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float best = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                        continue;
                    // With radius 2, a neighbour at distance 1 counts fully, one at distance 2
                    // counts half (2.5 - 2), and one at distance 3 is skipped.
                    const qreal distance = std::hypot(qreal(dx), qreal(dy));
                    if (distance > radius + 0.5)
                        continue;
                    // Partial coverage at the rim keeps the grown edge smooth.
                    const float weight = float(std::clamp(radius + 0.5 - distance, 0.0, 1.0));
                    best = std::max(best, source[size_t(sy) * size_t(width) + size_t(sx)] * weight);
                }
            alpha[size_t(y) * size_t(width) + size_t(x)] = best;
        }
}

// One box blur pass along rows (horizontal) or columns, edges clamped to zero.
void boxPass(std::vector<float> &alpha, int width, int height, int radius, bool horizontal)
{
    const std::vector<float> source = alpha;
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    // The divisor stays the full window even at the border, where the missing pixels count as
    // zero, so shapes fade out towards the edge.
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float {
            if (i < 0 || i >= length)
                return 0.0f;
            return horizontal ? source[size_t(line) * size_t(width) + size_t(i)]
                              : source[size_t(i) * size_t(width) + size_t(line)];
        };
        // Sum of the window around pixel 0, including the zeros before the start of the line.
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            const size_t index = horizontal ? size_t(line) * size_t(width) + size_t(i)
                                            : size_t(i) * size_t(width) + size_t(line);
            alpha[index] = sum * scale;
            // Slides the window one pixel on, so the cost per pixel does not grow with the radius.
            // With radius 1 and the values 0, 3, 0 the sum stays 3 and each output is 1.
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// Three box passes approximate a Gaussian of about the given radius.
void blur(std::vector<float> &alpha, int width, int height, qreal radius)
{
    // A radius of 4 gives 2, a window of 5 pixels. A radius of 0.8 rounds to 0 and leaves the
    // alpha unblurred.
    const int box = int(std::lround(radius / 1.7));
    if (box < 1)
        return;
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha, width, height, box, true);
        boxPass(alpha, width, height, box, false);
    }
}

} // namespace

QImage makeHalo(const QImage &face, const Halo &halo)
{
    // The halo is as large as the face image, so whatever grows past its edges is cut off. A face
    // needs a margin to show a full halo.
    const int width = face.width(), height = face.height();
    std::vector<float> alpha = alphaOf(face);
    // Growing comes first so that the blur softens the enlarged edge.
    dilate(alpha, width, height, halo.spread);
    blur(alpha, width, height, halo.blur);
    QImage result(face.size(), QImage::Format_ARGB32);
    // The loops skip pixels whose source lies outside the face, and those must stay transparent.
    result.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        // Works backwards from the result. With an offset of 2 down, row 2 reads row 0, and rows 0
        // and 1 have no source.
        const int sy = y - halo.offset.y();
        if (sy < 0 || sy >= height)
            continue;
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int sx = x - halo.offset.x();
            if (sx < 0 || sx >= width)
                continue;
            const float a = std::clamp(alpha[size_t(sy) * size_t(width) + size_t(sx)] * float(halo.opacity), 0.0f, 1.0f);
            // The format is not premultiplied, so the colour goes in unscaled. The alpha comes
            // from the shape and halo.opacity alone, not from the colour's own alpha.
            line[x] = qRgba(halo.colour.red(), halo.colour.green(), halo.colour.blue(), int(std::lround(a * 255)));
        }
    }
    return result;
}

QImage composeListPicture(const QImage &backdrop, const QImage &face, const ListState &state)
{
    QImage picture = backdrop.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    if (state.halo) {
        Halo halo = *state.halo;
        // The halo travels with the face: a shift of (1, 1) and an offset of (2, 2) put it at (3,
        // 3). The change is made on a copy, so the state itself keeps its offset.
        halo.offset += state.shift;
        painter.drawImage(0, 0, makeHalo(face, halo));
    }
    painter.drawImage(state.shift, face);
    painter.end();
    return picture;
}
