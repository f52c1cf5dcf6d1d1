#include "xrandrdisplaymodes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// The X layer against the dummy server that run-guard-xorg.sh starts (1024x768 at depth 24).
// The script passes the modes xrandr lists for the output, in its order, as
// LUMORA_EXPECTED_MODES="1024x768 1024x576 ...".
class TestXRandrLayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<XRandrDisplayModes> m_layer;

    static QSize qtScreenSize()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server of run-guard-xorg.sh");
        m_layer = XRandrDisplayModes::open();
        QVERIFY(m_layer);
    }

    void readsTheScreen()
    {
        const ScreenMetrics metrics = m_layer->currentMetrics();
        QCOMPARE(metrics.width, 1024);
        QCOMPARE(metrics.height, 768);
        // Depth 24 is stored in 32 bits a pixel.
        QCOMPARE(metrics.bitsPerPixel, 32);
    }

    void enumeratesInTheServersOrder()
    {
        const QStringList expected = qEnvironmentVariable("LUMORA_EXPECTED_MODES").split(u' ', Qt::SkipEmptyParts);
        QVERIFY(expected.contains(QStringLiteral("800x600")));
        QStringList listed;
        DisplayModeRecord record;
        for (int n = 0; m_layer->enumerateMode(n, record); ++n) {
            listed << QStringLiteral("%1x%2").arg(record.width).arg(record.height);
            QCOMPARE(record.bitsPerPixel, 32);
            QVERIFY(n < 1000);
        }
        QCOMPARE(listed, expected);
        DisplayModeRecord untouched{1, 2, 3, 4};
        QVERIFY(!m_layer->enumerateMode(int(listed.size()), untouched));
        QVERIFY(!m_layer->enumerateMode(-1, untouched));
        QCOMPARE(untouched.width, 2);
    }

    // Shrinking and growing both end with the screen the size of the mode, as Qt sees it too.
    void appliesSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("shrink to 640x480") << QSize(640, 480);
        QTest::newRow("grow to 800x600") << QSize(800, 600);
        QTest::newRow("back to 1024x768") << QSize(1024, 768);
    }

    void appliesSizes()
    {
        QFETCH(QSize, size);
        DisplayModeRecord record;
        QVERIFY(m_layer->enumerateMode(0, record));
        record.fields = DM_PELSWIDTH | DM_PELSHEIGHT;
        record.width = size.width();
        record.height = size.height();
        QVERIFY(m_layer->applyMode(record));
        const ScreenMetrics metrics = m_layer->currentMetrics();
        QCOMPARE(QSize(metrics.width, metrics.height), size);
        QTRY_COMPARE_WITH_TIMEOUT(qtScreenSize(), size, 5000);
    }

    // A size the output has no mode for changes nothing; members the record does not name keep
    // the screen's values.
    void refusesWhatItCannotShow_data()
    {
        QTest::addColumn<quint32>("fields");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no such mode") << quint32(DM_PELSWIDTH | DM_PELSHEIGHT) << QSize(1000, 1000);
        QTest::newRow("width alone: 800x768 does not exist") << quint32(DM_PELSWIDTH) << QSize(800, 600);
    }

    void refusesWhatItCannotShow()
    {
        QFETCH(quint32, fields);
        QFETCH(QSize, size);
        QVERIFY(!m_layer->applyMode({fields, size.width(), size.height(), 32}));
        const ScreenMetrics metrics = m_layer->currentMetrics();
        QCOMPARE(QSize(metrics.width, metrics.height), QSize(1024, 768));
    }

    // Naming the current size again is a change already made.
    void currentSizeIsAlreadyShown()
    {
        QVERIFY(m_layer->applyMode({DM_PELSWIDTH | DM_PELSHEIGHT, 1024, 768, 32}));
        QVERIFY(m_layer->applyMode({DM_PELSHEIGHT, 0, 768, 0}));
    }
};

QTEST_MAIN(TestXRandrLayer)
#include "test_xrandrlayer.moc"
