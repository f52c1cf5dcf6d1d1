// The system's fonts standing in for the Windows fonts movies name: which font draws each name,
// and how wide a line of text in it comes out against the Windows font's published advances.
// Needs the font packages in scripts/packages.txt.
#ifndef Q_MOC_RUN
#include "render/devicefonts.h"
#include "text/textlayout.h"
#endif

#include <QTest>

#include <array>
#include <cmath>

using namespace swf;

namespace {

// The characters of "Total 100", each once: the Windows font's advances are given for these.
constexpr char16_t Measured[] = u"Tolta 10";
constexpr size_t MeasuredCount = 8;
using Advances = std::array<int, MeasuredCount>; // thousandths of an EM, in Measured's order

const char16_t *const Sample = u"Total 100";

double documentedWidth(const Advances &a)
{
    double em = 0;
    for (const char16_t *c = Sample; *c; ++c) {
        for (size_t i = 0; i < MeasuredCount; ++i) {
            if (Measured[i] == *c) {
                em += a[i] / 1000.0;
                break;
            }
        }
    }
    return em;
}

FormattedText sampleIn(const char *font, bool bold, int32_t sizeTwips)
{
    FormattedText t;
    TextFormat f;
    f.font = font;
    f.bold = bold;
    f.size = sizeTwips;
    t.defaultFormat = f;
    t.append(Sample, f);
    return t;
}

} // namespace

Q_DECLARE_METATYPE(Advances)

class DeviceFontsTest : public QObject
{
    Q_OBJECT
private slots:
    void namesStandOnFonts_data();
    void namesStandOnFonts();
    void textMeasuresAsTheWindowsFont_data();
    void textMeasuresAsTheWindowsFont();
    void linesTakeTheWindowsFontsAscentAndDescent_data();
    void linesTakeTheWindowsFontsAscentAndDescent();
};

void DeviceFontsTest::namesStandOnFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("drawnBold");

    QTest::newRow("Arial") << "Arial" << false << "Liberation Sans" << false;
    QTest::newRow("Arial bold") << "Arial" << true << "Liberation Sans" << true;
    QTest::newRow("Helvetica") << "Helvetica" << false << "Liberation Sans" << false;
    QTest::newRow("_sans") << "_sans" << false << "Liberation Sans" << false;
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << false << "Liberation Sans" << false;
    QTest::newRow("unknown name") << "Lumora Display" << false << "Liberation Sans" << false;
    QTest::newRow("empty name") << "" << false << "Liberation Sans" << false;
    QTest::newRow("Times New Roman") << "Times New Roman" << false << "Liberation Serif" << false;
    QTest::newRow("TimesNewRoman") << "TimesNewRoman" << false << "Liberation Serif" << false;
    QTest::newRow("_serif") << "_serif" << false << "Liberation Serif" << false;
    QTest::newRow("Courier New") << "Courier New" << false << "Liberation Mono" << false;
    QTest::newRow("_typewriter") << "_typewriter" << false << "Liberation Mono" << false;
    QTest::newRow("Lucida Console") << "Lucida Console" << false << "Liberation Mono" << false;
    QTest::newRow("Verdana") << "Verdana" << false << "DejaVu Sans" << false;
    QTest::newRow("verdana bold") << "verdana" << true << "DejaVu Sans" << true;
    QTest::newRow("Georgia") << "Georgia" << false << "DejaVu Serif Condensed" << false;
    QTest::newRow("Tahoma") << "Tahoma" << false << "Tahoma" << false;
    QTest::newRow("Tahoma bold") << "Tahoma" << true << "DejaVu Sans Condensed" << true;
    QTest::newRow("Trebuchet MS") << "Trebuchet MS" << false << "Tahoma" << false;
    QTest::newRow("Trebuchet MS bold") << "Trebuchet MS" << true << "Liberation Sans" << true;
    QTest::newRow("Comic Sans MS") << "Comic Sans MS" << false << "DejaVu Sans Condensed" << false;
    QTest::newRow("Impact") << "Impact" << false << "Open Sans Condensed" << true;
    QTest::newRow("Arial Black") << "Arial Black" << false << "DejaVu Sans" << true;
    QTest::newRow("Arial Narrow") << "Arial Narrow" << false << "Nimbus Sans Narrow" << false;
}

void DeviceFontsTest::namesStandOnFonts()
{
    QFETCH(QString, name);
    QFETCH(bool, bold);
    QFETCH(QString, family);
    QFETCH(bool, drawnBold);
    const QRawFont raw = QtDeviceFonts::instance().rawFont(deviceFamilyFor(name.toStdString()), bold, false);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName().section(QStringLiteral(" ["), 0, 0), family); // without the foundry
    QCOMPARE(raw.weight() >= QFont::Bold, drawnBold);
}

void DeviceFontsTest::textMeasuresAsTheWindowsFont_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<Advances>("advances");
    QTest::addColumn<double>("tolerance");

    // Advances of T o l t a space 1 0. Arial, Times New Roman, Verdana and Trebuchet MS: from
    // the fonts' hmtx tables as published (2048 units rounded to thousandths); Tahoma, Comic Sans
    // MS and Impact: published browser measures at 100 pixels (hundredths of an EM); Arial
    // Black: a published width table (thousandths).
    QTest::newRow("Tahoma") << "Tahoma" << false << Advances{580, 540, 230, 330, 520, 310, 550, 550} << 0.02;
    QTest::newRow("Tahoma bold") << "Tahoma" << true << Advances{610, 620, 300, 420, 600, 290, 640, 640} << 0.02;
    QTest::newRow("Arial") << "Arial" << false << Advances{611, 556, 222, 278, 556, 278, 556, 556} << 0.01;
    QTest::newRow("Times New Roman") << "Times New Roman" << false
                                     << Advances{611, 500, 278, 278, 444, 250, 500, 500} << 0.01;
    QTest::newRow("Verdana") << "Verdana" << false << Advances{616, 607, 274, 394, 601, 352, 636, 636} << 0.02;
    QTest::newRow("Verdana bold") << "Verdana" << true << Advances{682, 687, 342, 456, 668, 342, 711, 711} << 0.02;
    QTest::newRow("Trebuchet MS") << "Trebuchet MS" << false
                                  << Advances{580, 536, 294, 396, 525, 301, 524, 524} << 0.05;
    QTest::newRow("Trebuchet MS bold") << "Trebuchet MS" << true
                                       << Advances{612, 566, 295, 396, 533, 301, 586, 586} << 0.05;
    QTest::newRow("Comic Sans MS") << "Comic Sans MS" << false
                                   << Advances{680, 530, 270, 470, 510, 300, 450, 610} << 0.06;
    QTest::newRow("Impact") << "Impact" << false << Advances{460, 510, 270, 300, 500, 180, 380, 540} << 0.06;
    QTest::newRow("Arial Black") << "Arial Black" << false << Advances{722, 666, 333, 443, 666, 333, 666, 666} << 0.06;
}

void DeviceFontsTest::textMeasuresAsTheWindowsFont()
{
    QFETCH(QString, font);
    QFETCH(bool, bold);
    QFETCH(Advances, advances);
    QFETCH(double, tolerance);
    constexpr int32_t Size = 400; // 20 pixels
    const DeviceFontSource fonts(QtDeviceFonts::instance());
    const FormattedText text = sampleIn(font.toStdString().c_str(), bold, Size);
    const TextLayout layout = layoutText(text, LayoutParams{100000, false, false, false}, fonts);
    QCOMPARE(layout.lines.size(), size_t(1));
    const double expected = documentedWidth(advances) * Size;
    const double measured = layout.lines[0].width;
    QVERIFY2(std::abs(measured / expected - 1) <= tolerance,
             qPrintable(QStringLiteral("%1 twips against %2").arg(measured).arg(expected)));
}

void DeviceFontsTest::linesTakeTheWindowsFontsAscentAndDescent_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<double>("ascent"); // EM
    QTest::addColumn<double>("descent");

    // The fonts' published usWinAscent and usWinDescent (Arial, Times New Roman, Courier New,
    // Tahoma: of 2048 units) or ascender and descender (thousandths).
    QTest::newRow("Arial") << "Arial" << false << 1854 / 2048.0 << 434 / 2048.0;
    QTest::newRow("Times New Roman") << "Times New Roman" << false << 1825 / 2048.0 << 443 / 2048.0;
    QTest::newRow("Courier New") << "Courier New" << false << 1705 / 2048.0 << 615 / 2048.0;
    QTest::newRow("Tahoma") << "Tahoma" << false << 2049 / 2048.0 << 423 / 2048.0;
    QTest::newRow("Tahoma bold") << "Tahoma" << true << 2049 / 2048.0 << 423 / 2048.0;
    QTest::newRow("Verdana") << "Verdana" << false << 1.005 << 0.209;
    QTest::newRow("Georgia") << "Georgia" << false << 0.916 << 0.219;
    QTest::newRow("Trebuchet MS bold") << "Trebuchet MS" << true << 0.938 << 0.222;
}

void DeviceFontsTest::linesTakeTheWindowsFontsAscentAndDescent()
{
    QFETCH(QString, font);
    QFETCH(bool, bold);
    QFETCH(double, ascent);
    QFETCH(double, descent);
    constexpr int32_t Size = 1000; // 50 pixels
    const DeviceFontSource fonts(QtDeviceFonts::instance());
    const FormattedText text = sampleIn(font.toStdString().c_str(), bold, Size);
    const TextLayout layout = layoutText(text, LayoutParams{100000, false, false, false}, fonts);
    QCOMPARE(layout.lines.size(), size_t(1));
    QVERIFY2(std::abs(layout.lines[0].ascent - ascent * Size) <= 2,
             qPrintable(QStringLiteral("ascent %1 twips").arg(layout.lines[0].ascent)));
    QVERIFY2(std::abs(layout.lines[0].descent - descent * Size) <= 2,
             qPrintable(QStringLiteral("descent %1 twips").arg(layout.lines[0].descent)));
}

QTEST_MAIN(DeviceFontsTest)
#include "test_devicefonts.moc"
