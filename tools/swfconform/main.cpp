// swfconform: draws every image test of the reference set at its capture point and measures
// how far each picture lies from the original player's.
#include "imagecompare.h"
#include "inputscript.h"
#include "referenceset.h"
#include "tracetests.h"

#include "media/mixer.h"
#include "media/moviesound.h"
#include "render/offscreenstage.h"
#include "script/engine.h"
#include "script/filedataloader.h"
#include "script/movieloader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

constexpr double PassShare = 0.005; // at most 0.5 % of the pixels off by more than 24

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

int fail(const QString &message)
{
    QTextStream(stderr) << "swfconform: " << message << '\n';
    return 2;
}

// The movie's scripts run as it plays: loaded and imported movies and LoadVars/XML loads come
// from files beside it, and a test's pointer and key events from input.json there.
struct ScriptedPlay
{
    explicit ScriptedPlay(swf::OffscreenStage &stage, const QString &movie)
        : engine(*stage.player())
        , files(std::make_shared<swf::script::FileDataLoader>(
              std::filesystem::path(QFileInfo(movie).absolutePath().toStdString())))
        , movies(files)
    {
        swf::script::setDataLoader(engine, files);
        stage.player()->setMovieLoader(&movies);
    }

    // False when input.json is there but cannot be read.
    bool loadInput(const QString &movie, QString *error)
    {
        const QString path = QFileInfo(movie).dir().filePath(QStringLiteral("input.json"));
        return !QFileInfo::exists(path) || input.load(path, error);
    }

    swf::script::Engine engine;
    std::shared_ptr<swf::script::FileDataLoader> files;
    swf::script::DataMovieLoader movies;
    InputScript input;
};

// Child mode: one picture, in a process of its own so a crash or a hang is caught. Without
// `scripts` the player alone plays the movie (its timeline controls and nothing more).
int renderOne(const QString &movie, int ticks, const QSize &size, bool low, bool scripts, const QString &outPng)
{
    QString error;
    const QByteArray bytes = swf::readMovieFile(movie, &error);
    swf::OffscreenStage stage;
    if (error.isEmpty())
        stage.load(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    // Kept until the picture is drawn: the engine's clips are part of the stage.
    std::optional<ScriptedPlay> play;
    if (stage.loaded() && !scripts) {
        stage.tick(ticks);
    } else if (stage.loaded()) {
        play.emplace(stage, movie);
        if (!play->loadInput(movie, &error))
            return 3;
        for (int i = 0; i < ticks; ++i) {
            stage.tick();
            play->input.feed(*stage.player());
        }
    }
    swf::RenderOptions options;
    options.antialias = !low;
    options.scale = swf::ScaleMode::ShowAll;
    const QImage image = stage.render(size, options);
    return image.save(outPng, "PNG") ? 0 : 3;
}

// Child mode for trace tests: plays the movie with the script engine and prints its log, trace()
// lines and the player's warnings among them, as the reference logs have them.
struct StdoutTrace final : swf::script::TraceSink
{
    void trace(const std::string &line) override
    {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    void warning(const std::string &line) override { trace(line); }
};

int traceOne(const QString &movie, int ticks)
{
    QString error;
    const QByteArray bytes = swf::readMovieFile(movie, &error);
    if (!error.isEmpty())
        return 3;
    swf::OffscreenStage stage;
    stage.load(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    if (!stage.loaded())
        return 3;
    ScriptedPlay play(stage, movie);
    StdoutTrace sink;
    play.engine.setTraceSink(&sink);
    if (!play.loadInput(movie, &error))
        return 3;
    // The sounds play as on a silent device, a frame interval of sound a tick, so that a script
    // sees them end (onSoundComplete) in the movie's time.
    swf::media::Mixer mixer;
    swf::media::MovieSound sound(mixer, stage.player()->frameRate());
    stage.player()->setSoundOutput(&sound);
    std::vector<int16_t> heard(sound.frameLength() * 2);
    for (int i = 0; i < ticks; ++i) {
        stage.tick();
        play.input.feed(*stage.player());
        mixer.mix(heard.data(), sound.frameLength());
    }
    stage.player()->setSoundOutput(nullptr);
    std::fflush(stdout);
    return 0;
}

enum class Outcome { Pass, Fail, Crash, Hang };

struct CaseResult
{
    ReferenceCase c;
    Outcome outcome = Outcome::Fail;
    ImageDiff diff;
    bool referenceBlank = false;
    bool renderedBlank = false;
    QString note;
};

QString outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Pass: return QStringLiteral("PASS");
    case Outcome::Fail: return QStringLiteral("FAIL");
    case Outcome::Crash: return QStringLiteral("CRASH");
    case Outcome::Hang: return QStringLiteral("HANG");
    }
    return {};
}

QSet<QString> readList(const QString &path)
{
    QSet<QString> ids;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return ids;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            ids.insert(line);
    }
    return ids;
}

QString pct(double share)
{
    return QString::number(share * 100.0, 'f', 3);
}

// The trace tests: each movie plays in a child process; its output must match line for line.
int runTraceSuite(const QString &root, const QString &filter, int timeoutMs, const QString &baselinePath,
                  const QString &writeBaselinePath, bool skipIfMissing)
{
    QString error;
    QList<TraceCase> cases = loadTraceSet(root, &error);
    if (cases.isEmpty() && skipIfMissing) {
        out() << "trace set not found under " << root << ": skipped\n";
        return 77;
    }
    if (cases.isEmpty())
        return fail(error);
    if (!filter.isEmpty())
        cases.erase(std::remove_if(cases.begin(), cases.end(), [&](const TraceCase &c) { return !c.id.contains(filter); }),
                    cases.end());
    struct Tally
    {
        int tests = 0, pass = 0;
    };
    QMap<QString, Tally> perCategory;
    Tally total;
    QSet<QString> passing;
    int crashes = 0, hangs = 0;
    for (const TraceCase &c : cases) {
        QProcess proc;
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.setStandardErrorFile(QProcess::nullDevice());
        proc.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--trace-one"), c.moviePath, QStringLiteral("--ticks"), QString::number(c.ticks)});
        QString outcome = QStringLiteral("PASS");
        QString note;
        if (!proc.waitForFinished(timeoutMs)) {
            proc.kill();
            proc.waitForFinished(5000);
            outcome = QStringLiteral("HANG");
            ++hangs;
        } else if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
            outcome = QStringLiteral("CRASH");
            note = QStringLiteral("exit %1").arg(proc.exitCode());
            ++crashes;
        } else {
            QFile expectedFile(c.expectedPath);
            expectedFile.open(QIODevice::ReadOnly);
            const QStringList expected = traceLines(expectedFile.readAll());
            const QStringList got = traceLines(proc.readAllStandardOutput());
            if (!traceMatches(got, expected, c.slack, &note))
                outcome = QStringLiteral("FAIL");
        }
        out() << QStringLiteral("%1  %2%3\n").arg(outcome, -6).arg(c.id).arg(note.isEmpty() ? QString() : QStringLiteral("  (%1)").arg(note));
        Tally &cat = perCategory[c.category];
        for (Tally *t : {&cat, &total}) {
            ++t->tests;
            t->pass += outcome == QLatin1String("PASS");
        }
        if (outcome == QLatin1String("PASS"))
            passing.insert(c.id);
    }
    out() << "\nPer category (tests exact / tests):\n";
    for (auto it = perCategory.cbegin(); it != perCategory.cend(); ++it)
        out() << QStringLiteral("  %1  %2 / %3\n").arg(it.key(), -40).arg(it.value().pass, 3).arg(it.value().tests, 3);
    out() << QStringLiteral("\nTotal: %1 of %2 trace tests exact (%3 %), crashes: %4, hangs: %5\n")
                 .arg(total.pass)
                 .arg(total.tests)
                 .arg(QString::number(100.0 * total.pass / std::max(1, total.tests), 'f', 1))
                 .arg(crashes)
                 .arg(hangs);
    int status = crashes || hangs ? 1 : 0;
    if (!baselinePath.isEmpty()) {
        const QSet<QString> baseline = readList(baselinePath);
        QStringList regressions;
        for (const QString &id : baseline) {
            const bool inRun = std::any_of(cases.cbegin(), cases.cend(), [&](const TraceCase &c) { return c.id == id; });
            if (inRun && !passing.contains(id))
                regressions.append(id);
        }
        regressions.sort();
        for (const QString &id : regressions)
            out() << "REGRESSION: " << id << " passed before and no longer does\n";
        if (!regressions.isEmpty())
            status = 1;
        out() << QStringLiteral("  baseline: %1 tests, %2 regressions\n").arg(baseline.size()).arg(regressions.size());
    }
    if (!writeBaselinePath.isEmpty()) {
        QFile f(writeBaselinePath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            return fail(QStringLiteral("cannot write %1").arg(writeBaselinePath));
        QTextStream b(&f);
        b << "# Trace tests whose output matches; swfconform --traces --baseline fails when one no longer does.\n";
        QStringList ids(passing.begin(), passing.end());
        ids.sort();
        for (const QString &id : ids)
            b << id << '\n';
    }
    out().flush();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("swfconform"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the renderer against the reference pictures."));
    parser.addHelpOption();
    const QCommandLineOption refOpt(QStringLiteral("reference"), QStringLiteral("The reference set's folder."), QStringLiteral("DIR"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Folder for renders, diffs and results.tsv."), QStringLiteral("DIR"));
    const QCommandLineOption baselineOpt(QStringLiteral("baseline"), QStringLiteral("Tests that passed before: fail if one no longer does."), QStringLiteral("FILE"));
    const QCommandLineOption writeBaselineOpt(QStringLiteral("write-baseline"), QStringLiteral("Write the passing tests to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption filterOpt(QStringLiteral("filter"), QStringLiteral("Only tests whose id contains TEXT."), QStringLiteral("TEXT"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Seconds one test may take (default 60)."), QStringLiteral("S"));
    const QCommandLineOption skipOpt(QStringLiteral("skip-if-missing"), QStringLiteral("Exit 77 (skipped) when the reference set is not there."));
    const QCommandLineOption jobsOpt(QStringLiteral("jobs"), QStringLiteral("Tests drawn at once (default 1)."), QStringLiteral("N"));
    const QCommandLineOption tracesOpt(QStringLiteral("traces"), QStringLiteral("Run the trace tests (ruffle-trace/) instead of the pictures."));
    const QCommandLineOption scriptsOpt(QStringLiteral("scripts"),
                                        QStringLiteral("Run the movies' scripts (and the tests' input events) before drawing "
                                                       "(the default)."));
    const QCommandLineOption noScriptsOpt(QStringLiteral("no-scripts"),
                                          QStringLiteral("Draw with the player alone: no scripts run, no input events are fed."));
    const QCommandLineOption traceOneOpt(QStringLiteral("trace-one"), QStringLiteral("(internal) play one movie, print its traces."), QStringLiteral("MOVIE"));
    // Child mode.
    const QCommandLineOption renderOpt(QStringLiteral("render-one"), QStringLiteral("(internal) draw one movie."), QStringLiteral("MOVIE"));
    const QCommandLineOption ticksOpt(QStringLiteral("ticks"), QStringLiteral("(internal)"), QStringLiteral("N"));
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("(internal)"), QStringLiteral("WxH"));
    const QCommandLineOption lowOpt(QStringLiteral("low"), QStringLiteral("(internal)"));
    const QCommandLineOption pngOpt(QStringLiteral("png"), QStringLiteral("(internal)"), QStringLiteral("FILE"));
    parser.addOptions({refOpt, outOpt, baselineOpt, writeBaselineOpt, filterOpt, timeoutOpt, skipOpt, jobsOpt, renderOpt,
                       ticksOpt, sizeOpt, lowOpt, pngOpt, tracesOpt, traceOneOpt, scriptsOpt, noScriptsOpt});
    parser.process(app);

    if (parser.isSet(traceOneOpt))
        return traceOne(parser.value(traceOneOpt), parser.value(ticksOpt).toInt());
    if (parser.isSet(tracesOpt)) {
        if (!parser.isSet(refOpt))
            return fail(QStringLiteral("give --reference DIR"));
        return runTraceSuite(parser.value(refOpt), parser.value(filterOpt),
                             (parser.isSet(timeoutOpt) ? parser.value(timeoutOpt).toInt() : 20) * 1000,
                             parser.value(baselineOpt), parser.value(writeBaselineOpt), parser.isSet(skipOpt));
    }

    if (parser.isSet(renderOpt)) {
        const QStringList wh = parser.value(sizeOpt).split(QLatin1Char('x'));
        const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
        if (size.isEmpty())
            return fail(QStringLiteral("bad size"));
        return renderOne(parser.value(renderOpt), parser.value(ticksOpt).toInt(), size, parser.isSet(lowOpt),
                         !parser.isSet(noScriptsOpt), parser.value(pngOpt));
    }

    if (!parser.isSet(refOpt))
        return fail(QStringLiteral("give --reference DIR"));
    QString error;
    QList<ReferenceCase> cases = loadReferenceSet(parser.value(refOpt), &error);
    if (cases.isEmpty() && parser.isSet(skipOpt)) {
        out() << "reference set not found at " << parser.value(refOpt) << ": skipped\n";
        return 77;
    }
    if (cases.isEmpty())
        return fail(error);
    if (parser.isSet(filterOpt)) {
        const QString f = parser.value(filterOpt);
        cases.erase(std::remove_if(cases.begin(), cases.end(), [&](const ReferenceCase &c) { return !c.id.contains(f); }),
                    cases.end());
    }
    const int timeoutMs = (parser.isSet(timeoutOpt) ? parser.value(timeoutOpt).toInt() : 60) * 1000;
    const int jobs = std::max(1, parser.isSet(jobsOpt) ? parser.value(jobsOpt).toInt() : 1);
    const QString outDir = parser.isSet(outOpt) ? parser.value(outOpt) : QDir::temp().filePath(QStringLiteral("swfconform"));
    QDir().mkpath(outDir);

    auto safeName = [](QString id) {
        id.replace(QLatin1Char('/'), QLatin1Char('_'));
        id.replace(QLatin1Char('#'), QLatin1Char('_'));
        return id;
    };

    QList<CaseResult> results;
    results.reserve(cases.size());
    struct Running
    {
        QProcess *proc;
        int index;
        QElapsedTimer timer;
    };
    QList<Running> running;
    int next = 0;
    QList<CaseResult> byIndex(cases.size());
    QList<bool> done(cases.size(), false);

    auto finish = [&](int index, Outcome forced, const QString &note) {
        CaseResult r;
        r.c = cases[index];
        r.note = note;
        const QString png = QDir(outDir).filePath(safeName(r.c.id) + QStringLiteral(".png"));
        const QImage reference(r.c.expectedPath);
        r.referenceBlank = isBlank(reference);
        if (forced != Outcome::Pass) {
            r.outcome = forced;
        } else {
            const QImage rendered(png);
            if (rendered.isNull() || reference.isNull()) {
                r.outcome = Outcome::Fail;
                r.note = rendered.isNull() ? QStringLiteral("no picture") : QStringLiteral("no reference");
            } else {
                r.diff = compareImages(rendered, reference);
                r.renderedBlank = isBlank(rendered);
                const bool close = r.diff.over24Share() <= PassShare && !r.diff.sizeMismatch;
                r.outcome = close && (!r.referenceBlank || r.renderedBlank) ? Outcome::Pass : Outcome::Fail;
                diffImage(rendered, reference).save(QDir(outDir).filePath(safeName(r.c.id) + QStringLiteral(".diff.png")));
            }
        }
        byIndex[index] = r;
        done[index] = true;
    };

    while (next < cases.size() || !running.isEmpty()) {
        while (running.size() < jobs && next < cases.size()) {
            const ReferenceCase &c = cases[next];
            auto *proc = new QProcess;
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList a = {QStringLiteral("--render-one"), c.moviePath, QStringLiteral("--ticks"), QString::number(c.ticks),
                             QStringLiteral("--size"), QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()),
                             QStringLiteral("--png"), QDir(outDir).filePath(safeName(c.id) + QStringLiteral(".png"))};
            if (c.lowQuality)
                a << QStringLiteral("--low");
            if (parser.isSet(noScriptsOpt))
                a << QStringLiteral("--no-scripts");
            QFile::remove(QDir(outDir).filePath(safeName(c.id) + QStringLiteral(".png")));
            proc->start(QCoreApplication::applicationFilePath(), a);
            Running r{proc, next, {}};
            r.timer.start();
            running.append(r);
            ++next;
        }
        for (int i = 0; i < running.size(); ++i) {
            Running &r = running[i];
            const int left = std::max(1, timeoutMs - int(r.timer.elapsed()));
            if (r.proc->waitForFinished(running.size() == 1 ? left : 20)) {
                const bool crashed = r.proc->exitStatus() != QProcess::NormalExit || r.proc->exitCode() != 0;
                finish(r.index, crashed ? Outcome::Crash : Outcome::Pass,
                       crashed ? QStringLiteral("exit %1").arg(r.proc->exitCode()) : QString());
            } else if (r.timer.elapsed() >= timeoutMs) {
                r.proc->kill();
                r.proc->waitForFinished(5000);
                finish(r.index, Outcome::Hang, QStringLiteral("over %1 s").arg(timeoutMs / 1000));
            } else {
                continue;
            }
            delete r.proc;
            running.removeAt(i);
            --i;
        }
    }

    // Report.
    QFile tsv(QDir(outDir).filePath(QStringLiteral("results.tsv")));
    tsv.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream t(&tsv);
    t << "id\tclass\tcategory\toutcome\tover3_pct\tover24_pct\tmax_flat_diff\treference_blank\trendered_blank\tnote\n";
    out() << QStringLiteral("%1  %2  %3  %4  %5\n").arg(QStringLiteral("result"), -6).arg(QStringLiteral(">3 %"), 8)
                 .arg(QStringLiteral(">24 %"), 8).arg(QStringLiteral("class"), -12).arg(QStringLiteral("test"));
    struct Tally
    {
        int tests = 0, pass = 0;
        double over24 = 0, over3 = 0;
    };
    QMap<QString, Tally> perCategory, perClass;
    int blankRefs = 0, blankDrawn = 0, crashes = 0, hangs = 0;
    QSet<QString> passing;
    QStringList blankMisses;
    for (const CaseResult &r : byIndex) {
        const QString cls = r.c.needsScript ? QStringLiteral("needs-script") : QStringLiteral("script-free");
        out() << QStringLiteral("%1  %2  %3  %4  %5%6\n")
                     .arg(outcomeName(r.outcome), -6)
                     .arg(pct(r.diff.over3Share()), 8)
                     .arg(pct(r.diff.over24Share()), 8)
                     .arg(cls, -12)
                     .arg(r.c.id)
                     .arg(r.note.isEmpty() ? QString() : QStringLiteral("  (%1)").arg(r.note));
        t << r.c.id << '\t' << cls << '\t' << r.c.category << '\t' << outcomeName(r.outcome) << '\t'
          << pct(r.diff.over3Share()) << '\t' << pct(r.diff.over24Share()) << '\t' << r.diff.maxFlatDiff << '\t'
          << int(r.referenceBlank) << '\t' << int(r.renderedBlank) << '\t' << r.note << '\n';
        Tally &cat = perCategory[cls + QStringLiteral(" | ") + r.c.category];
        Tally &klass = perClass[cls];
        for (Tally *tl : {&cat, &klass}) {
            ++tl->tests;
            tl->over24 += r.diff.over24Share();
            tl->over3 += r.diff.over3Share();
            if (r.outcome == Outcome::Pass)
                ++tl->pass;
        }
        if (r.outcome == Outcome::Pass)
            passing.insert(r.c.id);
        if (r.referenceBlank) {
            ++blankRefs;
            if (r.renderedBlank)
                ++blankDrawn;
            else
                blankMisses.append(r.c.id);
        }
        crashes += r.outcome == Outcome::Crash;
        hangs += r.outcome == Outcome::Hang;
    }

    out() << "\nPer category (class | category: tests, passing, mean share of pixels off by >3 and >24):\n";
    for (auto it = perCategory.cbegin(); it != perCategory.cend(); ++it) {
        const Tally &tl = it.value();
        out() << QStringLiteral("  %1  %2 / %3   >3 %4 %   >24 %5 %\n")
                     .arg(it.key(), -48)
                     .arg(tl.pass, 3)
                     .arg(tl.tests, 3)
                     .arg(pct(tl.over3 / tl.tests), 8)
                     .arg(pct(tl.over24 / tl.tests), 8);
    }
    out() << "\nTotals:\n";
    for (auto it = perClass.cbegin(); it != perClass.cend(); ++it) {
        const Tally &tl = it.value();
        out() << QStringLiteral("  %1 %2 of %3 pass (%4 %), mean >3 %5 %, mean >24 %6 %\n")
                     .arg(it.key() + QLatin1Char(':'), -14)
                     .arg(tl.pass)
                     .arg(tl.tests)
                     .arg(QString::number(100.0 * tl.pass / std::max(1, tl.tests), 'f', 1))
                     .arg(pct(tl.over3 / tl.tests))
                     .arg(pct(tl.over24 / tl.tests));
    }
    out() << QStringLiteral("  blank references drawn blank: %1 of %2\n").arg(blankDrawn).arg(blankRefs);
    for (const QString &id : blankMisses)
        out() << "    not blank: " << id << '\n';
    out() << QStringLiteral("  crashes: %1, hangs: %2\n").arg(crashes).arg(hangs);
    out() << "  renders and diffs in " << outDir << '\n';

    int status = crashes || hangs ? 1 : 0;
    if (parser.isSet(baselineOpt)) {
        const QSet<QString> baseline = readList(parser.value(baselineOpt));
        if (baseline.isEmpty()) {
            out() << "baseline " << parser.value(baselineOpt) << " is empty or missing\n";
            status = 1;
        }
        QStringList regressions;
        for (const QString &id : baseline) {
            const bool inRun = std::any_of(cases.cbegin(), cases.cend(), [&](const ReferenceCase &c) { return c.id == id; });
            if (inRun && !passing.contains(id))
                regressions.append(id);
        }
        regressions.sort();
        for (const QString &id : regressions)
            out() << "REGRESSION: " << id << " passed before and no longer does\n";
        if (!regressions.isEmpty())
            status = 1;
        out() << QStringLiteral("  baseline: %1 tests, %2 regressions\n").arg(baseline.size()).arg(regressions.size());
    }
    if (parser.isSet(writeBaselineOpt)) {
        QFile f(parser.value(writeBaselineOpt));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            return fail(QStringLiteral("cannot write %1").arg(parser.value(writeBaselineOpt)));
        QTextStream b(&f);
        b << "# Reference tests that pass; swfconform --baseline fails when one of them no longer does.\n";
        QStringList ids(passing.begin(), passing.end());
        ids.sort();
        for (const QString &id : ids)
            b << id << '\n';
    }
    out().flush();
    return status;
}
