// JPEG files that a movie loads beside it (loadMovie, loadMovieNum, the clip method, getURL into
// a level): the picture as the target clip then shows it, and the clip as scripts then see it.
#include "moviebuilder.h"
#include "scriptfixture.h"

#include "format/jpeg.h"
#include "format/reader.h"
#include "format/writer.h"
#include "render/renderer.h"
#include "script/dataloader.h"
#include "script/filedataloader.h"
#include "script/movieloader.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace testmovie;
using scripttest::Asm;
using swf::ActionCode;

namespace {

const Rgba Red{255, 0, 0, 255};

// The photo: 40 x 30 pixels in four quarters of flat colour, so that a JPEG keeps each quarter's
// middle close to its colour.
constexpr int PhotoW = 40, PhotoH = 30;
const QRgb Quarters[4] = {qRgb(0, 0, 255), qRgb(0, 200, 0), qRgb(255, 255, 0), qRgb(40, 40, 40)};

QByteArray photoBytes(bool progressive = false)
{
    const swf::Bitmap b = [] {
        swf::Bitmap out;
        out.width = PhotoW;
        out.height = PhotoH;
        for (int y = 0; y < PhotoH; ++y)
            for (int x = 0; x < PhotoW; ++x) {
                const QRgb c = Quarters[(y >= PhotoH / 2) * 2 + (x >= PhotoW / 2)];
                out.pixels.push_back(swf::argb(255, uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))));
            }
        return out;
    }();
    auto jpeg = swf::encodeJpeg(b, swf::JpegEncodeOptions{.quality = 90, .progressive = progressive});
    if (!jpeg)
        qFatal("cannot encode the photo: %s", jpeg.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(jpeg->data()), qsizetype(jpeg->size()));
}

// The middle of each quarter of the photo, in its own pixels.
QPointF quarterMiddle(int q)
{
    return QPointF((q % 2 ? 3 : 1) * PhotoW / 4.0, (q / 2 ? 3 : 1) * PhotoH / 4.0);
}

bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString hex(QRgb c) { return QString::asprintf("#%06x", c & 0xFFFFFF); }

Asm get(const std::string &clip, const std::string &member)
{
    return Asm().str(clip).op(ActionCode::GetVariable).str(member).op(ActionCode::GetMember);
}

Asm callOn(const std::string &clip, const std::string &method, const std::vector<std::string> &args = {})
{
    Asm a;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        a.str(*it);
    return a.num(double(args.size())).str(clip).op(ActionCode::GetVariable).str(method).op(ActionCode::CallMethod);
}

// GetURL url, target: the form loadMovieNum takes with names known when the movie was made.
Asm getUrl(const std::string &url, const std::string &target)
{
    std::vector<uint8_t> payload(url.begin(), url.end());
    payload.push_back(0);
    payload.insert(payload.end(), target.begin(), target.end());
    payload.push_back(0);
    return Asm().with(ActionCode::GetURL, payload);
}

// A movie of 120 x 60 pixels on white. At depth 5 the clip "holder", moved to (20, 10) and
// stretched twice in width, shows a red rectangle of 60 x 40 and traces "load", "data" and
// "unload" on its clip events. The first frame sets holder.kept = 1, then runs `load`, then stops.
QByteArray mainMovie(const Asm &load)
{
    Matrix m = translate(20, 10);
    m.scaleX = 2 << 16;
    const Asm onLoad = Asm().str("load").trace();
    const Asm onData = Asm().str("data").trace();
    const Asm onUnload = Asm().str("unload").trace();
    Asm frame;
    frame.str("holder").op(ActionCode::GetVariable).str("kept").num(1).op(ActionCode::SetMember);
    frame.append(load).op(ActionCode::Stop);
    Movie movie = testmovie::movie(
        {background(Rgba{255, 255, 255, 255}), rectShape(1, Red, 0, 0, 60, 40), sprite(2, {place(1, 1), showFrame()}),
         placeNamed(5, 2, "holder", m,
                    clipEvents({{ClipEvent::Load, onLoad.bytes()},
                                {ClipEvent::Data, onData.bytes()},
                                {ClipEvent::Unload, onUnload.bytes()}})),
         actions(frame.bytes()), showFrame()},
        120, 60);
    const auto bytes = swf::writeMovie(movie);
    if (!bytes)
        qFatal("cannot write the movie: %s", bytes.error().c_str());
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
}

// The movie played from its file in a folder that holds the files given, with the engine and the
// loaders the tools give it: names are looked up beside the movie.
struct Scene
{
    Scene(const QByteArray &movie, const std::map<QString, QByteArray> &files)
    {
        writeFile(QStringLiteral("lesson.swf"), movie);
        for (const auto &[name, bytes] : files)
            writeFile(name, bytes);
        swf::ReadResult read = swf::readMovie(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(movie.constData()), size_t(movie.size())));
        if (!read.ok())
            qFatal("cannot read the movie back: %s", read.error->message.c_str());
        stage = std::make_unique<scripttest::Stage>(std::make_shared<swf::Movie>(std::move(read.movie)));
        stage->player->setUrl("lesson.swf");
        loader = std::make_shared<swf::script::FileDataLoader>(dir.path().toStdString());
        swf::script::setDataLoader(*stage->engine, loader);
        movies = std::make_unique<swf::script::DataMovieLoader>(loader);
        stage->player->setMovieLoader(movies.get());
    }
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
    }
    // The stage drawn at 1:1.
    QImage draw(QSize size = QSize(120, 60))
    {
        swf::Renderer renderer(*stage->player);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.paint(p, image.rect(), swf::RenderOptions{});
        return image;
    }
    std::vector<std::string> run(const Asm &script)
    {
        stage->traces.lines.clear();
        stage->engine->runActions(&stage->player->root(), script.bytes());
        return stage->traces.lines;
    }
    QTemporaryDir dir;
    std::unique_ptr<scripttest::Stage> stage;
    std::shared_ptr<swf::script::FileDataLoader> loader;
    std::unique_ptr<swf::script::DataMovieLoader> movies;
};

// Where each quarter of the photo lands on the stage, for a picture in the holder (at (20, 10),
// twice as wide) or alone in a level (at the stage's corner).
QPoint onStage(int q, bool inHolder)
{
    const QPointF p = quarterMiddle(q);
    return inHolder ? QPoint(int(20 + 2 * p.x()), int(10 + p.y())) : p.toPoint();
}

// The ways a version 6 movie asks for a movie (or a picture) in a clip or a level.
enum class Form { LoadMovie, LoadMovieByPath, ClipMethod, LoadMovieNum, GetUrlLevel0, LoadMovieRoot };

Asm loadScript(Form form, const std::string &url)
{
    const auto loadMovie = [&](const std::string &target) { return Asm().str(url).str(target).with(ActionCode::GetURL2, {0x40}); };
    switch (form) {
    case Form::LoadMovie: return loadMovie("holder");
    case Form::LoadMovieByPath: return loadMovie("_root.holder");
    case Form::ClipMethod: return callOn("holder", "loadMovie", {url}).op(ActionCode::Pop);
    case Form::LoadMovieNum: return getUrl(url, "_level3");
    case Form::GetUrlLevel0: return getUrl(url, "_level0");
    case Form::LoadMovieRoot: return loadMovie("_root");
    }
    return {};
}

} // namespace

class LoadedPicturesTest : public QObject
{
    Q_OBJECT
private slots:
    void thePictureShowsWhereTheTargetIs_data();
    void thePictureShowsWhereTheTargetIs();
    void theClipIsOneFrameOfThePicture();
    void otherFilesLeaveTheClipAsItWas_data();
    void otherFilesLeaveTheClipAsItWas();
    void drawnAsTheOriginalPlayerDrawsIt();
};

void LoadedPicturesTest::thePictureShowsWhereTheTargetIs_data()
{
    QTest::addColumn<QString>("file"); // the name the photo is kept under
    QTest::addColumn<QString>("url");  // the name the movie asks for
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("inHolder");    // else alone in a level, at the stage's corner
    QTest::addColumn<bool>("holderShown"); // the holder's red rectangle still shows

    QTest::newRow("loadMovie into the clip") << "photo.jpg" << "photo.jpg" << int(Form::LoadMovie) << true << false;
    QTest::newRow("by a path") << "photo.jpg" << "photo.jpg" << int(Form::LoadMovieByPath) << true << false;
    QTest::newRow("the clip's method") << "photo.jpg" << "photo.jpg" << int(Form::ClipMethod) << true << false;
    QTest::newRow("told by its bytes, not its name") << "photo.swf" << "photo.swf" << int(Form::LoadMovie) << true << false;
    QTest::newRow("a name in another case") << "Photo.JPG" << "photo.jpg" << int(Form::LoadMovie) << true << false;
    QTest::newRow("loadMovieNum into a level above") << "photo.jpg" << "photo.jpg" << int(Form::LoadMovieNum) << false << true;
    QTest::newRow("getURL into level 0: the movie gives way") << "photo.jpg" << "photo.jpg" << int(Form::GetUrlLevel0) << false
                                                              << false;
    QTest::newRow("loadMovie into _root: the same") << "photo.jpg" << "photo.jpg" << int(Form::LoadMovieRoot) << false << false;
}

void LoadedPicturesTest::thePictureShowsWhereTheTargetIs()
{
    QFETCH(QString, file);
    QFETCH(QString, url);
    QFETCH(int, form);
    QFETCH(bool, inHolder);
    QFETCH(bool, holderShown);
    Scene scene(mainMovie(loadScript(Form(form), url.toStdString())), {{file, photoBytes()}});
    scene.stage->player->tick();
    QCOMPARE(scene.draw().pixel(110, 45), qRgb(255, 0, 0)); // the holder's rectangle, beyond the photo to come
    scene.stage->player->tick();
    const QImage image = scene.draw();
    for (int q = 0; q < 4; ++q) {
        const QPoint at = onStage(q, inHolder);
        QVERIFY2(near(image.pixel(at), Quarters[q]),
                 qPrintable(QStringLiteral("quarter %1 at (%2, %3): %4").arg(q).arg(at.x()).arg(at.y()).arg(hex(image.pixel(at)))));
    }
    // Beside the picture: the holder's rectangle where it stays, else the white stage (the old
    // contents of the clip, or the whole movie, went).
    const QRgb beyond = image.pixel(110, 45);
    QCOMPARE(hex(beyond), hex(holderShown ? qRgb(255, 0, 0) : qRgb(255, 255, 255)));
    if (inHolder) {
        QCOMPARE(hex(image.pixel(10, 20)), hex(qRgb(255, 255, 255))); // left of the holder
        QCOMPARE(hex(image.pixel(60, 45)), hex(qRgb(255, 255, 255))); // below the picture's 30 rows
    } else {
        QCOMPARE(hex(image.pixel(PhotoW + 2, 15)), hex(holderShown ? qRgb(255, 0, 0) : qRgb(255, 255, 255)));
    }
}

// The holder after the photo came: one frame showing it, the holder's own place and name kept,
// its variables gone; the old contents' unload event, the data event, then the load event, once.
// unloadMovie empties it again.
void LoadedPicturesTest::theClipIsOneFrameOfThePicture()
{
    const QByteArray photo = photoBytes();
    Scene scene(mainMovie(loadScript(Form::LoadMovie, "photo.jpg")), {{QStringLiteral("photo.jpg"), photo}});
    scene.stage->player->tick();
    scene.stage->traces.lines.clear();
    scene.stage->player->tick();
    QCOMPARE(scene.stage->traces.lines, (std::vector<std::string>{"unload", "data", "load"}));

    Asm probe;
    for (const char *property : {"_width", "_height", "_totalframes", "_framesloaded", "_currentframe", "_name", "_x", "_y",
                                 "_xscale", "kept"})
        probe.append(get("holder", property)).trace();
    for (const char *method : {"getBytesLoaded", "getBytesTotal", "getDepth", "getSWFVersion"})
        probe.append(callOn("holder", method)).trace();
    const std::string size = std::to_string(photo.size());
    QCOMPARE(scene.run(probe), (std::vector<std::string>{"80", "30", "1", "1", "1", "holder", "20", "10", "200",
                                                         "undefined", size, size, "-16379", "-1"}));

    // The picture's clip is a clip like any other: scripts may put more in it.
    Asm more;
    more.num(1).str("inside").num(2).str("holder").op(ActionCode::GetVariable).str("createEmptyMovieClip")
        .op(ActionCode::CallMethod).op(ActionCode::Pop);
    more.append(get("holder", "inside")).op(ActionCode::TypeOf).trace();
    QCOMPARE(scene.run(more), std::vector<std::string>{"movieclip"});

    scene.stage->traces.lines.clear();
    scene.stage->player->tick();
    scene.stage->player->tick();
    QVERIFY(scene.stage->traces.lines.empty()); // no more events: the picture came once
    QCOMPARE(scene.run(get("holder", "_currentframe").trace()), std::vector<std::string>{"1"});

    scene.run(callOn("holder", "unloadMovie").op(ActionCode::Pop));
    scene.stage->player->tick();
    QCOMPARE(scene.stage->traces.lines, std::vector<std::string>{"unload"});
    QCOMPARE(hex(scene.draw().pixel(onStage(0, true))), hex(qRgb(255, 255, 255)));
}

// A file that is no movie and no picture a version 6 player shows, or none at all: the holder
// keeps what it showed, its variables and its events.
void LoadedPicturesTest::otherFilesLeaveTheClipAsItWas_data()
{
    QTest::addColumn<QByteArray>("bytes"); // kept as "photo.jpg"; empty for no file
    const QByteArray photo = photoBytes();
    QTest::newRow("progressive JPEG") << photoBytes(true);
    QTest::newRow("JPEG cut in its tables") << photo.left(60);
    QTest::newRow("text") << QByteArray("score=10&name=Ada");
    QTest::newRow("PNG") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    QTest::newRow("start of image only") << QByteArray::fromHex("ffd8ff");
    QTest::newRow("no such file") << QByteArray();
}

void LoadedPicturesTest::otherFilesLeaveTheClipAsItWas()
{
    QFETCH(QByteArray, bytes);
    std::map<QString, QByteArray> files;
    if (!bytes.isEmpty())
        files[QStringLiteral("photo.jpg")] = bytes;
    Scene scene(mainMovie(loadScript(Form::LoadMovie, "photo.jpg")), files);
    scene.stage->player->tick();
    scene.stage->traces.lines.clear();
    scene.stage->player->tick();
    scene.stage->player->tick();
    QVERIFY(scene.stage->traces.lines.empty());
    const QImage image = scene.draw();
    for (const QPoint at : {QPoint(30, 15), QPoint(110, 45)})
        QCOMPARE(hex(image.pixel(at)), hex(qRgb(255, 0, 0)));
    QCOMPARE(scene.run(Asm().append(get("holder", "kept")).trace().append(get("holder", "_width")).trace()),
             (std::vector<std::string>{"1", "120"}));
}

// The reference set holds a photo that the original player drew at the top left corner of an
// empty clip at (0, 0) of a white stage of 550 x 400 (loaded by a later player's class, but drawn
// alike): loaded by loadMovie, it is drawn within the reference's tolerance of 3 in every pixel.
void LoadedPicturesTest::drawnAsTheOriginalPlayerDrawsIt()
{
    const QString folder = QStringLiteral(LUMORA_SWF_REFERENCE_DIR "/ruffle-image/image-v7plus-swf6tags/avm1/mcl_target_jpg");
    QFile photo(folder + QStringLiteral("/target.jpg"));
    const QImage expected(folder + QStringLiteral("/output.expected.png"));
    if (!photo.open(QIODevice::ReadOnly) || expected.isNull())
        QSKIP("the reference set is not there");
    Movie movie = testmovie::movie({background(Rgba{255, 255, 255, 255}), sprite(1, {showFrame()}), placeNamed(1, 1, "clip"),
                                    actions(Asm().str("target.jpg").str("clip").with(ActionCode::GetURL2, {0x40}).bytes()),
                                    showFrame()},
                                   550, 400);
    const auto bytes = swf::writeMovie(movie);
    QVERIFY(bytes.ok());
    Scene scene(QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size())),
                {{QStringLiteral("target.jpg"), photo.readAll()}});
    scene.stage->player->tick();
    scene.stage->player->tick();
    const QImage drawn = scene.draw(expected.size());
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
    // Not the blank stage: the photo covers its 434 x 342 pixels.
    QVERIFY(drawn.pixel(200, 150) != qRgb(255, 255, 255) && drawn.pixel(500, 380) == qRgb(255, 255, 255));
}

QTEST_MAIN(LoadedPicturesTest)
#include "test_loadedpictures.moc"
