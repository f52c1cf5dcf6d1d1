#include "audiodevice.h"
#include "tshockwaveflash.h"
#include "wavaudiodevice.h"

// moc needs none of the engine's headers.
#ifndef Q_MOC_RUN
#include "format/writer.h"
#include "media/mixer.h"
#include "moviebuilder.h"
#endif

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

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

FlashSettings idleSettings(const QByteArray &movie)
{
    FlashSettings s;
    s.wmode = QStringLiteral("Transparent");
    s.loop = true;
    s.scale = QStringLiteral("ShowAll");
    s.menu = false;
    s.embedMovie = true;
    s.embeddedMovie = movie;
    s.size = QSize(210, 92);
    return s;
}

// A movie of `frames` frames at `fps`; frame N moves a red 20x20 square to x = 10 * N.
QByteArray countingMovie(int frames, double fps, int width = 100, int height = 50)
{
    using namespace testmovie;
    std::vector<Tag> tags{background(Rgba{0, 0, 255, 255}), rectShape(1, Rgba{255, 0, 0, 255}, 0, 0, 20, 20)};
    for (int f = 1; f <= frames; ++f) {
        tags.push_back(f == 1 ? place(1, 1, translate(10, 0)) : move(1, translate(10 * f, 0)));
        tags.push_back(showFrame());
    }
    const auto bytes = swf::writeMovie(movie(std::move(tags), width, height, fps));
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// A 100x50 blue stage, three frames, two buttons 20x20: at (40, 10) one that stops the movie
// on release, at (70, 10) one that plays it. Up red, over green, down white.
QByteArray buttonMovie()
{
    using namespace testmovie;
    std::vector<Tag> tags{background(Rgba{0, 0, 255, 255}), rectShape(1, Rgba{255, 0, 0, 255}, 0, 0, 20, 20),
                          rectShape(2, Rgba{0, 255, 0, 255}, 0, 0, 20, 20), rectShape(3, Rgba{255, 255, 255, 255}, 0, 0, 20, 20)};
    const std::vector<ButtonRecord> states{buttonRecord(1, 1, "uh"), buttonRecord(2, 1, "o"), buttonRecord(3, 1, "d")};
    tags.push_back(button2(10, states, {onRelease({0x07, 0x00})}));
    tags.push_back(button2(11, states, {onRelease({0x06, 0x00})}));
    tags.push_back(place(1, 10, translate(40, 10)));
    tags.push_back(place(2, 11, translate(70, 10)));
    for (int f = 0; f < 3; ++f)
        tags.push_back(showFrame());
    const auto bytes = swf::writeMovie(movie(std::move(tags), 100, 50, 24));
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// A 100x50 movie of three frames with a button whose key-press condition (the left arrow)
// stops the movie.
QByteArray keyMovie()
{
    using namespace testmovie;
    ButtonCondAction onLeft;
    onLeft.condKeyPress = 1; // the left arrow
    onLeft.actions = {0x07, 0x00};
    std::vector<Tag> tags{rectShape(1, Rgba{255, 0, 0, 255}, 0, 0, 20, 20),
                          button2(10, {buttonRecord(1, 1, "uh")}, {onLeft}), place(1, 10, translate(40, 10))};
    for (int f = 0; f < 3; ++f)
        tags.push_back(showFrame());
    const auto bytes = swf::writeMovie(movie(std::move(tags), 100, 50, 24));
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// `frames` frames at 12 a second; frame 1 starts a 3 s event sound (16-bit PCM at 44.1 kHz).
// With `stream`, every frame also carries a block of stream sound.
QByteArray soundMovie(int frames, bool stream = false)
{
    using namespace testmovie;
    DefineSound snd;
    snd.soundId = 3;
    snd.soundFormat = SoundFormat::UncompressedLittleEndian;
    snd.soundRate = SoundRate::Rate44100;
    snd.soundSize16Bit = true;
    snd.soundSampleCount = 3 * 44100;
    snd.soundData = Bytes(size_t(snd.soundSampleCount) * 2, 0x20);
    StartSound start;
    start.soundId = 3;
    std::vector<Tag> tags{tag(TagCode::DefineSound, snd), tag(TagCode::StartSound, start)};
    if (stream) {
        SoundStreamHead h;
        h.streamSoundCompression = SoundFormat::UncompressedLittleEndian;
        h.streamSoundRate = SoundRate::Rate44100;
        h.streamSoundSize16Bit = true;
        h.streamSoundSampleCount = 3675;
        tags.push_back(tag(TagCode::SoundStreamHead, h));
    }
    for (int f = 0; f < frames; ++f) {
        if (stream)
            tags.push_back(tag(TagCode::SoundStreamBlock, SoundStreamBlock{Bytes(3675 * 2, 0x10)}));
        tags.push_back(showFrame());
    }
    const auto bytes = swf::writeMovie(movie(std::move(tags), 100, 50, 12));
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// A sound device that cannot be opened, or that fails once it plays.
class BrokenAudioDevice final : public AudioDevice
{
public:
    explicit BrokenAudioDevice(bool opens) : m_opens(opens) {}
    bool start(swf::media::Mixer *) override
    {
        if (m_opens && onFailure)
            onFailure();
        return m_opens;
    }
    void suspend() override {}
    void resume() override {}
    void stop() override {}
    double latencySeconds() const override { return 0; }

private:
    bool m_opens;
};

QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("lmr.ext"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// Waits (events running) until `done` holds or 5 s pass.
template <class F>
bool waitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(5);
    return done();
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
    void movieStopsByItselfAtItsEndWithoutLoop();
    void loopingMovieStartsOver();
    void laterDamagePlaysTheFramesBeforeIt();
    void stopHaltsAndPlayRunsOnFromThere();
    void fileMayBeRewrittenOnceSet();
    void spaceDropsTheMovie();
    void withoutPlayOnLoadTheFirstFrameWaits();
    void scaleModeFitsTheStage();
    void transparentControlShowsWhatLiesBehind();
    void buttonsFollowTheMouseThroughTheScaleMode();
    void aPlayButtonRunsAStoppedControlAgain();
    void aMovieWithoutButtonsIgnoresTheMouse();
    void keysReachTheMovieAndTheWindowAround();
    void framesScriptsRunOnTheStage();
    void stopPausesTheSoundsAndPlayResumesThem();
    void aNewMovieOrNoneEndsTheSounds();
    void withoutASoundDeviceTheMoviePlaysSilently_data();
    void withoutASoundDeviceTheMoviePlaysSilently();
    void streamSoundSetsThePace();
    void theRecordingTwinWritesWhatIsHeardInStepWithTheFrames();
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

void FlashControlTest::movieStopsByItselfAtItsEndWithoutLoop()
{
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    QSignalSpy shown(&flash, &TShockwaveFlash::frameShown);
    flash.show();
    flash.setMovie(writeFile(dir, countingMovie(3, 50)));
    QVERIFY(flash.IsPlaying());
    QCOMPARE(flash.TotalFrames(), 3);
    QVERIFY(waitFor([&] { return !flash.IsPlaying(); }));
    QCOMPARE(flash.CurrentFrame(), 3);
    QVERIFY(waitFor([&] { return !shown.isEmpty() && shown.last().at(0).toInt() == 3; }));
    QTest::qWait(100);
    QCOMPARE(flash.CurrentFrame(), 3);
}

void FlashControlTest::laterDamagePlaysTheFramesBeforeIt()
{
    // Three good frames, then (in place of the End tag) a placement that declares 4096 bytes
    // of which three follow.
    QByteArray bytes = countingMovie(3, 50);
    bytes.chop(2);
    bytes.append(QByteArray::fromHex("bf0600100000010203"));
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    QSignalSpy shown(&flash, &TShockwaveFlash::frameShown);
    flash.show();
    flash.setMovie(writeFile(dir, bytes));
    QVERIFY(flash.IsPlaying());
    QVERIFY(waitFor([&] { return !flash.IsPlaying(); }));
    QCOMPARE(flash.CurrentFrame(), 3);
    QVERIFY(waitFor([&] { return !shown.isEmpty() && shown.last().at(0).toInt() == 3; }));
    QCOMPARE(flash.TotalFrames(), 3);
    // The third frame is what shows: the square at x = 30 on the blue stage (scaled 778/100).
    const QImage shot = flash.grab().toImage();
    QCOMPARE(shot.pixelColor(int(35 * 7.78), int(10 * 8.16)), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(int(5 * 7.78), int(10 * 8.16)), QColor(Qt::blue));
}

void FlashControlTest::loopingMovieStartsOver()
{
    TShockwaveFlash flash(idleSettings(countingMovie(3, 60)));
    flash.show();
    QVERIFY(flash.IsPlaying());
    QList<int> seen;
    QVERIFY(waitFor([&] {
        const int f = flash.CurrentFrame();
        if (seen.isEmpty() || seen.last() != f)
            seen.append(f);
        return seen.size() >= 5;
    }));
    QVERIFY2(seen.contains(3) && seen.indexOf(1, seen.indexOf(3)) > 0, "the movie should come back to frame 1 after 3");
    QVERIFY(flash.IsPlaying());
}

void FlashControlTest::stopHaltsAndPlayRunsOnFromThere()
{
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.show();
    flash.setMovie(writeFile(dir, countingMovie(200, 60)));
    QVERIFY(waitFor([&] { return flash.CurrentFrame() >= 3; }));
    flash.Stop();
    QVERIFY(!flash.IsPlaying());
    const int stoppedAt = flash.CurrentFrame();
    QTest::qWait(100);
    QCOMPARE(flash.CurrentFrame(), stoppedAt);
    flash.Play();
    QVERIFY(flash.IsPlaying());
    QVERIFY(waitFor([&] { return flash.CurrentFrame() > stoppedAt; }));
    QVERIFY(flash.CurrentFrame() < stoppedAt + 30);
}

void FlashControlTest::fileMayBeRewrittenOnceSet()
{
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    const QString path = writeFile(dir, countingMovie(7, 30));
    flash.setMovie(path);
    writeFile(dir, QByteArray("overwritten at once"));
    QCOMPARE(flash.TotalFrames(), 7);
    QVERIFY(waitFor([&] { return flash.CurrentFrame() >= 2; }));
    // Set again: the new contents are read (here: not a movie, so nothing shows).
    flash.setMovie(QStringLiteral(" "));
    flash.setMovie(path);
    QCOMPARE(flash.TotalFrames(), 0);
}

void FlashControlTest::spaceDropsTheMovie()
{
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.resize(100, 50);
    flash.setMovie(writeFile(dir, countingMovie(5, 12)));
    QVERIFY(flash.IsPlaying());
    flash.setMovie(QStringLiteral(" "));
    QCOMPARE(flash.Movie(), QStringLiteral(" "));
    QVERIFY(!flash.IsPlaying());
    QCOMPARE(flash.CurrentFrame(), 0);
    const QImage shot = flash.grab().toImage();
    QVERIFY2(shot.pixel(50, 25) != qRgb(0, 0, 255), "the dropped movie's background must not show");
}

void FlashControlTest::withoutPlayOnLoadTheFirstFrameWaits()
{
    QTemporaryDir dir;
    FlashSettings s = stageSettings();
    s.playOnLoad = false;
    TShockwaveFlash flash(s);
    flash.setMovie(writeFile(dir, countingMovie(5, 60)));
    QCOMPARE(flash.CurrentFrame(), 1);
    QVERIFY(!flash.IsPlaying());
    QTest::qWait(80);
    QCOMPARE(flash.CurrentFrame(), 1);
    flash.Play();
    QVERIFY(waitFor([&] { return flash.CurrentFrame() > 1; }));
}

void FlashControlTest::scaleModeFitsTheStage()
{
    // A 100x50 blue stage in a 200x200 control: ExactFit fills it, ShowAll leaves margins of
    // the movie's background colour above and below, where nothing of the movie is drawn.
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.resize(200, 200);
    flash.setMovie(writeFile(dir, countingMovie(1, 12)));
    QImage shot = flash.grab().toImage();
    QCOMPARE(shot.pixel(190, 190), qRgb(0, 0, 255));
    QCOMPARE(shot.pixel(30, 10), qRgb(255, 0, 0)); // the square at x 10..30, y 0..20 stretched 2x4
    flash.setScale(QStringLiteral("ShowAll"));
    shot = flash.grab().toImage();
    QCOMPARE(shot.pixel(30, 10), qRgb(0, 0, 255));
    QCOMPARE(shot.pixel(30, 60), qRgb(255, 0, 0));
}

void FlashControlTest::transparentControlShowsWhatLiesBehind()
{
    QWidget parent;
    parent.resize(300, 200);
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, Qt::green);
    parent.setPalette(pal);
    auto *flash = new TShockwaveFlash(idleSettings(countingMovie(1, 12)), &parent);
    flash->setGeometry(0, 0, 210, 92);
    const QImage shot = parent.grab().toImage();
    // The movie's blue background is not drawn; its red square is.
    QCOMPARE(shot.pixel(100, 80), qRgb(0, 255, 0));
    const QRect square = QRect(0, 0, 210, 92);
    bool red = false;
    for (int y = square.top(); y <= square.bottom() && !red; ++y)
        for (int x = square.left(); x <= square.right() && !red; ++x)
            red = shot.pixel(x, y) == qRgb(255, 0, 0);
    QVERIFY(red);
}

void FlashControlTest::buttonsFollowTheMouseThroughTheScaleMode()
{
    // ShowAll in 400x400: the 100x50 stage is drawn 4 times as large, 100 pixels below the
    // top; the stop button (stage 40..60, 10..30) covers x 160..240, y 140..220.
    QTemporaryDir dir;
    FlashSettings settings = stageSettings();
    settings.scale = QStringLiteral("ShowAll");
    settings.loop = true;
    TShockwaveFlash flash(settings);
    flash.resize(400, 400);
    flash.setMovie(writeFile(dir, buttonMovie()));
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    const QPoint onStop(200, 180);

    // Where the button would be if the margin were not taken into account.
    QTest::mouseMove(&flash, QPoint(200, 80));
    QCOMPARE(flash.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&flash, onStop);
    QCOMPARE(flash.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(flash.grab().toImage().pixel(onStop), qRgb(0, 255, 0)); // over

    QTest::mousePress(&flash, Qt::LeftButton, Qt::NoModifier, onStop);
    QCOMPARE(flash.grab().toImage().pixel(onStop), qRgb(255, 255, 255)); // down
    QVERIFY(flash.IsPlaying());
    QTest::mouseRelease(&flash, Qt::LeftButton, Qt::NoModifier, onStop);
    QVERIFY(!flash.IsPlaying());
    QCOMPARE(flash.grab().toImage().pixel(onStop), qRgb(0, 255, 0));
    const int frame = flash.CurrentFrame();
    QTest::qWait(150);
    QCOMPARE(flash.CurrentFrame(), frame);

    // A right click does nothing; away from the buttons the cursor is the control's own again.
    QTest::mouseMove(&flash, QPoint(320, 180)); // the play button
    QTest::mouseClick(&flash, Qt::RightButton, Qt::NoModifier, QPoint(320, 180));
    QVERIFY(!flash.IsPlaying());
    QTest::mouseMove(&flash, QPoint(20, 20));
    QCOMPARE(flash.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(flash.grab().toImage().pixel(onStop), qRgb(255, 0, 0)); // up
}

void FlashControlTest::aPlayButtonRunsAStoppedControlAgain()
{
    QTemporaryDir dir;
    FlashSettings settings = stageSettings();
    settings.loop = true;
    TShockwaveFlash flash(settings);
    flash.resize(100, 50); // ExactFit at the stage's own size
    flash.setCursor(Qt::CrossCursor);
    flash.setMovie(writeFile(dir, buttonMovie()));
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    flash.Stop();
    QVERIFY(!flash.IsPlaying());
    const int frame = flash.CurrentFrame();
    QTest::mouseMove(&flash, QPoint(80, 20));
    QCOMPARE(flash.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(80, 20));
    QVERIFY(flash.IsPlaying());
    QVERIFY(waitFor([&] { return flash.CurrentFrame() != frame; }));
    QTest::mouseMove(&flash, QPoint(5, 45));
    QCOMPARE(flash.cursor().shape(), Qt::CrossCursor); // the cursor set before comes back
}

void FlashControlTest::aMovieWithoutButtonsIgnoresTheMouse()
{
    // A one-frame movie: once painted, nothing the mouse does paints it again.
    TShockwaveFlash flash(idleSettings(countingMovie(1, 12)));
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    QSignalSpy shown(&flash, &TShockwaveFlash::frameShown);
    QTest::qWait(50);
    shown.clear();
    for (int x = 0; x < 200; x += 10)
        QTest::mouseMove(&flash, QPoint(x, 40));
    QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    QTest::qWait(50);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(flash.cursor().shape(), Qt::ArrowCursor);
}

void FlashControlTest::keysReachTheMovieAndTheWindowAround()
{
    QTemporaryDir dir;
    FlashSettings settings = stageSettings();
    settings.loop = true;
    TShockwaveFlash flash(settings);
    flash.resize(100, 50);
    // Without a movie a key only passes on.
    QKeyEvent early(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&flash, &early);
    QVERIFY(!early.isAccepted());

    flash.setMovie(writeFile(dir, keyMovie()));
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    QVERIFY(flash.IsPlaying());
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&flash, &right);
    QVERIFY(flash.IsPlaying());
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&flash, &left);
    QVERIFY(!flash.IsPlaying());
    QVERIFY(!left.isAccepted()); // the window around sees it too
    const int frame = flash.CurrentFrame();
    QTest::qWait(150);
    QCOMPARE(flash.CurrentFrame(), frame);
}

// A frame script beyond the timeline controls: n = 2; gotoAndStop(n + 2). Without the script
// engine the player would skip it and the movie would play on.
void FlashControlTest::framesScriptsRunOnTheStage()
{
    using namespace testmovie;
    const std::vector<uint8_t> script{
        0x96, 0x08, 0x00, 0x00, 'n', 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, // push "n", 2
        0x1D,                                                             // set variable
        0x96, 0x03, 0x00, 0x00, 'n', 0x00, 0x1C,                          // push n
        0x96, 0x05, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x47,             // + 2
        0x9F, 0x01, 0x00, 0x00,                                           // go to it and stop
        0x00};
    std::vector<Tag> tags{background(Rgba{0, 0, 255, 255}), rectShape(1, Rgba{255, 0, 0, 255}, 0, 0, 20, 20),
                          place(1, 1, translate(10, 0)), actions(script), showFrame()};
    for (int f = 2; f <= 6; ++f) {
        tags.push_back(move(1, translate(10 * f, 0)));
        tags.push_back(showFrame());
    }
    const auto bytes = swf::writeMovie(movie(std::move(tags), 100, 50, 30));
    QVERIFY(bool(bytes));
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.show();
    flash.setMovie(writeFile(dir, QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()))));
    QVERIFY(waitFor([&] { return flash.CurrentFrame() == 4; }));
    QTest::qWait(150);
    QCOMPARE(flash.CurrentFrame(), 4);
    QVERIFY(!flash.IsPlaying());
}

void FlashControlTest::stopPausesTheSoundsAndPlayResumesThem()
{
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.setAudioDevice(std::make_unique<SilentAudioDevice>());
    flash.setMovie(writeFile(dir, soundMovie(100)));
    swf::media::Mixer &mixer = flash.mixer();
    QVERIFY(waitFor([&] { return mixer.mixed() > 4410; }));
    QCOMPARE(mixer.voices(), 1);
    flash.Stop();
    const uint64_t at = mixer.mixed();
    QTest::qWait(150);
    QCOMPARE(mixer.mixed(), at); // paused: nothing more is played
    QCOMPARE(mixer.voices(), 1); // ... and nothing is lost
    flash.Play();
    QVERIFY(waitFor([&] { return mixer.mixed() > at + 4410; }));
    QCOMPARE(mixer.voices(), 1);
}

void FlashControlTest::aNewMovieOrNoneEndsTheSounds()
{
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.setAudioDevice(std::make_unique<SilentAudioDevice>());
    flash.setMovie(writeFile(dir, soundMovie(100, true)));
    swf::media::Mixer &mixer = flash.mixer();
    QVERIFY(waitFor([&] { return mixer.voices() == 1 && mixer.streamQueued() > 0; }));
    flash.setMovie(QStringLiteral(" "));
    QCOMPARE(mixer.voices(), 0);
    QCOMPARE(mixer.streamQueued(), size_t(0));
    flash.setMovie(writeFile(dir, soundMovie(100)));
    QVERIFY(waitFor([&] { return mixer.voices() == 1; }));
    flash.setMovie(writeFile(dir, countingMovie(20, 12)));
    QCOMPARE(mixer.voices(), 0); // the old movie's sound does not play over the new one
}

void FlashControlTest::withoutASoundDeviceTheMoviePlaysSilently_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no device") << false << QStringLiteral("no sound device: the movie plays silently");
    QTest::newRow("fails while playing") << true << QStringLiteral("the sound device failed: the movie plays on silently");
}

void FlashControlTest::withoutASoundDeviceTheMoviePlaysSilently()
{
    QFETCH(bool, opens);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.setAudioDevice(std::make_unique<BrokenAudioDevice>(opens));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning)); // once: a second would fail the test
    QElapsedTimer clock;
    clock.start();
    flash.setMovie(writeFile(dir, soundMovie(30)));
    QVERIFY(waitFor([&] { return flash.CurrentFrame() >= 12; }));
    QVERIFY2(clock.elapsed() >= 800, "at its own frame rate, not faster");
    QVERIFY(dynamic_cast<const SilentAudioDevice *>(flash.audioDevice()) != nullptr);
    QVERIFY(flash.mixer().mixed() > 0); // the silent twin takes the sound as it would be heard
    flash.setMovie(writeFile(dir, soundMovie(30)));
    QVERIFY(waitFor([&] { return flash.CurrentFrame() >= 3; }));
}

void FlashControlTest::streamSoundSetsThePace()
{
    QTemporaryDir dir;
    TShockwaveFlash flash(stageSettings());
    flash.setAudioDevice(std::make_unique<SilentAudioDevice>());
    QElapsedTimer clock;
    clock.start();
    flash.setMovie(writeFile(dir, soundMovie(100, true)));
    QVERIFY(waitFor([&] { return flash.CurrentFrame() >= 13; }));
    // Twelve frames of sound take a second to be heard; the frames cannot run ahead of it.
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(flash.mixer().streamQueued() < 2 * 3675);
}

namespace {
// A stream whose frame n holds the value 100 * (n + 1) in every sample, so what is heard tells
// which frame it belongs to; a square moves a step every frame.
QByteArray countedStreamMovie(int frames)
{
    using namespace testmovie;
    SoundStreamHead h;
    h.streamSoundCompression = SoundFormat::UncompressedLittleEndian;
    h.streamSoundRate = SoundRate::Rate44100;
    h.streamSoundSize16Bit = true;
    h.streamSoundSampleCount = 3675;
    std::vector<Tag> tags{rectShape(1, Rgba{200, 0, 0, 255}, 0, 0, 10, 10), tag(TagCode::SoundStreamHead, h)};
    for (int f = 0; f < frames; ++f) {
        tags.push_back(f == 0 ? place(1, 1, translate(0, 0)) : move(1, translate(f * 3, 0)));
        Bytes block;
        const uint16_t v = uint16_t(100 * (f + 1));
        for (int i = 0; i < 3675; ++i) {
            block.push_back(uint8_t(v & 0xFF));
            block.push_back(uint8_t(v >> 8));
        }
        tags.push_back(tag(TagCode::SoundStreamBlock, SoundStreamBlock{std::move(block)}));
        tags.push_back(showFrame());
    }
    const auto bytes = swf::writeMovie(movie(std::move(tags), 100, 50, 12));
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}
} // namespace

// With a recording set, the control writes its sound to a WAV file that a sound tool reads; the
// sound at the place in the file where a frame was shown is that frame's; a second control
// records beside the first.
void FlashControlTest::theRecordingTwinWritesWhatIsHeardInStepWithTheFrames()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("heard.wav"));
    TShockwaveFlash::setSoundRecording(wav);
    std::vector<std::pair<int, uint64_t>> shownAt; // frame, frames recorded when it was shown
    {
        TShockwaveFlash flash(stageSettings());
        flash.show();
        connect(&flash, &TShockwaveFlash::frameShown, this, [&](int frame) {
            if (const auto *w = dynamic_cast<const WavAudioDevice *>(flash.audioDevice()))
                shownAt.emplace_back(frame, w->frames());
        });
        flash.setMovie(writeFile(dir, countedStreamMovie(24)));
        QVERIFY(waitFor([&] { return !flash.IsPlaying(); }));
        QTest::qWait(300); // the last frame's sound is heard
        TShockwaveFlash second(stageSettings());
        second.setMovie(writeFile(dir, soundMovie(3)));
        QVERIFY(waitFor([&] { return !second.IsPlaying(); }));
    }
    TShockwaveFlash::setSoundRecording(QString());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("heard-2.wav"))));

    QFile f(wav);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.size() > 44);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 22), quint16(2));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(44100));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 34), quint16(16));
    const quint32 dataBytes = qFromLittleEndian<quint32>(bytes.constData() + 40);
    QCOMPARE(qsizetype(dataBytes), bytes.size() - 44);
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData() + 44);
    const size_t frames = dataBytes / 4;
    // Every frame's sound is in the file, in order, whole (frames 2 to 23: the first may start
    // before the recording does).
    std::vector<size_t> heard(25, 0);
    int last = 0;
    for (size_t i = 0; i < frames; ++i) {
        const int f = samples[2 * i] / 100;
        QCOMPARE(samples[2 * i + 1], samples[2 * i]);
        if (f <= 0)
            continue;
        QVERIFY2(f >= last, qPrintable(QStringLiteral("frame %1's sound after frame %2's").arg(f).arg(last)));
        last = f;
        ++heard[size_t(f)];
    }
    for (int f = 2; f <= 23; ++f)
        QVERIFY2(heard[size_t(f)] + 2 >= 3675, qPrintable(QStringLiteral("frame %1: %2").arg(f).arg(heard[size_t(f)])));
    // Where a frame was shown, its own sound (or the one before, still ending) is what plays
    // next: the lead the picture keeps on the sound.
    QVERIFY2(shownAt.size() >= 20, qPrintable(QString::number(shownAt.size())));
    for (const auto &[frame, at] : shownAt) {
        if (frame < 2 || at >= frames)
            continue;
        const int playing = samples[2 * at] / 100;
        QVERIFY2(playing == frame || playing == frame - 1,
                 qPrintable(QStringLiteral("frame %1 shown while frame %2's sound plays").arg(frame).arg(playing)));
    }
}

QTEST_MAIN(FlashControlTest)
#include "test_flashcontrol.moc"

