// Loads a movie and plays it, drawing each frame into a small picture: once read whole, and once
// read as it plays (as the stage does), with the rest read in slices between frames. Its scripts
// run with smaller budgets (a script's and a frame's); the mouse moves, presses and releases
// over the stage, keys go down and up, text is typed, Tab moves the focus and the window loses
// and regains the keyboard, all taken from the input's bytes. What scripts load comes from a
// loader made of the input itself: a movie name gives the movie again (a few times), an MP3 name
// a few frames of MP3, any other name a text of variables, an XML document or raw bytes (or
// nothing). Sounds are mixed as a silent device would.
#include "format/reader.h"
#include "media/mixer.h"
#include "media/moviesound.h"
#include "player/keycodes.h"
#include "player/player.h"
#include "render/offscreenstage.h"
#include "render/renderer.h"
#include "script/dataloader.h"
#include "script/engine.h"
#include "script/movieloader.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Device fonts need an application object; no window is shown. It is never destroyed:
    // libFuzzer ends the process with exit(), and a static application torn down among the exit
    // handlers would reach Qt's font cache after it is gone (the program's own fonts are added).
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

namespace {

// Frame ticks each play runs: enough for intervals and timeouts of a second or two, for the
// tails after a short timeline's last frame and for clips waiting on their unload.
constexpr int WholeTicks = 60;
constexpr int ReadTicks = 40;
// Movies a play may load; later ones are missing.
constexpr int MaxMovieLoads = 4;
// Output frames mixed a tick at most (a movie of 0.01 fps would otherwise ask for seconds).
constexpr size_t MaxMixFrames = 4096;

struct Input
{
    const uint8_t *data;
    size_t size;
    uint8_t at(size_t i) const { return size ? data[i % size] : 0; }
};

bool endsWith(std::string s, const char *tail)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

class InputLoader final : public swf::script::DataLoader
{
public:
    explicit InputLoader(Input in) : m_in(in) {}

    std::optional<std::string> load(const std::string &url) override
    {
        const size_t h = std::hash<std::string>{}(url);
        if (endsWith(url, ".swf")) {
            // A movie that loads itself would go on doing so: a few copies show what it does.
            if (++m_movies > MaxMovieLoads)
                return std::nullopt;
            return std::string(reinterpret_cast<const char *>(m_in.data), m_in.size);
        }
        if (endsWith(url, ".mp3"))
            return mp3(h);
        switch (h % 5) {
        case 0: return std::nullopt;
        case 1: return "a=1&b=" + url + "&onLoad=&_x=20&n=%41%zz&&=&" + slice(h, 24);
        case 2: return "<?xml version=\"1.0\"?><!-- c --><a b=\"1\" c='&amp;'><d>t" + slice(h, 16)
                       + "</d><e/><![CDATA[x]]></a>";
        case 3: return slice(h, 256);
        default: return std::string();
        }
    }

private:
    std::string slice(size_t h, size_t n) const
    {
        std::string s;
        for (size_t i = 0; i < n && i < m_in.size; ++i)
            s.push_back(char(m_in.at(h / 7 + i)));
        return s;
    }

    // MPEG-1 Layer III frames of 144 bytes (32 kbit/s, 32 kHz, mono or stereo): silent ones and
    // ones whose body is input bytes, a few of either, perhaps after an ID3v2 tag.
    std::string mp3(size_t h) const
    {
        std::string s;
        if (h & 1)
            s += std::string("ID3\x03\x00\x00\x00\x00\x00\x04", 10) + "TAG!";
        const int frames = 2 + int(h % 7);
        for (int f = 0; f < frames; ++f) {
            const char mode = (h & 2) ? char(0xC0) : char(0x00);
            s += std::string{char(0xFF), char(0xFB), char(0x18), mode};
            for (int i = 0; i < 140; ++i)
                s.push_back((h >> 2) & 1 ? char(m_in.at(h / 3 + size_t(f * 140 + i))) : char(0));
        }
        return s;
    }

    Input m_in;
    int m_movies = 0;
};

// What the input asks of the player after one frame tick: a pointer event, a key, typing, the
// keyboard's focus. The stage's rectangle takes the pointer, or just beyond it.
void feedInput(swf::Player &player, Input in, int frame)
{
    if (!in.size)
        return;
    const swf::Rect stage = player.stageRect();
    const auto along = [&](int lo, int hi, uint8_t b) { return lo + (double(hi) - lo) * (b / 200.0 - 0.1); };
    const double x = along(stage.xMin.value, stage.xMax.value, in.at(size_t(frame) * 7));
    const double y = along(stage.yMin.value, stage.yMax.value, in.at(size_t(frame) * 13 + 5));
    switch (frame % 5) {
    case 0: player.mouseMove(x, y); break;
    case 1: player.mouseDown(x, y); break;
    case 2: player.mouseMove(x, y); break;
    case 3: player.mouseUp(x, y); break;
    default: player.mouseLeave(); break;
    }
    const uint8_t pick = in.at(size_t(frame) * 11 + 3);
    const uint8_t c = in.at(size_t(frame) * 17 + 1);
    switch (pick % 8) {
    case 0:
    case 1: {
        // A key that types a character, held for a frame or let go at once.
        const char32_t ch = char32_t(c % 96 + 32);
        const uint8_t code = swf::keys::codeForChar(ch);
        const std::u16string typed(1, char16_t(ch));
        player.keyDown(code, uint8_t(ch), typed);
        if (pick & 8)
            player.keyUp(code, uint8_t(ch));
        break;
    }
    case 2: {
        static constexpr uint8_t special[] = {swf::keys::Left,  swf::keys::Right,  swf::keys::Up,
                                              swf::keys::Down,  swf::keys::Enter,  swf::keys::Backspace,
                                              swf::keys::Delete, swf::keys::Home,  swf::keys::End,
                                              swf::keys::Escape, swf::keys::Space, swf::keys::Shift};
        const uint8_t code = special[c % std::size(special)];
        const uint8_t ascii = code == swf::keys::Enter ? 13 : code == swf::keys::Backspace ? 8 : 0;
        player.keyDown(code, ascii);
        player.keyUp(code, ascii);
        break;
    }
    case 3:
        player.keyDown(swf::keys::Tab, 9);
        player.tabFocus(c & 1);
        player.keyUp(swf::keys::Tab, 9);
        break;
    case 4: {
        std::u16string text;
        for (int i = 0; i < 1 + c % 6; ++i)
            text.push_back(char16_t(in.at(size_t(frame) * 5 + size_t(i)) | (i == 3 ? 0x400 : 0)));
        player.typeText(text);
        break;
    }
    case 5:
        player.focusLost();
        break;
    case 6:
        // Any key code at all, with no character.
        player.keyDown(c, 0);
        player.keyUp(c, 0);
        break;
    default:
        break;
    }
}

// The script engine, its loaders and a silent sound device for one play.
struct Host
{
    Host(swf::Player &player, Input in)
        : engine(player)
        , data(std::make_shared<InputLoader>(in))
        , movies(data)
        , sound(mixer, player.frameRate())
        , heard(std::min(sound.frameLength(), MaxMixFrames) * 2)
        , m_player(player)
    {
        engine.setActionLimit(100000);
        engine.setFrameActionLimit(200000);
        swf::script::setDataLoader(engine, data);
        player.setMovieLoader(&movies);
        player.setSoundOutput(&sound);
    }
    ~Host()
    {
        m_player.setSoundOutput(nullptr);
        m_player.setMovieLoader(nullptr);
    }

    void afterTick() { mixer.mix(heard.data(), heard.size() / 2); }

    swf::script::Engine engine;
    std::shared_ptr<InputLoader> data;
    swf::script::DataMovieLoader movies;
    swf::media::Mixer mixer;
    swf::media::MovieSound sound;
    std::vector<int16_t> heard;

private:
    swf::Player &m_player;
};

swf::RenderOptions optionsFor(int frame)
{
    swf::RenderOptions options;
    options.antialias = frame % 2 == 0;
    options.scale = frame % 3 == 0 ? swf::ScaleMode::ExactFit : swf::ScaleMode::ShowAll;
    return options;
}

void playWhole(Input in)
{
    swf::OffscreenStage stage;
    stage.load(std::span<const uint8_t>(in.data, in.size));
    if (!stage.loaded())
        return;
    Host host(*stage.player(), in);
    for (int frame = 0; frame < WholeTicks; ++frame) {
        stage.tick();
        host.afterTick();
        feedInput(*stage.player(), in, frame);
        stage.render(QSize(64, 48), optionsFor(frame));
    }
}

void playAsRead(Input in)
{
    // The bytes are the reader's to keep, as the stage's are.
    auto held = std::make_shared<const std::vector<uint8_t>>(in.data, in.data + in.size);
    auto reader = std::make_unique<swf::MovieReader>(swf::SharedFile{held, *held});
    if (!reader->headerOk())
        return;
    swf::Player player(std::move(reader));
    Host host(player, in);
    swf::Renderer renderer(player);
    QImage image(QSize(64, 48), QImage::Format_ARGB32_Premultiplied);
    for (int frame = 0; frame < ReadTicks; ++frame) {
        player.tick();
        host.afterTick();
        if (frame % 4 == 3)
            player.loadFor(std::chrono::nanoseconds(0)); // one tag more, between frames
        // Other events than the whole play's, from other bytes.
        feedInput(player, in, frame + 3);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.paint(painter, image.rect(), optionsFor(frame));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Input in{data, size};
    playWhole(in);
    playAsRead(in);
    return 0;
}
