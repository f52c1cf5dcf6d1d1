// swfrender: draws frames of a movie to PNG files, times how long a frame takes to draw, or
// writes the movie's sound to a WAV file.
#include "framelist.h"
#include "inputscript.h"

#include "media/framepacer.h"
#include "media/moviesound.h"
#include "render/offscreenstage.h"
#include "script/engine.h"
#include "script/filedataloader.h"
#include "script/movieloader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <functional>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <vector>

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "swfrender: " << message << '\n';
    return 2;
}

// trace() lines go straight to standard output, one a line, nothing else; with --warnings the
// player's warnings about scripts go among them, as a debugging log has them.
struct StdoutTrace final : swf::script::TraceSink
{
    bool warnings = false;
    void trace(const std::string &line) override
    {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    void warning(const std::string &line) override
    {
        if (warnings)
            trace(line);
    }
};

void putLE(QByteArray &out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// A RIFF WAVE file of 16-bit stereo PCM at the output rate.
QByteArray wavFile(const std::vector<int16_t> &samples)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    QByteArray out;
    out.append("RIFF");
    putLE(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, 2, 2);
    putLE(out, swf::media::OutputRate, 4);
    putLE(out, swf::media::OutputRate * 4, 4);
    putLE(out, 4, 2);
    putLE(out, 16, 2);
    out.append("data");
    putLE(out, dataBytes, 4);
    for (int16_t v : samples)
        putLE(out, uint16_t(v), 2);
    return out;
}

// Plays the movie for `ticks` frame intervals as the program would, on a clock of its own: the
// sound is pulled in 10 ms slices, frames run when the frame clock or the stream sound asks.
int renderAudio(swf::OffscreenStage &stage, int ticks, const QString &path, const std::function<void()> &tick)
{
    swf::Player &player = *stage.player();
    swf::media::Mixer mixer;
    swf::media::MovieSound sound(mixer, player.frameRate());
    player.setSoundOutput(&sound);
    swf::FrameClock clock(player.frameRate());
    swf::media::FramePacer pacer(mixer, clock);
    const size_t total = size_t(ticks) * sound.frameLength();
    constexpr size_t Slice = swf::media::OutputRate / 100;
    std::vector<int16_t> samples(total * 2);
    const swf::FrameClock::TimePoint start{};
    tick();
    pacer.restart(start);
    int frames = 1;
    for (size_t at = 0; at < total; at += Slice) {
        const auto now = start + std::chrono::nanoseconds(int64_t(double(at) * 1e9 / swf::media::OutputRate));
        frames += pacer.run(now, tick);
        mixer.mix(samples.data() + at * 2, std::min(Slice, total - at));
    }
    player.setSoundOutput(nullptr);
    for (const std::string &p : sound.problems())
        QTextStream(stderr) << "swfrender: warning: " << QString::fromStdString(p) << '\n';
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wavFile(samples)) < 0)
        return fail(QStringLiteral("cannot write %1").arg(path));
    QTextStream(stdout) << frames << " frames, " << QString::number(double(total) / swf::media::OutputRate, 'f', 3)
                        << " s of sound\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and images need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("swfrender"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Draws frames of a SWF movie to DIR/frame-NNNNN.png (frame N: the stage after N frame ticks),\n"
        "or with --time renders N frames and prints the median time per frame."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("movie"), QStringLiteral("The SWF movie."));
    const QCommandLineOption framesOpt(QStringLiteral("frames"), QStringLiteral("Frames to draw, e.g. 1-3,11,20-100:10."), QStringLiteral("LIST"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."), QStringLiteral("DIR"));
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Picture size (default: the stage's)."), QStringLiteral("WxH"));
    const QCommandLineOption scaleOpt(QStringLiteral("scale"), QStringLiteral("exactfit, showall (default), noborder or noscale."), QStringLiteral("MODE"));
    const QCommandLineOption qualityOpt(QStringLiteral("quality"), QStringLiteral("high (default, anti-aliased) or low."), QStringLiteral("Q"));
    const QCommandLineOption timeOpt(QStringLiteral("time"), QStringLiteral("Render N frames and print the median time per frame."), QStringLiteral("N"));
    const QCommandLineOption traceOpt(QStringLiteral("trace"), QStringLiteral("Play --ticks N frame ticks and print what trace() prints, nothing else."));
    const QCommandLineOption audioOpt(QStringLiteral("audio"), QStringLiteral("Write the movie's sound (44,100 Hz, stereo, 16 bit) over --ticks N frame intervals (default 100) to a WAV file."), QStringLiteral("OUT.wav"));
    const QCommandLineOption ticksOpt(QStringLiteral("ticks"), QStringLiteral("Frame ticks to play with --trace (tick 1 shows frame 1) or --audio."), QStringLiteral("N"));
    const QCommandLineOption inputOpt(QStringLiteral("input"), QStringLiteral("Pointer and key events to feed, as in the reference set's input.json files."), QStringLiteral("FILE"));
    const QCommandLineOption warningsOpt(QStringLiteral("warnings"), QStringLiteral("With --trace, print the player's warnings about scripts too."));
    parser.addOptions({framesOpt, outOpt, sizeOpt, scaleOpt, qualityOpt, timeOpt, traceOpt, warningsOpt, audioOpt, ticksOpt, inputOpt});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        return fail(QStringLiteral("give exactly one movie (see --help)"));
    const bool timing = parser.isSet(timeOpt);
    const bool tracing = parser.isSet(traceOpt);
    const bool audio = parser.isSet(audioOpt);
    if (!timing && !tracing && !audio && (!parser.isSet(framesOpt) || !parser.isSet(outOpt)))
        return fail(QStringLiteral("give --frames and --out, --time, --trace --ticks N, or --audio"));
    int traceTicks = 0;
    if (tracing) {
        bool ok = false;
        traceTicks = parser.value(ticksOpt).toInt(&ok);
        if (!ok || traceTicks < 0 || traceTicks > 10000000)
            return fail(QStringLiteral("--trace wants --ticks N"));
    }

    swf::RenderOptions options;
    if (parser.isSet(scaleOpt)) {
        const auto mode = swf::scaleModeFromString(parser.value(scaleOpt));
        if (!mode)
            return fail(QStringLiteral("unknown scale mode \"%1\"").arg(parser.value(scaleOpt)));
        options.scale = *mode;
    }
    if (parser.isSet(qualityOpt)) {
        const QString q = parser.value(qualityOpt).toLower();
        if (q != QLatin1String("low") && q != QLatin1String("high"))
            return fail(QStringLiteral("quality is low or high, not \"%1\"").arg(parser.value(qualityOpt)));
        options.antialias = q == QLatin1String("high");
    }

    QString error;
    const QByteArray bytes = swf::readMovieFile(args.first(), &error);
    if (!error.isEmpty())
        return fail(error);
    swf::OffscreenStage stage;
    const QString loadMessage =
        stage.load(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())));
    if (!stage.loaded())
        return fail(QStringLiteral("%1: %2").arg(args.first(), loadMessage));
    if (!loadMessage.isEmpty())
        QTextStream(stderr) << "swfrender: warning: " << loadMessage << " (showing what could be read)\n";

    InputScript input;
    if (parser.isSet(inputOpt) && !input.load(parser.value(inputOpt), &error))
        return fail(error);
    // One tick at a time, the input due in it fed after its frame ran.
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) {
            stage.tick();
            input.feed(*stage.player());
        }
    };

    // Every movie's scripts run: the engine takes them from the player.
    swf::script::Engine engine(*stage.player());
    // LoadVars and XML loads, loaded and imported movies read files beside the movie.
    const auto files = std::make_shared<swf::script::FileDataLoader>(
        std::filesystem::path(QFileInfo(args.first()).absolutePath().toStdString()));
    swf::script::setDataLoader(engine, files);
    swf::script::DataMovieLoader movies(files);
    stage.player()->setMovieLoader(&movies);
    if (tracing) {
        StdoutTrace sink;
        sink.warnings = parser.isSet(warningsOpt);
        engine.setTraceSink(&sink);
        // The sounds play as on a silent device, a frame interval of sound a tick, so that a
        // script sees them end (onSoundComplete) in the movie's time.
        swf::media::Mixer mixer;
        swf::media::MovieSound sound(mixer, stage.player()->frameRate());
        stage.player()->setSoundOutput(&sound);
        std::vector<int16_t> heard(sound.frameLength() * 2);
        for (int i = 0; i < traceTicks; ++i) {
            tick(1);
            mixer.mix(heard.data(), sound.frameLength());
        }
        stage.player()->setSoundOutput(nullptr);
        std::fflush(stdout);
        return 0;
    }
    if (audio) {
        bool ok = true;
        const int ticks = parser.isSet(ticksOpt) ? parser.value(ticksOpt).toInt(&ok) : 100;
        if (!ok || ticks < 1 || ticks > 1000000)
            return fail(QStringLiteral("--ticks wants a frame count"));
        return renderAudio(stage, ticks, parser.value(audioOpt), [&] { tick(1); });
    }

    const swf::Rect stageRect = stage.player()->stageRect();
    int width = std::max(1, int(stageRect.width().toPixels() + 0.5));
    int height = std::max(1, int(stageRect.height().toPixels() + 0.5));
    if (parser.isSet(sizeOpt) && !parseSize(parser.value(sizeOpt), &width, &height))
        return fail(QStringLiteral("bad size \"%1\" (WxH)").arg(parser.value(sizeOpt)));
    const QSize size(width, height);

    if (timing) {
        bool ok = false;
        const int n = parser.value(timeOpt).toInt(&ok);
        if (!ok || n < 1 || n > 1000000)
            return fail(QStringLiteral("--time wants a frame count"));
        std::vector<double> ms;
        ms.reserve(size_t(n));
        QElapsedTimer timer;
        for (int i = 0; i < n; ++i) {
            timer.start();
            tick(1);
            const QImage image = stage.render(size, options);
            ms.push_back(timer.nsecsElapsed() / 1e6);
            if (image.isNull())
                return fail(QStringLiteral("could not render"));
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
        std::printf("%.3f ms median per frame (%d frames at %dx%d)\n", median, n, width, height);
        return 0;
    }

    const QList<int> frames = parseFrameList(parser.value(framesOpt), &error);
    if (frames.isEmpty())
        return fail(error);
    const QString outDir = parser.value(outOpt);
    if (!QDir().mkpath(outDir))
        return fail(QStringLiteral("cannot create %1").arg(outDir));
    for (int frame : frames) {
        tick(frame - stage.player()->ticks());
        const QImage image = stage.render(size, options);
        const QString path = QDir(outDir).filePath(QStringLiteral("frame-%1.png").arg(frame, 5, 10, QLatin1Char('0')));
        if (!image.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return 0;
}
