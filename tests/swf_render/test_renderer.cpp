// moc does not need the engine's headers, and cannot parse all of the C++20 they pull in.
#ifndef Q_MOC_RUN
#include "moviebuilder.h"

#include "format/jpeg.h"
#include "format/writer.h"
#include "render/gradientramp.h"
#include "render/renderer.h"
#include "render/shapepaths.h"
#endif

#include <QPainter>
#include <QTest>

using namespace testmovie;

Q_DECLARE_METATYPE(swf::ScaleMode)
Q_DECLARE_METATYPE(swf::CxForm)

namespace {

const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};

QImage draw(const Movie &m, QSize size, RenderOptions options = {}, int ticks = 1)
{
    Player player(std::make_shared<const Movie>(m));
    for (int i = 0; i < ticks; ++i)
        player.tick();
    Renderer renderer(player);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.paint(p, QRect(QPoint(0, 0), size), options);
    p.end();
    return image;
}

QRgb rgb(Rgba c)
{
    return qRgb(c.r, c.g, c.b);
}

// A right triangle (pixels) filled with fill style 1.
Tag triangle(uint16_t id, Rgba color, int x, int y, int w, int h)
{
    DefineShape s;
    s.version = 3;
    s.shapeId = id;
    s.shapeBounds = Rect{Twips{x * 20}, Twips{(x + w) * 20}, Twips{y * 20}, Twips{(y + h) * 20}};
    FillStyle f;
    f.color = color;
    s.shapes.fillStyles.push_back(f);
    StyleChangeRecord sc;
    sc.stateMoveTo = true;
    sc.moveDeltaX = Twips{x * 20};
    sc.moveDeltaY = Twips{y * 20};
    sc.stateFillStyle1 = true;
    sc.fillStyle1 = 1;
    s.shapes.records.push_back(sc);
    s.shapes.records.push_back(StraightEdgeRecord{Twips{w * 20}, Twips{h * 20}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{-w * 20}, Twips{0}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-h * 20}});
    return tag(TagCode::DefineShape3, s);
}

// A matrix from pixels and degrees: scaled, turned and placed at a sub-pixel position.
Matrix turned(double scale, double degrees, double px, double py)
{
    const double r = degrees * M_PI / 180.0;
    Matrix m;
    m.scaleX = m.scaleY = int32_t(std::lround(scale * std::cos(r) * 65536));
    m.rotateSkew0 = int32_t(std::lround(scale * std::sin(r) * 65536));
    m.rotateSkew1 = -m.rotateSkew0;
    m.translateX = Twips{int(std::lround(px * 20))};
    m.translateY = Twips{int(std::lround(py * 20))};
    return m;
}

// A square (pixels) with a curved side, filled with fill style 1 and outlined with line style 1
// when it has one.
DefineShape curvedSquare(uint16_t id, int size, bool outline)
{
    DefineShape s;
    s.version = 3;
    s.shapeId = id;
    s.shapeBounds = Rect{Twips{-60}, Twips{size * 20 + 260}, Twips{-60}, Twips{size * 20 + 60}};
    s.shapes.fillStyles.push_back(FillStyle{});
    if (outline)
        s.shapes.lineStyles.push_back(LineStyle{Twips{50}, Rgba{20, 20, 120, 255}});
    StyleChangeRecord sc;
    sc.stateMoveTo = true;
    sc.stateFillStyle1 = true;
    sc.fillStyle1 = 1;
    sc.stateLineStyle = outline;
    sc.lineStyle = outline ? 1 : 0;
    s.shapes.records.push_back(sc);
    const int w = size * 20;
    s.shapes.records.push_back(StraightEdgeRecord{Twips{w}, Twips{0}});
    s.shapes.records.push_back(CurvedEdgeRecord{Twips{200}, Twips{w / 2}, Twips{-200}, Twips{w / 2}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{-w}, Twips{0}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-w}});
    return s;
}

// Movies whose object comes back to the same places as the root timeline loops over three
// frames, so that a renderer kept across frames draws it from kept pictures.
Movie returningMovie(const QString &content)
{
    std::vector<Tag> tags{background(Rgba{230, 240, 200, 255})};
    PlaceObject2 first;
    first.depth = 2;
    first.characterId = 1;
    first.matrix = turned(0.8, 12, 20.35, 15.6);
    std::vector<PlaceObject2> moves(2);
    moves[0].matrix = turned(1.1, -33, 31.7, 22.15);
    moves[1].matrix = turned(0.95, 71, 52.45, 8.8);
    for (PlaceObject2 &m : moves) {
        m.move = true;
        m.depth = 2;
    }
    if (content == QLatin1String("solid") || content == QLatin1String("translucent")) {
        DefineShape s = curvedSquare(1, 30, false);
        s.shapes.fillStyles[0].color = Rgba{200, 40, 40, 255};
        tags.push_back(tag(TagCode::DefineShape3, s));
        if (content == QLatin1String("translucent")) {
            CxForm cx;
            cx.alphaMult = 140;
            cx.greenAdd = 60;
            first.colorTransform = cx;
            // Back in place in another colour.
            cx.alphaMult = 200;
            cx.redAdd = -90;
            moves[1].matrix = first.matrix;
            moves[1].colorTransform = cx;
        }
    } else if (content == QLatin1String("gradient and outline")) {
        DefineShape s = curvedSquare(1, 30, true);
        FillStyle &f = s.shapes.fillStyles[0];
        f.type = FillStyleType::RadialGradient;
        f.gradient.records = {GradRecord{0, Rgba{255, 255, 0, 255}}, GradRecord{255, Rgba{0, 80, 200, 160}}};
        f.gradientMatrix.scaleX = f.gradientMatrix.scaleY = int32_t(65536.0 * 600 / 32768);
        f.gradientMatrix.translateX = Twips{300};
        f.gradientMatrix.translateY = Twips{300};
        tags.push_back(tag(TagCode::DefineShape3, s));
    } else if (content.startsWith(QLatin1String("text"))) {
        DefineFont2 font;
        font.fontId = 3;
        font.fontName = "Wedge";
        Shape glyph;
        StyleChangeRecord sc;
        sc.stateMoveTo = true;
        sc.moveDeltaY = Twips{-1024};
        sc.stateFillStyle1 = true;
        sc.fillStyle1 = 1;
        glyph.records.push_back(sc);
        glyph.records.push_back(StraightEdgeRecord{Twips{700}, Twips{300}});
        glyph.records.push_back(CurvedEdgeRecord{Twips{200}, Twips{300}, Twips{-300}, Twips{424}});
        glyph.records.push_back(StraightEdgeRecord{Twips{-600}, Twips{0}});
        glyph.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-1024}});
        font.glyphShapes.push_back(glyph);
        font.codeTable.push_back('A');
        DefineText text;
        text.version = 2;
        text.characterId = 1;
        text.textBounds = Rect{Twips{0}, Twips{1400}, Twips{0}, Twips{700}};
        TextRecord rec;
        rec.fontId = 3;
        rec.textHeight = Twips{330};
        rec.textColor = Rgba{30, 90, 30, 200};
        rec.xOffset = Twips{40};
        rec.yOffset = Twips{500};
        rec.glyphEntries = {GlyphEntry{0, 350}, GlyphEntry{0, 350}, GlyphEntry{0, 350}};
        if (content == QLatin1String("text placed by its matrix")) {
            // The glyphs land where they did, by way of the text's matrix; the bounds, in the
            // character's own coordinates, stay.
            text.textMatrix.translateX = Twips{-1000};
            rec.xOffset = Twips{1040};
        }
        text.textRecords.push_back(rec);
        tags.push_back(tag(TagCode::DefineFont2, font));
        tags.push_back(tag(TagCode::DefineText2, text));
    } else if (content == QLatin1String("morph")) {
        DefineMorphShape ms;
        ms.characterId = 1;
        MorphFillStyle f;
        f.startColor = Rgba{200, 0, 0, 255};
        f.endColor = Rgba{0, 0, 200, 128};
        ms.morphFillStyles.push_back(f);
        const DefineShape from = curvedSquare(0, 20, false), to = curvedSquare(0, 34, false);
        ms.startEdges.records = from.shapes.records;
        ms.endEdges.records = to.shapes.records;
        ms.startBounds = from.shapeBounds;
        ms.endBounds = to.shapeBounds;
        tags.push_back(tag(TagCode::DefineMorphShape, ms));
        first.ratio = 0;
        // Grown in place, then moved on.
        moves[0].matrix = first.matrix;
        moves[0].ratio = 20000;
        moves[1].ratio = 51000;
    } else if (content == QLatin1String("masked")) {
        DefineShape s = curvedSquare(1, 30, true);
        s.shapes.fillStyles[0].color = Rgba{40, 160, 40, 255};
        tags.push_back(tag(TagCode::DefineShape3, s));
        // A mask at depth 1 over the object, which moves beneath it.
        tags.push_back(triangle(2, Rgba{0, 0, 0, 255}, 15, 5, 60, 50));
        PlaceObject2 mask;
        mask.depth = 1;
        mask.characterId = 2;
        mask.clipDepth = 3;
        tags.push_back(tag(TagCode::PlaceObject2, mask));
    }
    tags.push_back(tag(TagCode::PlaceObject2, first));
    tags.push_back(showFrame());
    for (const PlaceObject2 &m : moves) {
        tags.push_back(tag(TagCode::PlaceObject2, m));
        tags.push_back(showFrame());
    }
    return movie(tags);
}

// A rectangle (pixels) filled with a bitmap at one pixel per bitmap pixel, clipped to it.
Tag bitmapRect(uint16_t id, uint16_t bitmapId, int w, int h)
{
    DefineShape s = std::get<DefineShape>(rectShape(id, red, 0, 0, w, h).body);
    FillStyle &f = s.shapes.fillStyles[0];
    f.type = FillStyleType::NonSmoothedClippedBitmap;
    f.bitmapId = bitmapId;
    f.bitmapMatrix.scaleX = f.bitmapMatrix.scaleY = 20 << 16;
    return tag(TagCode::DefineShape3, s);
}

// A rectangle (pixels) with a gradient of the given records across it.
Tag gradientRect(uint16_t id, FillStyleType type, std::vector<GradRecord> records, int w, int h)
{
    DefineShape s = std::get<DefineShape>(rectShape(id, red, 0, 0, w, h).body);
    FillStyle &f = s.shapes.fillStyles[0];
    f.type = type;
    f.gradient.records = std::move(records);
    f.gradientMatrix.scaleX = int32_t(65536.0 * w * 20 / 32768);
    f.gradientMatrix.scaleY = int32_t(65536.0 * h * 20 / 32768);
    f.gradientMatrix.translateX = Twips{w * 10};
    f.gradientMatrix.translateY = Twips{h * 10};
    return tag(TagCode::DefineShape3, s);
}

Tag clipLayer(uint16_t depth, uint16_t id, uint16_t clipDepth, std::optional<Matrix> m = std::nullopt)
{
    PlaceObject2 po;
    po.depth = depth;
    po.characterId = id;
    po.clipDepth = clipDepth;
    po.matrix = m;
    return tag(TagCode::PlaceObject2, po);
}

bool near(QRgb got, QRgb expected, int tolerance)
{
    return std::abs(qRed(got) - qRed(expected)) <= tolerance && std::abs(qGreen(got) - qGreen(expected)) <= tolerance
           && std::abs(qBlue(got) - qBlue(expected)) <= tolerance;
}

int largestChannelDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

} // namespace

class RendererTest : public QObject
{
    Q_OBJECT
private slots:
    void shapeLandsWhereItsMatrixPutsIt();
    void scaleModesFitAndCentreTheStage_data();
    void scaleModesFitAndCentreTheStage();
    void qualityDecidesAntiAliasing();
    void transparentModeLeavesTheBackgroundClear();
    void colourTransformsChangeFills_data();
    void colourTransformsChangeFills();
    void clipLayerMasksTheDepthsItCovers();
    void clipLayerInsideAnotherIsCutByIt();
    void maskEdgesAreSoftAtHighQuality();
    void partialRepaintsUnderMasksMatchAFullRepaint();
    void keptPicturesMadeDuringAPartialRepaintAreWhole();
    void gradientsWithoutTwoStops_data();
    void gradientsWithoutTwoStops();
    void jpeg3ColoursAreComposedWithTheirAlphaOnce();
    void alphaAddLeavesClearBitmapPixelsClear();
    void clippedBitmapsRepeatTheirEdgesPastThem();
    void shapesAtTheEdgesOfTheFormat_data();
    void shapesAtTheEdgesOfTheFormat();
    void linearGradientRunsAcrossItsSquare();
    void morphShapeFollowsItsRatio();
    void staticTextDrawsEmbeddedGlyphs();
    void fillEdgesJoinIntoClosedContours();
    void newStyleTablesDrawAsLayers();
    void repaintingOnlyWhatChangedMatchesAFullRepaint();
    void focusRectangleFramesTheFocusedClipOverAll();
    void keptPicturesDrawLikeDirectDrawing_data();
    void keptPicturesDrawLikeDirectDrawing();
    void gradientRampsFollowTheOriginalPlayer_data();
    void gradientRampsFollowTheOriginalPlayer();
    void gradientPositionsAndSpreads_data();
    void gradientPositionsAndSpreads();
    void gradientJumpsLandOnTheOriginalPlayersPixels();
    void drawnFillsCloseWithTheirLine_data();
    void drawnFillsCloseWithTheirLine();
    void aliasedLinesTakeTheRowsOfTheirTopAndLeftEdges_data();
    void aliasedLinesTakeTheRowsOfTheirTopAndLeftEdges();
    void aLineStyleChangedInAFillKeepsTheFillWhole();
};

void RendererTest::shapeLandsWhereItsMatrixPutsIt()
{
    const QImage img = draw(movie({background(green), rectShape(1, red, 0, 0, 10, 10), place(1, 1, translate(20, 30)), showFrame()}),
                            QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    QCOMPARE(img.pixel(25, 35), rgb(red));
    QCOMPARE(img.pixel(20, 30), rgb(red));
    QCOMPARE(img.pixel(29, 39), rgb(red));
    QCOMPARE(img.pixel(30, 35), rgb(green));
    QCOMPARE(img.pixel(25, 40), rgb(green));
    QCOMPARE(img.pixel(5, 5), rgb(green));
}

void RendererTest::scaleModesFitAndCentreTheStage_data()
{
    QTest::addColumn<ScaleMode>("mode");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("expected");
    // A 100x50 stage filled blue, a green strip just left of it (stage x -20..0), red background.
    const QRgb stage = rgb(blue), beyond = rgb(green), margin = rgb(red);
    QTest::newRow("exactfit fills") << ScaleMode::ExactFit << QSize(400, 100) << QPoint(2, 2) << stage;
    QTest::newRow("exactfit far corner") << ScaleMode::ExactFit << QSize(400, 100) << QPoint(397, 97) << stage;
    QTest::newRow("showall centre") << ScaleMode::ShowAll << QSize(400, 100) << QPoint(200, 50) << stage;
    QTest::newRow("showall drawing beyond the stage shows in the margin") << ScaleMode::ShowAll << QSize(400, 100) << QPoint(80, 50) << beyond;
    QTest::newRow("showall bare margin") << ScaleMode::ShowAll << QSize(400, 100) << QPoint(30, 50) << margin;
    QTest::newRow("showall right margin") << ScaleMode::ShowAll << QSize(400, 100) << QPoint(350, 50) << margin;
    QTest::newRow("noborder covers") << ScaleMode::NoBorder << QSize(400, 100) << QPoint(2, 2) << stage;
    QTest::newRow("noscale centre") << ScaleMode::NoScale << QSize(400, 100) << QPoint(200, 50) << stage;
    QTest::newRow("noscale beyond") << ScaleMode::NoScale << QSize(400, 100) << QPoint(140, 50) << beyond;
    QTest::newRow("noscale margin") << ScaleMode::NoScale << QSize(400, 100) << QPoint(100, 50) << margin;
    QTest::newRow("noscale above") << ScaleMode::NoScale << QSize(400, 100) << QPoint(200, 20) << margin;
}

void RendererTest::scaleModesFitAndCentreTheStage()
{
    QFETCH(ScaleMode, mode);
    QFETCH(QSize, viewport);
    QFETCH(QPoint, at);
    QFETCH(QRgb, expected);
    const Movie m = movie({background(red), rectShape(1, blue, 0, 0, 100, 50), rectShape(2, green, -20, 0, 20, 50),
                           place(1, 1), place(2, 2), showFrame()},
                          100, 50);
    const QImage img = draw(m, viewport, RenderOptions{mode, false, false});
    QCOMPARE(img.pixel(at), expected);
}

void RendererTest::qualityDecidesAntiAliasing()
{
    const Movie m = movie({triangle(1, Rgba{0, 0, 0, 255}, 0, 0, 100, 100), place(1, 1), showFrame()});
    for (bool aa : {false, true}) {
        const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, aa, false});
        int partial = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const int g = qGray(img.pixel(x, y));
                partial += g > 10 && g < 245;
            }
        }
        if (aa)
            QVERIFY2(partial >= 90, "high quality should shade the diagonal edge");
        else
            QCOMPARE(partial, 0);
    }
}

void RendererTest::transparentModeLeavesTheBackgroundClear()
{
    const Movie m = movie({background(green), rectShape(1, red, 0, 0, 10, 10), place(1, 1), showFrame()});
    const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, true});
    QCOMPARE(qAlpha(img.pixel(50, 50)), 0);
    QCOMPARE(img.pixel(5, 5), rgb(red) | 0xff000000u);
}

void RendererTest::colourTransformsChangeFills_data()
{
    QTest::addColumn<CxForm>("cx");
    QTest::addColumn<QRgb>("expected"); // over a white background
    CxForm half;
    half.alphaMult = 128;
    QTest::newRow("alpha half") << half << qRgb(255, 127, 127);
    CxForm add;
    add.greenAdd = 100;
    add.redMult = 0;
    QTest::newRow("mult and add") << add << qRgb(0, 100, 0);
    CxForm negative;
    negative.redMult = -256;
    negative.redAdd = 255;
    negative.blueAdd = 40;
    QTest::newRow("negative mult") << negative << qRgb(0, 0, 40);
}

void RendererTest::colourTransformsChangeFills()
{
    QFETCH(CxForm, cx);
    QFETCH(QRgb, expected);
    PlaceObject2 po;
    po.depth = 1;
    po.characterId = 1;
    po.colorTransform = cx;
    const QImage img = draw(movie({rectShape(1, red, 0, 0, 100, 100), tag(TagCode::PlaceObject2, po), showFrame()}),
                            QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    const QRgb got = img.pixel(50, 50);
    QVERIFY2(std::abs(qRed(got) - qRed(expected)) <= 1 && std::abs(qGreen(got) - qGreen(expected)) <= 1
                 && std::abs(qBlue(got) - qBlue(expected)) <= 1,
             qPrintable(QStringLiteral("got %1").arg(got, 8, 16)));
}

void RendererTest::clipLayerMasksTheDepthsItCovers()
{
    PlaceObject2 mask;
    mask.depth = 1;
    mask.characterId = 1;
    mask.clipDepth = 2;
    // Mask: left half. Depth 2 (masked): blue everywhere. Depth 3 (not masked): a red strip.
    const Movie m = movie({rectShape(1, Rgba{0, 0, 0, 255}, 0, 0, 50, 100), rectShape(2, blue, 0, 0, 100, 100),
                           rectShape(3, red, 0, 80, 100, 20), tag(TagCode::PlaceObject2, mask), place(2, 2), place(3, 3),
                           showFrame()});
    const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    QCOMPARE(img.pixel(25, 40), rgb(blue));
    QCOMPARE(img.pixel(75, 40), qRgb(255, 255, 255));
    QCOMPARE(img.pixel(75, 90), rgb(red));
    QCOMPARE(img.pixel(25, 90), rgb(red));
}

void RendererTest::clipLayerInsideAnotherIsCutByIt()
{
    // Outer mask (depth 1, up to 3): the left half. Inner mask (depth 2, up to 6): the top half,
    // inside the outer's range. Depth 3 (blue) lies in both ranges, depth 5 (green) only in the
    // inner's: both show only where the masks meet. Depth 8 (red strip) is in neither.
    const Movie m = movie({rectShape(1, Rgba{0, 0, 0, 255}, 0, 0, 50, 100), rectShape(2, Rgba{0, 0, 0, 255}, 0, 0, 100, 50),
                           rectShape(3, blue, 0, 0, 100, 100), rectShape(4, green, 0, 0, 100, 100),
                           rectShape(5, red, 0, 90, 100, 10), clipLayer(1, 1, 3), clipLayer(2, 2, 6), place(3, 3),
                           place(5, 4), place(8, 5), showFrame()});
    for (bool aa : {false, true}) {
        const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, aa, false});
        QCOMPARE(img.pixel(25, 25), rgb(green));
        QCOMPARE(img.pixel(75, 25), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(25, 75), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(75, 75), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(75, 95), rgb(red));
    }
}

void RendererTest::maskEdgesAreSoftAtHighQuality()
{
    // A triangle mask over a black square: its diagonal is shaded at high quality only, and an
    // object drawn again in the same place under the mask comes from a kept picture.
    const Movie m = movie({triangle(1, Rgba{0, 0, 0, 255}, 0, 0, 100, 100), rectShape(2, Rgba{0, 0, 0, 255}, 0, 0, 100, 100),
                           clipLayer(1, 1, 2), place(2, 2), showFrame()});
    for (bool aa : {false, true}) {
        Player player(std::make_shared<const Movie>(m));
        player.tick();
        Renderer renderer(player);
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        for (int round = 0; round < 3; ++round) {
            img.fill(Qt::transparent);
            QPainter p(&img);
            renderer.paint(p, img.rect(), RenderOptions{ScaleMode::ShowAll, aa, false});
        }
        int partial = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const int g = qGray(img.pixel(x, y));
                partial += g > 10 && g < 245;
            }
        }
        QCOMPARE(qGray(img.pixel(20, 80)), 0);
        QCOMPARE(qGray(img.pixel(80, 20)), 255);
        if (aa)
            QVERIFY2(partial >= 90, qPrintable(QStringLiteral("%1 shaded pixels along the mask's diagonal").arg(partial)));
        else
            QCOMPARE(partial, 0);
        QCOMPARE(renderer.keptPictures(), size_t(1));
    }
}

void RendererTest::keptPicturesMadeDuringAPartialRepaintAreWhole()
{
    // A gradient square stands still while a small square crosses one corner of it: the later
    // frames repaint only around the small one, and the gradient's kept picture is made during
    // such a repaint. It must hold the whole square: later the small one leaves and uncovers
    // what the first repaints did not draw.
    const Movie m = movie({background(Rgba{200, 200, 200, 255}),
                           gradientRect(1, FillStyleType::LinearGradient,
                                        {GradRecord{0, Rgba{0, 0, 255, 255}}, GradRecord{255, Rgba{255, 255, 0, 255}}}, 60, 60),
                           rectShape(2, red, 0, 0, 8, 8), place(1, 1, translate(20, 20)), place(2, 2, translate(5, 5)),
                           showFrame(), move(2, translate(15, 15)), showFrame(), move(2, translate(25, 25)), showFrame(),
                           move(2, translate(100, 5)), showFrame(), move(2, translate(110, 90)), showFrame()});
    const RenderOptions options{ScaleMode::ShowAll, true, false};
    Player incremental(std::make_shared<const Movie>(m));
    Player full(std::make_shared<const Movie>(m));
    Renderer incRenderer(incremental), fullRenderer(full);
    const QRect vp(0, 0, 130, 110);
    QImage kept(vp.size(), QImage::Format_ARGB32_Premultiplied);
    for (int frame = 1; frame <= 5; ++frame) {
        incremental.tick();
        full.tick();
        const QRegion changed = incRenderer.changedRegion(vp, options);
        if (frame > 1)
            QVERIFY2(changed != QRegion(vp), "the small square's moves should repaint only part of the stage");
        {
            QPainter p(&kept);
            p.setClipRegion(changed);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(vp, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            incRenderer.paint(p, vp, options, changed);
        }
        QImage whole(vp.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter p(&whole);
        fullRenderer.paint(p, vp, options);
        p.end();
        const int worst = largestChannelDifference(kept, whole);
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("frame %1 off by %2").arg(frame).arg(worst)));
    }
    QVERIFY(incRenderer.keptPictures() >= 1);
}

void RendererTest::partialRepaintsUnderMasksMatchAFullRepaint()
{
    // Under a mask that moves, an object moves and another stands still; the mask's range ends
    // before a square that moves over it all.
    const Movie m = movie({background(Rgba{200, 200, 200, 255}), triangle(1, Rgba{0, 0, 0, 255}, 0, 0, 60, 60),
                           rectShape(2, red, 0, 0, 30, 30), rectShape(3, blue, 0, 0, 12, 12), rectShape(4, green, 0, 0, 10, 10),
                           clipLayer(1, 1, 3, translate(10, 10)), place(2, 2, translate(15, 15)), place(3, 3, translate(40, 40)),
                           place(5, 4, translate(0, 80)), showFrame(), move(3, translate(50, 30)), showFrame(),
                           move(1, translate(30, 20)), move(5, translate(40, 40)), showFrame(), move(5, translate(90, 5)),
                           showFrame()});
    const RenderOptions options{ScaleMode::ShowAll, true, false};
    Player incremental(std::make_shared<const Movie>(m));
    Player full(std::make_shared<const Movie>(m));
    Renderer incRenderer(incremental), fullRenderer(full);
    const QRect vp(0, 0, 130, 120);
    QImage kept(vp.size(), QImage::Format_ARGB32_Premultiplied);
    for (int frame = 1; frame <= 5; ++frame) {
        incremental.tick();
        full.tick();
        const QRegion changed = incRenderer.changedRegion(vp, options);
        {
            QPainter p(&kept);
            p.setClipRegion(changed);
            incRenderer.paint(p, vp, options, changed);
        }
        QImage whole(vp.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter p(&whole);
        fullRenderer.paint(p, vp, options);
        p.end();
        const int worst = largestChannelDifference(kept, whole);
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("frame %1 off by %2").arg(frame).arg(worst)));
    }
}

void RendererTest::gradientsWithoutTwoStops_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("ratios"); // records in red, then green
    QTest::addColumn<QRgb>("expected");     // everywhere in the shape
    for (auto [name, type] : {std::pair{"linear", FillStyleType::LinearGradient}, std::pair{"radial", FillStyleType::RadialGradient}}) {
        QTest::addRow("%s without records: opaque black", name) << int(type) << QList<int>{} << qRgb(0, 0, 0);
        QTest::addRow("%s with one record: its colour", name) << int(type) << QList<int>{128} << rgb(red);
        QTest::addRow("%s with two records at one ratio: a step", name) << int(type) << QList<int>{0, 0} << rgb(green);
    }
}

void RendererTest::gradientsWithoutTwoStops()
{
    QFETCH(int, type);
    QFETCH(QList<int>, ratios);
    QFETCH(QRgb, expected);
    std::vector<GradRecord> records;
    const Rgba colours[] = {red, green};
    for (int i = 0; i < ratios.size(); ++i)
        records.push_back(GradRecord{uint8_t(ratios[i]), colours[i]});
    const Movie m = movie({gradientRect(1, FillStyleType(type), records, 80, 80), place(1, 1, translate(10, 10)), showFrame()});
    for (bool aa : {false, true}) {
        const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, aa, false});
        for (QPoint at : {QPoint(12, 12), QPoint(55, 45), QPoint(87, 60)})
            QVERIFY2(near(img.pixel(at), expected, 2), qPrintable(QStringLiteral("at %1,%2: %3").arg(at.x()).arg(at.y()).arg(img.pixel(at), 8, 16)));
        QCOMPARE(img.pixel(5, 5), qRgb(255, 255, 255));
    }
}

void RendererTest::jpeg3ColoursAreComposedWithTheirAlphaOnce()
{
    // The JPEG holds red at 128 (premultiplied) under an alpha of 128: half-transparent pure red,
    // which over white is (255, 127, 127). Applying the alpha to the colour again would give
    // (191, 127, 127).
    Bitmap colours{8, 8, std::vector<uint32_t>(64, argb(255, 128, 0, 0))};
    auto jpeg = encodeJpeg(colours, JpegEncodeOptions{.quality = 100, .fullResolutionChroma = true});
    QVERIFY(jpeg.ok());
    DefineBitsJPEG3 bits{7, std::move(*jpeg), deflateBytes(Bytes(64, 128))};
    const Movie m = movie({tag(TagCode::DefineBitsJPEG3, bits), bitmapRect(1, 7, 8, 8), place(1, 1, translate(10, 10)), showFrame()});
    const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    QVERIFY2(near(img.pixel(14, 14), qRgb(255, 127, 127), 4), qPrintable(QString::number(img.pixel(14, 14), 16)));
}

void RendererTest::alphaAddLeavesClearBitmapPixelsClear()
{
    // A row of red pixels fading out to none (premultiplied), over blue, with 80 added to alpha:
    // the visible pixels gain alpha in their own colour, the clear one stays clear.
    const std::vector<uint8_t> alphas{255, 171, 18, 0};
    Bitmap row{4, 1, {}};
    for (uint8_t a : alphas)
        row.pixels.push_back(premultiply(a, 255, 0, 0));
    auto bits = encodeDefineBitsLossless(7, row);
    QVERIFY(bits.ok());
    PlaceObject2 po;
    po.depth = 1;
    po.characterId = 1;
    po.matrix = Matrix{};
    po.matrix->scaleX = po.matrix->scaleY = 10 << 16; // ten pixels a bitmap pixel
    CxForm cx;
    cx.alphaAdd = 80;
    po.colorTransform = cx;
    const Movie m = movie({background(blue), tag(TagCode::DefineBitsLossless, *bits), bitmapRect(1, 7, 4, 1),
                           tag(TagCode::PlaceObject2, po), showFrame()});
    const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    for (size_t i = 0; i < alphas.size(); ++i) {
        const int a = std::min(255, alphas[i] + 80) * (alphas[i] > 0);
        const QRgb expected = qRgb(a, 0, 255 - a);
        const QRgb got = img.pixel(int(i) * 10 + 5, 5);
        QVERIFY2(near(got, expected, 3), qPrintable(QStringLiteral("pixel %1: %2").arg(i).arg(got, 8, 16)));
    }
}

void RendererTest::clippedBitmapsRepeatTheirEdgesPastThem()
{
    // A 2x2 bitmap (red green / blue white) at 10 pixels a bitmap pixel, placed at 30,30 in a
    // square from 0 to 100: the strips beside it take its edge rows and columns, the corners its
    // corner pixels. Tiled, the same fill repeats the bitmap instead.
    Bitmap four{2, 2, {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255), argb(255, 255, 255, 255)}};
    auto bits = encodeDefineBitsLossless(7, four);
    QVERIFY(bits.ok());
    struct Probe
    {
        QPoint at;
        QRgb clipped, tiled;
    };
    const QRgb r = rgb(red), g = rgb(green), b = rgb(blue), w = qRgb(255, 255, 255);
    const std::vector<Probe> probes{{{35, 35}, r, r}, {{45, 45}, w, w}, {{5, 35}, r, g},  {{95, 35}, g, r},
                                    {{35, 5}, r, b},  {{45, 95}, w, g}, {{5, 5}, r, w},   {{95, 95}, w, r},
                                    {{5, 95}, b, g},  {{95, 5}, g, b}};
    for (FillStyleType type : {FillStyleType::NonSmoothedClippedBitmap, FillStyleType::NonSmoothedRepeatingBitmap}) {
        DefineShape s = std::get<DefineShape>(rectShape(1, red, 0, 0, 100, 100).body);
        FillStyle &f = s.shapes.fillStyles[0];
        f.type = type;
        f.bitmapId = 7;
        f.bitmapMatrix.scaleX = f.bitmapMatrix.scaleY = 200 << 16;
        f.bitmapMatrix.translateX = f.bitmapMatrix.translateY = Twips{600};
        const Movie m = movie({tag(TagCode::DefineBitsLossless, *bits), tag(TagCode::DefineShape3, s), place(1, 1), showFrame()});
        for (bool aa : {false, true}) {
            const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, aa, false});
            for (const Probe &probe : probes) {
                const QRgb expected = type == FillStyleType::NonSmoothedClippedBitmap ? probe.clipped : probe.tiled;
                QVERIFY2(img.pixel(probe.at) == expected,
                         qPrintable(QStringLiteral("fill %1 at %2,%3: %4").arg(int(type)).arg(probe.at.x()).arg(probe.at.y())
                                        .arg(img.pixel(probe.at), 8, 16)));
            }
        }
    }
}

void RendererTest::shapesAtTheEdgesOfTheFormat_data()
{
    // Records drawn in a 100x100 stage over white; the probes and the colour each must show.
    QTest::addColumn<QList<int>>("records"); // flat list: kind, then its numbers (twips)
    QTest::addColumn<int>("lineWidth");      // twips; -1: no line style
    QTest::addColumn<QList<QPoint>>("probes");
    QTest::addColumn<QList<QRgb>>("expected");
    // Kinds: 0 move x y (fill1 = 1, line 1 when there is one), 1 line dx dy, 2 curve cx cy ax ay,
    // 3 style change selecting fill1 = n, 4 style change with no flags, 5 move x y alone.
    const QRgb r = rgb(red), w = qRgb(255, 255, 255);
    const int huge = 20 * 1000000; // a million pixels
    QTest::newRow("huge coordinates fill the stage")
        << QList<int>{0, -huge, -huge, 1, 2 * huge, 0, 1, 0, 2 * huge, 1, -2 * huge, 0, 1, 0, -2 * huge} << -1
        << QList<QPoint>{{1, 1}, {50, 50}, {98, 98}} << QList<QRgb>{r, r, r};
    QTest::newRow("degenerate curves and empty edges keep the outline")
        << QList<int>{0, 200, 200, 2, 0, 0, 1200, 0, 1, 0, 0, 2, 0, 600, 0, 600, 2, -1200, 0, 0, 0, 1, 0, -1200}
        << -1 << QList<QPoint>{{15, 15}, {60, 60}, {5, 5}, {75, 75}} << QList<QRgb>{r, r, w, w};
    QTest::newRow("style changes without edges draw nothing of their own")
        << QList<int>{4, 3, 1, 0, 400, 400, 4, 1, 400, 0, 1, 0, 400, 1, -400, 0, 1, 0, -400} << -1
        << QList<QPoint>{{25, 25}, {5, 5}} << QList<QRgb>{r, w};
    QTest::newRow("a fill past the style table is no fill")
        << QList<int>{3, 7, 5, 400, 400, 1, 400, 0, 1, 0, 400, 1, -400, 0, 1, 0, -400} << -1
        << QList<QPoint>{{25, 25}} << QList<QRgb>{w};
    QTest::newRow("a line of width 0 is a hairline")
        << QList<int>{0, 200, 1010, 1, 1600, 0} << 0 << QList<QPoint>{{50, 50}, {50, 45}} << QList<QRgb>{rgb(blue), w};
}

void RendererTest::shapesAtTheEdgesOfTheFormat()
{
    QFETCH(QList<int>, records);
    QFETCH(int, lineWidth);
    QFETCH(QList<QPoint>, probes);
    QFETCH(QList<QRgb>, expected);
    DefineShape s;
    s.version = 3;
    s.shapeId = 1;
    s.shapeBounds = Rect{Twips{0}, Twips{2000}, Twips{0}, Twips{2000}};
    FillStyle f;
    f.color = red;
    s.shapes.fillStyles.push_back(f);
    if (lineWidth >= 0)
        s.shapes.lineStyles.push_back(LineStyle{Twips{lineWidth}, blue});
    for (qsizetype i = 0; i < records.size();) {
        const int kind = records[i++];
        auto next = [&] { return Twips{records[i++]}; };
        if (kind == 0 || kind == 3 || kind == 4 || kind == 5) {
            StyleChangeRecord sc;
            if (kind == 5) {
                sc.stateMoveTo = true;
                sc.moveDeltaX = next();
                sc.moveDeltaY = next();
            } else if (kind == 0) {
                sc.stateMoveTo = true;
                sc.moveDeltaX = next();
                sc.moveDeltaY = next();
                sc.stateFillStyle1 = true;
                sc.fillStyle1 = lineWidth >= 0 ? 0 : 1;
                sc.stateLineStyle = lineWidth >= 0;
                sc.lineStyle = lineWidth >= 0 ? 1 : 0;
            } else if (kind == 3) {
                sc.stateFillStyle1 = true;
                sc.fillStyle1 = uint32_t(records[i++]);
            }
            s.shapes.records.push_back(sc);
        } else if (kind == 1) {
            const Twips dx = next(), dy = next();
            s.shapes.records.push_back(StraightEdgeRecord{dx, dy});
        } else {
            const Twips cx = next(), cy = next(), ax = next(), ay = next();
            s.shapes.records.push_back(CurvedEdgeRecord{cx, cy, ax, ay});
        }
    }
    const Movie m = movie({tag(TagCode::DefineShape3, s), place(1, 1), showFrame()});
    for (bool aa : {false, true}) {
        const QImage img = draw(m, QSize(100, 100), RenderOptions{ScaleMode::ShowAll, aa, false});
        for (qsizetype i = 0; i < probes.size(); ++i)
            QVERIFY2(near(img.pixel(probes[i]), expected[i], aa ? 40 : 0),
                     qPrintable(QStringLiteral("antialias %1, at %2,%3: %4").arg(aa).arg(probes[i].x()).arg(probes[i].y())
                                    .arg(img.pixel(probes[i]), 8, 16)));
    }
}

void RendererTest::linearGradientRunsAcrossItsSquare()
{
    DefineShape s = std::get<DefineShape>(rectShape(1, red, 0, 0, 100, 100).body);
    FillStyle &f = s.shapes.fillStyles[0];
    f.type = FillStyleType::LinearGradient;
    f.gradient.records = {GradRecord{0, red}, GradRecord{255, blue}};
    // The gradient square (32768 twips) scaled to the 2000-twip shape, centred on it.
    f.gradientMatrix.scaleX = f.gradientMatrix.scaleY = int32_t(65536.0 * 2000 / 32768);
    f.gradientMatrix.translateX = Twips{1000};
    f.gradientMatrix.translateY = Twips{1000};
    const QImage img = draw(movie({tag(TagCode::DefineShape3, s), place(1, 1), showFrame()}), QSize(100, 100),
                            RenderOptions{ScaleMode::ShowAll, false, false});
    QVERIFY(qRed(img.pixel(1, 50)) > 245 && qBlue(img.pixel(1, 50)) < 10);
    QVERIFY(qBlue(img.pixel(98, 50)) > 245 && qRed(img.pixel(98, 50)) < 10);
    QVERIFY(std::abs(qRed(img.pixel(50, 50)) - 127) < 8);
    QCOMPARE(img.pixel(50, 10), img.pixel(50, 90));
}

void RendererTest::morphShapeFollowsItsRatio()
{
    // A square that moves from x 0..20 to x 60..80 (pixels), red to blue.
    DefineMorphShape ms;
    ms.characterId = 1;
    MorphFillStyle f;
    f.startColor = red;
    f.endColor = blue;
    ms.morphFillStyles.push_back(f);
    auto edges = [](int x) {
        Shape s;
        StyleChangeRecord sc;
        sc.stateMoveTo = true;
        sc.moveDeltaX = Twips{x * 20};
        sc.moveDeltaY = Twips{0};
        sc.stateFillStyle1 = true;
        sc.fillStyle1 = 1;
        s.records.push_back(sc);
        s.records.push_back(StraightEdgeRecord{Twips{400}, Twips{0}});
        s.records.push_back(StraightEdgeRecord{Twips{0}, Twips{400}});
        s.records.push_back(StraightEdgeRecord{Twips{-400}, Twips{0}});
        s.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-400}});
        return s;
    };
    ms.startEdges = edges(0);
    ms.endEdges = edges(60);
    for (auto [ratio, inside, outside, color] :
         std::vector<std::tuple<int, int, int, QRgb>>{{0, 10, 70, rgb(red)}, {65535, 70, 10, rgb(blue)}, {32768, 40, 10, qRgb(127, 0, 127)}}) {
        PlaceObject2 po;
        po.depth = 1;
        po.characterId = 1;
        po.ratio = uint16_t(ratio);
        const QImage img = draw(movie({tag(TagCode::DefineMorphShape, ms), tag(TagCode::PlaceObject2, po), showFrame()}),
                                QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
        const QRgb got = img.pixel(inside, 10);
        QVERIFY2(std::abs(qRed(got) - qRed(color)) <= 2 && std::abs(qBlue(got) - qBlue(color)) <= 2,
                 qPrintable(QStringLiteral("ratio %1: got %2").arg(ratio).arg(got, 8, 16)));
        QCOMPARE(img.pixel(outside, 10), qRgb(255, 255, 255));
    }
}

void RendererTest::staticTextDrawsEmbeddedGlyphs()
{
    // Glyph 0: a full EM square (1024 units); text height 20 px.
    DefineFont2 font;
    font.fontId = 3;
    font.fontName = "Square";
    font.glyphShapes.push_back(emSquareGlyph());
    font.codeTable.push_back('A');
    DefineText text;
    text.version = 2;
    text.characterId = 4;
    text.textBounds = Rect{Twips{0}, Twips{2000}, Twips{0}, Twips{2000}};
    TextRecord rec;
    rec.fontId = 3;
    rec.textHeight = Twips{400};
    rec.textColor = green;
    rec.xOffset = Twips{200};
    rec.yOffset = Twips{800};
    rec.glyphEntries = {GlyphEntry{0, 600}, GlyphEntry{0, 600}};
    text.textRecords.push_back(rec);
    const QImage img = draw(movie({tag(TagCode::DefineFont2, font), tag(TagCode::DefineText2, text), place(1, 4), showFrame()}),
                            QSize(100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    // Glyphs at x 10..30 and 40..60, from y 20 (baseline 40 minus the height) to 40.
    QCOMPARE(img.pixel(20, 30), rgb(green));
    QCOMPARE(img.pixel(50, 30), rgb(green));
    QCOMPARE(img.pixel(35, 30), qRgb(255, 255, 255));
    QCOMPARE(img.pixel(20, 45), qRgb(255, 255, 255));
}

void RendererTest::fillEdgesJoinIntoClosedContours()
{
    // Two squares side by side drawn as three vertical edges and horizontals, the middle edge
    // shared: fill 1 on one side, fill 2 on the other, in scrambled order.
    std::vector<FillStyle> fills(2);
    std::vector<ShapeRecord> recs;
    auto style = [&](int x, int y, uint32_t f0, uint32_t f1) {
        StyleChangeRecord sc;
        sc.stateMoveTo = true;
        sc.moveDeltaX = Twips{x};
        sc.moveDeltaY = Twips{y};
        sc.stateFillStyle0 = true;
        sc.fillStyle0 = f0;
        sc.stateFillStyle1 = true;
        sc.fillStyle1 = f1;
        recs.push_back(sc);
    };
    auto line = [&](int dx, int dy) { recs.push_back(StraightEdgeRecord{Twips{dx}, Twips{dy}}); };
    style(100, 0, 2, 1); // the shared middle edge, going down: the left square on its right
    line(0, 100);
    style(0, 0, 0, 1);
    line(100, 0);
    style(0, 100, 1, 0);
    line(100, 0);
    style(0, 0, 1, 0);
    line(0, 100);
    style(100, 0, 0, 2);
    line(100, 0);
    line(0, 100);
    line(-100, 0);
    const std::vector<StyledPath> paths = shapeToPaths(fills, {}, recs);
    QCOMPARE(paths.size(), size_t(2));
    for (const StyledPath &p : paths) {
        int moves = 0;
        for (const PathSegment &s : p.path.segments)
            moves += s.op == PathSegment::Op::Move;
        QCOMPARE(moves, 1);
        QCOMPARE(p.path.segments.size(), size_t(5));
        const PathSegment &first = p.path.segments.front();
        const PathSegment &last = p.path.segments.back();
        QCOMPARE(last.x, first.x);
        QCOMPARE(last.y, first.y);
    }
}

void RendererTest::newStyleTablesDrawAsLayers()
{
    FillStyle a, b;
    a.color = red;
    b.color = blue;
    LineStyle l{Twips{20}, green};
    std::vector<ShapeRecord> recs;
    StyleChangeRecord s1;
    s1.stateMoveTo = true;
    s1.stateFillStyle1 = true;
    s1.fillStyle1 = 1;
    s1.stateLineStyle = true;
    s1.lineStyle = 1;
    recs.push_back(s1);
    recs.push_back(StraightEdgeRecord{Twips{100}, Twips{0}});
    recs.push_back(StraightEdgeRecord{Twips{0}, Twips{100}});
    recs.push_back(StraightEdgeRecord{Twips{-100}, Twips{-100}});
    StyleChangeRecord s2 = s1;
    s2.stateNewStyles = true;
    s2.fillStyles = {b};
    s2.lineStyles = {};
    s2.stateLineStyle = false;
    recs.push_back(s2);
    recs.push_back(StraightEdgeRecord{Twips{100}, Twips{0}});
    recs.push_back(StraightEdgeRecord{Twips{0}, Twips{100}});
    recs.push_back(StraightEdgeRecord{Twips{-100}, Twips{-100}});
    const std::vector<StyledPath> paths = shapeToPaths({a}, {l}, recs);
    QCOMPARE(paths.size(), size_t(3));
    QVERIFY(paths[0].kind == StyledPath::Kind::Fill && paths[0].fill.color == red);
    QVERIFY(paths[1].kind == StyledPath::Kind::Line && paths[1].line.color == green);
    QVERIFY(paths[2].kind == StyledPath::Kind::Fill && paths[2].fill.color == blue);
}

// Three pixels of yellow inside the bounds of the clip with the focus, over what lies above
// it; the part of the picture it covered is repainted when it goes.
void RendererTest::focusRectangleFramesTheFocusedClipOverAll()
{
    const Movie m = movie({background(Rgba{0, 0, 0, 255}), rectShape(1, blue, 0, 0, 20, 20), rectShape(2, red, 0, 0, 20, 20),
                           sprite(3, {place(1, 1), showFrame()}), placeNamed(1, 3, "clip", translate(10, 10)),
                           place(2, 2, translate(20, 20)), showFrame()});
    Player player(std::make_shared<const Movie>(m));
    player.tick();
    DisplayObject *clip = player.childByName(player.root(), "clip");
    QVERIFY(clip && player.setFocus(clip));
    Renderer renderer(player);
    const QRect vp(0, 0, 100, 100);
    const RenderOptions options{ScaleMode::ShowAll, false, false};
    QImage image(vp.size(), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!renderer.changedRegion(vp, options).isEmpty());
    {
        QPainter p(&image);
        renderer.paint(p, vp, options);
    }
    const QRgb yellow = qRgb(255, 255, 0);
    QCOMPARE(image.pixel(10, 10), yellow);
    QCOMPARE(image.pixel(12, 20), yellow);
    QCOMPARE(image.pixel(13, 13), rgb(blue));
    QCOMPARE(image.pixel(29, 29), yellow); // over the red square above it
    QCOMPARE(image.pixel(26, 26), rgb(red));
    QCOMPARE(image.pixel(30, 30), rgb(red));
    QCOMPARE(image.pixel(9, 9), qRgb(0, 0, 0));
    // The mouse takes it away: the frame's pixels are to be painted again.
    player.mouseMove(900, 900);
    QVERIFY(!player.focusHighlight());
    const QRegion changed = renderer.changedRegion(vp, options);
    QVERIFY(changed.contains(QPoint(10, 10)));
    QVERIFY(changed.contains(QPoint(29, 29)));
    {
        QPainter p(&image);
        p.setClipRegion(changed);
        renderer.paint(p, vp, options, changed);
    }
    QCOMPARE(image.pixel(10, 10), rgb(blue));
    QCOMPARE(image.pixel(29, 29), rgb(red));
}

void RendererTest::repaintingOnlyWhatChangedMatchesAFullRepaint()
{
    // A static square, one that moves, one that leaves and a sprite that animates inside.
    const Movie m = movie({background(Rgba{200, 200, 200, 255}), rectShape(1, red, 0, 0, 10, 10), rectShape(2, blue, 0, 0, 8, 8),
                           triangle(3, green, 0, 0, 12, 12),
                           sprite(9, {place(1, 3), showFrame(), move(1, translate(5, 5)), showFrame()}),
                           place(1, 1, translate(40, 40)), place(2, 2, translate(0, 0)), place(3, 2, translate(80, 80)),
                           place(4, 9, translate(60, 10)), showFrame(),
                           move(2, translate(20, 5)), showFrame(), remove(3), move(2, translate(30, 30)), showFrame(),
                           move(2, translate(0, 0)), showFrame()});
    for (bool transparent : {false, true}) {
        const RenderOptions options{ScaleMode::ShowAll, true, transparent};
        Player incremental(std::make_shared<const Movie>(m));
        Player full(std::make_shared<const Movie>(m));
        Renderer incRenderer(incremental), fullRenderer(full);
        const QRect vp(0, 0, 150, 120);
        QImage kept(vp.size(), QImage::Format_ARGB32_Premultiplied);
        int partialFrames = 0;
        for (int frame = 1; frame <= 6; ++frame) {
            incremental.tick();
            full.tick();
            const QRegion changed = incRenderer.changedRegion(vp, options);
            partialFrames += !changed.isEmpty() && changed != QRegion(vp);
            {
                QPainter p(&kept);
                p.setClipRegion(changed);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.fillRect(vp, Qt::transparent);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                incRenderer.paint(p, vp, options, changed);
            }
            QImage whole(vp.size(), QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            QPainter p(&whole);
            fullRenderer.paint(p, vp, options);
            p.end();
            QVERIFY2(kept == whole, qPrintable(QStringLiteral("frame %1 differs (transparent %2)").arg(frame).arg(transparent)));
        }
        QVERIFY2(partialFrames >= 3, "later frames should repaint only part of the picture");
    }
}

void RendererTest::keptPicturesDrawLikeDirectDrawing_data()
{
    QTest::addColumn<QString>("content");
    for (const char *content : {"solid", "translucent", "gradient and outline", "text", "text placed by its matrix", "morph", "masked"})
        QTest::newRow(content) << QString::fromLatin1(content);
}

void RendererTest::keptPicturesDrawLikeDirectDrawing()
{
    QFETCH(QString, content);
    const Movie m = returningMovie(content);
    for (bool transparent : {false, true}) {
        for (bool antialias : {true, false}) {
            const RenderOptions options{ScaleMode::ShowAll, antialias, transparent};
            Player player(std::make_shared<const Movie>(m));
            Renderer kept(player);
            const QRect vp(0, 0, 137, 111);
            for (int frame = 1; frame <= 9; ++frame) {
                player.tick();
                auto render = [&](Renderer &r) {
                    QImage img(vp.size(), QImage::Format_ARGB32_Premultiplied);
                    img.fill(Qt::transparent);
                    QPainter p(&img);
                    r.paint(p, vp, options);
                    return img;
                };
                // A renderer of its own draws every object directly.
                Renderer direct(player);
                const QImage expected = render(direct);
                const QImage got = render(kept);
                QVERIFY(direct.keptPictures() == 0);
                const int worst = largestChannelDifference(got, expected);
                QVERIFY2(worst <= 2, qPrintable(QStringLiteral("frame %1 (transparent %2, antialias %3): off by %4")
                                                    .arg(frame).arg(transparent).arg(antialias).arg(worst)));
            }
            // From the second round on the object came from kept pictures, under a mask too.
            QCOMPARE(kept.keptPictures(), size_t(3));
        }
    }
}

void RendererTest::gradientRampsFollowTheOriginalPlayer_data()
{
    QTest::addColumn<QList<int>>("ratios");
    QTest::addColumn<QList<int>>("probe");       // table entries to look at; 256: past the end
    QTest::addColumn<QList<QRgb>>("expected");   // the colour there
    // Colours by record index: 0 red, 1 green, 2 blue, 3 black, 4 white. Entry i holds from
    // i/256 to (i+1)/256 of the gradient's square.
    QTest::newRow("in order") << QList<int>{0, 255} << QList<int>{0, 255} << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0)};
    QTest::newRow("padding before the first and after the last")
        << QList<int>{100, 200} << QList<int>{10, 250} << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0)};
    QTest::newRow("a lower ratio after a higher one jumps to the last colour")
        << QList<int>{127, 0} << QList<int>{100, 200} << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0)};
    QTest::newRow("hidden record still starts the next segment")
        << QList<int>{100, 200, 50, 250} << QList<int>{50, 150, 225, 252}
        << QList<QRgb>{qRgb(255, 0, 0), qRgb(127, 127, 0), qRgb(0, 0, 32), qRgb(0, 0, 0)};
    QTest::newRow("past the highest ratio: the record after it")
        << QList<int>{254, 0, 0} << QList<int>{100, 255, 256} << QList<QRgb>{qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)};
    QTest::newRow("equal ratios make a step") << QList<int>{0, 128, 128, 255} << QList<int>{127, 129, 131}
                                              << QList<QRgb>{qRgb(1, 253, 0), qRgb(0, 255, 0), qRgb(0, 0, 249)};
    QTest::newRow("records sharing a ratio show one per entry after it")
        << QList<int>{6, 6, 6, 150, 150, 200} << QList<int>{6, 7, 8, 9, 150, 151, 152}
        << QList<QRgb>{qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 249), qRgb(0, 0, 0), qRgb(0, 0, 0),
                       qRgb(255, 244, 244)};
    QTest::newRow("a lower ratio after a higher one keeps the earlier colour one entry")
        << QList<int>{31, 80, 50, 100} << QList<int>{80, 81, 82} << QList<QRgb>{qRgb(0, 255, 0), qRgb(0, 255, 0), qRgb(0, 0, 91)};
}

void RendererTest::gradientRampsFollowTheOriginalPlayer()
{
    QFETCH(QList<int>, ratios);
    QFETCH(QList<int>, probe);
    QFETCH(QList<QRgb>, expected);
    const Rgba colors[] = {red, green, blue, Rgba{0, 0, 0, 255}, Rgba{255, 255, 255, 255}, red};
    std::vector<GradRecord> recs;
    for (int i = 0; i < ratios.size(); ++i)
        recs.push_back(GradRecord{uint8_t(ratios[i]), colors[i]});
    const GradientTable table = gradientTable(recs);
    for (int i = 0; i < probe.size(); ++i) {
        const Rgba c = table[size_t(probe[i])];
        const QRgb e = expected[i];
        QVERIFY2(std::abs(c.r - qRed(e)) <= 3 && std::abs(c.g - qGreen(e)) <= 3 && std::abs(c.b - qBlue(e)) <= 3,
                 qPrintable(QStringLiteral("ratio %1: %2,%3,%4").arg(probe[i]).arg(c.r).arg(c.g).arg(c.b)));
    }
}

void RendererTest::gradientPositionsAndSpreads_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("focal");
    QTest::addColumn<double>("position");
    QTest::addColumn<QList<int>>("entries"); // padded, repeated, reflected
    const int linear = int(GradientShape::Linear), radial = int(GradientShape::Radial), focalShape = int(GradientShape::Focal);
    QTest::newRow("linear start") << linear << -16384.0 << 999.0 << 0.0 << 0.0 << QList<int>{0, 0, 0};
    QTest::newRow("linear middle") << linear << 0.0 << -50.0 << 0.0 << 128.0 << QList<int>{128, 128, 128};
    QTest::newRow("linear before the start") << linear << -16384.0 - 128 * 10.5 << 0.0 << 0.0 << -10.5 << QList<int>{0, 245, 10};
    QTest::newRow("linear end") << linear << 16384.0 << 0.0 << 0.0 << 256.0 << QList<int>{256, 0, 255};
    QTest::newRow("linear past the end") << linear << 16384.0 + 128 * 300.25 << 0.0 << 0.0 << 556.25 << QList<int>{256, 44, 44};
    QTest::newRow("radial centre") << radial << 0.0 << 0.0 << 0.0 << 0.0 << QList<int>{0, 0, 0};
    QTest::newRow("radial circle") << radial << 0.0 << -16384.0 << 0.0 << 256.0 << QList<int>{256, 0, 255};
    QTest::newRow("radial half way") << radial << 6144.0 << 8192.0 << 0.0 << 160.0 << QList<int>{160, 160, 160};
    QTest::newRow("focal point") << focalShape << 8192.0 << 0.0 << 0.5 << 0.0 << QList<int>{0, 0, 0};
    QTest::newRow("focal towards the near side") << focalShape << 12288.0 << 0.0 << 0.5 << 128.0 << QList<int>{128, 128, 128};
    QTest::newRow("focal towards the far side") << focalShape << -4096.0 << 0.0 << 0.5 << 128.0 << QList<int>{128, 128, 128};
}

void RendererTest::gradientPositionsAndSpreads()
{
    QFETCH(int, shape);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, focal);
    QFETCH(double, position);
    QFETCH(QList<int>, entries);
    const double got = gradientPosition(GradientShape(shape), x, y, focal);
    QVERIFY2(std::abs(got - position) < 1e-6, qPrintable(QString::number(got)));
    QCOMPARE(gradientEntry(got, GradientSpread::Pad), entries[0]);
    QCOMPARE(gradientEntry(got, GradientSpread::Repeat), entries[1]);
    QCOMPARE(gradientEntry(got, GradientSpread::Reflect), entries[2]);
    QCOMPARE(gradientEntry(std::nan(""), GradientSpread::Pad), 0);
}

void RendererTest::gradientJumpsLandOnTheOriginalPlayersPixels()
{
    // Records out of order (red at 127, green at 0) across a gradient 256 pixels wide: entry 128
    // is still red and the jump to green comes at pixel 129, the pixel whose left edge lies on
    // entry 129. Turned upside down, the pixels count from the bottom edge.
    std::vector<GradRecord> records{GradRecord{127, red}, GradRecord{0, green}};
    for (bool flipped : {false, true}) {
        const QSize size = flipped ? QSize(20, 256) : QSize(256, 20);
        DefineShape shape = std::get<DefineShape>(gradientRect(1, FillStyleType::LinearGradient, records, size.width(), size.height()).body);
        Matrix &g = shape.shapes.fillStyles[0].gradientMatrix;
        const int scale = 10240; // 32768 twips to 256 pixels, in 16.16
        g.scaleX = g.scaleY = flipped ? 0 : scale;
        g.rotateSkew0 = flipped ? -scale : 0;
        g.rotateSkew1 = flipped ? scale : 0;
        const Movie m = movie({tag(TagCode::DefineShape3, shape), place(1, 1), showFrame()}, size.width(), size.height());
        const QImage img = draw(m, size, RenderOptions{ScaleMode::NoScale, true, false});
        auto at = [&](int along) { return flipped ? img.pixel(10, 256 - along) : img.pixel(along, 10); };
        QCOMPARE(at(127), rgb(red));
        QCOMPARE(at(128), rgb(red));
        QCOMPARE(at(129), rgb(green));
    }
}

void RendererTest::drawnFillsCloseWithTheirLine_data()
{
    QTest::addColumn<bool>("fill");
    QTest::addColumn<bool>("endFill");
    QTest::addColumn<QRgb>("closing"); // on the edge from the last point back to the first
    QTest::newRow("closed by endFill") << true << true << qRgb(0, 0, 255);
    QTest::newRow("fill left open") << true << false << qRgb(0, 0, 255);
    QTest::newRow("lines alone stay open") << false << false << qRgb(255, 255, 255);
}

// The drawing methods' shapes go through the same paths as the file's: a fill that endFill
// closes, or that is still open when the picture is drawn, is closed with an edge drawn in the
// current line, as the original player draws it.
void RendererTest::drawnFillsCloseWithTheirLine()
{
    QFETCH(bool, fill);
    QFETCH(bool, endFill);
    QFETCH(QRgb, closing);
    Player player(std::make_shared<const Movie>(movie({background(Rgba{255, 255, 255, 255}), showFrame()})));
    player.tick();
    DisplayObject &root = *player.level(0);
    if (fill)
        player.beginFill(root, red);
    player.lineStyle(root, 80, blue);
    player.moveTo(root, 10 * 20, 10 * 20);
    player.lineTo(root, 90 * 20, 10 * 20);
    player.lineTo(root, 90 * 20, 90 * 20);
    if (endFill)
        player.endFill(root);
    Renderer renderer(player);
    QImage img(QSize(100, 100), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    renderer.paint(p, QRect(0, 0, 100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    p.end();
    QCOMPARE(img.pixel(50, 50), closing);
    QCOMPARE(img.pixel(70, 30), fill ? rgb(red) : qRgb(255, 255, 255));
    QCOMPARE(img.pixel(90, 50), qRgb(0, 0, 255)); // a side drawn as such
    QCOMPARE(img.pixel(30, 70), qRgb(255, 255, 255));
}

void RendererTest::aliasedLinesTakeTheRowsOfTheirTopAndLeftEdges_data()
{
    QTest::addColumn<bool>("across"); // a line along x (else along y)
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("first");   // the first and last rows (or columns) it covers
    QTest::addColumn<int>("last");
    QTest::newRow("5 pixels along x") << true << 5 << 47 << 51;
    QTest::newRow("5 pixels along y") << false << 5 << 47 << 51;
    QTest::newRow("4 pixels along x") << true << 4 << 48 << 51;
    QTest::newRow("3 pixels along y") << false << 3 << 48 << 50;
}

// Without anti-aliasing a line whose edge falls on the centres of a row of pixels takes that
// row when it is the line's top (or left) edge and leaves it when it is the bottom (or right):
// a 5-pixel line along y = 50 covers rows 47 to 51.
void RendererTest::aliasedLinesTakeTheRowsOfTheirTopAndLeftEdges()
{
    QFETCH(bool, across);
    QFETCH(int, widthPx);
    QFETCH(int, first);
    QFETCH(int, last);
    Player player(std::make_shared<const Movie>(movie({background(Rgba{255, 255, 255, 255}), showFrame()})));
    player.tick();
    DisplayObject &root = *player.level(0);
    player.lineStyle(root, widthPx * 20, blue);
    // Centred on 50 for odd widths, 50.5 for even ones: the edges fall on pixel centres.
    const int centre = widthPx % 2 ? 1000 : 1010;
    if (across) {
        player.moveTo(root, 200, centre);
        player.lineTo(root, 1800, centre);
    } else {
        player.moveTo(root, centre, 200);
        player.lineTo(root, centre, 1800);
    }
    Renderer renderer(player);
    QImage img(QSize(100, 100), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    renderer.paint(p, QRect(0, 0, 100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    p.end();
    for (int i = first - 2; i <= last + 2; ++i) {
        const QRgb expected = i >= first && i <= last ? qRgb(0, 0, 255) : qRgb(255, 255, 255);
        QCOMPARE(across ? img.pixel(50, i) : img.pixel(i, 50), expected);
    }
}

// A line style changed while a fill is being drawn leaves the fill one shape: a C drawn with its
// line changed at a corner still leaves its notch empty.
void RendererTest::aLineStyleChangedInAFillKeepsTheFillWhole()
{
    Player player(std::make_shared<const Movie>(movie({background(Rgba{255, 255, 255, 255}), showFrame()})));
    player.tick();
    DisplayObject &root = *player.level(0);
    player.beginFill(root, red);
    player.lineStyle(root, 80, green);
    player.moveTo(root, 90 * 20, 10 * 20);
    for (const QPoint &pt : {QPoint(10, 10), QPoint(10, 90), QPoint(90, 90)})
        player.lineTo(root, pt.x() * 20, pt.y() * 20);
    player.lineStyle(root, 80, blue);
    for (const QPoint &pt : {QPoint(90, 70), QPoint(30, 70), QPoint(30, 30), QPoint(90, 30), QPoint(90, 10)})
        player.lineTo(root, pt.x() * 20, pt.y() * 20);
    player.endFill(root);
    Renderer renderer(player);
    QImage img(QSize(100, 100), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    renderer.paint(p, QRect(0, 0, 100, 100), RenderOptions{ScaleMode::ShowAll, false, false});
    p.end();
    QCOMPARE(img.pixel(60, 50), qRgb(255, 255, 255)); // the notch
    QCOMPARE(img.pixel(20, 50), rgb(red));
    QCOMPARE(img.pixel(60, 20), rgb(red));
    QCOMPARE(img.pixel(60, 80), rgb(red));
    QCOMPARE(img.pixel(10, 50), rgb(green)); // each side in the line it was drawn with
    QCOMPARE(img.pixel(60, 70), rgb(blue));
}

QTEST_MAIN(RendererTest)
#include "test_renderer.moc"
