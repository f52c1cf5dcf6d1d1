// The movie generator's parts: curve approximation, fill sides, layers, gradients, text layout,
// and whole small movies built from descriptions and read back with the format library.
// moc need not read the generator's and the format library's C++20 headers.
#ifndef Q_MOC_RUN
#include "moviebuilder.h"
#include "shapeencoder.h"
#include "textlayout.h"
#include "vectorart.h"

#include "format/actions.h"
#endif

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace moviegen;

namespace {

// The four weights add up to 1 for any t, and at t = 0 and t = 1 just the end points p0 and p3
// remain.
QPointF cubicAt(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// A ring of points for each subpath of the records, with the fill-0 style of each edge, so the
// side a fill lies on can be probed.
struct ProbedEdge
{
    // The middle is a point on the edge itself, while the tangent is the chord from its start to
    // its end, not scaled to unit length.
    QPointF mid, tangent;
    int fill0 = 0, fill1 = 0;
};

QList<ProbedEdge> probeEdges(const QList<ShapeRecord> &records)
{
    QList<ProbedEdge> out;
    // Position and both fill styles carry over from record to record, as in the SWF format: a
    // style change alters only the parts whose flags are set, and the edges after it keep the
    // rest.
    QPointF pos;
    int fill0 = 0, fill1 = 0;
    for (const ShapeRecord &r : records) {
        if (const auto *c = std::get_if<StyleChange>(&r)) {
            // A move is absolute, measured from the shape's origin, whereas the edges below are
            // relative to the pen.
            if (c->hasMove)
                pos = QPointF(c->moveX, c->moveY);
            if (c->hasFill0)
                fill0 = c->fill0;
            if (c->hasFill1)
                fill1 = c->fill1;
        } else if (const auto *e = std::get_if<StraightEdge>(&r)) {
            const QPointF end = pos + QPointF(e->dx, e->dy);
            out.append({(pos + end) / 2, end - pos, fill0, fill1});
            pos = end;
        } else if (const auto *q = std::get_if<CurvedEdge>(&r)) {
            // The anchor is relative to the control point, not to the start of the edge, so the
            // two offsets are added one after the other.
            const QPointF control = pos + QPointF(q->controlDx, q->controlDy);
            const QPointF end = control + QPointF(q->anchorDx, q->anchorDy);
            // These weights are the curve at its half-way parameter, where its direction is
            // parallel to the chord. From (0, 0) by control (100, 0) to (100, 100) the middle is
            // (75, 25) and the tangent (100, 100).
            out.append({0.25 * pos + 0.5 * control + 0.25 * end, end - pos, fill0, fill1});
            pos = end;
        }
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The description is always written as movie.json in the given folder, so one folder holds one
// movie at a time. If the file cannot be written, the result is empty and `error` is left as it
// was.
std::optional<swf::Movie> buildFrom(QTemporaryDir &dir, const QByteArray &json, QString *error = nullptr)
{
    const QString path = dir.filePath(QStringLiteral("movie.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size())
        return std::nullopt;
    // Closing flushes the text to disk; buildMovie opens the file by its path and could otherwise
    // read it incomplete.
    f.close();
    MovieResult result = buildMovie(path);
    if (error)
        *error = result.error;
    return result.movie;
}

// The pointers refer into the tag list, so the movie must outlive them. Tags nested in sprites are
// not searched.
template <typename T>
QList<const T *> bodiesOf(const std::vector<swf::Tag> &tags)
{
    QList<const T *> out;
    for (const swf::Tag &tag : tags) {
        if (const auto *body = std::get_if<T>(&tag.body))
            out.append(body);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot with a companion of the same name
// ending in _data runs once for each row that companion adds.
class TestMovieGen : public QObject
{
    Q_OBJECT

private slots:
    void cubicsBecomeCloseQuadratics_data();
    void cubicsBecomeCloseQuadratics();
    void fillLiesOnTheLeftOfEveryEdge_data();
    void fillLiesOnTheLeftOfEveryEdge();
    void overlappingPathsGetTheirOwnLayers();
    void gradientMatrixSpansTheGradient_data();
    void gradientMatrixSpansTheGradient();
    void gradientLinesBecomeFilledOutlines();
    void drawingsRefuseWhatShapesCannotHold_data();
    void drawingsRefuseWhatShapesCannotHold();
    void textWrapsWithinItsWidth();
    void textMarkupErrorsAreReported_data();
    void textMarkupErrorsAreReported();
    void timelineFollowsKeysScenesAndFades();
    void buttonsGoToTheNeighbouringScenes();
    void descriptionErrorsAreReported_data();
    void descriptionErrorsAreReported();
};

void TestMovieGen::cubicsBecomeCloseQuadratics_data()
{
    QTest::addColumn<QPointF>("p0");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<QPointF>("p3");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("gentle arc") << QPointF(0, 0) << QPointF(300, -200) << QPointF(700, -200) << QPointF(1000, 0) << 2.0;
    QTest::newRow("s-curve") << QPointF(0, 0) << QPointF(1000, 0) << QPointF(0, 1000) << QPointF(1000, 1000) << 2.0;
    // The control points overshoot to the opposite sides, so the curve crosses itself at x = 500.
    // A split that compared just the ends and the middle of a piece could miss such a bend.
    QTest::newRow("loop") << QPointF(0, 0) << QPointF(2000, 1000) << QPointF(-1000, 1000) << QPointF(1000, 0) << 1.0;
    // 1104.6 is 2000 times 0.5523, the usual distance for control points that make a cubic follow
    // a quarter circle.
    QTest::newRow("quarter circle") << QPointF(2000, 0) << QPointF(2000, 1104.6) << QPointF(1104.6, 2000) << QPointF(0, 2000) << 0.5;
    QTest::newRow("straight") << QPointF(0, 0) << QPointF(10, 10) << QPointF(20, 20) << QPointF(30, 30) << 2.0;
}

void TestMovieGen::cubicsBecomeCloseQuadratics()
{
    QFETCH(QPointF, p0);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(QPointF, p3);
    QFETCH(double, tolerance);
    const auto quads = cubicToQuadratics(p0, p1, p2, p3, tolerance);
    QVERIFY(!quads.isEmpty());
    // The chain has to end on the cubic's own end point, or the next part of a path would start
    // beside it and leave a gap in the outline.
    QCOMPARE(quads.last().second, p3);
    // The cubic is sampled much more finely than the quadratics, 4001 points against 21 for each
    // piece, because distances are taken to its nearest sample and not to the true curve.
    QList<QPointF> cubic;
    for (int i = 0; i <= 4000; ++i)
        cubic.append(cubicAt(p0, p1, p2, p3, i / 4000.0));
    QPointF start = p0;
    double worst = 0;
    for (const auto &[control, end] : quads) {
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0;
            const QPointF q = (1 - t) * (1 - t) * start + 2 * (1 - t) * t * control + t * t * end;
            double nearest = 1e30;
            for (const QPointF &c : cubic)
                nearest = std::min(nearest, std::hypot(c.x() - q.x(), c.y() - q.y()));
            worst = std::max(worst, nearest);
        }
        // The pieces store a control and an end point but no start, so each begins where the one
        // before it ended.
        start = end;
    }
    // The distance to a sample can exceed the distance to the curve, and the extra 0.6 makes room
    // for that on top of the allowed tolerance.
    QVERIFY2(worst <= tolerance + 0.6, qPrintable(QStringLiteral("strays %1").arg(worst)));
}

void TestMovieGen::fillLiesOnTheLeftOfEveryEdge_data()
{
    QTest::addColumn<QString>("svg");
    QTest::newRow("square drawn clockwise") << "<path d='M 0 0 L 100 0 L 100 100 L 0 100 Z' fill='#ff0000'/>";
    QTest::newRow("square drawn counter-clockwise") << "<path d='M 0 0 L 0 100 L 100 100 L 100 0 Z' fill='#ff0000'/>";
    // Under the even-odd rule a second ring makes a hole whichever way it is drawn. The next row
    // needs opposite directions, because under the non-zero rule windings of the same sign would
    // fill the middle.
    QTest::newRow("hole, both rings one way, even-odd") << "<path fill-rule='evenodd' d='M 0 0 L 100 0 L 100 100 L 0 100 Z M 30 30 L 70 30 L 70 70 L 30 70 Z' fill='#00ff00'/>";
    QTest::newRow("hole, rings opposite, non-zero") << "<path d='M 0 0 L 100 0 L 100 100 L 0 100 Z M 30 30 L 30 70 L 70 70 L 70 30 Z' fill='#00ff00'/>";
    // The union is what is filled, so the edge parts inside the overlap have colour on both sides
    // and must be dropped: the probe to the right of such an edge would still hit the region.
    QTest::newRow("overlapping squares, non-zero") << "<path d='M 0 0 L 60 0 L 60 60 L 0 60 Z M 30 30 L 90 30 L 90 90 L 30 90 Z' fill='#0000ff'/>";
    QTest::newRow("circle") << "<circle cx='50' cy='50' r='40' fill='#ff00ff'/>";
    QTest::newRow("ring of two circles, even-odd") << "<path fill-rule='evenodd' d='M 10 50 A 40 40 0 1 0 90 50 A 40 40 0 1 0 10 50 Z M 30 50 A 20 20 0 1 0 70 50 A 20 20 0 1 0 30 50 Z' fill='#ffff00'/>";
}

void TestMovieGen::fillLiesOnTheLeftOfEveryEdge()
{
    QFETCH(QString, svg);
    const DrawingResult drawn = drawingFromSvgFragment(svg);
    QVERIFY2(drawn.error.isEmpty(), qPrintable(drawn.error));
    QCOMPARE(drawn.drawing.size(), 1);
    // The drawing is in pixels and the records are in twips, so the path is scaled by 20 to make
    // the probe points comparable. The fill rule is set again on the mapped copy, since contains()
    // depends on it.
    QPainterPath region = QTransform::fromScale(20, 20).map(drawn.drawing.first().path);
    region.setFillRule(drawn.drawing.first().path.fillRule());
    const EncodeResult encoded = encodeDrawing(drawn.drawing);
    QVERIFY2(encoded.error.isEmpty(), qPrintable(encoded.error));
    const QList<ProbedEdge> edges = probeEdges(encoded.shape.records);
    QVERIFY(edges.size() >= 3);
    int probed = 0;
    for (const ProbedEdge &e : edges) {
        // With one path there is one fill, style 1, and it has to be on side 0 throughout, with
        // nothing on side 1. That fixes the direction in which the encoder must emit every ring,
        // however it was drawn.
        QCOMPARE(e.fill0, 1);
        QCOMPARE(e.fill1, 0);
        const double length = std::hypot(e.tangent.x(), e.tangent.y());
        // On an edge shorter than 40 twips, two pixels, a probe 6 twips to the side says little,
        // as a neighbouring edge may be just as near.
        if (length < 40)
            continue;
        // Left of the direction of travel on a y-down screen.
        const QPointF left(e.tangent.y() / length, -e.tangent.x() / length);
        // For travel to the right the tangent is (1, 0) and left is (0, -1), upwards on the
        // screen. The top edge of a square with its inside below must therefore run from right to
        // left to pass.
        QVERIFY2(region.contains(e.mid + 6 * left), qPrintable(QStringLiteral("edge at %1,%2").arg(e.mid.x()).arg(e.mid.y())));
        QVERIFY2(!region.contains(e.mid - 6 * left), qPrintable(QStringLiteral("edge at %1,%2").arg(e.mid.x()).arg(e.mid.y())));
        ++probed;
    }
    // Without this the test would pass emptily if all the edges were too short to be probed.
    QVERIFY(probed >= 3);
}

void TestMovieGen::overlappingPathsGetTheirOwnLayers()
{
    const DrawingResult apart = drawingFromSvgFragment(
        "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/><rect x='50' y='0' width='10' height='10' fill='#0000ff'/>");
    const DrawingResult overlapping = drawingFromSvgFragment(
        "<rect x='0' y='0' width='30' height='30' fill='#ff0000'/><rect x='20' y='20' width='30' height='30' fill='#0000ff'/>");
    const EncodeResult a = encodeDrawing(apart.drawing);
    const EncodeResult b = encodeDrawing(overlapping.drawing);
    // Paths that do not touch can share one layer with two fill styles, while overlapping ones
    // need a layer each, as edges of both in one layer would cross.
    QCOMPARE(a.shape.layers.size(), 1);
    QCOMPARE(a.shape.layers.first().fills.size(), 2);
    QVERIFY(!a.shape.needsLayers);
    QCOMPARE(b.shape.layers.size(), 2);
    QVERIFY(b.shape.needsLayers);
    // Only the step to the second layer brings new styles; the first layer's styles belong to the
    // shape itself. Two layers therefore give exactly one such record.
    int newStyles = 0;
    for (const ShapeRecord &r : b.shape.records) {
        if (const auto *c = std::get_if<StyleChange>(&r); c && c->newStyles)
            ++newStyles;
    }
    QCOMPARE(newStyles, 1);
    // Painter order: the blue square comes after the red one.
    QCOMPARE(b.shape.layers[1].fills.first().colour, (Colour{0, 0, 255, 255}));
    // The second square reaches 20 + 30 = 50 pixels, which is 1000 twips. The rectangle is built
    // from its two corner points, so right() and bottom() are 1000 themselves.
    QCOMPARE(b.shape.bounds, QRect(QPoint(0, 0), QPoint(1000, 1000)));
}

void TestMovieGen::gradientMatrixSpansTheGradient_data()
{
    QTest::addColumn<QString>("svg");
    QTest::addColumn<QPointF>("start"); // twips
    QTest::addColumn<QPointF>("end");
    QTest::newRow("user space") << "<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='100' y2='0'>"
                                   "<stop offset='0' stop-color='#000000'/><stop offset='1' stop-color='#ffffff'/></linearGradient></defs>"
                                   "<rect x='0' y='0' width='100' height='50' fill='url(#g)'/>"
                                << QPointF(0, 0) << QPointF(2000, 0);
    // The box runs from y = 20 to 70, so the gradient goes from 400 to 1400 twips. The x of 1200
    // is the middle of the box; it does not affect the result, because just the position along the
    // gradient is measured.
    QTest::newRow("bounding box, vertical") << "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'>"
                                               "<stop offset='0' stop-color='#000000'/><stop offset='1' stop-color='#ffffff'/></linearGradient></defs>"
                                               "<rect x='10' y='20' width='100' height='50' fill='url(#g)'/>"
                                            << QPointF(1200, 400) << QPointF(1200, 1400);
    // The translation has to reach the gradient as well as the outline: it starts at 30 × 20 = 600
    // and 40 × 20 = 800 twips and is still 2000 long.
    QTest::newRow("moved by the element's transform") << "<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='100' y2='0'>"
                                                         "<stop offset='0' stop-color='#000000'/><stop offset='1' stop-color='#ffffff'/></linearGradient></defs>"
                                                         "<rect transform='translate(30 40)' x='0' y='0' width='100' height='50' fill='url(#g)'/>"
                                                      << QPointF(600, 800) << QPointF(2600, 800);
}

void TestMovieGen::gradientMatrixSpansTheGradient()
{
    QFETCH(QString, svg);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    const DrawingResult drawn = drawingFromSvgFragment(svg);
    QVERIFY2(drawn.error.isEmpty(), qPrintable(drawn.error));
    const EncodeResult encoded = encodeDrawing(drawn.drawing);
    QVERIFY2(encoded.error.isEmpty(), qPrintable(encoded.error));
    const Fill &fill = encoded.shape.layers.first().fills.first();
    QCOMPARE(int(fill.kind), int(Fill::Kind::Linear));
    QCOMPARE(fill.stops.size(), 2);
    QCOMPARE(fill.stops.first().ratio, std::uint8_t(0));
    QCOMPARE(fill.stops.last().ratio, std::uint8_t(255));
    // The matrix maps from the gradient square, whose sides run from -16384 to 16384, to the
    // shape's twips.
    const Affine &m = fill.matrix;
    auto map = [&](double x, double y) { return QPointF(m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty); };
    // The gradient square's left edge is ratio 0, its right edge ratio 255, whatever y.
    for (const double y : {-16384.0, 0.0, 16384.0}) {
        const QPointF s = map(-16384, y), e = map(16384, y);
        const QPointF along = end - start;
        const double len2 = along.x() * along.x() + along.y() * along.y();
        // The point is projected on the line from start to end, giving 0 at the start and 1 at the
        // end, and sideways distance drops out. For the vertical row, a point at y = 900 gives
        // (900 - 400) / 1000 = 0.5 at any x.
        auto param = [&](QPointF p) { return ((p - start).x() * along.x() + (p - start).y() * along.y()) / len2; };
        QVERIFY2(std::abs(param(s)) < 0.01, qPrintable(QStringLiteral("start %1,%2").arg(s.x()).arg(s.y())));
        QVERIFY2(std::abs(param(e) - 1) < 0.01, qPrintable(QStringLiteral("end %1,%2").arg(e.x()).arg(e.y())));
    }
}

void TestMovieGen::gradientLinesBecomeFilledOutlines()
{
    // A line holds one colour; a gradient line is painted as its outline, filled, after the fill.
    const DrawingResult drawn = drawingFromSvgFragment(
        "<defs><linearGradient id='g'><stop offset='0' stop-color='#ff0000'/><stop offset='1' stop-color='#0000ff'/></linearGradient></defs>"
        "<rect x='0' y='0' width='100' height='100' fill='#00ff00' stroke='url(#g)' stroke-width='10'/>");
    QVERIFY2(drawn.error.isEmpty(), qPrintable(drawn.error));
    QCOMPARE(drawn.drawing.size(), 2);
    const PaintedPath &fill = drawn.drawing[0];
    const PaintedPath &line = drawn.drawing[1];
    QCOMPARE(fill.brush.color(), QColor(0, 255, 0));
    QCOMPARE(fill.pen.style(), Qt::NoPen);
    QVERIFY(line.brush.gradient());
    QCOMPARE(line.pen.style(), Qt::NoPen);
    // The line is 10 wide and centred on the rectangle's top edge at y = 0, so its outline covers
    // -5 to 5.
    QVERIFY(line.path.contains(QPointF(50, 2)));   // on the line, inside the rectangle
    QVERIFY(line.path.contains(QPointF(50, -3)));  // on the line, outside it
    QVERIFY(!line.path.contains(QPointF(50, 50))); // the middle is the fill's only
    // The gradient runs across the line's own box, left to right.
    QCOMPARE(line.gradientToArt.map(QPointF(0, 0)), QPointF(0, 0));
    // The box is that of the rectangle without its line, 0 to 100 and not -5 to 105, which follows
    // the SVG rule that stroke width does not count towards the bounding box.
    QCOMPARE(line.gradientToArt.map(QPointF(1, 1)), QPointF(100, 100));
    const EncodeResult encoded = encodeDrawing(drawn.drawing);
    QVERIFY2(encoded.error.isEmpty(), qPrintable(encoded.error));
    QVERIFY(encoded.shape.needsLayers);
}

void TestMovieGen::drawingsRefuseWhatShapesCannotHold_data()
{
    QTest::addColumn<QString>("svg");
    QTest::addColumn<QString>("message");
    QTest::newRow("text") << "<text x='0' y='10'>oi</text>" << "text";
    QTest::newRow("clip") << "<defs><clipPath id='c'><rect width='5' height='5'/></clipPath></defs><rect width='10' height='10' clip-path='url(#c)'/>" << "clipping";
    // Nine stops are one more than the message's limit of 8. They parse as valid SVG, so the limit
    // is the gradient's and not the syntax's.
    QTest::newRow("nine stops") << "<defs><linearGradient id='g'><stop offset='0'/><stop offset='.1'/><stop offset='.2'/><stop offset='.3'/>"
                                   "<stop offset='.4'/><stop offset='.5'/><stop offset='.6'/><stop offset='.7'/><stop offset='1'/></linearGradient></defs>"
                                   "<rect width='10' height='10' fill='url(#g)'/>" << "8 stops";
}

void TestMovieGen::drawingsRefuseWhatShapesCannotHold()
{
    QFETCH(QString, svg);
    QFETCH(QString, message);
    const DrawingResult drawn = drawingFromSvgFragment(svg);
    QString error = drawn.error;
    // A drawing may be refused while the SVG is read or later by the encoder. The encoder is asked
    // just when reading succeeded, and either message will do.
    if (error.isEmpty())
        error = encodeDrawing(drawn.drawing).error;
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestMovieGen::textWrapsWithinItsWidth()
{
    QString error;
    auto font = EmbeddedFont::load(QStringLiteral("Liberation Sans"), &error);
    QVERIFY2(font, qPrintable(error));
    // Styles refer to fonts by their index in this list; the raw pointers stay valid because
    // `font` owns the object until the end of the test.
    QList<EmbeddedFont *> fonts{font.get()};
    TextStyle style;
    style.size = 20;
    style.width = 200;
    // Each ~ is written for an unbreakable space, so everything from the g to the ² forms a single
    // word for the wrapping.
    const QString text = QStringLiteral("Força é uma grandeza vetorial: tem módulo, direção e sentido. g~=~9,8~m/s²");
    const LaidOutText laid = layoutText(text, style, fonts);
    QVERIFY2(laid.error.isEmpty(), qPrintable(laid.error));
    QSet<int> baselines;
    for (const TextRun &run : laid.runs) {
        baselines.insert(run.y);
        // A run stores where it begins and the advance of each glyph, so its right end is found by
        // adding the advances up.
        int x = run.x;
        for (const auto &[glyph, advance] : run.glyphs)
            x += advance;
        // The width of 200 pixels is 4000 twips, and one more pixel, 20 twips, is allowed for
        // rounding.
        QVERIFY2(x <= 200 * 20 + 20, qPrintable(QStringLiteral("line ends at %1 twips").arg(x)));
        QVERIFY(run.x >= 0);
    }
    QVERIFY(baselines.size() >= 3);
    // The unbreakable spaces keep "g = 9,8 m/s²" on one line.
    auto lineOf = [&](char32_t c) {
        // Runs hold glyph indexes and no characters, so the character is translated first. The
        // characters looked up below occur once in the text, which makes the first hit the right
        // one.
        const int glyph = font->glyphFor(c);
        for (const TextRun &run : laid.runs) {
            for (const auto &[g, advance] : run.glyphs) {
                if (g == glyph)
                    return run.y;
            }
        }
        return -1;
    };
    // A missing glyph gives -1. Checking for a real baseline here keeps the two comparisons below
    // from passing because -1 equals -1.
    QVERIFY(lineOf(U'=') > 0);
    QCOMPARE(lineOf(U'9'), lineOf(U'='));
    QCOMPARE(lineOf(U'²'), lineOf(U'='));
    QVERIFY(laid.bounds.width() > 0 && laid.bounds.right() <= 200 * 20 + 40);
}

void TestMovieGen::textMarkupErrorsAreReported_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unclosed bold") << "a <b>b" << "unclosed";
    QTest::newRow("stray close") << "a </i> b" << "unbalanced";
    // #12 has too few digits for a colour, while the tag itself is closed properly, so the colour
    // is the one thing to complain about.
    QTest::newRow("bad colour") << "<c #12>x</c>" << "bad colour";
    QTest::newRow("glyph the font lacks") << QString::fromUtf8("água 水") << "no glyph";
}

void TestMovieGen::textMarkupErrorsAreReported()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QString error;
    auto regular = EmbeddedFont::load(QStringLiteral("Liberation Sans"), &error);
    auto bold = EmbeddedFont::load(QStringLiteral("Liberation Sans:Bold"), &error);
    QVERIFY(regular && bold);
    // Index 0 is the regular font and index 1 the bold one, which also stands in for italic. With
    // both styles supplied, a message about markup cannot be confused with one about a missing
    // font.
    QList<EmbeddedFont *> fonts{regular.get(), bold.get()};
    TextStyle style;
    style.boldFont = 1;
    style.italicFont = 1;
    const LaidOutText laid = layoutText(text, style, fonts);
    QVERIFY2(laid.error.contains(message), qPrintable(laid.error));
}

void TestMovieGen::timelineFollowsKeysScenesAndFades()
{
    QTemporaryDir dir;
    QString error;
    const auto movie = buildFrom(dir, R"({
      "version": 5, "width": 100, "height": 50, "fps": 10,
      "fonts": {"t": "Liberation Sans"},
      "scenes": [
        {"label": "um", "duration": "4f", "items": [
          {"svg": "<rect width='10' height='10' fill='#ff0000'/>", "pos": [0, 5],
           "keys": [{"t": "2f", "x": 20, "ease": "linear"}]}]},
        {"label": "dois", "duration": "3f", "stop": true, "items": [
          {"text": "Olá", "font": "t", "size": 12, "pos": [5, 5], "fadein": "2f"}]}
      ]})", &error);
    QVERIFY2(movie, qPrintable(error));
    QCOMPARE(movie->header.version, std::uint8_t(5));
    // Durations ending in "f" are frames: 4 in the first scene and 3 in the second make 7.
    QCOMPARE(movie->header.frameCount, std::uint16_t(7));
    QCOMPARE(movie->header.frameSize.xMax.value, 2000);
    QCOMPARE(movie->header.frameRate, std::uint16_t(10 << 8));

    // Walk the frames: the square's x in twips per frame, the labels, the text's alpha.
    QList<int> squareX;
    QList<int> textAlpha;
    QStringList labels;
    int frame = 0, stops = 0, stopFrame = -1;
    for (const swf::Tag &tag : movie->tags) {
        if (const auto *label = std::get_if<swf::FrameLabel>(&tag.body))
            labels.append(QStringLiteral("%1@%2").arg(QString::fromStdString(label->name)).arg(frame));
        if (const auto *place = std::get_if<swf::PlaceObject2>(&tag.body)) {
            // The square is the object at depth 200 in the first scene, frames 0 to 3. A tag
            // without a matrix leaves its position alone and is passed over.
            if (place->depth == 200 && frame < 4 && place->matrix)
                squareX.append(place->matrix->translateX.value);
            if (frame >= 4 && place->colorTransform)
                textAlpha.append(place->colorTransform->alphaMult);
        }
        if (std::holds_alternative<swf::DoAction>(tag.body)) {
            ++stops;
            stopFrame = frame;
        }
        if (std::holds_alternative<swf::ShowFrame>(tag.body))
            ++frame;
    }
    QCOMPARE(frame, 7);
    // The key moves the square from 0 to 20 pixels over two frames, so it stands at 0, 10 and 20,
    // in twips 0, 200 and 400. Frame 3 changes nothing and must not produce another matrix.
    QCOMPARE(squareX, (QList<int>{0, 200, 400}));
    QCOMPARE(labels, (QStringList{QStringLiteral("um@0"), QStringLiteral("dois@4")}));
    // 256 is full strength. A fade over two frames shows half of it on the first and all of it on
    // the second, so the text is never placed fully invisible.
    QCOMPARE(textAlpha, (QList<int>{128, 256}));
    QCOMPARE(stops, 1);
    // The second scene starts at frame 4 and has 3 frames, so its stop belongs on the last of
    // them, 4 + 3 - 1 = 6.
    QCOMPARE(stopFrame, 6);
    // The scene's items are gone when the next scene begins.
    QCOMPARE(bodiesOf<swf::RemoveObject2>(movie->tags).size(), 1);
    QCOMPARE(bodiesOf<swf::DefineFont2>(movie->tags).size(), 1);
    // Only the characters in use are embedded: "Olá" needs three glyphs, not the whole font.
    QCOMPARE(bodiesOf<swf::DefineFont2>(movie->tags).first()->glyphShapes.size(), std::size_t(3));
}

void TestMovieGen::buttonsGoToTheNeighbouringScenes()
{
    QTemporaryDir dir;
    QString error;
    const auto movie = buildFrom(dir, R"({
      "version": 5, "width": 100, "height": 50, "fps": 12,
      "symbols": {"b": {"button": {"up": {"svg": "<rect width='10' height='10' fill='#00ff00'/>"},
                                    "hit": {"svg": "<rect width='10' height='10' fill='#000000'/>"}}}},
      "layers": {"over": [{"use": "b", "actions": ["next"]}, {"use": "b", "pos": [20, 0], "actions": ["prev"]},
                          {"use": "b", "pos": [40, 0], "actions": ["stop"]}]},
      "scenes": [{"label": "a", "duration": "2f"}, {"label": "b", "duration": "2f"}, {"label": "c", "duration": "2f"}]
    })", &error);
    QVERIFY2(movie, qPrintable(error));
    // Buttons are described by their actions under their id, so that the placements below can be
    // turned into readable text.
    QHash<std::uint16_t, QString> actionsOf;
    for (const swf::DefineButton2 *button : bodiesOf<swf::DefineButton2>(movie->tags)) {
        QCOMPARE(button->characters.size(), std::size_t(2));
        QCOMPARE(button->actions.size(), std::size_t(1));
        QVERIFY(button->actions.front().condOverDownToOverUp);
        const auto records = swf::parseActions(button->actions.front().actions);
        QVERIFY2(records, records.error().c_str());
        QStringList names;
        for (const swf::ActionRecord &r : *records) {
            // The label in the payload ends with a zero byte, which the length less one leaves
            // out.
            if (r.code == swf::ActionCode::GoToLabel)
                names.append(QStringLiteral("goto ") + QString::fromLatin1(reinterpret_cast<const char *>(r.payload.data()), qsizetype(r.payload.size()) - 1));
            else
                names.append(QString::fromLatin1(swf::actionName(r.code)));
        }
        actionsOf.insert(button->buttonId, names.join(QLatin1Char(',')));
    }
    // What each of the three buttons does in each scene (frames 0, 2 and 4).
    QMap<int, QString> atDepth;
    QStringList perScene;
    int frame = 0;
    // The walk keeps the state of the display list by depth, so buttons that stay in place across
    // a scene change are still counted. QMap orders its values by depth, which fixes the order of
    // the names in each line.
    for (const swf::Tag &tag : movie->tags) {
        if (const auto *place = std::get_if<swf::PlaceObject2>(&tag.body); place && place->characterId)
            atDepth[place->depth] = actionsOf.value(*place->characterId, QStringLiteral("?"));
        if (const auto *remove = std::get_if<swf::RemoveObject2>(&tag.body))
            atDepth.remove(remove->depth);
        if (std::holds_alternative<swf::ShowFrame>(tag.body)) {
            // Each scene lasts two frames, so the even frames 0, 2 and 4 are the scenes' first
            // ones, read once all their tags have been applied.
            if (frame % 2 == 0)
                perScene.append(QStringList(atDepth.values()).join(QLatin1String(" | ")));
            ++frame;
        }
    }
    // "next" plays the following scene and is left out where there is none; "prev" in the first
    // scene plays that scene again.
    QCOMPARE(perScene, (QStringList{QStringLiteral("goto b,Play,End | goto a,Play,End | Stop,End"),
                                    QStringLiteral("goto c,Play,End | goto a,Play,End | Stop,End"),
                                    QStringLiteral("goto b,Play,End | Stop,End")}));
    // Equal buttons are defined once.
    QCOMPARE(actionsOf.size(), 4);
}

void TestMovieGen::descriptionErrorsAreReported_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    // A file that is not valid JSON is reported with its name, which buildFrom always makes
    // movie.json.
    QTest::newRow("not json") << QByteArray("{ nope") << "movie.json";
    QTest::newRow("unknown symbol") << QByteArray(R"({"scenes": [{"duration": 1, "items": [{"use": "x"}]}]})") << "no symbol named \"x\"";
    // A drawing cannot be reused before it is complete, so the symbol's reference to itself finds
    // nothing, and the build ends with a message instead of recursing.
    QTest::newRow("symbol that uses itself") << QByteArray(R"({"symbols": {"a": {"parts": ["@a"]}}, "scenes": [{"duration": 1, "items": [{"use": "a"}]}]})") << "no drawing named \"a\" to reuse";
    QTest::newRow("parent not seen yet") << QByteArray(R"({"scenes": [{"duration": 1, "items": [{"svg": "<rect width='1' height='1'/>", "parent": "p"}]}]})") << "parent";
    QTest::newRow("font not installed") << QByteArray(R"({"fonts": {"f": "No Such Font Family"}, "scenes": [{"duration": 1}]})") << "not installed";
    QTest::newRow("bad version") << QByteArray(R"({"version": 9, "scenes": [{"duration": 1}]})") << "header";
    QTest::newRow("missing file") << QByteArray(R"({"symbols": {"a": {"svgfile": "nada.svg"}}, "scenes": [{"duration": 1, "items": [{"use": "a"}]}]})") << "cannot read";
    // The empty message marks a row that has to build; the test function takes a separate branch
    // for it.
    QTest::newRow("alpha in a version 2 movie") << QByteArray(R"({"version": 3, "scenes": [{"duration": 1, "items": [{"svg": "<rect width='1' height='1' fill='#ff0000' fill-opacity='0.5'/>"}]}]})") << "";
    // The scene has two frames and the item would start after three, so there is no frame in which
    // it could appear.
    QTest::newRow("item that never shows") << QByteArray(R"({"scenes": [{"duration": "2f", "items": [{"svg": "<rect width='1' height='1'/>", "from": "3f"}]}]})") << "never shows";
    QTest::newRow("button action in a plain shape") << QByteArray(R"({"scenes": [{"duration": 1, "items": [{"svg": "<rect width='1' height='1'/>", "actions": ["play"]}]}]})") << "only buttons";
}

void TestMovieGen::descriptionErrorsAreReported()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString error;
    const auto movie = buildFrom(dir, json, &error);
    // This branch comes first because any error text contains the empty string, so the check at
    // the end would prove nothing for this row.
    if (message.isEmpty()) {
        // Version 3 movies may carry alpha (DefineShape3 is a version 3 tag): no error.
        QVERIFY2(movie, qPrintable(error));
        QCOMPARE(bodiesOf<swf::DefineShape>(movie->tags).first()->version, std::uint8_t(3));
        return;
    }
    QVERIFY(!movie);
    QVERIFY2(error.contains(message), qPrintable(error));
}

// The macro supplies main(). The moc output is included after it because the class with Q_OBJECT
// is declared in this source file and not in a header.
QTEST_MAIN(TestMovieGen)
#include "test_moviegen.moc"
