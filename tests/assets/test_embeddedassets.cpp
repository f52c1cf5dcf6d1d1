// The embedded pictures, image lists, cursor and icon: each file in its format, size and
// depth, and each picture showing what its place on the screen needs.

#include "embeddedassets.h"
#include "fileformats.h"

#include <QFile>
#include <QIcon>
#include <QtTest>

namespace {

// A missing file and an empty one both give an empty array, which readBmpHeader and readIconFile
// turn into valid false.
QByteArray resource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Converting to ARGB32 makes an image without an alpha channel read as 255 throughout. A null
// image has no rows and would pass, so the tests compare the size first.
bool opaque(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 255)
                return false;
    return true;
}

// Paired with minChannel to hold a whole colour to a range: if the largest channel is at most 12,
// so are the other two.
int maxChannel(QRgb p)
{
    return std::max({qRed(p), qGreen(p), qBlue(p)});
}

// A floor on the smallest channel means light, not just bright: pure blue has a channel of 255 but
// a minimum of 0.
int minChannel(QRgb p)
{
    return std::min({qRed(p), qGreen(p), qBlue(p)});
}

// Pixels in `area` whose every channel lies within [low, high].
int countOutside(const QImage &image, const QRect &area, int low, int high)
{
    // Counts the pixels with at least one channel beyond the limits, so 0 means the whole area is
    // within them. With limits 0 to 12, (0, 0, 13) counts and (12, 12, 12) does not. QRect's
    // bottom and right are its last row and column, hence <= in the loops.
    int outside = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (minChannel(p) < low || maxChannel(p) > high)
                ++outside;
        }
    return outside;
}

// The move (dx, dy) within +-4 that best lays `reference` over `moved`: the one with the
// smallest mean difference where both overlap.
QPoint bestShift(const QImage &reference, const QImage &moved)
{
    QPoint best;
    double bestError = std::numeric_limits<double>::max();
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            // The error is the sum of the three channel differences, averaged over the pixels
            // compared. The loops leave a margin of 4 pixels, the largest shift, so x - dx and y -
            // dy stay inside a reference of the same size and each candidate is judged on the same
            // pixels of moved.
            double error = 0;
            int count = 0;
            for (int y = 4; y < moved.height() - 4; ++y)
                for (int x = 4; x < moved.width() - 4; ++x) {
                    const QRgb a = moved.pixel(x, y);
                    // Looks back by the shift: if moved is the reference drawn 2 right and 2 down,
                    // its pixel (10, 10) matches (8, 8) in the reference, so the error is smallest
                    // at dx = 2, dy = 2.
                    const QRgb b = reference.pixel(x - dx, y - dy);
                    error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                    ++count;
                }
            error /= count;
            // The strict comparison keeps the first of equal candidates, in order of dy and then
            // dx.
            if (error < bestError) {
                bestError = error;
                best = QPoint(dx, dy);
            }
        }
    return best;
}

// Clearly blue pixels: blue well above both red and green.
int bluePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A light blue such as (150, 190, 230) counts, as 230 is above both 210 and 220. White
            // and grey never do, their channels being equal.
            if (qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 30)
                ++count;
        }
    return count;
}

} // namespace

// Checks the assets by two routes: the raw resource bytes through the header readers, and the
// decoded images that EmbeddedPicture and EmbeddedImageList return. A slot ending in _data fills
// the table for the slot of the same name, which Qt Test runs once for each row. The tests share
// no state, so their order does not matter.
class EmbeddedAssetsTest : public QObject
{
    Q_OBJECT
private slots:
    void pictureFiles_data();
    void pictureFiles();
    void unknownNames();
    void imageLists_data();
    void imageLists();
    void backgroundLayout();
    void closeTriangle();
    void panelEdge();
    void cursorFile();
    void iconFile();
};

// The name serves both as the base of the resource file's name and as the argument to
// EmbeddedPicture. The format picks the extension and the set of header checks.
void EmbeddedAssetsTest::pictureFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::newRow("main background") << "Form1.Image1" << "jpeg" << QSize(800, 600);
    QTest::newRow("banner close") << "Form1.Image2" << "bmp" << QSize(12, 15);
    QTest::newRow("panel edge") << "Form1.Image4" << "jpeg" << QSize(10, 410);
    QTest::newRow("lessons button") << "Form1.Image3" << "bmp" << QSize(154, 87);
    QTest::newRow("solved button") << "Form1.ZovImage1" << "bmp" << QSize(154, 87);
    QTest::newRow("proposed button") << "Form1.ZovImage2" << "bmp" << QSize(86, 87);
    QTest::newRow("help button") << "Form1.ZovImage3" << "bmp" << QSize(70, 85);
    QTest::newRow("exit button") << "Form1.ZovImage4" << "bmp" << QSize(68, 90);
    QTest::newRow("minimise button") << "Form1.ZovImage5" << "bmp" << QSize(34, 35);
    QTest::newRow("close button") << "Form1.ZovImage6" << "bmp" << QSize(34, 35);
    QTest::newRow("help page") << "Form2.Image1" << "jpeg" << QSize(800, 600);
    QTest::newRow("credits page") << "Form6.Image1" << "jpeg" << QSize(800, 600);
    QTest::newRow("loading splash") << "Fcarregando.Image1" << "bmp" << QSize(200, 87);
}

void EmbeddedAssetsTest::pictureFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QSize, size);

    // A failed QVERIFY or QCOMPARE returns from the test at once, so the later checks can count on
    // the earlier ones.
    if (format == QLatin1String("jpeg")) {
        const QByteArray bytes = resource(QStringLiteral(":/pictures/%1.jpg").arg(name));
        QVERIFY2(!bytes.isEmpty(), "no JPEG resource");
        const JpegHeader h = readJpegHeader(bytes);
        QVERIFY(h.valid);
        QCOMPARE(h.frameMarker, 0xC0); // baseline sequential, Huffman
        QCOMPARE(h.precision, 8);
        QCOMPARE(QSize(h.width, h.height), size);
        QCOMPARE(h.sampling, QList<int>({0x11, 0x11, 0x11})); // three components, no subsampling
        QVERIFY(h.jfif);
        QCOMPARE(h.jfifMajor, 1);
        QCOMPARE(h.jfifMinor, 2);
        // Unit 1 is dots per inch, so the densities below mean 72 dpi.
        QCOMPARE(h.densityUnits, 1);
        QCOMPARE(h.xDensity, 72);
        QCOMPARE(h.yDensity, 72);
        // A picture is stored in one format, so the same name with the other extension must not
        // exist.
        QVERIFY(!QFile::exists(QStringLiteral(":/pictures/%1.bmp").arg(name)));
    } else {
        const QByteArray bytes = resource(QStringLiteral(":/pictures/%1.bmp").arg(name));
        QVERIFY2(!bytes.isEmpty(), "no BMP resource");
        const BmpHeader h = readBmpHeader(bytes);
        QVERIFY(h.valid);
        QCOMPARE(h.infoSize, 40u);
        QCOMPARE(h.bitCount, 24);
        QCOMPARE(h.compression, 0u);
        // The height is signed in the file, and a negative one means rows stored from the top.
        // Comparing it with a positive size therefore also requires bottom-up rows.
        QCOMPARE(QSize(h.width, h.height), size);
        QCOMPARE(h.fileSize, quint32(bytes.size()));
        QCOMPARE(h.dataOffset, 54u);
        // Rows are padded to a multiple of 4 bytes: a width of 154 takes 462 bytes, padded to 464,
        // and 87 rows make 40368. With the two checks above, this means that the file ends where
        // its pixels end.
        QCOMPARE(qint64(h.fileSize - h.dataOffset), qint64((size.width() * 3 + 3) / 4 * 4) * size.height());
        QVERIFY(!QFile::exists(QStringLiteral(":/pictures/%1.jpg").arg(name)));
    }

    const QImage picture = EmbeddedPicture(name);
    QCOMPARE(picture.size(), size);
    QVERIFY(opaque(picture));
}

void EmbeddedAssetsTest::unknownNames()
{
    QVERIFY(EmbeddedPicture(QStringLiteral("Form1.Image9")).isNull());
    QVERIFY(EmbeddedPicture(QString()).isNull());
    // The part after the last slash is the name of a real picture, but a name with a path in it
    // must still give a null image.
    QVERIFY(EmbeddedPicture(QStringLiteral("../pictures/Form1.Image1")).isNull());
    QCOMPARE(EmbeddedImageList(QStringLiteral("botaonenhum")).Count(), 0);
}

// Here button names the picture that must equal picture 1 of the list, and count also decides
// which checks on movement apply.
void EmbeddedAssetsTest::imageLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::newRow("lessons") << "botaoaulas" << "Form1.Image3" << 3 << QSize(154, 87);
    QTest::newRow("solved") << "exerciciosResolvidos" << "Form1.ZovImage1" << 3 << QSize(154, 87);
    QTest::newRow("proposed") << "BotaoExer" << "Form1.ZovImage2" << 3 << QSize(86, 87);
    QTest::newRow("help") << "botaoajuda" << "Form1.ZovImage3" << 3 << QSize(70, 85);
    QTest::newRow("exit") << "botaosaida" << "Form1.ZovImage4" << 3 << QSize(68, 90);
    QTest::newRow("minimise") << "botaominimizar" << "Form1.ZovImage5" << 2 << QSize(34, 35);
    QTest::newRow("close") << "botaoFechar" << "Form1.ZovImage6" << 2 << QSize(34, 35);
}

void EmbeddedAssetsTest::imageLists()
{
    QFETCH(QString, list);
    QFETCH(QString, button);
    QFETCH(int, count);
    QFETCH(QSize, size);

    for (int i = 0; i < count; ++i) {
        // A missing file fails here too, since its empty bytes leave valid false, and the message
        // then gives its number.
        const BmpHeader h = readBmpHeader(resource(QStringLiteral(":/lists/%1/%2.bmp").arg(list).arg(i)));
        QVERIFY2(h.valid, qPrintable(QStringLiteral("picture %1").arg(i)));
        QCOMPARE(h.bitCount, 24);
        QCOMPARE(QSize(h.width, h.height), size);
    }
    // The files are numbered from 0, so a list of 3 has 0 to 2 and there must be no 3.bmp.
    QVERIFY(!QFile::exists(QStringLiteral(":/lists/%1/%2.bmp").arg(list).arg(count)));

    const TImageList images = EmbeddedImageList(list);
    QCOMPARE(images.Count(), count);
    QCOMPARE(images.size(), size);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(images.picture(i).size(), size);
        QVERIFY(opaque(images.picture(i)));
    }

    // The button starts out showing its normal picture.
    const QImage stored = EmbeddedPicture(button).convertToFormat(QImage::Format_RGB32);
    // Both sides are brought to one format, so the comparison is about pixels and not about how
    // each image is stored.
    QCOMPARE(stored, images.picture(1).convertToFormat(QImage::Format_RGB32));

    const QImage hover = images.picture(0);
    const QImage normal = images.picture(1);
    QVERIFY(hover != normal);
    // Light grey to white behind the button, as the box it lies on.
    QVERIFY2(minChannel(normal.pixel(0, 0)) >= 200, "the top-left corner is not light");

    // Lists of three hold hover, normal and pressed, in that order; lists of two have no pressed
    // picture. The glow below must add more blue pixels than half of width plus height: for 154 x
    // 87 that is more than 120.
    if (count == 3) {
        const QImage pressed = images.picture(2);
        QVERIFY(pressed != normal && pressed != hover);
        const QPoint shift = bestShift(normal, pressed);
        QVERIFY2(shift.x() > 0 && shift.y() > 0,
                 qPrintable(QStringLiteral("pressed moves by %1,%2").arg(shift.x()).arg(shift.y())));
        // The hover glow is blue: many more blue pixels than at rest.
        QVERIFY2(bluePixels(hover) > bluePixels(normal) + (size.width() + size.height()) / 2,
                 qPrintable(QStringLiteral("blue pixels: hover %1, normal %2").arg(bluePixels(hover)).arg(bluePixels(normal))));
    } else {
        // Raised when hovered: drawn up and to the left of the lowered picture.
        const QPoint shift = bestShift(normal, hover);
        // Hover is the moved picture here, so up and left comes out negative. A best match at (0,
        // 0) fails, and the distance itself is left open.
        QVERIFY2(shift.x() < 0 && shift.y() < 0,
                 qPrintable(QStringLiteral("raised moves by %1,%2").arg(shift.x()).arg(shift.y())));
    }
}

void EmbeddedAssetsTest::backgroundLayout()
{
    const QImage background = EmbeddedPicture(QStringLiteral("Form1.Image1"));
    QCOMPARE(background.size(), QSize(800, 600));

    // Black behind the stage, x 11-788 and y 82-489; JPEG ringing only at its very edge.
    QCOMPARE(countOutside(background, QRect(QPoint(13, 84), QPoint(786, 487)), 0, 12), 0);
    // Four strips one pixel thick, given by their first and last pixels. They may reach 48, while
    // the inside, which starts two pixels further in, is held to 12.
    for (const QRect &edge : {QRect(QPoint(11, 82), QPoint(788, 82)), QRect(QPoint(11, 489), QPoint(788, 489)),
                              QRect(QPoint(11, 82), QPoint(11, 489)), QRect(QPoint(788, 82), QPoint(788, 489))})
        QVERIFY2(countOutside(background, edge, 0, 48) == 0, "the stage's edge is not black");
    // Just outside the stage is the frame, not black.
    QVERIFY(maxChannel(background.pixel(4, 300)) > 150);

    // White behind the idle animation, x 10-219 and y 497-588: its background is white too.
    QCOMPARE(countOutside(background, QRect(QPoint(11, 498), QPoint(218, 587)), 240, 255), 0);
    // Light behind the menu buttons and wherever the band carries a control.
    QCOMPARE(countOutside(background, QRect(QPoint(230, 497), QPoint(786, 590)), 200, 255), 0);
    // This box in the upper band has to be nearly white, with a floor of 245 against 200 for the
    // menu area.
    QCOMPARE(countOutside(background, QRect(QPoint(696, 18), QPoint(775, 72)), 245, 255), 0);

    // A light-blue frame.
    const QRgb frame = background.pixel(3, 300);
    // The lead over red rules out grey and white, and the floor of 180 rules out dark blue.
    QVERIFY(qBlue(frame) > qRed(frame) + 20 && qBlue(frame) > 180);
}

void EmbeddedAssetsTest::closeTriangle()
{
    const QImage triangle = EmbeddedPicture(QStringLiteral("Form1.Image2"));
    QCOMPARE(triangle.size(), QSize(12, 15));
    // White is the colour key: the bottom-left pixel names it.
    QCOMPARE(triangle.pixel(0, 14) & 0xFFFFFF, 0xFFFFFFu);

    // -1 means that no drawn row has been met yet. The widths count the pixels that are not white
    // in the first and last drawn rows.
    int firstRow = -1, lastRow = -1, firstWidth = 0, lastWidth = 0;
    for (int y = 0; y < triangle.height(); ++y) {
        int width = 0;
        for (int x = 0; x < triangle.width(); ++x) {
            const QRgb p = triangle.pixel(x, y);
            if ((p & 0xFFFFFF) == 0xFFFFFF)
                continue;
            QVERIFY2(qBlue(p) > qRed(p) + 60, "a drawn pixel that is not blue");
            ++width;
        }
        if (width == 0)
            continue;
        // Set once, at the tip, while lastRow and lastWidth are overwritten at each drawn row and
        // so end up describing the base.
        if (firstRow < 0) {
            firstRow = y;
            firstWidth = width;
        }
        lastRow = y;
        lastWidth = width;
    }
    QVERIFY(firstRow >= 0);
    // Pointing up: narrow at the top, wide at the base.
    QVERIFY(lastRow - firstRow >= 5);
    // A tip 2 pixels wide needs a base of at least 6.
    QVERIFY(firstWidth * 3 <= lastWidth);
}

void EmbeddedAssetsTest::panelEdge()
{
    const QImage edge = EmbeddedPicture(QStringLiteral("Form1.Image4"));
    QCOMPARE(edge.size(), QSize(10, 410));
    // Sampled near half height, at the two outer columns and one near the middle.
    const QRgb left = edge.pixel(0, 200), middle = edge.pixel(4, 200), right = edge.pixel(9, 200);
    QVERIFY(qBlue(middle) > qRed(middle) + 40);
    // Shaded edges: darker at both sides than in the middle.
    QVERIFY(qGray(left) + 40 < qGray(middle));
    QVERIFY(qGray(right) + 40 < qGray(middle));
    // The top has to be darker than the middle too, but without the margin of 40 asked of the
    // sides.
    QVERIFY(qGray(edge.pixel(4, 0)) < qGray(middle));
}

void EmbeddedAssetsTest::cursorFile()
{
    const IconFile cursor = readIconFile(resource(QStringLiteral(":/cursors/MAO.cur")));
    QVERIFY(cursor.valid);
    // Type 2 marks a cursor and 1 an icon; the layout is otherwise shared, so one reader serves
    // both.
    QCOMPARE(cursor.type, 2);
    QCOMPARE(cursor.count, 1);
    QCOMPARE(cursor.width, 32);
    QCOMPARE(cursor.height, 32);
    // Column 11 is the middle of the finger, which the last loop of this test expects in columns 9
    // to 13.
    QCOMPARE(QPoint(cursor.field4, cursor.field6), QPoint(11, 2)); // hot spot
    QCOMPARE(cursor.infoHeight, 64); // colour bits and mask
    QCOMPARE(cursor.bitCount, 1);
    // The order matters as well as the colours, since the pixel bits are indexes: 0 is black and 1
    // is white.
    QCOMPARE(cursor.palette, QList<QRgb>({qRgb(0, 0, 0), qRgb(255, 255, 255)}));
    QCOMPARE(cursor.invertingPixels, 0);

    const auto &px = cursor.pixels;
    // Points outside the picture count as transparent. That keeps the neighbour lookups below
    // within px, and it makes a white pixel on the picture's border fail the outline check.
    auto transparent = [&](int x, int y) { return x < 0 || y < 0 || x > 31 || y > 31 || qAlpha(px[y][x]) == 0; };
    auto white = [&](int x, int y) { return !transparent(x, y) && (px[y][x] & 0xFFFFFF) == 0xFFFFFF; };
    // The hot spot is on the fingertip: drawn, with nothing drawn two rows above it.
    QVERIFY(!transparent(11, 2));
    QVERIFY(transparent(11, 0));
    int whites = 0, blacks = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (white(x, y)) {
                // The check covers the four side neighbours, not the diagonal ones, so the outline
                // may step diagonally.
                ++whites;
                // A white hand inside a closed black outline.
                QVERIFY2(!transparent(x - 1, y) && !transparent(x + 1, y) && !transparent(x, y - 1) && !transparent(x, y + 1),
                         qPrintable(QStringLiteral("white pixel %1,%2 touches the outside").arg(x).arg(y)));
            } else if (!transparent(x, y)) {
                // The palette was found to hold just black and white, so a drawn pixel that is not
                // white is black.
                ++blacks;
            }
        }
    QVERIFY(whites > 150);
    QVERIFY(blacks > 60);
    // The index finger stands alone above the rest of the hand.
    for (int y = 2; y < 7; ++y)
        for (int x = 0; x < 32; ++x)
            QCOMPARE(!transparent(x, y), x >= 9 && x <= 13);
}

void EmbeddedAssetsTest::iconFile()
{
    const QByteArray bytes = resource(QStringLiteral(":/icons/MAINICON.ico"));
    const IconFile icon = readIconFile(bytes);
    QVERIFY(icon.valid);
    QCOMPARE(icon.type, 1);
    QCOMPARE(icon.count, 1);
    QCOMPARE(icon.width, 32);
    QCOMPARE(icon.height, 32);
    QCOMPARE(icon.colourCount, 16);
    // The reader takes field6 from the same bytes that hold the hot spot's y in a cursor.
    QCOMPARE(icon.field6, 4); // bits per pixel in the directory
    QCOMPARE(icon.infoHeight, 64);
    QCOMPARE(icon.bitCount, 4);
    QCOMPARE(icon.palette.size(), 16);
    QCOMPARE(icon.invertingPixels, 0);

    // An inverted teal triangle: wide at the top, a point at the bottom, clear around it.
    const auto &px = icon.pixels;
    QCOMPARE(qAlpha(px[0][0]), 0);
    QCOMPARE(qAlpha(px[31][0]), 0);
    QCOMPARE(qAlpha(px[31][31]), 0);
    const QRgb centre = px[12][16];
    QCOMPARE(qAlpha(centre), 255);
    // Teal: green and blue must each lead red by more than 60, which rules out grey as well as
    // plain green or blue.
    QVERIFY(qGreen(centre) > qRed(centre) + 60 && qBlue(centre) > qRed(centre) + 60);
    int top = -1, bottom = -1;
    // Drawn pixels in each row, from which the shape is judged without naming exact columns.
    QList<int> widths(32, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            widths[y] += qAlpha(px[y][x]) ? 1 : 0;
        if (widths[y] > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    // If nothing is drawn, top and bottom both stay -1 and the test ends here, before widths is
    // indexed with -1. Passing also puts top at 11 or less, so top + 2 is a valid row.
    QVERIFY(bottom - top >= 20);
    QVERIFY(widths[top + 2] >= 24);
    QVERIFY(widths[bottom] <= 6);

    // The window system gets it through Qt's own reader.
    QVERIFY(!QIcon(QStringLiteral(":/icons/MAINICON.ico")).pixmap(32, 32).isNull());
}

// Creates the application object before the tests run; the pixmap in iconFile needs one. The moc
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(EmbeddedAssetsTest)
#include "test_embeddedassets.moc"
