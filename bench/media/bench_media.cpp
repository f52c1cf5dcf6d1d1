// Cost of a movie's sound while a stream-sound lesson plays, and the delay from a frame to its
// sound. Side by side in one run: the same movie played with its sound decoded and mixed, and
// played with the sound dropped; the difference over the seconds played is the sound's share
// of one core. The delay is measured at every frame the stream sound asks for: the sound
// already queued ahead of the frame's own block, plus what the output device holds.
//   bench_media_sound [--seconds S]
#include "audiofixtures.h"
#include "audiodevice.h"
#include "format/writer.h"
#include "media/framepacer.h"
#include "media/moviesound.h"
#include "moviebuilder.h"
#include "player/player.h"
#include "qtaudiodevice.h"

#include <QCoreApplication>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--seconds")); i >= 0 && i + 1 < args.size())
        seconds = std::max(1, args[i + 1].toInt());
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
    // The device's own share of the delay: the real one where there is a sound server.
    QtAudioDevice device;
    media::Mixer idle;
    const bool real = device.start(&idle);
    const double deviceMs = real ? device.latencySeconds() * 1000 : 0.0;
    device.stop();
    std::printf("  sound queued ahead of a frame's block: median %.1f ms, max %.1f ms (%zu frames)\n", lead[lead.size() / 2],
                lead.back(), lead.size());
    std::printf("  output device buffer: %.1f ms (%s)\n", deviceMs, real ? "Qt Multimedia" : "no device: silent twin");
    std::printf("  frame-to-sound delay: at most %.1f ms (goal: 100 ms)\n", lead.back() + deviceMs);
    return 0;
}
