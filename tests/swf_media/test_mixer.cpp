// The mixer: what each part of a sound info does to what is heard, volume and pan, the bound on
// voices, and the movie's event sounds as StartSound and buttons start them.
#include "media/mixer.h"
#include "media/moviesound.h"
#include "player/character.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace swf;
using namespace swf::media;

namespace {

// A sound whose frame i holds the value i + 1 on the left and -(i + 1) on the right.
std::shared_ptr<const StereoSamples> ramp(int frames)
{
    auto s = std::make_shared<StereoSamples>(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        (*s)[size_t(2 * i)] = int16_t(i + 1);
        (*s)[size_t(2 * i + 1)] = int16_t(-(i + 1));
    }
    return s;
}

// The same ramp decoded as it plays; counts where it was sent.
class RampSource final : public SampleSource
{
public:
    explicit RampSource(size_t frames, std::vector<size_t> *seeks = nullptr) : m_frames(frames), m_seeks(seeks) {}
    size_t length() const override { return m_frames; }
    void seek(size_t frame) override
    {
        m_pos = frame;
        if (m_seeks)
            m_seeks->push_back(frame);
    }
    void read(int16_t *out, size_t count) override
    {
        for (size_t i = 0; i < count; ++i, ++m_pos) {
            const int v = m_pos < m_frames ? int(m_pos + 1) : 0;
            out[2 * i] = int16_t(v);
            out[2 * i + 1] = int16_t(-v);
        }
    }

private:
    size_t m_frames;
    size_t m_pos = 0;
    std::vector<size_t> *m_seeks;
};

std::vector<int16_t> mixFrames(Mixer &m, size_t frames)
{
    std::vector<int16_t> out(frames * 2);
    m.mix(out.data(), frames);
    return out;
}

std::vector<int> left(const std::vector<int16_t> &stereo)
{
    std::vector<int> l;
    for (size_t i = 0; i < stereo.size(); i += 2)
        l.push_back(stereo[i]);
    return l;
}

struct InfoCase
{
    const char *name;
    SoundInfo info;
    std::vector<int> expectLeft; // 10 frames mixed from a 4-frame ramp
};

TEST(Mixer, SoundInfoShapesWhatIsHeard)
{
    SoundInfo plain;
    SoundInfo in;
    in.inPoint = 2;
    SoundInfo out;
    out.outPoint = 3;
    SoundInfo loops;
    loops.loopCount = 2;
    SoundInfo inOutLoops;
    inOutLoops.inPoint = 1;
    inOutLoops.outPoint = 3;
    inOutLoops.loopCount = 3;
    SoundInfo zeroLoops;
    zeroLoops.loopCount = 0;
    const InfoCase cases[] = {
        {"plain", plain, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
        {"in point", in, {3, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"out point", out, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
        {"two loops", loops, {1, 2, 3, 4, 1, 2, 3, 4, 0, 0}},
        {"in, out, three loops", inOutLoops, {2, 3, 2, 3, 2, 3, 0, 0, 0, 0}},
        {"loop count 0 plays once", zeroLoops, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
    };
    for (const InfoCase &c : cases) {
        for (bool decodedAsItPlays : {false, true}) {
            SCOPED_TRACE(decodedAsItPlays ? "decoded as it plays" : "decoded whole");
            Mixer m;
            if (decodedAsItPlays)
                m.start(std::make_unique<RampSource>(4), &c, c.info);
            else
                m.start(ramp(4), &c, c.info);
            EXPECT_EQ(left(mixFrames(m, 10)), c.expectLeft) << c.name;
            EXPECT_EQ(m.voices(), 0) << c.name << ": the voice ends";
        }
    }
}

// A sound decoded as it plays is read in order across mixes, from its offset on, and sent back
// to its start for each further loop; its place is where it was sent plus what was mixed.
TEST(Mixer, ASourceIsReadInOrderFromItsOffsetAndSentBackToLoop)
{
    Mixer m;
    std::vector<size_t> seeks;
    SoundInfo twice;
    twice.loopCount = 2;
    const uint64_t v = m.start(std::make_unique<RampSource>(1000, &seeks), nullptr, twice, nullptr, 0.02);
    ASSERT_NE(v, 0u);
    EXPECT_EQ(seeks, std::vector<size_t>{882}) << "sent to its offset when it starts";
    std::vector<int> heard;
    for (int i = 0; i < 4; ++i) {
        const auto l = left(mixFrames(m, 100));
        heard.insert(heard.end(), l.begin(), l.end());
    }
    EXPECT_EQ(heard[0], 883);
    EXPECT_EQ(heard[117], 1000);
    EXPECT_EQ(heard[118], 1) << "the second pass from the start";
    EXPECT_EQ(heard[399], 282);
    EXPECT_EQ(seeks, (std::vector<size_t>{882, 0}));
    EXPECT_EQ(m.voicePosition(v), 282);
}

TEST(Mixer, EnvelopeScalesEachSideBetweenItsPoints)
{
    auto flat = std::make_shared<StereoSamples>(10 * 2, int16_t(10000));
    SoundInfo info;
    // Left fades from full to nothing over frames 0..8; right rises from nothing to half.
    info.envelope = std::vector<SoundEnvelope>{{0, 32768, 0}, {8, 0, 16384}};
    Mixer m;
    m.start(flat, flat.get(), info);
    const auto out = mixFrames(m, 10);
    EXPECT_EQ(out[0], 10000);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[8], 5000); // frame 4: halfway
    EXPECT_EQ(out[9], 2500);
    EXPECT_EQ(out[16], 0);   // frame 8 and after: the last point's levels
    EXPECT_EQ(out[17], 5000);
    EXPECT_EQ(out[19], 5000);
}

TEST(Mixer, VolumeAndPanOfAGroup)
{
    struct Case
    {
        int volume, pan, expectL, expectR;
    };
    const Case cases[] = {{100, 0, 1000, -1000}, {50, 0, 500, -500}, {100, -100, 1000, 0}, {100, 100, 0, -1000}, {100, 50, 500, -1000}};
    for (const Case &c : cases) {
        Mixer m;
        int group = 0;
        m.setTransform(&group, SoundTransform::fromVolumePan(c.volume, c.pan));
        auto s = std::make_shared<StereoSamples>(StereoSamples{1000, -1000});
        m.start(s, s.get(), SoundInfo{}, &group);
        const auto out = mixFrames(m, 1);
        EXPECT_EQ(out[0], c.expectL) << c.volume << "/" << c.pan;
        EXPECT_EQ(out[1], c.expectR) << c.volume << "/" << c.pan;
    }
}

TEST(Mixer, SumsAndClips)
{
    Mixer m;
    auto loud = std::make_shared<StereoSamples>(StereoSamples{30000, -30000, 30000, -30000});
    m.start(loud, nullptr, SoundInfo{});
    m.start(loud, nullptr, SoundInfo{});
    const auto out = mixFrames(m, 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);

}

// With every voice taken, a further sound is refused, and those that play go on; but a sound
// decoded as it plays (a loaded narration) takes the place of the oldest sound decoded whole,
// which is told of as stopped. Only when every voice is such a sound is it refused too.
TEST(Mixer, BoundsItsVoicesAndKeepsTheNarration)
{
    struct Case
    {
        const char *name;
        int narrations;           // of the MaxVoices playing, the first ones; the rest are event sounds
        bool newIsNarration;
        bool started;
        int displaced;            // which of those playing gave way, -1: none
    };
    const Case cases[] = {
        {"an event sound when event sounds fill every voice", 0, false, false, -1},
        {"an event sound when narrations fill some", 3, false, false, -1},
        {"a narration when event sounds fill every voice", 0, true, true, 0},
        {"a narration when narrations come first", 3, true, true, 3},
        {"a narration when narrations fill every voice", Mixer::MaxVoices, true, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mixer m;
        std::vector<uint64_t> stopped;
        m.setOnVoiceStop([&](uint64_t id) { stopped.push_back(id); });
        std::vector<uint64_t> ids;
        for (int i = 0; i < Mixer::MaxVoices; ++i) {
            ids.push_back(i < c.narrations ? m.start(std::make_unique<RampSource>(100), nullptr, SoundInfo{})
                                           : m.start(ramp(100), nullptr, SoundInfo{}));
            ASSERT_NE(ids.back(), 0u);
        }
        const uint64_t added = c.newIsNarration ? m.start(std::make_unique<RampSource>(100), nullptr, SoundInfo{})
                                                : m.start(ramp(100), nullptr, SoundInfo{});
        EXPECT_EQ(added != 0, c.started);
        EXPECT_EQ(m.voices(), Mixer::MaxVoices);
        for (int i = 0; i < Mixer::MaxVoices; ++i)
            EXPECT_EQ(m.voicePlaying(ids[size_t(i)]), i != c.displaced) << "voice " << i;
        EXPECT_EQ(stopped, c.displaced < 0 ? std::vector<uint64_t>{} : std::vector<uint64_t>{ids[size_t(c.displaced)]});
        if (added)
            EXPECT_TRUE(m.voicePlaying(added));
    }
}

TEST(Mixer, StopsBySoundGroupOrAllAndTellsOfEnds)
{
    Mixer m;
    int a = 0, b = 0, g = 0;
    std::vector<uint64_t> ended;
    m.setOnVoiceEnd([&](uint64_t id) { ended.push_back(id); });
    const uint64_t va = m.start(ramp(100), &a, SoundInfo{});
    const uint64_t vb = m.start(ramp(3), &b, SoundInfo{}, &g);
    m.mix(std::vector<int16_t>(8).data(), 4);
    EXPECT_EQ(ended, std::vector<uint64_t>{vb}) << "an end is told once the sound played out";
    EXPECT_EQ(m.voicePosition(va), 4);
    m.start(ramp(100), &b, SoundInfo{}, &g);
    m.stopGroup(&g);
    EXPECT_FALSE(m.playing(&b));
    EXPECT_TRUE(m.playing(&a));
    m.stopSound(&a);
    EXPECT_EQ(m.voices(), 0);
    EXPECT_EQ(ended.size(), 1u) << "stopping is not ending";
}

// Every way a voice is stopped tells of it, once, and none is told of as having ended.
TEST(Mixer, TellsOfEveryVoiceStopped)
{
    Mixer m;
    int a = 0, g = 0;
    std::vector<uint64_t> ended, stopped;
    m.setOnVoiceEnd([&](uint64_t id) { ended.push_back(id); });
    m.setOnVoiceStop([&](uint64_t id) { stopped.push_back(id); });
    const uint64_t bySound = m.start(ramp(100), &a, SoundInfo{});
    const uint64_t byGroup = m.start(std::make_unique<RampSource>(100), nullptr, SoundInfo{}, &g);
    const uint64_t byVoice = m.start(ramp(100), nullptr, SoundInfo{});
    const uint64_t byAll1 = m.start(ramp(100), nullptr, SoundInfo{});
    const uint64_t byAll2 = m.start(std::make_unique<RampSource>(100), nullptr, SoundInfo{});
    m.stopSound(&a);
    m.stopGroup(&g);
    m.stopVoice(byVoice);
    m.stopVoice(byVoice);
    m.stopAll();
    mixFrames(m, 200);
    EXPECT_EQ(stopped, (std::vector<uint64_t>{bySound, byGroup, byVoice, byAll1, byAll2}));
    EXPECT_TRUE(ended.empty());
}

// What the bench and the log count: the times a stream ran dry and the silence that made, and
// the sound a device that comes back from a stall no longer owes.
TEST(Mixer, CountsAStreamRunningDryAndTrimsAStalledStream)
{
    Mixer m;
    int stream = 0;
    const std::vector<int16_t> fifty(100, 7);
    m.streamAppend(&stream, fifty.data(), 50);
    mixFrames(m, 30);
    EXPECT_EQ(m.streamGaps().gaps, 0) << "enough was queued";
    mixFrames(m, 30);
    mixFrames(m, 30);
    EXPECT_EQ(m.streamGaps().gaps, 1) << "one gap, however many mixes it lasts";
    EXPECT_EQ(m.streamGaps().frames, 40u);
    // The frames that come late are cut by the 40 the gap lasted: 10 of 50 are heard.
    m.streamAppend(&stream, fifty.data(), 50);
    EXPECT_EQ(m.streamQueued(), 10u);
    mixFrames(m, 10);
    EXPECT_EQ(m.streamGaps().gaps, 1) << "fed again before it ran dry";
    mixFrames(m, 5);
    EXPECT_EQ(m.streamGaps().gaps, 2);
    EXPECT_EQ(m.streamGaps().frames, 45u);

    Mixer stalled;
    std::vector<int16_t> counting(200);
    for (int i = 0; i < 100; ++i)
        counting[size_t(2 * i)] = counting[size_t(2 * i + 1)] = int16_t(i);
    stalled.streamAppend(&stream, counting.data(), 100);
    stalled.streamTrim(30);
    EXPECT_EQ(stalled.streamQueued(), 30u);
    EXPECT_EQ(left(mixFrames(stalled, 1)), std::vector<int>{70}) << "the newest sound is kept";
    stalled.streamTrim(100);
    EXPECT_EQ(stalled.streamQueued(), 29u) << "a shorter queue is left as it is";
}

// StartSound's flags through the movie's sound output.
TEST(MovieSound, StopAndNoMultiple)
{
    DefineSound def;
    def.soundId = 5;
    def.soundFormat = SoundFormat::UncompressedLittleEndian;
    def.soundRate = SoundRate::Rate44100;
    def.soundSize16Bit = true;
    def.soundSampleCount = 1000;
    def.soundData = Bytes(2000, 0x10);
    const SoundCharacter sound(def);
    Mixer m;
    MovieSound out(m, 12);
    SoundInfo start;
    SoundInfo noMultiple;
    noMultiple.syncNoMultiple = true;
    SoundInfo stop;
    stop.syncStop = true;
    out.startSound(sound, start, nullptr);
    out.startSound(sound, start, nullptr);
    EXPECT_EQ(m.voices(), 2) << "a plain start plays over itself";
    out.startSound(sound, noMultiple, nullptr);
    EXPECT_EQ(m.voices(), 2) << "no-multiple leaves a playing sound alone";
    out.startSound(sound, stop, nullptr);
    EXPECT_EQ(m.voices(), 0);
    out.startSound(sound, noMultiple, nullptr);
    EXPECT_EQ(m.voices(), 1);
    EXPECT_EQ(out.samples(def).get(), out.samples(def).get()) << "decoded once";
    out.stopAll();
    EXPECT_EQ(m.voices(), 0);
}

} // namespace
