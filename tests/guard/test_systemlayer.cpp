#include "displayguard.h"
#include "displaymodes.h"
#include "messagedialogs.h"
#include "tapplication.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// Without an X display (here: an offscreen run) the system's layer reads the screen through the
// window system, lists no modes and changes nothing, and the program still starts.
class TestSystemLayer : public QObject
{
    Q_OBJECT
private slots:
    void readsTheScreenAndOffersNoModes()
    {
        auto layer = CreateSystemDisplayModes();
        QVERIFY(layer);
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const ScreenMetrics metrics = layer->currentMetrics();
        QCOMPARE(QSize(metrics.width, metrics.height), screen->geometry().size() * screen->devicePixelRatio());
        QCOMPARE(metrics.bitsPerPixel, screen->depth());

        DisplayModeRecord record{7, 1, 2, 3};
        QVERIFY(!layer->enumerateMode(0, record));
        QCOMPARE(record.width, 1); // left as it was
        QVERIFY(!layer->applyMode({0x00180000, 800, 600, 32}));
        QCOMPARE(layer->currentMetrics().width, metrics.width);
    }

    void headlessRunStarts()
    {
        TApplication app;
        QStringList shown;
        setMessageDialogHooks({[&](const QString &text) { shown << text; },
                               [&](const QString &text) {
                                   shown << text;
                                   return true;
                               }});
        SetDisplayModes(nullptr);
        ModeChanged = false;
        // The offscreen screen is 800 wide at 32 bits, so the guard has nothing to ask.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().width(), 800);
        CheckDisplayMode();
        QCOMPARE(shown, QStringList());
        QVERIFY(!app.Terminated());
        QVERIFY(!ModeChanged);
        RestoreDisplayMode();
        setMessageDialogHooks({});
    }
};

QTEST_MAIN(TestSystemLayer)
#include "test_systemlayer.moc"
