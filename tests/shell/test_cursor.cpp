/*
 * Builds cursor files in memory and checks what DecodeCursorFile makes of them. A Dib describes a
 * picture by functions of x and y, dibBytes lays it out as bitmap bytes, and curFile puts the
 * directory in front. The decodes rows pair such a file with the expected size, hot spot and
 * sample pixels; the rejects rows damage a good file in one respect and expect no value. A last
 * test compares the program's own cursor resource with the cursor loaded from it by name.
 */
#include "cursorresource.h"
#include "tapplication.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QTest>

#include <functional>

// Windows cursor files written here, pixel by pixel, and what must come out of them.
namespace {

// Low byte first, as the format requires: 0x1234 becomes 34 12. Higher bits are dropped.
void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
// Takes 64 bits so that container sizes and offsets need no cast; the low 32 bits are written, low
// byte first.
void put32(QByteArray &b, qint64 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Both functions take y from the top, 0 being the upper row; dibBytes does the turning over. They
// are called for every pixel, so neither may be left empty.
struct Dib
{
    int width;
    int height;
    int bpp;
    QList<QRgb> palette;                       // for 1, 4, 8 bits
    std::function<quint32(int, int)> pixel;    // palette index, or 0xAARRGGBB
    std::function<bool(int, int)> masked;      // the AND mask bit
    // Goes into the header and nowhere else: the pixels are written uncompressed whatever it says.
    int compression = 0;
};

// Order in the result: 40-byte header, palette, colour rows, mask rows. The tests that patch
// single bytes rely on this layout.
QByteArray dibBytes(const Dib &d)
{
    QByteArray b;
    put32(b, 40);
    put32(b, d.width);
    // The stored height counts the colour rows and the mask rows together, so a picture 2 high
    // says 4.
    put32(b, 2 * d.height);
    put16(b, 1);
    put16(b, d.bpp);
    put32(b, d.compression);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    // The number of palette entries really present, which may be fewer than the depth allows: 3
    // instead of 16 in the short palette row.
    put32(b, d.palette.size());
    put32(b, 0);
    for (QRgb c : d.palette)
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    // Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits need 9 bytes: (72 + 31) /
    // 32 = 3, times 4 gives 12.
    const int stride = ((d.width * d.bpp + 31) / 32) * 4;
    // The bottom row is stored first.
    for (int y = d.height - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < d.width; ++x) {
            const quint32 v = d.pixel(x, y);
            if (d.bpp <= 8) {
                const int bit = x * d.bpp;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 is shifted by 4 and
                // x = 1 by 0, so two pixels share a byte.
                row[bit / 8] = char(row[bit / 8] | (v << (8 - d.bpp - bit % 8)));
            } else {
                const int n = d.bpp / 8;
                for (int i = 0; i < n; ++i)
                    row[x * n + i] = char((v >> (8 * i)) & 0xFF); // B, G, R, A
            }
        }
        b += row;
    }
    // The mask has one bit per pixel at any colour depth, padded like the colour rows.
    const int maskStride = ((d.width + 31) / 32) * 4;
    for (int y = d.height - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < d.width; ++x)
            if (d.masked(x, y))
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        b += row;
    }
    return b;
}

// One directory entry with its picture. The size and hot spot are written to the directory as
// given and are not checked against the data, which may be a bitmap or a PNG.
struct Image
{
    int width;
    int height;
    QPoint hot;
    QByteArray data;
};

QByteArray curFile(const QList<Image> &images, int type = 2)
{
    QByteArray b;
    put16(b, 0);
    put16(b, type);
    put16(b, int(images.size()));
    // Offsets count from the start of the file, past the 6-byte header and 16 bytes per entry: 22
    // for a single image, 54 for the first of three.
    qint64 offset = 6 + 16 * images.size();
    for (const Image &i : images) {
        // The directory has one byte per side, so 256 would be stored as 0.
        b.append(char(i.width & 0xFF)).append(char(i.height & 0xFF)).append('\0').append('\0');
        put16(b, i.hot.x());
        put16(b, i.hot.y());
        put32(b, i.data.size());
        put32(b, offset);
        offset += i.data.size();
    }
    // Must follow the directory's order, or the offsets would point at the wrong picture.
    for (const Image &i : images)
        b += i.data;
    return b;
}

QByteArray oneImage(const Dib &d, QPoint hot = {1, 1})
{
    return curFile({{d.width, d.height, hot, dibBytes(d)}});
}

// Zero in the colour too, not just in alpha: decodes compares whole pixel values.
const QRgb Transparent = 0x00000000;
const QRgb Black = 0xFF000000;
const QRgb White = 0xFFFFFFFF;

// 1 bit: the four combinations of colour bit and mask bit in one row, over two rows so the
// bottom-up order shows.
Dib monochrome()
{
    // The top row has colour bits 0 1 0 1 0 and mask bits 0 0 1 1 1, giving black, white,
    // transparent, inverted, transparent. Inverting the screen has no ARGB equivalent, and opaque
    // black is expected for it. The lower row is all white.
    return {5, 2, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
            [](int x, int y) -> quint32 { return y == 1 ? 1 : (x == 1 || x == 3) ? 1 : 0; },
            [](int x, int y) { return y == 0 && x >= 2; }};
}

} // namespace

using Pixels = QList<std::pair<QPoint, QRgb>>;
// The alias is needed because the comma inside the pair type would split the macro's argument.
Q_DECLARE_METATYPE(Pixels)

class TestCursor : public QObject
{
    Q_OBJECT
private slots:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("hot");
        QTest::addColumn<Pixels>("pixels");

        QTest::newRow("1 bit, mask: transparent, white, inverted as black")
            << oneImage(monochrome(), {4, 1}) << QSize(5, 2) << QPoint(4, 1)
            << Pixels{{{0, 0}, Black}, {{1, 0}, White}, {{2, 0}, Transparent}, {{3, 0}, Black},
                      {{4, 0}, Transparent}, {{0, 1}, White}, {{4, 1}, White}};

        const QList<QRgb> sixteen = {qRgb(0, 0, 0), qRgb(10, 20, 30), qRgb(200, 100, 50)};
        // Masked pixels differ by colour: (2,1) has index 3 % 3 = 0, black, and turns transparent,
        // while (2,2) has index 4 % 3 = 1 and counts as inverted, so black.
        QTest::newRow("4 bit, short palette")
            << oneImage({3, 3, 4, sixteen, [](int x, int y) -> quint32 { return (x + y) % 3; },
                         [](int x, int) { return x == 2; }})
            << QSize(3, 3) << QPoint(1, 1)
            << Pixels{{{0, 0}, Black}, {{1, 0}, 0xFF0A141E}, {{0, 1}, 0xFF0A141E}, {{1, 1}, 0xFF000000 | qRgb(200, 100, 50)},
                      {{2, 1}, Transparent}, {{2, 2}, Black}};

        // Entry i is grey level i, so a decoded pixel shows its index: (2,1) gives 2 * 60 + 1 =
        // 121.
        QList<QRgb> grey;
        for (int i = 0; i < 256; ++i)
            grey << qRgb(i, i, i);
        QTest::newRow("8 bit")
            << oneImage({4, 2, 8, grey, [](int x, int y) -> quint32 { return quint32(x * 60 + y); },
                         [](int, int) { return false; }})
            << QSize(4, 2) << QPoint(1, 1) << Pixels{{{3, 0}, qRgb(180, 180, 180)}, {{2, 1}, qRgb(121, 121, 121)}};

        QTest::newRow("24 bit, mask")
            << oneImage({3, 2, 24, {}, [](int x, int y) -> quint32 { return x == 0 ? 0x123456 : y == 0 ? 0xFF8000 : 0; },
                         [](int x, int y) { return x == 2 && y == 1; }})
            << QSize(3, 2) << QPoint(1, 1)
            << Pixels{{{0, 0}, qRgb(0x12, 0x34, 0x56)}, {{1, 0}, qRgb(0xFF, 0x80, 0)}, {{1, 1}, Black},
                      {{2, 1}, Transparent}};

        // No mask bit is set, so a decoder using the mask would make (1,1) opaque black instead of
        // transparent.
        QTest::newRow("32 bit with alpha: the mask is ignored")
            << oneImage({2, 2, 32, {}, [](int x, int) -> quint32 { return x == 0 ? 0x80FF0000u : 0x00000000u; },
                         [](int, int) { return false; }})
            << QSize(2, 2) << QPoint(1, 1) << Pixels{{{0, 0}, qRgba(255, 0, 0, 128)}, {{1, 1}, Transparent}};

        // Alpha is 0 in all pixels, which must be read as "no alpha" and not as an invisible
        // picture. The default hot spot (1,1) lies below this one-row image and moves to (1,0).
        QTest::newRow("32 bit without alpha: the mask decides")
            << oneImage({2, 1, 32, {}, [](int, int) -> quint32 { return 0x0000FF00u; },
                         [](int x, int) { return x == 1; }})
            << QSize(2, 1) << QPoint(1, 0) << Pixels{{{0, 0}, qRgb(0, 255, 0)}, {{1, 0}, Black}};

        QImage png(4, 3, QImage::Format_ARGB32);
        png.fill(qRgba(1, 2, 3, 255));
        png.setPixel(3, 2, qRgba(0, 0, 0, 0));
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
        QTest::newRow("PNG image") << curFile({{4, 3, {2, 2}, pngBytes}}) << QSize(4, 3) << QPoint(2, 2)
                                   << Pixels{{{0, 0}, qRgb(1, 2, 3)}, {{3, 2}, Transparent}};

        // One colour per size, so a sample pixel tells which image was chosen.
        auto square = [](int side, quint32 colour) {
            return Dib{side, side, 24, {}, [colour](int, int) { return colour; }, [](int, int) { return false; }};
        };
        // The wanted image is neither the first nor the largest, so picking by either rule fails.
        QTest::newRow("the 32 x 32 image of several")
            << curFile({{16, 16, {1, 1}, dibBytes(square(16, 0xFF0000))},
                        {32, 32, {7, 9}, dibBytes(square(32, 0x00FF00))},
                        {48, 48, {3, 3}, dibBytes(square(48, 0x0000FF))}})
            << QSize(32, 32) << QPoint(7, 9) << Pixels{{{31, 31}, qRgb(0, 255, 0)}};
        QTest::newRow("else the largest")
            << curFile({{16, 16, {1, 1}, dibBytes(square(16, 0xFF0000))},
                        {48, 48, {3, 4}, dibBytes(square(48, 0x0000FF))}})
            << QSize(48, 48) << QPoint(3, 4) << Pixels{{{0, 0}, qRgb(0, 0, 255)}};
        // x = 200 is brought to the last column, 7, while y = 3 stays. With no sample pixels, just
        // size and hot spot are checked.
        QTest::newRow("hot spot outside is kept inside")
            << oneImage(square(8, 0), {200, 3}) << QSize(8, 8) << QPoint(7, 3) << Pixels{};
    }

    void decodes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, size);
        QFETCH(QPoint, hot);
        QFETCH(Pixels, pixels);
        const auto cursor = DecodeCursorFile(file);
        QVERIFY(cursor.has_value());
        QCOMPARE(cursor->image.size(), size);
        QCOMPARE(cursor->hotSpot, hot);
        // Compared as hexadecimal text so that a failure prints readable ARGB values.
        for (const auto &[at, argb] : pixels)
            QCOMPARE(QString::number(cursor->image.pixel(at), 16), QString::number(argb, 16));
    }

    void rejects_data()
    {
        QTest::addColumn<QByteArray>("file");
        const Dib ok = monochrome();
        const QByteArray good = oneImage(ok);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("icon, not cursor") << curFile({{5, 2, {0, 0}, dibBytes(ok)}}, 1);
        QTest::newRow("no images") << curFile({});
        // Keeps the 6-byte header and 4 of the entry's 16 bytes.
        QTest::newRow("cut inside the directory") << good.left(10);
        // The lost byte is padding of the last mask row, so every pixel is still there; the
        // picture must be complete to the byte all the same.
        QTest::newRow("cut inside the picture") << good.left(good.size() - 1);
        Dib rle = ok;
        rle.compression = 1;
        QTest::newRow("compressed bitmap") << oneImage(rle);
        Dib sixteenBit = {2, 2, 16, {}, [](int, int) { return 0u; }, [](int, int) { return false; }};
        QTest::newRow("16 bits per pixel") << oneImage(sixteenBit);
        // One palette entry, but the pixel at x = 1 asks for index 1.
        Dib shortPalette = {2, 1, 4, {qRgb(0, 0, 0)}, [](int x, int) { return quint32(x); },
                            [](int, int) { return false; }};
        QTest::newRow("index past the palette") << oneImage(shortPalette);
        QByteArray oddHeight = good;
        // Byte 30 is the low byte of the bitmap's height, 4 before. An odd number cannot be split
        // into equal colour and mask halves.
        oddHeight[6 + 16 + 8] = 3;
        QTest::newRow("odd bitmap height") << oddHeight;
        QByteArray hugeWidth = good;
        // The third byte of the width, worth 65,536 on top of the 5 already there.
        hugeWidth[6 + 16 + 4 + 2] = 1; // 65,541 pixels wide
        QTest::newRow("absurd width") << hugeWidth;
    }

    void rejects()
    {
        QFETCH(QByteArray, file);
        QVERIFY(!DecodeCursorFile(file).has_value());
    }

    void theProgramsCursorLoadsFromItsResources()
    {
        QFile file(QStringLiteral(":/cursors/MAO.cur"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw file is decoded here as the reference, so the test holds no sizes or positions
        // of its own.
        const auto image = DecodeCursorFile(file.readAll());
        QVERIFY(image.has_value());
        const auto cursor = LoadCursorResource(QStringLiteral("MAO"));
        QVERIFY(cursor.has_value());
        QCOMPARE(cursor->shape(), Qt::BitmapCursor);
        QCOMPARE(cursor->hotSpot(), image->hotSpot);
        QCOMPARE(cursor->pixmap().size(), image->image.size());
        QVERIFY(!LoadCursorResource(QStringLiteral("NOSUCH")).has_value());
    }
};

QTEST_MAIN(TestCursor)
#include "test_cursor.moc"
