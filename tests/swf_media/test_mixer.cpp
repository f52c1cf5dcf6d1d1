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
        Mixer m;
        m.start(ramp(4), &c, c.info);
        EXPECT_EQ(left(mixFrames(m, 10)), c.expectLeft) << c.name;
        EXPECT_EQ(m.voices(), 0) << c.name << ": the voice ends";
    }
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

TEST(Mixer, SumsClipsAndBoundsItsVoices)
{
    Mixer m;
    auto loud = std::make_shared<StereoSamples>(StereoSamples{30000, -30000, 30000, -30000});
    m.start(loud, nullptr, SoundInfo{});
    m.start(loud, nullptr, SoundInfo{});
    const auto out = mixFrames(m, 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);

    Mixer bounded;
    std::vector<uint64_t> ids;
    for (int i = 0; i < Mixer::MaxVoices + 5; ++i)
        ids.push_back(bounded.start(ramp(100), nullptr, SoundInfo{}));
    EXPECT_EQ(bounded.voices(), Mixer::MaxVoices);
    EXPECT_FALSE(bounded.voicePlaying(ids.front())) << "the oldest gave way";
    EXPECT_TRUE(bounded.voicePlaying(ids.back()));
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
