// What the strip's browser costs: the empty box the program carries while the banner
// sleeps, loading the web engine's module, and showing a first page from a server on
// 127.0.0.1. Figures are measured side by side in one run and given as ratios to the
// program-like baseline (an application with one window).
#include "bannerbrowser.h"
#include "testserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Reads memory and process facts from /proc and takes one BannerBrowser through three stages in a
// single process: dormant box, module loaded, page shown. Resident memory is sampled after each
// stage, so a printed growth is the difference from the sample before it. The order of the stages
// matters: once the module is mapped, no dormant figure can be taken. The /proc readers give 0, an
// empty value or false when their file can't be opened, as for a process that has just ended. At
// the end the process tree is walked to add the helpers' memory.
qint64 rssKiB(const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Matching the name together with its colon keeps a field from matching a longer one that begins
// alike. For "PPid" the line "PPid:", a tab and "100" gives "100".
QByteArray statusField(const QString &pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

// Every process below this one (the engine's helpers).
QStringList descendants()
{
    // Breadth-first: a process that is found also joins the queue of parents, and /proc is scanned
    // afresh for each parent taken. If this process is 100, 120 is its child and 130 is a child of
    // 120, the result is 120, 130.
    QStringList result;
    QStringList parents{QString::number(getpid())};
    while (!parents.isEmpty()) {
        const QString parent = parents.takeFirst();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            entry.toInt(&numeric);
            if (!numeric)
                continue;
            if (statusField(entry, "PPid") == parent.toLatin1()) {
                result << entry;
                parents << entry;
            }
        }
    }
    return result;
}

// Looks through the paths of the mapped files, so it notices the library whichever way it came to
// be loaded.
bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    const qint64 baseline = rssKiB();

    QElapsedTimer clock;
    clock.start();
    auto *strip = new QWidget(&window);
    strip->setGeometry(200, 11, 499, 66);
    auto *browser = new BannerBrowser(strip);
    browser->setGeometry(2, 2, 468, 60);
    strip->show();
    QApplication::processEvents();
    // The time is taken before memory and maps are read, which keeps those reads out of the box's
    // figure.
    const qint64 boxNs = clock.nsecsElapsed();
    const qint64 dormant = rssKiB();
    const bool mappedWhileDormant = webEngineMapped();

    // Loading the module alone, as a program linked against the engine would at its start.
    QString module;
    // The first candidate that exists wins. If none does, the name stays empty, the load below
    // fails and the run ends with 1.
    for (const QString &candidate : BannerBrowser::moduleCandidates()) {
        if (QFileInfo::exists(candidate)) {
            module = candidate;
            break;
        }
    }
    clock.restart();
    QPluginLoader loader(module);
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    if (!loader.load()) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(module), qPrintable(loader.errorString()));
        return 1;
    }
    const qint64 loadMs = clock.elapsed();
    const qint64 loaded = rssKiB();

    TestHttpServer server([](const QByteArray &) {
        return TestHttpServer::response("HTTP/1.1 200 OK",
                                        "<html><body style='background:#fc0'>A banner 468 x 60</body></html>");
    });
    if (!server.listen())
        return 1;
    bool done = false;
    bool ok = false;
    // Connected before Navigate so that the completion can't be missed; both flags are locals that
    // outlive the waiting loop.
    QObject::connect(browser, &BannerBrowser::DocumentComplete, [&](bool success) {
        done = true;
        ok = success;
    });
    clock.restart();
    if (const auto error = browser->Navigate(server.hostSetting() + QStringLiteral("/banners/banner.html"))) {
        std::fprintf(stderr, "navigate: %s\n", qPrintable(error->message));
        return 1;
    }
    QElapsedTimer limit;
    limit.start();
    // Events are handled on this thread while waiting. After 60 s without a completion the figures
    // are still printed, marked FAILED, and the exit code is 1.
    while (!done && limit.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 firstPageMs = clock.elapsed();
    const qint64 shown = rssKiB();
    const QStringList helpers = descendants();
    qint64 helpersKiB = 0;
    QStringList sandboxes;
    for (const QString &pid : helpers) {
        // Resident memory includes shared pages, so a page mapped by several helpers is counted
        // once for each of them.
        helpersKiB += rssKiB(pid);
        // A renderer in its sandbox runs under a seccomp filter (mode 2).
        sandboxes << QStringLiteral("%1 %2: seccomp mode %3")
                         .arg(pid, QString::fromLatin1(statusField(pid, "Name")),
                              QString::fromLatin1(statusField(pid, "Seccomp")));
    }

    std::printf("baseline (application, one window):   %7lld KiB\n", baseline);
    std::printf("+ empty browser box, shown (dormant):  %+7lld KiB, %.3f ms, web engine mapped: %s\n",
                dormant - baseline, boxNs / 1e6, mappedWhileDormant ? "yes" : "no");
    std::printf("+ web engine module loaded:            %+7lld KiB, %lld ms\n", loaded - dormant, loadMs);
    std::printf("+ first page shown (%s):               %+7lld KiB in process, %lld ms\n", ok ? "ok" : "FAILED",
                shown - loaded, firstPageMs);
    std::printf("  helper processes: %lld, %lld KiB together\n", qint64(helpers.size()), helpersKiB);
    for (const QString &line : std::as_const(sandboxes))
        std::printf("    %s\n", qPrintable(line));
    // With 60,000 KiB dormant, 180,000 KiB shown and 240,000 KiB in helpers, this ratio is 3.00
    // and the next is 7.00.
    std::printf("ratio, process memory with the engine / dormant: %.2f\n", double(shown) / double(dormant));
    std::printf("ratio, all memory with the engine / dormant:     %.2f\n", double(shown + helpersKiB) / double(dormant));
    std::printf("web view sandboxed: %s\n", browser->sandboxed() ? "yes" : "no");
    return ok ? 0 : 1;
}
