// How text fields are painted: where their box and border fall in device pixels, what a field
// in the system's fonts shows under turns, flips, alpha and masks, and where embedded glyphs
// land. Each movie is built in the test.
#ifndef Q_MOC_RUN
#include "moviebuilder.h"

#include "render/renderer.h"
#endif

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace testmovie;

Q_DECLARE_METATYPE(swf::Matrix)

namespace {

constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;

// An affine matrix from its four parts and a translation in pixels.
Matrix matrixOf(double a, double b, double c, double d, double txPx, double tyPx)
{
    Matrix m;
    m.scaleX = int32_t(std::lround(a * 65536));
    m.rotateSkew0 = int32_t(std::lround(b * 65536));
    m.rotateSkew1 = int32_t(std::lround(c * 65536));
    m.scaleY = int32_t(std::lround(d * 65536));
    m.translateX = Twips{int(std::lround(txPx * 20))};
    m.translateY = Twips{int(std::lround(tyPx * 20))};
    return m;
}

Matrix turnedBy(double degrees, double txPx, double tyPx)
{
    const double r = degrees * M_PI / 180;
    return matrixOf(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), txPx, tyPx);
}

// A font of one glyph, 'A', a full EM square; its stored advance is `advance`.
Tag squareFont(uint16_t id, int16_t advance)
{
    DefineFont2 font;
    font.fontId = id;
    font.fontName = "Square";
    font.glyphShapes.push_back(emSquareGlyph());
    font.codeTable.push_back('A');
    FontLayout layout;
    layout.fontAscent = 1024;
    layout.fontDescent = 0;
    layout.fontAdvanceTable.push_back(advance);
    layout.fontBoundsTable.push_back(Rect{});
    font.layout = layout;
    return tag(TagCode::DefineFont2, font);
}

constexpr uint16_t FontId = 9;

// A field of `w` x `h` pixels, with the tag's border (a black line around a white box) when
// `border`; `embedded` draws its text with the square font, otherwise it is in the system's
// fonts.
Tag field(uint16_t id, int w, int h, bool border, bool embedded, const std::string &text = "")
{
    DefineEditText d;
    d.characterId = id;
    d.bounds = Rect{Twips{0}, Twips{w * 20}, Twips{0}, Twips{h * 20}};
    d.border = border;
    d.readOnly = true;
    d.noSelect = true;
    d.fontHeight = Twips{200};
    if (embedded) {
        d.fontId = FontId;
        d.useOutlines = true;
    }
    d.textColor = Rgba{0, 0, 0, 255};
    if (!text.empty())
        d.initialText = text;
    return tag(TagCode::DefineEditText, d);
}

struct Drawn
{
    QImage image;
    std::unique_ptr<Player> player;
};

Drawn draw(const Movie &m, QSize size, std::function<void(Player &)> before = {})
{
    Drawn out;
    out.player = std::make_unique<Player>(std::make_shared<const Movie>(m));
    out.player->tick();
    if (before)
        before(*out.player);
    Renderer renderer(*out.player);
    out.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::transparent);
    QPainter p(&out.image);
    renderer.paint(p, QRect(QPoint(0, 0), size), RenderOptions{ScaleMode::ShowAll, true, false});
    p.end();
    return out;
}

// The columns of row y that are not white.
QList<int> inkIn(const QImage &img, int y)
{
    QList<int> xs;
    for (int x = 0; x < img.width(); ++x) {
        if (img.pixel(x, y) != White)
            xs.push_back(x);
    }
    return xs;
}

bool blank(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        if (!inkIn(img, y).isEmpty())
            return false;
    }
    return true;
}

} // namespace

class EditFieldsTest : public QObject
{
    Q_OBJECT
private slots:
    void borderKeepsToWholePixels_data();
    void borderKeepsToWholePixels();
    void deviceTextShowsOnlyUpright_data();
    void deviceTextShowsOnlyUpright();
    void deviceTextIgnoresAlpha();
    void deviceTextMasksAllAway();
    void storedAdvancesAreUnsigned();
};

void EditFieldsTest::borderKeepsToWholePixels_data()
{
    QTest::addColumn<Matrix>("matrix");
    QTest::addColumn<int>("viewScale");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    // A 10 x 10 field. A half pixel rounds to the even side; the size rounds on its own.
    QTest::newRow("quarter pixel") << matrixOf(1, 0, 0, 1, 5.25, 20) << 1 << 5 << 15;
    QTest::newRow("half to even below") << matrixOf(1, 0, 0, 1, 20.5, 20) << 1 << 20 << 30;
    QTest::newRow("half to even above") << matrixOf(1, 0, 0, 1, 21.5, 20) << 1 << 22 << 32;
    QTest::newRow("scaled") << matrixOf(1.36497, 0, 0, 1.36497, 38.2, 20) << 1 << 38 << 52;
    QTest::newRow("scaled twice over") << matrixOf(1.36497, 0, 0, 1.36497, 38.2, 20) << 2 << 76 << 103;
    QTest::newRow("stage doubled") << matrixOf(1, 0, 0, 1, 5.25, 20) << 2 << 10 << 30;
    QTest::newRow("flipped") << matrixOf(-1, 0, 0, 1, 30.5, 20) << 1 << 20 << 30;
    QTest::newRow("quarter turn") << matrixOf(0, 1, -1, 0, 30.5, 20) << 1 << 20 << 30;
}

void EditFieldsTest::borderKeepsToWholePixels()
{
    QFETCH(Matrix, matrix);
    QFETCH(int, viewScale);
    QFETCH(int, left);
    QFETCH(int, right);
    for (const bool embedded : {false, true}) {
        // Device text draws nothing flipped or turned; the box rule is seen on embedded fields.
        if (!embedded && (matrix.scaleX <= 0 || matrix.scaleY <= 0))
            continue;
        const Movie m = movie({squareFont(FontId, 1024), field(1, 10, 10, true, embedded), place(1, 1, matrix),
                               showFrame()});
        const QImage img = draw(m, QSize(100 * viewScale, 100 * viewScale)).image;
        // A row through the middle of the box: its two sides, one pixel each.
        const QRect box = QTransform::fromScale(viewScale / 20.0, viewScale / 20.0)
                              .mapRect(QRectF(matrix.translateX.value, matrix.translateY.value, 1, 1))
                              .toAlignedRect();
        const int middle = box.top() + 4 * viewScale;
        QCOMPARE(inkIn(img, middle), (QList<int>{left, right}));
        // The top runs from side to side.
        int top = middle;
        while (top > 0 && img.pixel(left, top - 1) != White)
            --top;
        QCOMPARE(inkIn(img, top).size(), right - left + 1);
        QCOMPARE(img.pixel(left, top), Black);
        int bottom = middle;
        while (bottom + 1 < img.height() && img.pixel(left, bottom + 1) != White)
            ++bottom;
        // Around device text the bottom-right corner stays out.
        QCOMPARE(img.pixel(right, bottom), embedded ? Black : White);
        QCOMPARE(img.pixel(right - 1, bottom), Black);
    }
}

void EditFieldsTest::deviceTextShowsOnlyUpright_data()
{
    QTest::addColumn<Matrix>("matrix");
    QTest::addColumn<bool>("shown");
    QTest::newRow("upright") << matrixOf(1, 0, 0, 1, 20, 20) << true;
    QTest::newRow("stretched") << matrixOf(2, 0, 0, 3, 20, 20) << true;
    QTest::newRow("turned a hair") << turnedBy(0.3, 20, 20) << true;
    QTest::newRow("slanted a hair") << matrixOf(1, 0.0049, 0, 1, 20, 20) << true;
    QTest::newRow("turned") << turnedBy(45, 40, 20) << false;
    QTest::newRow("half turn") << matrixOf(-1, 0, 0, -1, 40, 40) << false;
    QTest::newRow("flipped across") << matrixOf(-1, 0, 0, 1, 40, 20) << false;
    QTest::newRow("flipped up") << matrixOf(1, 0, 0, -1, 20, 40) << false;
    QTest::newRow("slanted") << matrixOf(1, 0, 0.5, 1, 20, 20) << false;
}

void EditFieldsTest::deviceTextShowsOnlyUpright()
{
    QFETCH(Matrix, matrix);
    QFETCH(bool, shown);
    for (const bool embedded : {false, true}) {
        const Movie m = movie({squareFont(FontId, 1024), field(1, 20, 15, true, embedded, "AA"),
                               place(1, 1, matrix), showFrame()});
        const QImage img = draw(m, QSize(100, 100)).image;
        // Embedded glyphs go wherever the field goes.
        QCOMPARE(!blank(img), shown || embedded);
        if (shown && !embedded) {
            // Drawn as if upright: the border's corner pixel is one sharp pixel.
            const int x = int(std::nearbyint(matrix.translateX.value / 20.0));
            const int y = int(std::nearbyint(matrix.translateY.value / 20.0));
            QCOMPARE(img.pixel(x, y), Black);
            QCOMPARE(img.pixel(x - 1, y), White);
            QCOMPARE(img.pixel(x, y - 1), White);
        }
    }
}

void EditFieldsTest::deviceTextIgnoresAlpha()
{
    // A red background under half alpha and a tint: device text keeps its pixels opaque, the
    // colour still tinted; embedded text takes the alpha.
    ColorTransform cx;
    cx.am = 0.5;
    cx.gm = 0.5;
    cx.ga = 100;
    for (const bool embedded : {false, true}) {
        DefineEditText d;
        d.characterId = 1;
        d.bounds = Rect{Twips{0}, Twips{400}, Twips{0}, Twips{400}};
        d.border = true;
        d.fontHeight = Twips{200};
        if (embedded) {
            d.fontId = FontId;
            d.useOutlines = true;
        }
        const Movie m = movie({squareFont(FontId, 1024), tag(TagCode::DefineEditText, d),
                               placeNamed(1, 1, "f", translate(10, 10)), showFrame()});
        const QImage img = draw(m, QSize(100, 100), [&](Player &p) {
                               DisplayObject &f = *p.childByName(*p.level(0), "f");
                               f.text->setBackgroundColor(0xFF0000);
                               f.cxform = cx;
                           }).image;
        const QRgb inside = img.pixel(20, 20);
        QCOMPARE(qRed(inside), 255);
        if (embedded) {
            // Half of (255, 100, 0) over white.
            QVERIFY(std::abs(qGreen(inside) - 177) <= 1);
            QVERIFY(std::abs(qBlue(inside) - 127) <= 1);
        } else {
            QCOMPARE(qGreen(inside), 100);
            QCOMPARE(qBlue(inside), 0);
        }
    }
    // Nothing left of alpha: a device field at alpha 0 still shows.
    const Movie m = movie({field(1, 20, 20, true, false), placeNamed(1, 1, "f", translate(10, 10)), showFrame()});
    const QImage img = draw(m, QSize(100, 100), [](Player &p) {
                           p.childByName(*p.level(0), "f")->cxform.am = 0;
                       }).image;
    QCOMPARE(img.pixel(10, 20), Black);
}

void EditFieldsTest::deviceTextMasksAllAway()
{
    // A green square masked by a field over its left half: a field in the system's fonts makes
    // no mask at all, an embedded one masks with its box.
    for (const bool embedded : {false, true}) {
        const Movie m = movie({squareFont(FontId, 1024), rectShape(2, Rgba{0, 200, 0, 255}, 0, 0, 40, 40),
                               field(1, 20, 40, false, embedded), placeNamed(1, 2, "square", translate(10, 10)),
                               placeNamed(2, 1, "mask", translate(10, 10)), showFrame()});
        const QImage img = draw(m, QSize(100, 100), [](Player &p) {
                               p.setMask(*p.childByName(*p.level(0), "square"), p.childByName(*p.level(0), "mask"));
                           }).image;
        QCOMPARE(img.pixel(20, 20), embedded ? qRgb(0, 200, 0) : White);
        QCOMPARE(img.pixel(40, 20), White);
    }
}

void EditFieldsTest::storedAdvancesAreUnsigned()
{
    // 40000 stored in the signed table moves the next glyph on by 40000 EM units: at a 1-pixel
    // (20-twip) font, 781.25 twips.
    DefineEditText d;
    d.characterId = 1;
    d.bounds = Rect{Twips{0}, Twips{2000}, Twips{0}, Twips{400}};
    d.readOnly = true;
    d.fontId = FontId;
    d.useOutlines = true;
    d.fontHeight = Twips{20};
    d.initialText = "AAA";
    const Movie m = movie({squareFont(FontId, int16_t(uint16_t(40000))), tag(TagCode::DefineEditText, d),
                           place(1, 1), showFrame()});
    Drawn drawn = draw(m, QSize(100, 100));
    const TextField &f = *drawn.player->root().displayList().begin()->second.text;
    const auto &glyphs = f.layout().lines.at(0).glyphs;
    QCOMPARE(glyphs.size(), size_t(3));
    QCOMPARE(glyphs[1].x - glyphs[0].x, 781.25);
    QCOMPARE(glyphs[2].x - glyphs[1].x, 781.25);
    // The first glyph at the gutter, the second 39 pixels on.
    const QImage &img = drawn.image;
    QVERIFY(qRed(img.pixel(2, 2)) < 128);
    QVERIFY(qRed(img.pixel(2 + 39, 2)) < 128 || qRed(img.pixel(2 + 40, 2)) < 128);
}

QTEST_MAIN(EditFieldsTest)
#include "test_editfields.moc"
