// Cost per frame of a long narration a script loads as an MP3 file (Sound.loadSound, streaming),
// side by side in one run with the same movie whose loadSound finds no file, so that nothing is
// read or decoded. A frame's cost is what the program's one thread spends on it: the script's
// calls, the player's tick and the frame's sound mixed in 10 ms slices, as the device takes it.
// Halfway through, the narration starts again from later on (a lesson's "skip" button), and it
// plays to its end. Per run: the median frame, the worst frame (and which), and how much the
// process's resident memory grew while it played. The narration is made at bench time as the
// course's are: 22,050 Hz mono at 40 kbit/s through libavcodec's MP3 encoder.
//   bench_media_loadsound [--minutes M] [--runs N]
#include "audiofixtures.h"
#include "media/mixer.h"
#include "media/moviesound.h"
#include "moviebuilder.h"
#include "player/player.h"
#include "script/dataloader.h"
#include "script/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace swf;
using namespace testmovie;

namespace {

constexpr int Fps = 12;
constexpr int Rate = 22050;
constexpr int BitRate = 40000;
constexpr size_t Slice = 441; // 10 ms, as the device takes it

struct Loader final : script::DataLoader
{
    std::map<std::string, std::string> files;
    std::optional<std::string> load(const std::string &url) override
    {
        const auto it = files.find(url);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// Resident memory of the process, in MB.
double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

struct Run
{
    std::vector<double> frameMs;
    int skipFrame = 0;
    double grewMb = 0;
};

// Plays the narration's length and a second more; `name` is what loadSound asks for.
Run play(const std::string &mp3, const std::string &name, int minutes)
{
    auto movie = std::make_shared<Movie>(testmovie::movie({showFrame()}, 400, 300, Fps));
    movie->header.version = 6;
    Player player(movie);
    media::Mixer mixer;
    media::MovieSound out(mixer, Fps);
    player.setSoundOutput(&out);
    script::Engine engine(player);
    auto loader = std::make_shared<Loader>();
    loader->files["narration.mp3"] = mp3;
    script::setDataLoader(engine, loader);
    std::vector<int16_t> heard(Slice * 2);
    const double before = residentMb();
    Run r;
    const int frames = (minutes * 60 + 1) * Fps;
    const int skipAt = frames / 2;
    r.skipFrame = skipAt;
    script::Value snd;
    size_t mixedFrames = 0;
    for (int f = 0; f < frames; ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        if (f == 0) {
            snd = engine.construct(engine.global()->get(engine, "Sound").asObject(), {});
            const script::Value args[] = {script::Value(name), script::Value(true)};
            engine.callMethod(snd, "loadSound", args);
        } else if (f == skipAt) {
            // Three quarters in: the last quarter, after a quarter more of the sound, plays.
            const script::Value args[] = {script::Value(double(minutes) * 60 * 3 / 4)};
            engine.callMethod(snd, "start", args);
        }
        player.tick();
        const size_t due = size_t(f + 1) * media::OutputRate / Fps;
        while (mixedFrames < due) {
            const size_t n = std::min(Slice, due - mixedFrames);
            mixer.mix(heard.data(), n);
            mixedFrames += n;
        }
        r.frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (f % 100 == 0)
            r.grewMb = std::max(r.grewMb, residentMb() - before);
    }
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int minutes = 10;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    const auto made = audiofixture::encode("libmp3lame", Rate, 1, audiofixture::signal(Rate, 1, Rate * 60 * minutes), BitRate);
    if (!made.error.empty()) {
        std::fprintf(stderr, "cannot make the narration: %s\n", made.error.c_str());
        return 1;
    }
    const std::string mp3(made.bytes.begin(), made.bytes.end());

    // Each run alternates the two; the figures are the medians over the runs.
    struct Figures
    {
        std::vector<double> median, worst, grew, load, skip;
        std::vector<int> worstFrame;
    } loaded, plain;
    for (int run = 0; run < runs; ++run) {
        for (Figures *fig : {&plain, &loaded}) {
            const Run r = play(mp3, fig == &loaded ? "narration.mp3" : "nothing.mp3", minutes);
            const auto worst = std::max_element(r.frameMs.begin(), r.frameMs.end());
            fig->median.push_back(median(r.frameMs));
            fig->worst.push_back(*worst);
            fig->worstFrame.push_back(int(worst - r.frameMs.begin()));
            fig->grew.push_back(r.grewMb);
            fig->load.push_back(r.frameMs.front());
            fig->skip.push_back(r.frameMs[size_t(r.skipFrame)]);
        }
    }
    std::printf("%d min of narration loaded by loadSound (MP3 %d Hz mono, %d kbit/s, %.1f MB), %d fps, "
                "medians of %d runs:\n",
                minutes, Rate, BitRate / 1000, double(mp3.size()) / 1e6, Fps, runs);
    auto print = [](const char *what, const Figures &f) {
        std::printf("  %-26s frame median %7.3f ms, worst %8.3f ms (frames", what, median(f.median), median(f.worst));
        for (int w : f.worstFrame)
            std::printf(" %d", w);
        std::printf("), memory grew %6.1f MB\n", median(f.grew));
        std::printf("  %-26s the frame of loadSound %8.3f ms, of the skip %7.3f ms\n", "", median(f.load), median(f.skip));
    };
    print("narration decoded:", loaded);
    print("nothing loaded (plain):", plain);
    std::printf("  narration's cost: median frame %+.3f ms, worst frame %+.3f ms over the plain run\n",
                median(loaded.median) - median(plain.median), median(loaded.worst) - median(plain.worst));
    return 0;
}
