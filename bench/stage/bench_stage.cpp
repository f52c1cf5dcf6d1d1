// From a click on a lesson in the topic tree to the movie's first frame on the stage, with a
// 20 MB movie, against copying that movie out of the archive (flushed, as the extraction does)
// and reading it back whole: the least any way of showing the movie has to do. Runs in turns,
// prints each pair and the median ratio. Goal: at most 1.2.
//
// usage: bench_stage [RUNS] [WORKDIR]   (run with QT_QPA_PLATFORM=offscreen or on a display)

#include "form1.h"
#include "moviearchive.h"
#include "tapplication.h"
#include "tfcarregando.h"
#include "tpanel.h"
#include "tshockwaveflash.h"
#include "ttimer.h"
#include "ttreeview.h"
#include "tzovimage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// A small SWF writer, just enough for a lesson-like movie: a coloured background, a shape on
// the first frame, and pictures defined in later frames that make up the bulk of the file.
class MovieWriter
{
public:
    QByteArray body;

    void tag(int code, const QByteArray &data)
    {
        if (data.size() < 63) {
            u16(quint16((code << 6) | data.size()));
        } else {
            u16(quint16((code << 6) | 0x3F));
            u32(quint32(data.size()));
        }
        body += data;
    }
    void u16(quint16 v) { body += char(v & 0xFF), body += char(v >> 8); }
    void u32(quint32 v) { u16(quint16(v & 0xFFFF)), u16(quint16(v >> 16)); }

    static QByteArray le16(quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); }
    static QByteArray le32(quint32 v) { return le16(quint16(v & 0xFFFF)) + le16(quint16(v >> 16)); }

    // Signed bit fields, packed from the top bit.
    static QByteArray rect(int xmin, int xmax, int ymin, int ymax)
    {
        std::vector<bool> bits;
        auto put = [&bits](quint32 value, int width) {
            for (int i = width - 1; i >= 0; --i)
                bits.push_back((value >> i) & 1);
        };
        put(16, 5);
        for (int v : {xmin, xmax, ymin, ymax})
            put(quint32(v) & 0xFFFF, 16);
        QByteArray out(int(bits.size() + 7) / 8, '\0');
        for (size_t i = 0; i < bits.size(); ++i) {
            if (bits[i])
                out[int(i / 8)] = char(out[int(i / 8)] | (0x80 >> (i % 8)));
        }
        return out;
    }

    QByteArray file(int width, int height, int frames) const
    {
        QByteArray head = rect(0, width * 20, 0, height * 20);
        head += le16(0x0C00); // 12 frames per second (8.8 fixed point)
        head += le16(quint16(frames));
        const QByteArray rest = head + body;
        return QByteArray("FWS\x06", 4) + le32(quint32(8 + rest.size())) + rest;
    }
};

// A filled rectangle as DefineShape: one solid fill, a closed path of four straight edges.
QByteArray rectangleShape(quint16 id, int w, int h, QRgb colour)
{
    QByteArray d = MovieWriter::le16(id) + MovieWriter::rect(0, w * 20, 0, h * 20);
    d += char(1);                                             // one fill style
    d += char(0x00) + char(qRed(colour)) + char(qGreen(colour)) + char(qBlue(colour));
    d += char(0);                                             // no line styles
    d += char(0x10);                                          // 1 fill bit, 0 line bits
    // Shape records, written bit by bit.
    std::vector<bool> bits;
    auto put = [&bits](quint32 value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bits.push_back((value >> i) & 1);
    };
    auto edge = [&](int dx, int dy) { // straight edge, 16-bit deltas
        put(1, 1), put(1, 1), put(14, 4); // edge, straight, numbits-2
        const bool general = dx != 0 && dy != 0;
        put(general ? 1 : 0, 1);
        if (general) {
            put(quint32(dx) & 0xFFFF, 16), put(quint32(dy) & 0xFFFF, 16);
        } else {
            put(dx == 0 ? 1 : 0, 1); // vertical?
            put(quint32(dx == 0 ? dy : dx) & 0xFFFF, 16);
        }
    };
    // Style change: move to 0,0 and select fill style 1 as fill 1.
    put(0, 1), put(0b00101, 5);
    put(1, 5), put(0, 1), put(0, 1);
    put(1, 1);
    edge(w * 20, 0), edge(0, h * 20), edge(-w * 20, 0), edge(0, -h * 20);
    put(0, 6); // end of shape
    QByteArray records(int(bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i])
            records[int(i / 8)] = char(records[int(i / 8)] | (0x80 >> (i % 8)));
    }
    return d + records;
}

QByteArray placeObject(quint16 id, quint16 depth)
{
    // PlaceObject2 with a character and an identity matrix.
    return QByteArray(1, char(0x06)) + MovieWriter::le16(depth) + MovieWriter::le16(id) + QByteArray(1, char(0));
}

// A 32-bit picture of noise, compressed as DefineBitsLossless (format 5) keeps it.
QByteArray noisePicture(quint16 id, int w, int h, QRandomGenerator &random)
{
    QByteArray pixels(w * h * 4, '\0');
    random.fillRange(reinterpret_cast<quint32 *>(pixels.data()), pixels.size() / 4);
    for (int i = 0; i < pixels.size(); i += 4)
        pixels[i] = char(0xFF); // opaque
    uLongf size = compressBound(uLong(pixels.size()));
    QByteArray packed(int(size), '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(pixels.constData()),
              uLong(pixels.size()), 1);
    packed.resize(int(size));
    return MovieWriter::le16(id) + char(5) + MovieWriter::le16(quint16(w)) + MovieWriter::le16(quint16(h)) + packed;
}

// A movie of about `bytes` bytes whose first frame shows a shape and whose later frames define
// pictures, one per frame.
QByteArray lessonMovie(qint64 bytes)
{
    QRandomGenerator random(2100);
    MovieWriter movie;
    movie.tag(9, QByteArray("\xFF\xFF\xFF", 3)); // white background
    movie.tag(2, rectangleShape(1, 300, 200, qRgb(0x20, 0x60, 0xC0)));
    movie.tag(26, placeObject(1, 1));
    movie.tag(1, {});
    int frames = 1;
    quint16 id = 2;
    while (movie.body.size() < bytes) {
        movie.tag(36, noisePicture(id++, 256, 256, random));
        movie.tag(1, {});
        ++frames;
    }
    movie.tag(0, {});
    return movie.file(550, 400, frames);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void clickAt(QWidget *control, QPoint local)
{
    QWindow *window = control->window()->windowHandle();
    const QPoint at = control->mapTo(control->window(), local);
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The reference: the movie's bytes copied out of the data file into a new file, flushed to
// disk, and read back whole. The copy goes through a buffer of the extraction's size, into the
// extraction's directory (which may lie on another file system than the archive).
double copyAndRead(const QString &dataPath, const QString &target, qint64 size)
{
    QElapsedTimer clock;
    clock.start();
    const int in = ::open(QFile::encodeName(dataPath).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        qFatal("cannot open the reference files");
    std::vector<char> buffer(MovieArchive::CopyBufferSize);
    for (qint64 left = size; left > 0;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(std::min<qint64>(left, qint64(buffer.size()))));
        if (n <= 0 || ::write(out, buffer.data(), size_t(n)) != n)
            qFatal("short copy");
        left -= n;
    }
    ::fsync(out);
    ::close(in);
    // Read back whole, as a player that keeps the movie in memory must.
    QByteArray bytes(size, Qt::Uninitialized);
    if (::pread(out, bytes.data(), size_t(size), 0) != size)
        qFatal("the copy is short");
    ::close(out);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir scratch;
    const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    QDir().mkpath(work);
    QDir::setCurrent(work);

    const QByteArray movie = lessonMovie(20 * 1000 * 1000);
    {
        QFile index(QStringLiteral("lmr1.dat"));
        QFile data(QStringLiteral("lmr.dat"));
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate) || !data.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the archive");
        index.write(MovieArchive::EncodeIndexRecord({QByteArrayLiteral("C:\\curso\\2100.swf"), qint32(movie.size())}));
        data.write(movie);
    }
    std::printf("movie: %.1f MB, %s\n", movie.size() / 1e6, qPrintable(work));
    std::fflush(stdout);

    TApplication shell;
    shell.setTitle(QStringLiteral("Lumora"));
    shell.exceptionHandler = [](const QString &message) { qFatal("error shown: %s", qPrintable(message)); };
    Form1 = new TForm1;
    Form1->ShockwaveFlash1->setVisible(false);
    Fcarregando = new TFcarregando;
    Form1->showMaximizedBorderless();
    waitFor([] { return Form1->windowHandle() && Form1->windowHandle()->isExposed(); }, 5000);

    int shownFrame = 0;
    QObject::connect(Form1->ShockwaveFlash1, &TShockwaveFlash::frameShown, [&](int frame) { shownFrame = frame; });

    TTreeView *tree = Form1->TreeView1;
    auto openPanel = [&] {
        clickAt(Form1->Image3, Form1->Image3->rect().center());
        if (!waitFor([] { return Form1->Panel2->x() == 10 && !Form1->aparece->Enabled(); }, 5000))
            qFatal("the topic panel did not arrive");
    };
    auto nodePoint = [&](int index) {
        const QRect row = tree->visualItemRect(tree->NodeAt(index));
        return QPoint(row.left() + 8, row.center().y());
    };
    // The lesson sits under the first root, which must be open to be clicked.
    openPanel();
    clickAt(tree->viewport(), nodePoint(0));

    auto showLesson = [&] {
        openPanel();
        if (tree->Selected() != tree->NodeAt(0) || !tree->NodeAt(0)->isExpanded())
            clickAt(tree->viewport(), nodePoint(0));
        const QPoint at = nodePoint(1);
        shownFrame = 0;
        QElapsedTimer clock;
        clock.start();
        clickAt(tree->viewport(), at);
        if (!waitFor([&] { return shownFrame >= 1; }, 20000))
            qFatal("no frame on the stage");
        const double ms = clock.nsecsElapsed() / 1e6;
        if (Form1->ShockwaveFlash1->Movie() != TempMoviePath)
            qFatal("the lesson did not reach the stage");
        // The lesson would play on; halted, it takes nothing from the reference that follows.
        Form1->ShockwaveFlash1->Stop();
        return ms;
    };

    const QString reference = QFileInfo(TempMoviePath).absolutePath() + QStringLiteral("/reference.swf");
    // Warm-up: the archive is read from the page cache from here on by both.
    showLesson();
    copyAndRead(QStringLiteral("lmr.dat"), reference, movie.size());

    // Where the time goes, measured apart: the extraction alone and the stage's load alone.
    auto extractOnly = [&] {
        QElapsedTimer clock;
        clock.start();
        if (ExtractMovie(MovieDataPath, MovieIndexPath, QStringLiteral("2100.swf"), TempMoviePath))
            qFatal("extraction failed");
        return clock.nsecsElapsed() / 1e6;
    };
    auto loadOnly = [&] {
        FlashSettings settings = Form1->ShockwaveFlash1->settings();
        settings.movie.clear();
        TShockwaveFlash stage(settings);
        QElapsedTimer clock;
        clock.start();
        stage.setMovie(TempMoviePath);
        return clock.nsecsElapsed() / 1e6;
    };

    std::vector<double> ratios, shownTimes, copiedTimes;
    std::printf("run  click_to_frame_ms  copy_and_read_ms  ratio\n");
    for (int i = 1; i <= runs; ++i) {
        double shown, copied;
        // Each timed side follows a run of its own kind and a quiet disk: whichever follows the
        // other's 20 MB (written, freed, flushed) was seen to pay for it, by up to 150 ms.
        auto quiet = [] {
            ::sync();
            QTest::qWait(100);
        };
        auto timedShow = [&] {
            showLesson();
            quiet();
            return showLesson();
        };
        auto timedCopy = [&] {
            copyAndRead(QStringLiteral("lmr.dat"), reference, movie.size());
            quiet();
            return copyAndRead(QStringLiteral("lmr.dat"), reference, movie.size());
        };
        // Alternate which goes first, so drift in the machine's speed falls on both.
        quiet();
        if (i % 2) {
            shown = timedShow();
            quiet();
            copied = timedCopy();
        } else {
            copied = timedCopy();
            quiet();
            shown = timedShow();
        }
        ratios.push_back(shown / copied);
        shownTimes.push_back(shown);
        copiedTimes.push_back(copied);
        std::printf("%3d  %17.1f  %16.1f  %5.2f\n", i, shown, copied, shown / copied);
        std::fflush(stdout);
    }
    std::vector<double> extracted, loaded;
    for (int i = 0; i < runs; ++i) {
        extracted.push_back(extractOnly());
        loaded.push_back(loadOnly());
    }
    std::printf("medians: click to first frame %.1f ms, copy and read %.1f ms\n", median(shownTimes),
                median(copiedTimes));
    std::printf("apart, medians: extraction %.1f ms, the stage's load of the movie %.1f ms\n", median(extracted),
                median(loaded));
    QFile::remove(reference);
    const double result = median(ratios);
    std::printf("median ratio (click to first frame / copy and read): %.2f  (goal <= 1.20)\n", result);

    delete Fcarregando;
    delete Form1;
    DeleteTempMovie();
    return 0;
}
