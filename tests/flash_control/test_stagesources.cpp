// The stage's movies and what they reach outside themselves: movies, text and sounds they load
// by name (from the course archive, or beside the movie's file), their saved data, the pointer,
// and the addresses getURL hands to the desktop.
#include "archiveloader.h"
#include "audiodevice.h"
#include "tshockwaveflash.h"

// moc needs none of the engine's headers.
#ifndef Q_MOC_RUN
#include "actionasm.h"
#include "archivefixture.h"
#include "audiofixtures.h"
#include "format/jpeg.h"
#include "format/writer.h"
#include "media/mixer.h"
#include "moviebuilder.h"
#include "script/engine.h"
#include "script/sharedobjectstore.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray bytesOf(std::vector<swf::Tag> tags)
{
    const auto bytes = swf::writeMovie(testmovie::movie(std::move(tags), 100, 50, 24));
    if (!bytes)
        qFatal("cannot write the test movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// A movie that covers its stage in `colour` and runs `script` in its first frame.
QByteArray colouredMovie(swf::Rgba colour, const scripttest::Asm &script)
{
    using namespace testmovie;
    return bytesOf({rectShape(1, colour, 0, 0, 100, 50), place(1, 1), actions(script.bytes()), showFrame()});
}

// loadMovieNum(url, level) as getURL(url, "_levelN"); into level 0 the movie named replaces the
// one playing.
scripttest::Asm loadIntoLevel(const std::string &url, int level)
{
    std::vector<uint8_t> payload(url.begin(), url.end());
    payload.push_back(0);
    for (char c : "_level" + std::to_string(level))
        payload.push_back(uint8_t(c));
    payload.push_back(0);
    scripttest::Asm a;
    a.with(swf::ActionCode::GetURL, payload);
    return a;
}

scripttest::Asm loadIntoLevel0(const std::string &url)
{
    return loadIntoLevel(url, 0);
}

// A JPEG file of the stage's size (100 x 50) in one colour; progressive when asked.
QByteArray photo(swf::Rgba colour, bool progressive = false)
{
    swf::Bitmap b;
    b.width = 100;
    b.height = 50;
    b.pixels.assign(size_t(b.width) * b.height, swf::argb(255, colour.r, colour.g, colour.b));
    const auto jpeg = swf::encodeJpeg(b, swf::JpegEncodeOptions{.quality = 90, .progressive = progressive});
    if (!jpeg)
        qFatal("cannot encode the photo: %s", jpeg.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(jpeg->data()), qsizetype(jpeg->size()));
}

const swf::Rgba Red{255, 0, 0, 255}, Green{0, 255, 0, 255};

FlashSettings stageSettings()
{
    FlashSettings s;
    s.loop = false;
    s.scale = QStringLiteral("ExactFit");
    s.size = QSize(200, 100);
    return s;
}

QRgb centre(TShockwaveFlash &flash)
{
    return flash.grab().toImage().pixel(flash.width() / 2, flash.height() / 2);
}

template <class F>
bool waitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(10);
    return done();
}

// A store that only counts what was written, by movie and name.
struct CountingStore final : swf::script::SharedObjectStore
{
    swf::script::MemorySharedObjectStore inner;
    std::vector<std::string> writes;
    std::optional<std::string> read(const std::string &movie, const std::string &name) override { return inner.read(movie, name); }
    bool write(const std::string &movie, const std::string &name, const std::string &data) override
    {
        writes.push_back(movie + "/" + name);
        return inner.write(movie, name, data);
    }
    void remove(const std::string &movie, const std::string &name) override { inner.remove(movie, name); }
    size_t usage(const std::string &movie, const std::string &except) override { return inner.usage(movie, except); }
};

// getURL(url, "_blank") as an action.
std::vector<uint8_t> getUrl(const std::string &url)
{
    std::vector<uint8_t> payload(url.begin(), url.end());
    payload.push_back(0);
    for (char c : std::string("_blank"))
        payload.push_back(uint8_t(c));
    payload.push_back(0);
    scripttest::Asm a;
    a.with(swf::ActionCode::GetURL, payload);
    std::vector<uint8_t> b = a.bytes();
    b.pop_back(); // no End: more actions follow
    return b;
}

struct OpenedUrls final : swf::script::UrlOpener
{
    QStringList opened;
    void open(const std::string &url) override { opened.append(QString::fromStdString(url)); }
};

} // namespace

class StageSourcesTest : public QObject
{
    Q_OBJECT
private slots:
    void movieNamesOfAddresses_data();
    void movieNamesOfAddresses();
    void menuLoadsALessonFromTheArchive_data();
    void menuLoadsALessonFromTheArchive();
    void photoComesFromTheArchive_data();
    void photoComesFromTheArchive();
    void narrationComesFromTheArchive_data();
    void narrationComesFromTheArchive();
    void withoutSourcesLoadsComeFromBesideTheFile();
    void savedDataIsWrittenWhenTheMovieCloses();
    void mouseListenersSeeThePointerOnTheStage();
    void getUrlOpensOnlyForTheStudentsClick_data();
    void getUrlOpensOnlyForTheStudentsClick();
};

void StageSourcesTest::movieNamesOfAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // "" for refused
    QTest::newRow("plain") << "Aula1.swf" << "Aula1.swf";
    QTest::newRow("query and fragment dropped") << "aula1.swf?n=2#top" << "aula1.swf";
    QTest::newRow("folders: the last part") << "lessons/aula1.swf" << "aula1.swf";
    QTest::newRow("backslashes too") << "..\\lessons\\aula1.swf" << "aula1.swf";
    QTest::newRow("http") << "http://example.org/aula1.swf" << "";
    QTest::newRow("file") << "file:///home/x/aula1.swf" << "";
    QTest::newRow("drive letter") << "C:\\curso\\aula1.swf" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    QTest::newRow("a folder") << "lessons/" << "";
    QTest::newRow("parent") << "lessons/.." << "";
    QTest::newRow("empty") << "" << "";
}

void StageSourcesTest::movieNamesOfAddresses()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    const auto got = ArchiveDataLoader::movieNameOf(url.toStdString());
    QCOMPARE(got.has_value(), !name.isEmpty());
    if (got)
        QCOMPARE(QString::fromLatin1(*got), name);
}

// The menu asks for its lesson by a name that differs in case from the archive's; the lesson
// it names comes out of the same archive and replaces it. A name the archive lacks leaves the
// menu on show.
void StageSourcesTest::menuLoadsALessonFromTheArchive_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("loads");
    QTest::newRow("exact name") << "Lesson1.swf" << true;
    QTest::newRow("other case") << "LESSON1.SWF" << true;
    QTest::newRow("with a folder") << "lessons/lesson1.swf" << true;
    QTest::newRow("not in the archive") << "lesson2.swf" << false;
    QTest::newRow("network address") << "http://example.org/Lesson1.swf" << false;
}

void StageSourcesTest::menuLoadsALessonFromTheArchive()
{
    QFETCH(QString, asked);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const QByteArray menu = colouredMovie(Red, loadIntoLevel0(asked.toStdString()));
    const QByteArray lesson = colouredMovie(Green, {});
    const std::vector<TestRecord> records{{"C:\\course\\menu.swf", menu}, {"Lesson1.swf", lesson}};
    const QString data = dir.filePath(QStringLiteral("lmr.dat")), index = dir.filePath(QStringLiteral("lmr1.dat"));
    QVERIFY(writeFile(data, dataBytes(records)) && writeFile(index, indexBytes(records)));
    // The stage plays an extracted copy; nothing of the course lies beside it.
    const QString extracted = dir.filePath(QStringLiteral("tmp/lmr.ext"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))) && writeFile(extracted, menu));

    TShockwaveFlash flash(stageSettings());
    flash.setMovieSources(std::make_shared<ArchiveDataLoader>(data, index), nullptr, QStringLiteral("menu.swf"));
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    flash.setMovie(extracted);
    if (loads) {
        QVERIFY(waitFor([&] { return centre(flash) == qRgb(0, 255, 0); }));
    } else {
        QTest::qWait(200);
        QCOMPARE(centre(flash), qRgb(255, 0, 0));
    }
}

// loadMovieNum(name, 1): a photo kept in the course archive beside the lesson shows over it,
// found by name in any case. A name the archive lacks, a network address, or a progressive JPEG
// (which the version 6 players did not show) leaves the lesson as it was.
void StageSourcesTest::photoComesFromTheArchive_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("shows");
    QTest::newRow("in the archive") << "Foto1.jpg" << false << true;
    QTest::newRow("other case") << "FOTO1.JPG" << false << true;
    QTest::newRow("with a folder") << "imagens/foto1.jpg" << false << true;
    QTest::newRow("not in the archive") << "foto2.jpg" << false << false;
    QTest::newRow("network address") << "http://example.org/Foto1.jpg" << false << false;
    QTest::newRow("progressive") << "Foto1.jpg" << true << false;
}

void StageSourcesTest::photoComesFromTheArchive()
{
    QFETCH(QString, asked);
    QFETCH(bool, progressive);
    QFETCH(bool, shows);
    const QByteArray lesson = colouredMovie(Red, loadIntoLevel(asked.toStdString(), 1));
    const std::vector<TestRecord> records{{"lesson.swf", lesson}, {"Foto1.jpg", photo(Green, progressive)}};
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("lmr.dat")), index = dir.filePath(QStringLiteral("lmr1.dat"));
    QVERIFY(writeFile(data, dataBytes(records)) && writeFile(index, indexBytes(records)));
    const QString extracted = dir.filePath(QStringLiteral("tmp/lmr.ext"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))) && writeFile(extracted, lesson));

    TShockwaveFlash flash(stageSettings());
    flash.setMovieSources(std::make_shared<ArchiveDataLoader>(data, index), nullptr, QStringLiteral("lesson.swf"));
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    flash.setMovie(extracted);
    const auto green = [&] {
        const QRgb c = centre(flash);
        return qRed(c) < 16 && qGreen(c) > 240 && qBlue(c) < 16;
    };
    if (shows) {
        QVERIFY(waitFor(green));
    } else {
        QVERIFY(waitFor([&] { return flash.CurrentFrame() == 1; }));
        QTest::qWait(200);
        QCOMPARE(centre(flash), qRgb(255, 0, 0));
    }
}

// s = new Sound(); s.loadSound(name, true): the lesson's narration, an MP3 in the course
// archive, plays on the stage's mixer. A name the archive lacks, or a network address, is silent.
void StageSourcesTest::narrationComesFromTheArchive_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("plays");
    QTest::newRow("in the archive") << "Narration.mp3" << true;
    QTest::newRow("other case") << "NARRATION.MP3" << true;
    QTest::newRow("not in the archive") << "other.mp3" << false;
    QTest::newRow("network address") << "http://example.org/Narration.mp3" << false;
}

void StageSourcesTest::narrationComesFromTheArchive()
{
    QFETCH(QString, asked);
    QFETCH(bool, plays);
    const audiofixture::Encoded mp3 =
        audiofixture::encode("libmp3lame", 22050, 1, audiofixture::signal(22050, 1, 22050), 48000);
    QVERIFY2(mp3.error.empty(), mp3.error.c_str());
    scripttest::Asm script;
    script.str("s").num(0).str("Sound").op(swf::ActionCode::NewObject).op(swf::ActionCode::SetVariable)
        .boolean(true).str(asked.toStdString()).num(2).str("s").op(swf::ActionCode::GetVariable)
        .str("loadSound").op(swf::ActionCode::CallMethod).op(swf::ActionCode::Pop).op(swf::ActionCode::Stop);
    const QByteArray lesson = colouredMovie(Red, script);
    const std::vector<TestRecord> records{
        {"lesson.swf", lesson},
        {"Narration.mp3", QByteArray(reinterpret_cast<const char *>(mp3.bytes.data()), qsizetype(mp3.bytes.size()))}};
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("lmr.dat")), index = dir.filePath(QStringLiteral("lmr1.dat"));
    QVERIFY(writeFile(data, dataBytes(records)) && writeFile(index, indexBytes(records)));
    const QString extracted = dir.filePath(QStringLiteral("tmp/lmr.ext"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))) && writeFile(extracted, lesson));

    TShockwaveFlash flash(stageSettings());
    auto device = std::make_unique<SilentAudioDevice>();
    double loudest = 0;
    size_t taken = 0;
    device->onTaken = [&](const int16_t *samples, size_t frames) {
        for (size_t i = 0; i < 2 * frames; ++i)
            loudest = std::max(loudest, std::abs(samples[i]) / 32768.0);
        taken += frames;
    };
    flash.setAudioDevice(std::move(device));
    flash.setMovieSources(std::make_shared<ArchiveDataLoader>(data, index), nullptr, QStringLiteral("lesson.swf"));
    flash.setMovie(extracted);
    if (plays) {
        QVERIFY(waitFor([&] { return taken > 22050; }));
        QVERIFY2(loudest > 0.4, qPrintable(QString::number(loudest))); // the tones peak near 0.5
    } else {
        QVERIFY(waitFor([&] { return flash.CurrentFrame() == 1; }));
        QTest::qWait(300);
        QCOMPARE(flash.mixer().voices(), 0);
        QCOMPARE(loudest, 0.0);
    }
}

void StageSourcesTest::withoutSourcesLoadsComeFromBesideTheFile()
{
    QTemporaryDir dir;
    const QString menu = dir.filePath(QStringLiteral("menu.swf"));
    QVERIFY(writeFile(menu, colouredMovie(Red, loadIntoLevel0("LESSON1.swf"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("lesson1.swf")), colouredMovie(Green, {})));
    TShockwaveFlash flash(stageSettings());
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    flash.setMovie(menu);
    QVERIFY(waitFor([&] { return centre(flash) == qRgb(0, 255, 0); }));
}

// so = SharedObject.getLocal("progress"); so.data.score = 7, never flushed by the movie: the
// control writes it when the movie goes (another movie set, or the control closed).
void StageSourcesTest::savedDataIsWrittenWhenTheMovieCloses()
{
    scripttest::Asm save;
    save.str("progress").num(1).str("SharedObject").op(swf::ActionCode::GetVariable).str("getLocal")
        .op(swf::ActionCode::CallMethod).str("data").op(swf::ActionCode::GetMember).str("score").num(7)
        .op(swf::ActionCode::SetMember);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lmr.ext"));
    QVERIFY(writeFile(path, colouredMovie(Red, save)));
    auto store = std::make_shared<CountingStore>();
    TShockwaveFlash flash(stageSettings());
    flash.setMovieSources(nullptr, store, QStringLiteral("Aula 1.swf"));
    flash.setMovie(path);
    QVERIFY(waitFor([&] { return flash.CurrentFrame() == 1; }));
    QVERIFY(store->writes.empty()); // nothing asked it to yet
    flash.setMovie(QStringLiteral(" "));
    QCOMPARE(store->writes, std::vector<std::string>{"Aula_1.swf/progress"});
    QVERIFY(store->inner.read("Aula_1.swf", "progress").has_value());

    {
        TShockwaveFlash closing(stageSettings());
        closing.setMovieSources(nullptr, store, QStringLiteral("aula2.swf"));
        closing.setMovie(path);
        QVERIFY(waitFor([&] { return closing.CurrentFrame() == 1; }));
    }
    QCOMPARE(store->writes, (std::vector<std::string>{"Aula_1.swf/progress", "aula2.swf/progress"}));
}

// A Mouse listener: onMouseDown = function () { _root.gotoAndStop(_root._xmouse) } on a movie of
// 60 frames stopped at its first: a click at stage x = 30 shows frame 30.
void StageSourcesTest::mouseListenersSeeThePointerOnTheStage()
{
    using namespace testmovie;
    scripttest::Asm onDown;
    onDown.str("_root").op(swf::ActionCode::GetVariable).str("_xmouse").op(swf::ActionCode::GetMember).num(1)
        .str("_root").op(swf::ActionCode::GetVariable).str("gotoAndStop").op(swf::ActionCode::CallMethod)
        .op(swf::ActionCode::Pop);
    scripttest::Asm script;
    script.str("l").num(0).op(swf::ActionCode::InitObject).op(swf::ActionCode::SetVariable)
        .str("l").op(swf::ActionCode::GetVariable).str("onMouseDown").function("", {}, onDown).op(swf::ActionCode::SetMember)
        .str("l").op(swf::ActionCode::GetVariable).num(1).str("Mouse").op(swf::ActionCode::GetVariable)
        .str("addListener").op(swf::ActionCode::CallMethod).op(swf::ActionCode::Pop)
        .op(swf::ActionCode::Stop);
    std::vector<swf::Tag> tags{rectShape(1, Red, 0, 0, 100, 50), place(1, 1), actions(script.bytes()), showFrame()};
    for (int f = 2; f <= 60; ++f)
        tags.push_back(showFrame());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lmr.ext"));
    QVERIFY(writeFile(path, bytesOf(std::move(tags))));
    TShockwaveFlash flash(stageSettings()); // 200 x 100 pixels over a 100 x 50 stage
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    flash.setMovie(path);
    QVERIFY(waitFor([&] { return flash.CurrentFrame() == 1; }));
    QTest::qWait(100);
    QCOMPARE(flash.CurrentFrame(), 1);
    QTest::mouseMove(&flash, QPoint(60, 40));
    QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    QVERIFY(waitFor([&] { return flash.CurrentFrame() == 30; }));
    QTest::mouseClick(&flash, Qt::RightButton, Qt::NoModifier, QPoint(100, 40));
    QTest::qWait(50);
    QCOMPARE(flash.CurrentFrame(), 30); // only the left button works a movie
}

// A button over the whole stage whose release runs getURL(first), getURL(second); the movie's
// first frame asks for an address itself. Two clicks.
void StageSourcesTest::getUrlOpensOnlyForTheStudentsClick_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("opened");
    const QString a = QStringLiteral("http://a.example/"), b = QStringLiteral("https://b.example/x?y=1");
    QTest::newRow("one per click") << a << b << QStringList{a, a};
    QTest::newRow("mail") << "MAILTO:teacher@school.example" << a
                          << QStringList{"MAILTO:teacher@school.example", "MAILTO:teacher@school.example"};
    QTest::newRow("a refused one leaves the click's turn") << "javascript:alert(1)" << b << QStringList{b, b};
    QTest::newRow("file") << "file:///etc/passwd" << "ftp://a.example/" << QStringList{};
    QTest::newRow("a name, not an address") << "lesson2.swf" << "" << QStringList{};
    QTest::newRow("FSCommand is ignored") << "FSCommand:quit" << "fscommand:exec" << QStringList{};
}

void StageSourcesTest::getUrlOpensOnlyForTheStudentsClick()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, opened);
    using namespace testmovie;
    std::vector<uint8_t> release = getUrl(first.toStdString());
    const std::vector<uint8_t> then = getUrl(second.toStdString());
    release.insert(release.end(), then.begin(), then.end());
    release.push_back(0);
    std::vector<uint8_t> frame = getUrl("http://frame.example/");
    frame.push_back(0x07); // stop
    frame.push_back(0);
    std::vector<swf::Tag> tags{rectShape(1, Red, 0, 0, 100, 50), button2(10, {buttonRecord(1, 1, "uhd")}, {onRelease(release)}),
                               place(1, 10), actions(frame), showFrame()};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lmr.ext"));
    QVERIFY(writeFile(path, bytesOf(std::move(tags))));
    OpenedUrls urls;
    TShockwaveFlash flash(stageSettings());
    flash.setUrlOpener(&urls);
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    flash.setMovie(path);
    QVERIFY(waitFor([&] { return flash.CurrentFrame() == 1; }));
    QTest::qWait(50);
    QVERIFY(urls.opened.isEmpty()); // the frame's own getURL: nobody clicked
    for (int click = 0; click < 2; ++click) {
        QTest::mouseMove(&flash, QPoint(100, 50));
        QTest::mouseClick(&flash, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
        QTest::qWait(20);
    }
    QCOMPARE(urls.opened, opened);
}

QTEST_MAIN(StageSourcesTest)
#include "test_stagesources.moc"
