// Benchmarks of the SWF engine:
//  1. median time to play and draw one frame of each reference movie at 778x408, next to the
//     time of a plain fill and copy of a picture of that size measured in the same run;
//  2. the same for the idle animation, at 778x408 and at its own 210x92;
//  3. the share of one core the idle animation takes while it plays at 12 fps in a real window
//     (an X server: Xvfb is started when there is no display), next to the same window without
//     the animation: in a plain 800x600 window, and in the program's main window at its place.
//     The share is the process's CPU time over the wall time while the animation plays.
#include "idlelike.h"

#include "embeddedassets.h"
#include "form1.h"
#include "tapplication.h"
#include "format/writer.h"
#include "render/offscreenstage.h"
#include "tshockwaveflash.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const QSize StageSize(778, 408);

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Median ms to tick and draw one frame, after `warm` frames.
double frameTime(swf::OffscreenStage &stage, const QSize &size, int frames, int warm, bool transparent = false)
{
    swf::RenderOptions options;
    options.transparent = transparent;
    for (int i = 0; i < warm; ++i) {
        stage.tick();
        stage.render(size, options);
    }
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < frames; ++i) {
        t.start();
        stage.tick();
        const QImage img = stage.render(size, options);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (img.isNull())
            break;
    }
    return median(ms);
}

// The yardstick: fill a picture of the size and copy it once, as a frame of any player must.
double yardstick(const QSize &size, int frames)
{
    std::vector<double> ms;
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    for (int i = 0; i < frames; ++i) {
        t.start();
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(i & 255, 128, 200));
        QPainter p(&target);
        p.drawImage(0, 0, img);
        p.end();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Starts Xvfb on a free display; returns its pid (0 when none could be started).
pid_t startXvfb(QString *display)
{
    for (int n = 90; n < 200; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        const QByteArray d = QByteArray(":") + QByteArray::number(n);
        char *argv[] = {const_cast<char *>("Xvfb"), const_cast<char *>(d.constData()), const_cast<char *>("-screen"),
                        const_cast<char *>("0"), const_cast<char *>("800x600x24"), const_cast<char *>("-nolisten"),
                        const_cast<char *>("tcp"), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) != 0)
            return 0;
        for (int i = 0; i < 100; ++i) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                *display = QString::fromLatin1(d);
                return pid;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                break; // it died: try the next display
            QThread::msleep(50);
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}

struct CpuShare
{
    double share = 0;   // of one core
    double cpuMs = 0;   // CPU time over the run, ms
    int painted = 0;    // frames painted
};

// Lets the event loop run for `ms` without spinning.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seconds the animation plays before the measurement starts (0: from the first frame on).
double g_warmSeconds = 0;

// Runs the event loop for `seconds` and measures the process's CPU time over the wall time.
CpuShare measureRun(double seconds, const int &painted)
{
    // Settle: the first show paints the whole window.
    runFor(500 + int(g_warmSeconds * 1000));
    const int painted0 = painted;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(int(seconds * 1000));
    const double cpu = cpuSeconds() - cpu0;
    return CpuShare{cpu / (wall.nsecsElapsed() / 1e9), cpu * 1000, painted - painted0};
}

FlashSettings idleSettings(const QByteArray &movie)
{
    FlashSettings idle;
    idle.wmode = QStringLiteral("Transparent");
    idle.loop = true;
    idle.scale = QStringLiteral("ShowAll");
    idle.menu = false;
    idle.embedMovie = true;
    idle.embeddedMovie = movie;
    idle.size = QSize(210, 92);
    return idle;
}

// A plain 800x600 window with or without the idle animation at its place.
CpuShare measureWindow(const QByteArray &movie, bool withAnimation, double seconds)
{
    QWidget window;
    window.resize(800, 600);
    window.setAutoFillBackground(true);
    int painted = 0;
    if (withAnimation) {
        auto *flash = new TShockwaveFlash(idleSettings(movie), &window);
        flash->setGeometry(10, 497, 210, 92);
        QObject::connect(flash, &TShockwaveFlash::frameShown, flash, [&painted](int) { ++painted; });
    }
    window.show();
    return measureRun(seconds, painted);
}

// The program's main window as it opens (the stage hidden), with the idle animation playing or
// stopped.
CpuShare measureMainWindow(bool withAnimation, double seconds)
{
    TForm1 form;
    form.ShockwaveFlash1->setVisible(false);
    int painted = 0;
    QObject::connect(form.ShockwaveFlash2, &TShockwaveFlash::frameShown, &form, [&painted](int) { ++painted; });
    if (!withAnimation)
        form.ShockwaveFlash2->Stop();
    form.show();
    return measureRun(seconds, painted);
}

void printShares(QTextStream &out, const QString &title, const CpuShare &without, const CpuShare &with, double seconds)
{
    out << title << ":\n";
    out << QStringLiteral("  without the animation: %1 %\n").arg(100 * without.share, 0, 'f', 2);
    out << QStringLiteral("  with the idle animation at 12 fps: %1 % (%2 frames painted, %3 fps)\n")
               .arg(100 * with.share, 0, 'f', 2)
               .arg(with.painted)
               .arg(with.painted / seconds, 0, 'f', 1);
    const double own = with.share - without.share;
    out << QStringLiteral("  the animation's own share: %1 % of one core, %2 ms of CPU per frame painted\n")
               .arg(100 * own, 0, 'f', 2)
               .arg(with.painted ? (with.cpuMs - without.cpuMs) / with.painted : 0.0, 0, 'f', 3);
}

} // namespace

int main(int argc, char **argv)
{
    // A real window needs an X server: start a private one when there is no display.
    bool wantWindow = true;
    for (int i = 1; i < argc; ++i)
        wantWindow = wantWindow && QByteArray(argv[i]) != "--no-window";
    pid_t xvfb = 0;
    if (wantWindow && qEnvironmentVariableIsEmpty("DISPLAY")) {
        QString display;
        xvfb = startXvfb(&display);
        if (xvfb) {
            qputenv("DISPLAY", display.toLatin1());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }
    if (!xvfb && qEnvironmentVariableIsEmpty("DISPLAY")) {
        wantWindow = false;
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption refOpt(QStringLiteral("reference"), QStringLiteral("Reference set folder."), QStringLiteral("DIR"),
                                    QStringLiteral(LUMORA_SWF_REFERENCE_DEFAULT));
    const QCommandLineOption framesOpt(QStringLiteral("frames"), QStringLiteral("Frames timed per movie (default 30)."), QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption secondsOpt(QStringLiteral("cpu-seconds"), QStringLiteral("Seconds the window runs (default 20)."), QStringLiteral("S"), QStringLiteral("20"));
    const QCommandLineOption noWindowOpt(QStringLiteral("no-window"), QStringLiteral("Skip the real-window measurement."));
    const QCommandLineOption warmOpt(QStringLiteral("warm-seconds"),
                                     QStringLiteral("Seconds each window plays before it is measured (default 0)."), QStringLiteral("S"),
                                     QStringLiteral("0"));
    const QCommandLineOption windowOnlyOpt(QStringLiteral("window-only"), QStringLiteral("Only the real-window measurement."));
    const QCommandLineOption mainOnlyOpt(QStringLiteral("main-window-only"), QStringLiteral("Of the real windows, only the main window."));
    const QCommandLineOption movieOpt(QStringLiteral("idle-movie"), QStringLiteral("Idle animation file (default: the one built in)."), QStringLiteral("FILE"));
    parser.addOptions({refOpt, framesOpt, secondsOpt, warmOpt, noWindowOpt, windowOnlyOpt, mainOnlyOpt, movieOpt});
    parser.process(app);
    const int frames = std::max(3, parser.value(framesOpt).toInt());
    QTextStream out(stdout);

    // The idle animation: a file, the built-in one, or the stand-in built like it.
    QByteArray idle;
    QString idleName;
    if (parser.isSet(movieOpt)) {
        QString error;
        idle = swf::readMovieFile(parser.value(movieOpt), &error);
        idleName = parser.value(movieOpt);
    } else {
        idle = EmbeddedIdleMovie();
        idleName = QStringLiteral("built-in idle animation");
    }
    if (idle.isEmpty()) {
        const swf::Expected<swf::Bytes> bytes = swf::writeMovie(*idlelike::movie());
        if (bytes)
            idle = QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()));
        idleName = QStringLiteral("stand-in built like the idle animation (550x300, 704 frames, 3 symbols)");
    }

    if (!parser.isSet(windowOnlyOpt) && !parser.isSet(mainOnlyOpt)) {
        const double yard = yardstick(StageSize, frames * 4);
        out << "Frame time at 778x408 (median of " << frames << " frames; play + draw):\n";
        out << QStringLiteral("  %1 ms  yardstick: fill and copy one 778x408 picture\n").arg(yard, 8, 'f', 3);

        // Reference movies: every script-free movie of the image sets, once.
        std::vector<double> movieMedians;
        const QDir ref(parser.value(refOpt));
        QStringList movies;
        for (const QString &set : {QStringLiteral("swfdec-image"), QStringLiteral("ruffle-image")}) {
            const QString manifest = ref.filePath(set + QStringLiteral("/manifest.tsv"));
            QFile f(manifest);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            const QStringList header = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char('\t'));
            const int swfCol = int(header.indexOf(set == QLatin1String("swfdec-image") ? QStringLiteral("swf") : QStringLiteral("test_dir")));
            while (!f.atEnd()) {
                const QStringList row = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char('\t'));
                const QString name = row.value(swfCol);
                const QString path = set == QLatin1String("swfdec-image") ? ref.filePath(set + QLatin1Char('/') + name)
                                                                           : ref.filePath(set + QLatin1Char('/') + name + QStringLiteral("/test.swf"));
                if (!movies.contains(path))
                    movies.append(path);
            }
        }
        for (const QString &path : movies) {
            QString error;
            const QByteArray bytes = swf::readMovieFile(path, &error);
            swf::OffscreenStage stage;
            stage.load(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
            if (!stage.loaded())
                continue;
            const double ms = frameTime(stage, StageSize, frames, 2);
            movieMedians.push_back(ms);
            out << QStringLiteral("  %1 ms  %2x  %3\n").arg(ms, 8, 'f', 3).arg(ms / yard, 6, 'f', 2).arg(ref.relativeFilePath(path));
        }
        if (!movieMedians.empty()) {
            const double all = median(movieMedians);
            const double worst = *std::max_element(movieMedians.begin(), movieMedians.end());
            out << QStringLiteral("  reference movies: %1, median of medians %2 ms (%3x yardstick), slowest %4 ms\n")
                       .arg(movieMedians.size())
                       .arg(all, 0, 'f', 3)
                       .arg(all / yard, 0, 'f', 2)
                       .arg(worst, 0, 'f', 3);
        } else {
            out << "  (no reference set at " << ref.path() << ")\n";
        }

        swf::OffscreenStage idleStage;
        idleStage.load(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(idle.constData()), size_t(idle.size())));
        if (idleStage.loaded()) {
            const double big = frameTime(idleStage, StageSize, frames * 4, 5);
            const double small = frameTime(idleStage, QSize(210, 92), frames * 4, 5, true);
            out << "Idle animation (" << idleName << "):\n";
            out << QStringLiteral("  %1 ms per frame at 778x408 (%2x yardstick)\n").arg(big, 0, 'f', 3).arg(big / yard, 0, 'f', 2);
            out << QStringLiteral("  %1 ms per frame at 210x92, transparent\n").arg(small, 0, 'f', 3);
        }
    }

    if (wantWindow && !parser.isSet(noWindowOpt)) {
        const double seconds = std::max(2.0, parser.value(secondsOpt).toDouble());
        g_warmSeconds = std::max(0.0, parser.value(warmOpt).toDouble());
        const QString where = xvfb ? QStringLiteral("private Xvfb") : QStringLiteral("display ") + qEnvironmentVariable("DISPLAY");
        const QString runs = QStringLiteral(", %1 s each after %2 s of play, side by side").arg(seconds).arg(g_warmSeconds);
        if (!parser.isSet(mainOnlyOpt)) {
            const CpuShare without = measureWindow(idle, false, seconds);
            const CpuShare with = measureWindow(idle, true, seconds);
            printShares(out, QStringLiteral("Share of one core in a plain 800x600 window (") + where + runs + QLatin1Char(')'),
                        without, with, seconds);
        }
        if (!parser.isSet(movieOpt)) {
            TApplication shell;
            const CpuShare without = measureMainWindow(false, seconds);
            const CpuShare with = measureMainWindow(true, seconds);
            printShares(out, QStringLiteral("Share of one core in the main window (") + where + runs + QLatin1Char(')'), without,
                        with, seconds);
        }
    }
    out.flush();
    if (xvfb) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
