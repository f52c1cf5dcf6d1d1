#include "tshockwaveflash.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

FlashSettings stageSettings()
{
    FlashSettings s;
    s.wmode = QStringLiteral("Window");
    s.loop = false;
    s.scale = QStringLiteral("ExactFit");
    s.menu = false;
    s.size = QSize(778, 408);
    return s;
}

} // namespace

class FlashControlTest : public QObject
{
    Q_OBJECT
private slots:
    void movieValueComesBackAsSet_data();
    void movieValueComesBackAsSet();
    void unreadableOrDamagedMovieShowsNothing_data();
    void unreadableOrDamagedMovieShowsNothing();
    void settingsKeepLoopAndScale();
};

void FlashControlTest::movieValueComesBackAsSet_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("space drops the movie") << QStringLiteral(" ");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/lmr.ext");
}

void FlashControlTest::movieValueComesBackAsSet()
{
    QFETCH(QString, value);
    TShockwaveFlash flash(stageSettings());
    QCOMPARE(flash.Movie(), QString());
    flash.setMovie(value);
    QCOMPARE(flash.Movie(), value);
    QVERIFY(!flash.IsPlaying());
    QCOMPARE(flash.CurrentFrame(), 0);
    flash.Play(); // no movie: nothing to run, and no error
    QVERIFY(!flash.IsPlaying());
}

void FlashControlTest::unreadableOrDamagedMovieShowsNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a movie") << QByteArray("GIF89a this is no movie at all");
    QTest::newRow("header cut short") << QByteArray("FWS\x06\x20\x00\x00\x00", 8);
    QTest::newRow("compressed garbage") << QByteArray("CWS\x06\xff\xff\x00\x00garbage-garbage", 19);
}

void FlashControlTest::unreadableOrDamagedMovieShowsNothing()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lmr.ext"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    TShockwaveFlash flash(stageSettings());
    flash.show();
    flash.setMovie(path);
    QCOMPARE(flash.Movie(), path);
    flash.Play();
    QVERIFY(!flash.IsPlaying());
    // Painting an empty control is fine too.
    const QImage shot = flash.grab().toImage();
    QCOMPARE(shot.size(), QSize(778, 408));
}

void FlashControlTest::settingsKeepLoopAndScale()
{
    TShockwaveFlash flash(stageSettings());
    QVERIFY(!flash.Loop());
    QCOMPARE(flash.scale(), QStringLiteral("ExactFit"));
    flash.setScale(QStringLiteral("ShowAll"));
    flash.setLoop(true);
    flash.setMovie(QStringLiteral(" "));
    QCOMPARE(flash.scale(), QStringLiteral("ShowAll"));
    QVERIFY(flash.Loop());
}

QTEST_MAIN(FlashControlTest)
#include "test_flashcontrol.moc"
