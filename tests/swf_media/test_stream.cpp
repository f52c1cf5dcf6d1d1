// Stream sound leads the timeline: frames run as the sound asks for them, frames a stalled
// picture missed run undrawn until it has caught up, and what is heard stays with the frames.
#include "media/framepacer.h"
#include "media/mixer.h"
#include "media/moviesound.h"
#include "moviebuilder.h"
#include "player/player.h"

#include <gtest/gtest.h>

using namespace swf;
using namespace swf::media;
using namespace testmovie;

namespace {

constexpr int FrameSamples = 3675; // 44,100 Hz at 12 frames a second

// Frame n's block: 16-bit mono PCM at 44.1 kHz, every sample 100 * (n + 1), so what is heard
// tells which frame it belongs to.
Tag block(int n)
{
    Bytes data;
    const int16_t v = int16_t(100 * (n + 1));
    for (int i = 0; i < FrameSamples; ++i) {
        data.push_back(uint8_t(uint16_t(v) & 0xFF));
        data.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return tag(TagCode::SoundStreamBlock, SoundStreamBlock{std::move(data)});
}

Tag head()
{
    SoundStreamHead h;
    h.version = 2;
    h.playbackSoundRate = h.streamSoundRate = SoundRate::Rate44100;
    h.playbackSoundSize16Bit = h.streamSoundSize16Bit = true;
    h.streamSoundCompression = SoundFormat::UncompressedLittleEndian;
    h.streamSoundSampleCount = FrameSamples;
    return tag(TagCode::SoundStreamHead2, h);
}

// `frames` frames, each with its block except those in `silent`.
std::vector<Tag> streamFrames(int frames, std::set<int> silent = {})
{
    std::vector<Tag> tags{head()};
    for (int n = 0; n < frames; ++n) {
        if (!silent.count(n))
            tags.push_back(block(n));
        tags.push_back(showFrame());
    }
    return tags;
}

// The frame a sample belongs to (0-based), -1 for silence.
int frameOf(int16_t sample) { return sample > 0 ? sample / 100 - 1 : -1; }

// A player, its sound and a pacer on a clock of our own.
struct Rig
{
    explicit Rig(std::vector<Tag> tags, bool loop = false)
        : player(std::make_shared<const Movie>(movie(std::move(tags))))
    {
        player.setLoop(loop);
        player.setSoundOutput(&sound);
    }
    // The first frame shows, the clock starts (as Play does).
    void start()
    {
        player.tick();
        pacer.restart(now);
    }
    // What the device hears next: `frames` frames.
    std::vector<int16_t> hear(size_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        mixer.mix(out.data(), frames);
        return out;
    }
    int runPacer()
    {
        return pacer.run(now, [&] { player.tick(); });
    }

    Player player;
    Mixer mixer;
    MovieSound sound{mixer, 12};
    FrameClock clock{12};
    FramePacer pacer{mixer, clock};
    FrameClock::TimePoint now{};
};

TEST(StreamSound, LateFramesRunUndrawnAndTheSoundStaysWithThem)
{
    Rig rig(streamFrames(60, {20, 21}));
    rig.start();
    const auto step = std::chrono::milliseconds(10);
    int lastHeard = -1;
    int catchUp = 0;
    bool heardSilence = false;
    for (int ms = 0; ms < 6000; ms += 10) {
        rig.now += step;
        // The picture stalls from 3 s to 3.5 s; the device plays on.
        const bool stalled = ms >= 3000 && ms < 3500;
        if (!stalled) {
            const int ran = rig.runPacer();
            if (ms == 3500)
                catchUp = ran;
            else
                EXPECT_LE(ran, 1) << "at " << ms << " ms: one frame at a time while the picture keeps up";
        }
        const int shown = rig.player.currentFrame() - 1;
        const auto heard = rig.hear(441);
        const int f = frameOf(heard[0]);
        if (f < 0) {
            if (ms > 200 && shown < 59 && !stalled && !(shown >= 20 && shown <= 24))
                ADD_FAILURE() << "at " << ms << " ms silence while frame " << shown << " shows";
            heardSilence = heardSilence || (shown >= 20 && shown <= 23);
            continue;
        }
        EXPECT_GE(f, lastHeard) << "at " << ms << " ms: the sound never goes back";
        lastHeard = f;
        if (!stalled) {
            EXPECT_GE(shown - f, 0) << "at " << ms << " ms: the sound does not run ahead of its frame";
            EXPECT_LE(shown - f, 2) << "at " << ms << " ms: frame " << shown << " shows, frame " << f << " is heard";
        }
    }
    EXPECT_GE(catchUp, 5) << "the frames the stall missed run at once, undrawn";
    EXPECT_TRUE(heardSilence) << "frames without a block are silence";
    EXPECT_EQ(rig.player.currentFrame(), 60);
    EXPECT_FALSE(rig.pacer.followingSound()) << "the clock takes over once no frame feeds the stream";
}

TEST(StreamSound, TimelineKeepsTheSoundsPaceNotTheTimers)
{
    // Timers that fire late (every 70 ms) or early (every 3 ms): the sound sets the frames.
    for (int timerMs : {3, 70}) {
        Rig rig(streamFrames(200));
        rig.start();
        int heardFrames = 0;
        for (int ms = 0; ms < 5000; ms += timerMs) {
            rig.now += std::chrono::milliseconds(timerMs);
            rig.runPacer();
            heardFrames += timerMs;
            rig.hear(size_t(44.1 * timerMs));
        }
        EXPECT_NEAR(rig.player.currentFrame(), 60, 2) << "timer every " << timerMs << " ms: 5 s at 12 frames a second";
    }
}

TEST(StreamSound, ADeviceThatTakesNoSoundDoesNotStopTheMovie)
{
    Rig rig(streamFrames(100));
    rig.start();
    rig.hear(FrameSamples); // the device takes the first frame's sound, then nothing more
    for (int ms = 0; ms < 3000; ms += 10) {
        rig.now += std::chrono::milliseconds(10);
        rig.runPacer();
    }
    // 3 s at 12 frames a second, less the lag allowed before the clock took over.
    EXPECT_GE(rig.player.currentFrame(), 36 - FramePacer::MaxSoundLagFrames - 2);
    EXPECT_LE(rig.player.currentFrame(), 38);
}

TEST(StreamSound, ADeviceThatStallsAndComesBackHearsTheFrameShown)
{
    // The device takes nothing for a while (a sound server that holds its first buffer, a busy
    // desktop) and then plays on; the stall is long enough for the clock to take over, or not.
    for (int stallMs : {300, 2000}) {
        Rig rig(streamFrames(120));
        rig.start();
        int worst = 0;
        for (int ms = 0; ms < 8000; ms += 10) {
            rig.now += std::chrono::milliseconds(10);
            rig.runPacer();
            if (ms >= 1000 && ms < 1000 + stallMs)
                continue;
            const int shown = rig.player.currentFrame() - 1;
            const int f = frameOf(rig.hear(441)[0]);
            if (f < 0 || shown >= 119)
                continue;
            EXPECT_GE(shown - f, 0) << "stall " << stallMs << " ms, at " << ms << " ms";
            // Once the device is back, what is heard is the frame shown (a frame's sound may
            // still be heard while the next frame shows).
            if (ms >= 1100 + stallMs)
                worst = std::max(worst, shown - f);
        }
        EXPECT_LE(worst, 1) << "stall " << stallMs << " ms: the sound rejoins its frames";
        EXPECT_GE(rig.player.currentFrame(), 90) << "stall " << stallMs << " ms";
    }
}

struct JumpCase
{
    const char *name;
    int from; // 1-based frame reached by playing
    int to;   // 1-based frame jumped to
};

TEST(StreamSound, AJumpStartsTheSoundAtThatFramesBlock)
{
    const JumpCase cases[] = {{"forward", 3, 30}, {"back", 30, 5}, {"to the first", 12, 1}};
    for (const JumpCase &c : cases) {
        Rig rig(streamFrames(40));
        rig.start();
        while (rig.player.currentFrame() < c.from)
            rig.player.tick();
        rig.hear(500);
        ASSERT_TRUE(rig.player.gotoFrame(c.to, true)) << c.name;
        const auto heard = rig.hear(10);
        EXPECT_EQ(frameOf(heard[0]), c.to - 1) << c.name << ": the old frames' sound is dropped";
    }
}

TEST(StreamSound, ALoopingTimelineStreamsOnAndASpriteStreamsLikeTheRoot)
{
    Rig looping(streamFrames(3), true);
    looping.start();
    looping.player.tick();
    looping.player.tick();
    looping.player.tick(); // back to frame 1: its head again, the stream goes on
    std::vector<int> heard;
    for (int i = 0; i < 4; ++i)
        heard.push_back(frameOf(looping.hear(FrameSamples)[0]));
    EXPECT_EQ(heard, (std::vector<int>{0, 1, 2, 0}));

    // The same stream inside a sprite placed on a one-frame root.
    std::vector<Tag> spriteTags = streamFrames(5);
    Rig sprite({testmovie::sprite(7, spriteTags), place(1, 7), showFrame()});
    sprite.start();
    for (int i = 0; i < 3; ++i)
        sprite.player.tick();
    std::vector<int> spriteHeard;
    for (int i = 0; i < 4; ++i)
        spriteHeard.push_back(frameOf(sprite.hear(FrameSamples)[0]));
    EXPECT_EQ(spriteHeard, (std::vector<int>{0, 1, 2, 3}));
}

// Some tools write a stream head into movies that have no stream blocks at all: nothing is
// heard, and the frames keep the movie's rate however often its timeline jumps.
TEST(StreamSound, AHeadWithoutBlocksLeavesTheFramesToTheClock)
{
    // Frames 2 and 3 loop for ever: frame 3 goes back to frame 2 and plays.
    const std::vector<uint8_t> back{0x81, 2, 0, 1, 0, 0x06, 0};
    Rig rig({head(), showFrame(), showFrame(), actions(back), showFrame()});
    rig.start();
    int ran = 0;
    for (int ms = 0; ms < 5000; ms += 10) {
        rig.now += std::chrono::milliseconds(10);
        ran += rig.runPacer();
        rig.hear(441);
    }
    EXPECT_NEAR(ran, 60, 1) << "12 frames a second";
    EXPECT_FALSE(rig.pacer.followingSound());
    EXPECT_GE(rig.player.currentFrame(), 2);
}

} // namespace
