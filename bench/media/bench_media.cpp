// Cost of a movie's sound while a stream-sound lesson plays, and the delay from a frame to its
// sound. Side by side in one run: the same movie played with its sound decoded and mixed, and
// played with the sound dropped; the difference over the seconds played is the sound's share
// of one core. The delay is measured at every frame the stream sound asks for: the sound
// already queued ahead of the frame's own block, plus what the output device holds.
// Then the lesson plays in real time through the real sound output (where there is a sound
// server), as the program plays it: frames paced by the sound and drawn, the device topping its
// buffer up on its own timer, all on one thread. Per device buffer size: the delay from each
// frame to its sound (queued ahead + written to the server and not yet played, by the server's
// clock), the server's underruns and the gaps where the stream ran dry.
//   bench_media_sound [--seconds S] [--real-seconds S]
#include "audiofixtures.h"
#include "audiodevice.h"
#include "format/writer.h"
#include "media/framepacer.h"
#include "media/moviesound.h"
#include "moviebuilder.h"
#include "player/player.h"
#include "qtaudiodevice.h"

#include "render/renderer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace swf;
using namespace testmovie;

namespace {

constexpr int Fps = 12;
constexpr int Rate = 22050;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// A narrated lesson's shape: a moving square, and MP3 stream sound a block a frame.
std::shared_ptr<const Movie> lesson(int seconds)
{
    const auto e = audiofixture::encode("libmp3lame", Rate, 1, audiofixture::signal(Rate, 1, Rate * seconds), 48000);
    SoundStreamHead h;
    h.version = 2;
    h.playbackSoundRate = h.streamSoundRate = SoundRate::Rate22050;
    h.playbackSoundSize16Bit = h.streamSoundSize16Bit = true;
    h.streamSoundCompression = SoundFormat::Mp3;
    h.streamSoundSampleCount = Rate / Fps;
    std::vector<Tag> tags{rectShape(1, Rgba{200, 0, 0, 255}, 0, 0, 40, 40), tag(TagCode::SoundStreamHead2, h)};
    const double perFrame = double(Rate) / Fps;
    size_t next = 0;
    for (int k = 0; k < seconds * Fps; ++k) {
        Bytes data{0, 0, 0, 0};
        while (next < e.packets.size() && double(next) * 576 < (k + 1) * perFrame + e.delay)
            data.insert(data.end(), e.packets[next].begin(), e.packets[next].end()), ++next;
        tags.push_back(tag(TagCode::SoundStreamBlock, SoundStreamBlock{std::move(data)}));
        tags.push_back(k == 0 ? place(1, 1, translate(0, 0)) : move(1, translate(k % 300, k % 200)));
        tags.push_back(showFrame());
    }
    return std::make_shared<const Movie>(movie(std::move(tags), 400, 300, Fps));
}

// Plays `seconds` of the movie as the program does, in 10 ms slices; with `sound` false the
// movie's sound goes to the silent output instead of the mixer. CPU seconds spent.
double play(const std::shared_ptr<const Movie> &m, int seconds, bool sound, std::vector<double> *leadMs)
{
    Player player(m);
    player.setLoop(false);
    media::Mixer mixer;
    media::MovieSound out(mixer, Fps);
    if (sound)
        player.setSoundOutput(&out);
    FrameClock clock(Fps);
    media::FramePacer pacer(mixer, clock);
    std::vector<int16_t> slice(441 * 2);
    const double start = cpuSeconds();
    const FrameClock::TimePoint t0{};
    player.tick();
    pacer.restart(t0);
    for (int ms = 0; ms < seconds * 1000; ms += 10) {
        const auto now = t0 + std::chrono::milliseconds(ms);
        pacer.run(now, [&] {
            if (leadMs)
                leadMs->push_back(1000.0 * double(mixer.streamQueued()) / media::OutputRate);
            player.tick();
        });
        mixer.mix(slice.data(), 441);
    }
    return cpuSeconds() - start;
}

struct RealRun
{
    bool played = false;
    double bufferMs = 0;
    std::vector<double> delayMs; // at each frame that fed the stream
    std::vector<double> queuedMs, heldMs; // its two parts
    int underruns = 0;
    media::Mixer::StreamGaps gaps;
    double drawMs = 0; // median time to draw a frame
    double wakeMs = 0; // from the device's start to the server taking more than its first buffer
};

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Plays the whole movie in real time through the real sound output with a `bufferMs` buffer
// (0: the server's choice), drawing each frame that is shown at 778 x 408 as the stage does.
RealRun playReal(const std::shared_ptr<const Movie> &m, int bufferMs)
{
    RealRun r;
    Player player(m);
    player.setLoop(false);
    media::Mixer mixer;
    media::MovieSound out(mixer, Fps);
    player.setSoundOutput(&out);
    FrameClock clock(Fps);
    media::FramePacer pacer(mixer, clock);
    QtAudioDevice device(nullptr, bufferMs);
    if (!device.start(&mixer))
        return r;
    r.played = true;
    // The movie starts once the server plays: PulseAudio's null sink sleeps in long blocks
    // while nothing plays, and holds a new stream's first buffer until it wakes.
    QElapsedTimer waking;
    waking.start();
    const uint64_t first = mixer.mixed();
    while (mixer.mixed() == first && waking.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    r.wakeMs = double(waking.elapsed());
    Renderer renderer(player);
    QImage stage(778, 408, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> draws;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    const int last = player.frameCount();
    auto step = [&] {
        const auto now = FrameClock::Clock::now();
        pacer.run(now, [&] {
            const uint64_t fed = mixer.streamFed();
            const double queued = 1000.0 * double(mixer.streamQueued()) / media::OutputRate;
            player.tick();
            if (mixer.streamFed() != fed) {
                const double held = device.latencySeconds() * 1000;
                r.delayMs.push_back(queued + held);
                r.queuedMs.push_back(queued);
                r.heldMs.push_back(held);
            }
        });
        QElapsedTimer drawing;
        drawing.start();
        QPainter painter(&stage);
        renderer.paint(painter, stage.rect(), RenderOptions{});
        painter.end();
        draws.push_back(drawing.nsecsElapsed() / 1e6);
        // Counted when the last frame has run: its sound is still queued, so the stream's
        // final running dry, once the movie is over, is not counted.
        if (player.currentFrame() >= last) {
            r.gaps = mixer.streamGaps();
            loop.quit();
            return;
        }
        const auto next = pacer.nextDeadline(FrameClock::Clock::now());
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - FrameClock::Clock::now()).count();
        timer.start(int(std::clamp<long long>(wait, 0, 1000)));
    };
    QObject::connect(&timer, &QTimer::timeout, step);
    player.tick();
    pacer.restart(FrameClock::Clock::now());
    timer.start(0);
    loop.exec();
    r.bufferMs = device.bufferSeconds() * 1000;
    r.underruns = device.underruns();
    r.drawMs = median(draws);
    device.stop();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    // Frames are drawn to an image: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int seconds = 60;
    int realSeconds = 30;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--seconds")); i >= 0 && i + 1 < args.size())
        seconds = std::max(1, args[i + 1].toInt());
    if (const qsizetype i = args.indexOf(QStringLiteral("--real-seconds")); i >= 0 && i + 1 < args.size())
        realSeconds = std::max(0, args[i + 1].toInt());
    const auto m = lesson(seconds);
    std::vector<double> cost;
    std::vector<double> plain;
    std::vector<double> lead;
    for (int round = 0; round < 5; ++round) {
        plain.push_back(play(m, seconds, false, nullptr));
        cost.push_back(play(m, seconds, true, round == 0 ? &lead : nullptr));
    }
    std::sort(cost.begin(), cost.end());
    std::sort(plain.begin(), plain.end());
    std::sort(lead.begin(), lead.end());
    const double soundShare = 100.0 * (cost[2] - plain[2]) / seconds;
    std::printf("%d s of a stream-sound lesson (MP3 22,050 Hz mono, %d fps), medians of 5 runs:\n", seconds, Fps);
    std::printf("  frames with sound decoded and mixed: %.1f ms CPU\n", cost[2] * 1000);
    std::printf("  frames with the sound dropped:       %.1f ms CPU\n", plain[2] * 1000);
    std::printf("  sound's share of one core:           %.3f %% (goal: under 2 %%)\n", soundShare);
    std::printf("  sound queued ahead of a frame's block: median %.1f ms, max %.1f ms (%zu frames)\n", lead[lead.size() / 2],
                lead.back(), lead.size());
    if (realSeconds == 0)
        return 0;
    // The real output, side by side: the server's own buffer size, the program's, and a shorter one.
    const auto realMovie = lesson(realSeconds);
    std::printf("%d s played in real time through Qt Multimedia, frames drawn at 778 x 408:\n", realSeconds);
    for (const int bufferMs : {0, QtAudioDevice::DefaultBufferMs, QtAudioDevice::DefaultBufferMs / 2}) {
        const RealRun r = playReal(realMovie, bufferMs);
        if (!r.played) {
            std::printf("  no sound device: the real output is not measured (run under tests/audio_device/withpulse.sh)\n");
            break;
        }
        char asked[32];
        std::snprintf(asked, sizeof asked, bufferMs ? "%d ms" : "server's", bufferMs);
        std::printf("  buffer asked %-8s granted %5.1f ms: frame-to-sound delay median %5.1f ms, max %5.1f ms (%zu frames); "
                    "underruns %d; stream ran dry %d times, %.1f ms in all; frame drawn in %.2f ms; server woke after %.0f ms\n",
                    asked, r.bufferMs, median(r.delayMs), maxOf(r.delayMs),
                    r.delayMs.size(), r.underruns, r.gaps.gaps, 1000.0 * double(r.gaps.frames) / media::OutputRate, r.drawMs, r.wakeMs);
        std::printf("    of which queued ahead median %.1f, max %.1f ms; held by the server median %.1f, max %.1f ms\n",
                    median(r.queuedMs), maxOf(r.queuedMs), median(r.heldMs), maxOf(r.heldMs));
    }
    std::printf("  goal: frame-to-sound delay at most 100 ms\n");
    return 0;
}
