// The script's Sound object on the movie's mixer: attachSound on an exported sound, start with
// offset and loops, volume, pan and transform by clip or for the whole movie, duration,
// position, stop and onSoundComplete; loadSound of MP3 files; stopAllSounds; button sounds.
#include "actionasm.h"
#include "audiofixtures.h"
#include "media/mixer.h"
#include "media/moviesound.h"
#include "script/builtins.h"
#include "script/clip.h"
#include "script/dataloader.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace swf;
using namespace swf::script;
using namespace testmovie;

namespace {

constexpr int Level = 1000;

// `samples` of 16-bit mono PCM at 44.1 kHz, every sample `level`.
DefineSound pcm(uint16_t id, int samples, int level = Level)
{
    DefineSound snd;
    snd.soundId = id;
    snd.soundFormat = SoundFormat::UncompressedLittleEndian;
    snd.soundRate = SoundRate::Rate44100;
    snd.soundSize16Bit = true;
    snd.soundSampleCount = uint32_t(samples);
    Bytes data;
    for (int i = 0; i < samples; ++i) {
        data.push_back(uint8_t(level & 0xFF));
        data.push_back(uint8_t((level >> 8) & 0xFF));
    }
    snd.soundData = data;
    return snd;
}

// A 0.1 s sound exported as "Beep", a sprite placed as "clip", then `more`.
std::vector<Tag> beepMovie(std::vector<Tag> more = {})
{
    std::vector<Tag> tags{tag(TagCode::DefineSound, pcm(7, 4410)),
                          tag(TagCode::ExportAssets, ExportAssets{{ExportedAsset{7, "Beep"}}}),
                          sprite(9, {showFrame()}), placeNamed(1, 9, "clip")};
    tags.insert(tags.end(), more.begin(), more.end());
    tags.push_back(showFrame());
    return tags;
}

struct SoundStage
{
    explicit SoundStage(std::vector<Tag> tags, uint8_t version = 6) : stage(scripttest::movieOf(version, std::move(tags)))
    {
        stage.player->setSoundOutput(&sound);
        stage.player->tick();
    }
    Engine &engine() { return *stage.engine; }
    Value clip()
    {
        TimelineInstance *t = stage.player->root().displayList().begin()->second.timeline.get();
        return Value(static_cast<Object *>(engine().clipObject(t)));
    }
    Value make(std::vector<Value> args = {})
    {
        return engine().construct(engine().global()->get(engine(), "Sound").asObject(), args);
    }
    Value call(const Value &obj, const char *method, std::vector<Value> args = {})
    {
        return engine().callMethod(obj, method, args);
    }
    Value get(const Value &obj, const char *name) { return obj.asObject()->get(engine(), name); }
    std::vector<int16_t> hear(size_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        mixer.mix(out.data(), frames);
        return out;
    }

    media::Mixer mixer;
    media::MovieSound sound{mixer, 12};
    scripttest::Stage stage;
};

Value text(const char *s) { return Value(std::string(s)); }

int completions = 0;
Value countCompletion(NativeCall &)
{
    ++completions;
    return {};
}

TEST(SoundObject, AttachStartWithOffsetAndLoopsThenCompleteOnce)
{
    SoundStage s(beepMovie());
    const Value snd = s.make();
    EXPECT_TRUE(s.call(snd, "getDuration").isUndefined()) << "nothing attached yet";
    EXPECT_TRUE(s.get(snd, "duration").isUndefined());
    s.call(snd, "attachSound", {text("beep")}); // export names compare without case
    EXPECT_EQ(s.call(snd, "getDuration").asNumber(), 100);
    EXPECT_EQ(s.get(snd, "duration").asNumber(), 100);
    EXPECT_EQ(s.get(snd, "position").asNumber(), 0) << "not started";
    snd.asObject()->set(s.engine(), "onSoundComplete",
                        Value(static_cast<Object *>(s.engine().makeNative("done", countCompletion))));
    completions = 0;
    s.call(snd, "start", {Value(0.05), Value(2.0)}); // from 50 ms on, twice
    auto heard = s.hear(2205);
    EXPECT_EQ(heard[0], Level);
    EXPECT_EQ(s.get(snd, "position").asNumber(), 100) << "at the end of the first pass";
    s.stage.player->tick();
    EXPECT_EQ(completions, 0) << "still playing";
    heard = s.hear(4420);
    EXPECT_EQ(heard[2 * 4409], Level) << "the second pass plays the whole sound, from its start";
    EXPECT_EQ(heard[2 * 4410], 0);
    s.stage.player->tick();
    EXPECT_EQ(completions, 1);
    s.stage.player->tick();
    EXPECT_EQ(completions, 1) << "told once";
}

TEST(SoundObject, VolumeAndPanBelongToTheClipAndTheMoviesActsOnTop)
{
    SoundStage s(beepMovie());
    const Value onClip = s.make({s.clip()});
    const Value other = s.make({s.clip()});
    const Value movieWide = s.make();
    s.call(onClip, "attachSound", {text("Beep")});
    EXPECT_EQ(s.call(onClip, "getVolume").asNumber(), 100);
    EXPECT_EQ(s.call(onClip, "getPan").asNumber(), 0);
    s.call(onClip, "setVolume", {Value(50.0)});
    EXPECT_EQ(s.call(other, "getVolume").asNumber(), 50) << "Sound objects on one clip share its volume";
    EXPECT_EQ(s.call(movieWide, "getVolume").asNumber(), 100);
    s.call(onClip, "start");
    EXPECT_EQ(s.hear(1)[0], Level / 2);
    s.call(movieWide, "setVolume", {Value(50.0)});
    EXPECT_EQ(s.hear(1)[0], Level / 4) << "the movie's volume acts on top of the clip's";
    s.call(movieWide, "setVolume", {Value(100.0)});
    s.call(onClip, "setPan", {Value(-1e20)});
    EXPECT_EQ(s.call(onClip, "getPan").asNumber(), -100) << "far past the left is all the way left";
    s.call(onClip, "setPan", {Value(1e20)});
    EXPECT_EQ(s.call(onClip, "getPan").asNumber(), 100);
    s.call(onClip, "setPan", {Value(-100.0)});
    EXPECT_EQ(s.call(onClip, "getPan").asNumber(), -100);
    EXPECT_EQ(s.call(onClip, "getVolume").asNumber(), 50) << "pan keeps the volume";
    auto heard = s.hear(1);
    EXPECT_EQ(heard[0], Level / 2);
    EXPECT_EQ(heard[1], 0) << "panned left: the right side is silent";
    Object *t = s.engine().makeObject();
    t->set(s.engine(), "ll", Value(0.0));
    t->set(s.engine(), "lr", Value(100.0));
    s.call(onClip, "setTransform", {Value(t)});
    const Value back = s.call(onClip, "getTransform");
    EXPECT_EQ(s.get(back, "ll").asNumber(), 0);
    EXPECT_EQ(s.get(back, "lr").asNumber(), 100);
    EXPECT_EQ(s.get(back, "rr").asNumber(), 0) << "parts not given stay as they were (panned left)";
    heard = s.hear(1);
    EXPECT_EQ(heard[0], 0);
    EXPECT_EQ(heard[1], Level / 2) << "left goes right";
}

// Which sounds a Sound made with each argument acts on: null and undefined name no clip (the
// whole movie's, shared with one made without), _root is a clip with a volume of its own, and
// what is no clip gives a Sound with no volume at all.
TEST(SoundObject, TheArgumentNamesTheClipOrTheWholeMovie)
{
    SoundStage s(beepMovie());
    Player &player = *s.stage.player;
    const Value root(static_cast<Object *>(s.engine().clipObjectOf(player.levelOf(player.root()))));
    const Value movieWide = s.make();
    s.call(movieWide, "setVolume", {Value(95.0)});
    struct Case
    {
        const char *name;
        Value arg;
        double volume; // NaN: undefined
    };
    const Case cases[] = {
        {"null", Value::null(), 95},
        {"undefined", Value(), 95},
        {"_root", root, 100},
        {"a number", Value(33.0), std::nan("")},
    };
    for (const Case &c : cases) {
        const Value v = s.call(s.make({c.arg}), "getVolume");
        if (std::isnan(c.volume))
            EXPECT_TRUE(v.isUndefined()) << c.name;
        else
            EXPECT_EQ(v.asNumber(), c.volume) << c.name;
    }
    // The root's volume acts on what the root's Sound starts, the movie's on top of it.
    const Value onRoot = s.make({root});
    s.call(onRoot, "setVolume", {Value(50.0)});
    EXPECT_EQ(s.call(s.make({root}), "getVolume").asNumber(), 50) << "Sounds on _root share its volume";
    EXPECT_EQ(s.call(movieWide, "getVolume").asNumber(), 95);
    s.call(movieWide, "setVolume", {Value(100.0)});
    s.call(onRoot, "attachSound", {text("Beep")});
    s.call(onRoot, "start");
    EXPECT_EQ(s.hear(1)[0], Level / 2);
}

TEST(SoundObject, AClipGoneHasNoVolumeAndOneMadeAgainStartsAfresh)
{
    SoundStage s(beepMovie());
    Player &player = *s.stage.player;
    DisplayObject *level = player.levelOf(player.root());
    ASSERT_NE(level, nullptr);
    DisplayObject *made = player.createEmpty(*level, "dyn", 5);
    ASSERT_NE(made, nullptr);
    const Value onClip = s.make({Value(static_cast<Object *>(s.engine().clipObjectOf(made)))});
    s.call(onClip, "setVolume", {Value(30.0)});
    EXPECT_EQ(s.call(onClip, "getVolume").asNumber(), 30);
    ASSERT_TRUE(player.remove(*made));
    EXPECT_TRUE(s.call(onClip, "getVolume").isUndefined()) << "the clip is gone";
    DisplayObject *again = player.createEmpty(*level, "dyn", 5);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(s.call(onClip, "getVolume").asNumber(), 100) << "a new clip at the same path";
}

// An onUnload keeps a removed clip on the stage until its unload event. Version 5 code no longer
// reaches its sounds then; from version 6 on its Sound keeps them until the clip is gone.
TEST(SoundObject, ARemovedClipWaitingForItsUnloadKeepsItsSoundsFromVersion6)
{
    for (const uint8_t version : {5, 6}) {
        SCOPED_TRACE(int(version));
        SoundStage s(beepMovie(), version);
        Player &player = *s.stage.player;
        DisplayObject *made = player.createEmpty(*player.levelOf(player.root()), "dyn", 5);
        ASSERT_NE(made, nullptr);
        ClipObject *clip = s.engine().clipObjectOf(made);
        const Value onClip = s.make({Value(static_cast<Object *>(clip))});
        s.call(onClip, "setVolume", {Value(30.0)});
        clip->set(s.engine(), "onUnload", Value(static_cast<Object *>(s.engine().makeNative("bye", countCompletion))));
        ASSERT_TRUE(player.remove(*made));
        ASSERT_TRUE(made->leaving);
        const Value v = s.call(onClip, "getVolume");
        if (version < 6)
            EXPECT_TRUE(v.isUndefined());
        else
            EXPECT_EQ(v.asNumber(), 30);
    }
}

TEST(SoundObject, StopByClipByNameOrAll)
{
    SoundStage s(beepMovie());
    const Value onClip = s.make({s.clip()});
    const Value movieWide = s.make();
    s.call(onClip, "attachSound", {text("beep")});
    s.call(movieWide, "attachSound", {text("beep")});
    s.call(onClip, "start");
    s.call(movieWide, "start");
    EXPECT_EQ(s.mixer.voices(), 2);
    s.call(onClip, "stop");
    EXPECT_EQ(s.mixer.voices(), 1) << "a clip's Sound stops that clip's sounds";
    s.call(movieWide, "start");
    s.call(movieWide, "stop", {text("nothing exported so")});
    EXPECT_EQ(s.mixer.voices(), 2);
    s.call(movieWide, "stop", {text("beep")});
    EXPECT_EQ(s.mixer.voices(), 0);
    // Unattached or unknown: nothing plays, nothing breaks.
    const Value lone = s.make();
    s.call(lone, "attachSound", {text("missing")});
    s.call(lone, "start");
    EXPECT_EQ(s.mixer.voices(), 0);
    EXPECT_TRUE(s.call(lone, "getDuration").isUndefined());
}

// A sprite whose first frame starts a long sound: the clip's Sound turns it down and stops it.
TEST(SoundObject, ActsOnTheSoundsItsClipsTimelineStarts)
{
    StartSound start;
    start.soundId = 8;
    SoundStage s({tag(TagCode::DefineSound, pcm(8, 44100)), sprite(9, {tag(TagCode::StartSound, start), showFrame()}),
                  placeNamed(1, 9, "clip"), showFrame()});
    ASSERT_EQ(s.mixer.voices(), 1);
    const Value onClip = s.make({s.clip()});
    s.call(onClip, "setVolume", {Value(25.0)});
    EXPECT_EQ(s.hear(1)[0], Level / 4);
    s.call(s.make(), "setVolume", {Value(50.0)});
    EXPECT_EQ(s.hear(1)[0], Level / 8);
    s.call(onClip, "stop");
    EXPECT_EQ(s.mixer.voices(), 0);
}

TEST(SoundObject, MethodsOfVersion6AreAbsentFromVersion5Files)
{
    SoundStage v5(beepMovie(), 5);
    Object *proto5 = v5.engine().prototypeOf("Sound");
    ASSERT_NE(proto5, nullptr);
    EXPECT_TRUE(proto5->get(v5.engine(), "getDuration").isUndefined());
    EXPECT_TRUE(proto5->get(v5.engine(), "setVolume").isObject());
    SoundStage v6(beepMovie(), 6);
    EXPECT_TRUE(v6.engine().prototypeOf("Sound")->get(v6.engine(), "getDuration").isObject());
}

// Files by name, as the movie's folder or the course archive would give them.
struct MemoryLoader final : DataLoader
{
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    std::optional<std::string> load(const std::string &url) override
    {
        asked.push_back(url);
        const auto it = files.find(url);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// What onLoad heard, and whether loadSound had returned by then.
std::vector<Value> loadArgs;
bool loadReturned = false;
Value recordLoad(NativeCall &call)
{
    EXPECT_FALSE(loadReturned) << "onLoad comes before loadSound returns";
    loadArgs.push_back(call.arg(0));
    return {};
}

constexpr int Mp3Rate = 22050;

// A quarter of a second of the two tones, mono, as an MP3 file.
const audiofixture::Encoded &toneMp3()
{
    static const audiofixture::Encoded e =
        audiofixture::encode("libmp3lame", Mp3Rate, 1, audiofixture::signal(Mp3Rate, 1, Mp3Rate / 4), 48000);
    return e;
}

std::string fileOf(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A Sound on the clip, with onLoad and onSoundComplete recorded, over files from a loader.
struct LoadStage : SoundStage
{
    LoadStage() : SoundStage(beepMovie())
    {
        loader->files["tone.mp3"] = fileOf(toneMp3().bytes);
        setDataLoader(engine(), loader);
        snd = make({clip()});
        Object *o = snd.asObject();
        o->set(engine(), "onLoad", Value(static_cast<Object *>(engine().makeNative("onLoad", recordLoad))));
        o->set(engine(), "onSoundComplete", Value(static_cast<Object *>(engine().makeNative("done", countCompletion))));
        loadArgs.clear();
        completions = 0;
    }
    void load(const std::string &url, bool streaming)
    {
        loadReturned = false;
        call(snd, "loadSound", {Value(url), Value(streaming)});
        loadReturned = true;
    }
    std::shared_ptr<MemoryLoader> loader = std::make_shared<MemoryLoader>();
    Value snd;
};

// The sound's length in ms: its MP3 frames of 576 samples.
double toneMs()
{
    return std::round(double(toneMp3().packets.size()) * 576 * 1000 / Mp3Rate);
}

TEST(LoadSound, AStreamingMp3PlaysAsItLoadsAndTellsItsEnd)
{
    ASSERT_TRUE(toneMp3().error.empty()) << toneMp3().error;
    LoadStage s;
    EXPECT_TRUE(s.call(s.snd, "getBytesTotal").isUndefined()) << "nothing loaded yet";
    s.load("tone.mp3", true);
    ASSERT_EQ(loadArgs.size(), 1u);
    EXPECT_TRUE(loadArgs[0].isBoolean() && loadArgs[0].asBoolean());
    EXPECT_EQ(s.call(s.snd, "getBytesLoaded").asNumber(), double(toneMp3().bytes.size()));
    EXPECT_EQ(s.call(s.snd, "getBytesTotal").asNumber(), double(toneMp3().bytes.size()));
    EXPECT_EQ(s.get(s.snd, "duration").asNumber(), toneMs());
    EXPECT_EQ(s.call(s.snd, "getDuration").asNumber(), toneMs());
    EXPECT_EQ(s.get(s.snd, "position").asNumber(), 0);
    ASSERT_EQ(s.mixer.voices(), 1) << "playing without start()";

    s.call(s.snd, "setVolume", {Value(50.0)}); // the clip's volume reaches it
    const std::vector<int16_t> heard = s.hear(8820);
    EXPECT_EQ(s.get(s.snd, "position").asNumber(), 200);
    EXPECT_GT(audiofixture::bestCorrelation(heard, 0, 440, 1000, 2000, 2205, 4410), 0.9);
    EXPECT_NEAR(audiofixture::rms(heard, 0, 4410, 2205), 0.2693 / 2, 0.02);
    EXPECT_EQ(heard[2 * 5000], heard[2 * 5000 + 1]) << "mono on both sides";
    s.stage.player->tick();
    EXPECT_EQ(completions, 0) << "still playing";
    s.hear(size_t(toneMs() * 44.1) - 8820 + 64);
    s.stage.player->tick();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(s.get(s.snd, "position").asNumber(), toneMs()) << "at its end";
    s.stage.player->tick();
    EXPECT_EQ(completions, 1) << "told once";
    EXPECT_EQ(loadArgs.size(), 1u);
}

// An event sound waits for start(); each start plays it once more, on top. A streaming one has
// one voice, which start() begins again. Loops and offsets as for attached sounds.
TEST(LoadSound, StartPlaysTheLoadedSoundEventOrStreaming)
{
    LoadStage s;
    s.call(s.snd, "attachSound", {text("Beep")});
    s.load("tone.mp3", false);
    EXPECT_EQ(s.mixer.voices(), 0) << "an event sound waits for start()";
    s.call(s.snd, "attachSound", {text("Beep")});
    EXPECT_EQ(s.get(s.snd, "duration").asNumber(), toneMs()) << "the loaded sound wins over the attached";
    s.call(s.snd, "start");
    s.call(s.snd, "start", {Value(0.1)});
    EXPECT_EQ(s.mixer.voices(), 2);
    EXPECT_EQ(s.get(s.snd, "position").asNumber(), 100) << "the last start's, from its offset";
    s.call(s.snd, "stop");
    EXPECT_EQ(s.mixer.voices(), 0);
    s.call(s.snd, "start", {Value(0.0), Value(3.0)});
    const size_t length = size_t(toneMs() * 44.1);
    s.hear(2 * length + 2205);
    EXPECT_EQ(s.mixer.voices(), 1) << "in its third pass";
    s.hear(length);
    EXPECT_EQ(s.mixer.voices(), 0);

    s.load("tone.mp3", true);
    EXPECT_EQ(s.mixer.voices(), 1);
    s.hear(4410);
    s.call(s.snd, "start", {Value(0.05), Value(4.0)});
    EXPECT_EQ(s.mixer.voices(), 1) << "a streaming sound begins again, not twice";
    EXPECT_EQ(s.get(s.snd, "position").asNumber(), 50);
    s.hear(length);
    EXPECT_EQ(s.mixer.voices(), 0) << "once: no loops for streaming sounds";
}

// What cannot be had, or is no MP3, loads nothing: onLoad(false), no duration, and nothing for
// start() to play; the network is never asked for anything.
TEST(LoadSound, WhatIsNoLocalMp3LoadsNothing)
{
    static const char head[] = "RIFF\x24\x10\x00\x00WAVEfmt ";
    const std::string wav = std::string(head, sizeof head - 1) + std::string(200, '\x7f');
    enum class Stored { Nothing, Mp3, Wav }; // what the loader holds under the name
    struct Case
    {
        const char *url;
        Stored stored;
        std::optional<double> bytes; // what getBytesTotal then says
        bool asked;                  // whether the loader was asked
    };
    const Case cases[] = {
        {"missing.mp3", Stored::Nothing, std::nullopt, true},
        {"tone.wav", Stored::Wav, double(wav.size()), true},
        {"http://example.com/tone.mp3", Stored::Mp3, std::nullopt, false},
        {"HTTPS://example.com/tone.mp3", Stored::Mp3, std::nullopt, false},
        {"ftp://example.com/tone.mp3", Stored::Mp3, std::nullopt, false},
        {"", Stored::Mp3, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        LoadStage s;
        if (c.stored != Stored::Nothing)
            s.loader->files[c.url] = c.stored == Stored::Wav ? wav : fileOf(toneMp3().bytes);
        s.load("tone.mp3", false);
        ASSERT_EQ(s.get(s.snd, "duration").asNumber(), toneMs());
        s.loader->asked.clear();
        s.load(c.url, true);
        EXPECT_EQ(s.loader->asked.size(), c.asked ? 1u : 0u);
        ASSERT_EQ(loadArgs.size(), 2u);
        EXPECT_TRUE(loadArgs[1].isBoolean() && !loadArgs[1].asBoolean());
        EXPECT_TRUE(s.get(s.snd, "duration").isUndefined()) << "the sound loaded before is let go";
        EXPECT_TRUE(s.call(s.snd, "getPosition").isUndefined());
        const Value total = s.call(s.snd, "getBytesTotal");
        if (c.bytes)
            EXPECT_EQ(total.asNumber(), *c.bytes);
        else
            EXPECT_TRUE(total.isUndefined());
        s.call(s.snd, "start");
        EXPECT_EQ(s.mixer.voices(), 0);
    }
}

// A lesson's buttons start and stop sounds all the while: each way a sound stops lets go of its
// Sound object, however many times it happens; sounds that play keep theirs until they end.
TEST(SoundObject, StoppedSoundsLetTheirObjectsGo)
{
    enum class Way { Stop, StopByName, StopAllSounds, StartAgainStreaming, Playing };
    struct Case
    {
        const char *name;
        bool loaded;  // the loaded MP3, or the attached sound
        Way way;
        size_t kept;  // Sound objects held for playing sounds after the cycles and a tick
    };
    const Case cases[] = {
        {"stop()", false, Way::Stop, 0},
        {"stop(name)", false, Way::StopByName, 0},
        {"stopAllSounds", false, Way::StopAllSounds, 0},
        {"a loaded sound, stop()", true, Way::Stop, 0},
        {"a loaded sound, stopAllSounds", true, Way::StopAllSounds, 0},
        {"a loaded streaming sound started again", true, Way::StartAgainStreaming, 1},
        {"sounds left playing, once they end", false, Way::Playing, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadStage s;
        if (c.loaded)
            s.load("tone.mp3", c.way == Way::StartAgainStreaming);
        else
            s.call(s.snd, "attachSound", {text("Beep")});
        s.mixer.stopAll();
        s.stage.player->tick();
        ASSERT_EQ(soundObjectsPlaying(s.engine()), 0u);
        for (int i = 0; i < 500; ++i) {
            // A new Sound each time, as a button's handler makes one.
            const Value snd = i == 0 || c.way == Way::StartAgainStreaming ? s.snd : s.make({s.clip()});
            if (c.loaded && snd.asObject() != s.snd.asObject())
                s.call(snd, "loadSound", {text("tone.mp3"), Value(false)});
            else if (!c.loaded)
                s.call(snd, "attachSound", {text("Beep")});
            s.call(snd, "start");
            if (c.way == Way::Stop)
                s.call(snd, "stop");
            else if (c.way == Way::StopByName)
                s.call(snd, "stop", {text("Beep")});
            else if (c.way == Way::StopAllSounds)
                s.engine().stopSounds();
            if (c.way == Way::Playing && i == 20)
                break;
        }
        s.stage.player->tick();
        if (c.way == Way::Playing) {
            EXPECT_EQ(soundObjectsPlaying(s.engine()), size_t(s.mixer.voices())) << "one a voice, while they play";
            EXPECT_GT(s.mixer.voices(), 1);
            s.hear(44100);
            s.stage.player->tick();
        }
        EXPECT_EQ(soundObjectsPlaying(s.engine()), c.kept);
        EXPECT_LE(s.mixer.voices(), 1);
    }
}

// The Sound objects let go are collected: the heap does not grow with start and stop.
TEST(SoundObject, StartAndStopLeaveNothingForTheCollector)
{
    LoadStage s;
    const size_t before = s.engine().heap().size();
    for (size_t i = 0; i < swf::script::ScriptLimits::GcEvery + 1000; ++i) {
        const Value snd = s.make({s.clip()});
        s.call(snd, "attachSound", {text("Beep")});
        s.call(snd, "start");
        s.call(snd, "stop");
    }
    s.engine().maybeCollect();
    EXPECT_LT(s.engine().heap().size(), before + 1000);
    EXPECT_EQ(s.mixer.voices(), 0);
}

// Loaded narrations are not the sounds that give way when every voice is taken: a lesson's
// clicks cannot silence them, and the one that gave way lets its Sound object go.
TEST(LoadSound, ANarrationKeepsItsVoiceWhenEveryVoiceIsTaken)
{
    LoadStage s;
    for (int i = 0; i < media::Mixer::MaxVoices; ++i) {
        const Value loop = s.make({s.clip()});
        s.call(loop, "attachSound", {text("Beep")});
        s.call(loop, "start", {Value(0.0), Value(100.0)});
    }
    ASSERT_EQ(s.mixer.voices(), media::Mixer::MaxVoices);
    ASSERT_EQ(soundObjectsPlaying(s.engine()), size_t(media::Mixer::MaxVoices));
    s.load("tone.mp3", true);
    EXPECT_EQ(s.mixer.voices(), media::Mixer::MaxVoices);
    EXPECT_EQ(soundObjectsPlaying(s.engine()), size_t(media::Mixer::MaxVoices)) << "one clip sound gave way";
    const Value click = s.make({s.clip()});
    s.call(click, "attachSound", {text("Beep")});
    s.call(click, "start");
    EXPECT_EQ(s.mixer.voices(), media::Mixer::MaxVoices);
    s.hear(4410);
    EXPECT_EQ(s.get(s.snd, "position").asNumber(), 100) << "the narration plays on";
    s.hear(size_t(toneMs() * 44.1));
    s.stage.player->tick();
    EXPECT_EQ(completions, 1) << "and ends";
}

// A narration's tags: its ID3v2 frames at the start and its ID3v1 tag at the end become the
// sound's id3 object, onID3 hears of them before onLoad, and the next file's tags (or none)
// replace them. The sound itself plays as it would untagged.
int id3Calls = 0;
Value recordId3(NativeCall &)
{
    EXPECT_TRUE(loadArgs.empty()) << "onID3 before onLoad";
    ++id3Calls;
    return {};
}

TEST(LoadSound, TheFilesTagsBecomeItsId3)
{
    // ID3v2.3: the title in UTF-16, then 64 bytes of padding.
    std::string tagged = std::string("ID3\x03\x00\x00\x00\x00\x00", 10);
    const std::u16string title = u"Aula 2: press\u00e3o";
    std::string frame = "TIT2" + std::string("\x00\x00\x00", 3) + char(3 + title.size() * 2) + std::string(2, '\0');
    frame += "\x01\xFF\xFE";
    for (char16_t c : title)
        frame += std::string{char(c & 0xFF), char(c >> 8)};
    const size_t body = frame.size() + 64;
    tagged[8] = char(body >> 7);
    tagged[9] = char(body & 0x7F);
    tagged += frame + std::string(64, '\0') + fileOf(toneMp3().bytes);
    // ID3v1.1 at the end: an artist and track 2.
    std::string artist = "Prof. Jo\xE3o";
    artist.resize(30, '\0');
    std::string v1 = "TAG" + std::string(30, '\0') + artist + std::string(30 + 4 + 29, '\0');
    v1 += std::string{'\x02', '\xFF'};
    ASSERT_EQ(v1.size(), 128u);
    tagged += v1;

    LoadStage s;
    s.loader->files["aula2.mp3"] = tagged;
    s.snd.asObject()->set(s.engine(), "onID3",
                          Value(static_cast<Object *>(s.engine().makeNative("onID3", recordId3))));
    id3Calls = 0;
    s.load("aula2.mp3", false);
    EXPECT_EQ(id3Calls, 1);
    ASSERT_EQ(loadArgs.size(), 1u);
    EXPECT_TRUE(loadArgs[0].asBoolean());
    EXPECT_EQ(s.get(s.snd, "duration").asNumber(), toneMs()) << "the tags are no sound";
    const Value id3 = s.get(s.snd, "id3");
    ASSERT_TRUE(id3.asObject());
    const auto field = [&](const char *name) { return toString(s.engine(), s.get(id3, name), 6); };
    EXPECT_EQ(field("songname"), "Aula 2: press\xC3\xA3o");
    EXPECT_EQ(field("TIT2"), "Aula 2: press\xC3\xA3o");
    EXPECT_EQ(field("artist"), "Prof. Jo\xC3\xA3o");
    EXPECT_EQ(field("track"), "2");
    EXPECT_TRUE(s.get(id3, "album").isUndefined());

    s.load("tone.mp3", false);
    EXPECT_TRUE(s.get(s.snd, "id3").isUndefined()) << "an untagged file leaves none";
    EXPECT_EQ(id3Calls, 1);
}

// stopAllSounds (the StopSounds action) silences event sounds and the stream alike.
TEST(StopAllSounds, ReachesTheMixer)
{
    StartSound start;
    start.soundId = 8;
    SoundStreamHead h;
    h.version = 2;
    h.playbackSoundRate = h.streamSoundRate = SoundRate::Rate44100;
    h.playbackSoundSize16Bit = h.streamSoundSize16Bit = true;
    h.streamSoundCompression = SoundFormat::UncompressedLittleEndian;
    h.streamSoundSampleCount = 3675;
    const DefineSound block = pcm(0, 3675, 300);
    SoundStage s({tag(TagCode::DefineSound, pcm(8, 44100)), tag(TagCode::SoundStreamHead2, h),
                  tag(TagCode::StartSound, start), tag(TagCode::SoundStreamBlock, SoundStreamBlock{block.soundData})});
    ASSERT_EQ(s.mixer.voices(), 1);
    ASSERT_GT(s.mixer.streamQueued(), 0u);
    s.engine().runActions(&s.stage.player->root(), scripttest::Asm().op(ActionCode::StopSounds).bytes());
    EXPECT_EQ(s.mixer.voices(), 0);
    EXPECT_EQ(s.mixer.streamQueued(), 0u);
    EXPECT_EQ(s.hear(1)[0], 0);
}

// DefineButtonSound: rolling over the button plays its over sound, pressing its down sound,
// each from the movie the button comes from.
TEST(ButtonSounds, PlayAsThePointerChangesTheButtonsState)
{
    DefineButtonSound sounds;
    sounds.buttonId = 10;
    sounds.sounds[1].soundId = 7; // idle to over
    sounds.sounds[2].soundId = 8; // over to down
    SoundStage s({tag(TagCode::DefineSound, pcm(7, 4410, 100)), tag(TagCode::DefineSound, pcm(8, 4410, 200)),
                  rectShape(1, Rgba{255, 0, 0, 255}, 0, 0, 20, 20), button2(10, {buttonRecord(1, 1, "uodh")}),
                  tag(TagCode::DefineButtonSound, sounds), place(1, 10, translate(40, 40)), showFrame()});
    s.stage.player->mouseMove(10 * 20, 10 * 20); // twips
    EXPECT_EQ(s.mixer.voices(), 0) << "away from the button";
    s.stage.player->mouseMove(50 * 20, 50 * 20);
    ASSERT_EQ(s.mixer.voices(), 1);
    EXPECT_EQ(s.hear(1)[0], 100);
    s.stage.player->mouseDown(50 * 20, 50 * 20);
    EXPECT_EQ(s.mixer.voices(), 2);
    EXPECT_EQ(s.hear(1)[0], 300);
}

} // namespace
