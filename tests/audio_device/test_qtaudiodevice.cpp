// The real sound output on a real sound server (a null sink the test run starts): the device
// pulls the mixer at the pace sound is heard, within the delay allowed, pauses and resumes;
// and the Flash control plays a movie's sound through it without falling back to silence.
#include "qtaudiodevice.h"
#include "tshockwaveflash.h"

#ifndef Q_MOC_RUN
#include "format/writer.h"
#include "media/mixer.h"
#include "moviebuilder.h"
#endif

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

class QtAudioDeviceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pullsAtThePaceOfSound();
    void theControlPlaysThroughIt();
};

void QtAudioDeviceTest::initTestCase()
{
    if (QMediaDevices::defaultAudioOutput().isNull())
        QSKIP("no sound server (the test runs under tests/audio_device/withpulse.sh)");
}

void QtAudioDeviceTest::pullsAtThePaceOfSound()
{
    swf::media::Mixer mixer;
    auto tone = std::make_shared<swf::media::StereoSamples>(size_t(44100) * 2 * 2, int16_t(1000));
    mixer.start(tone, tone.get(), swf::SoundInfo{});
    QtAudioDevice device;
    QVERIFY(device.start(&mixer));
    qInfo("sound device buffer: %.1f ms", device.bufferSeconds() * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(mixer.mixed() > 0, 2000);
    // The server asked for a short buffer grants one, and holds no more than that once it
    // plays (a null sink that sleeps while idle holds the first buffer until it wakes).
    QVERIFY2(device.bufferSeconds() > 0 && device.bufferSeconds() <= QtAudioDevice::DefaultBufferMs / 1000.0,
             qPrintable(QString::number(device.bufferSeconds())));
    const uint64_t first = mixer.mixed();
    QTRY_VERIFY_WITH_TIMEOUT(mixer.mixed() > first + 44100 / 10, 4000);
    QVERIFY2(device.latencySeconds() < 0.1, qPrintable(QString::number(device.latencySeconds())));
    QElapsedTimer clock;
    clock.start();
    const uint64_t from = mixer.mixed();
    QTest::qWait(500);
    // Never more than the time passed and the buffer: the server takes sound as it plays it.
    const double heard = double(mixer.mixed() - from) / 44100;
    QVERIFY2(heard < clock.elapsed() / 1000.0 + device.latencySeconds() + 0.1, qPrintable(QString::number(heard)));
    qInfo("taken: %.3f s after %.3f s", heard, clock.elapsed() / 1000.0);
    device.suspend();
    const uint64_t paused = mixer.mixed();
    QTest::qWait(300);
    QCOMPARE(mixer.mixed(), paused);
    device.stop();
}

void QtAudioDeviceTest::theControlPlaysThroughIt()
{
    using namespace testmovie;
    DefineSound snd;
    snd.soundId = 3;
    snd.soundFormat = SoundFormat::UncompressedLittleEndian;
    snd.soundRate = SoundRate::Rate44100;
    snd.soundSize16Bit = true;
    snd.soundSampleCount = 44100;
    snd.soundData = Bytes(size_t(snd.soundSampleCount) * 2, 0x20);
    std::vector<Tag> tags{tag(TagCode::DefineSound, snd), tag(TagCode::StartSound, StartSound{3, {}})};
    for (int f = 0; f < 24; ++f)
        tags.push_back(showFrame());
    const auto bytes = swf::writeMovie(movie(std::move(tags), 100, 50, 12));
    QVERIFY(bytes.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sound.swf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
    f.close();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("sound device")));
    FlashSettings settings;
    settings.loop = false;
    TShockwaveFlash flash(settings);
    flash.setMovie(path);
    QTRY_VERIFY_WITH_TIMEOUT(flash.mixer().mixed() > 44100 / 4, 5000);
    QVERIFY(qobject_cast<const QtAudioDevice *>(dynamic_cast<const QObject *>(flash.audioDevice())) != nullptr);
}

QTEST_MAIN(QtAudioDeviceTest)
#include "test_qtaudiodevice.moc"
