// swfrender --audio on a movie with MP3 stream sound and an event sound, and on one whose script
// loads an MP3 file beside it: the file written is what a listener hears, in length, level and
// timing.
#include "actionasm.h"
#include "audiofixtures.h"
#include "format/writer.h"
#include "moviebuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace swf;
using namespace testmovie;
using namespace audiofixture;

namespace {

constexpr int Fps = 12;
constexpr int StreamRate = 22050;
constexpr int Frames = 36; // three seconds

// MP3 stream blocks, one a frame: each holds the MP3 frames that cover its share of the sound,
// with the seek samples that say where in the first of them the frame begins.
std::vector<Tag> mp3Stream(const Encoded &e, int mp3FrameSamples)
{
    SoundStreamHead h;
    h.version = 2;
    h.playbackSoundRate = h.streamSoundRate = SoundRate::Rate22050;
    h.playbackSoundSize16Bit = h.streamSoundSize16Bit = true;
    h.streamSoundCompression = SoundFormat::Mp3;
    h.streamSoundSampleCount = StreamRate / Fps;
    h.latencySeek = int16_t(e.delay);
    std::vector<Tag> tags{tag(TagCode::SoundStreamHead2, h)};
    const double perFrame = double(StreamRate) / Fps;
    size_t next = 0;
    for (int k = 0; k < Frames; ++k) {
        const double begin = k * perFrame + e.delay; // in decoded samples
        const double end = (k + 1) * perFrame + e.delay;
        Bytes data(4);
        const size_t first = next;
        while (next < e.packets.size() && double(next) * mp3FrameSamples < end) {
            data.insert(data.end(), e.packets[next].begin(), e.packets[next].end());
            ++next;
        }
        const int seek = int(std::lround(begin - double(first) * mp3FrameSamples));
        const int count = int(std::lround(end) - std::lround(begin));
        data[0] = uint8_t(count & 0xFF);
        data[1] = uint8_t(count >> 8);
        data[2] = uint8_t(seek & 0xFF);
        data[3] = uint8_t((seek >> 8) & 0xFF);
        if (next > first)
            tags.push_back(tag(TagCode::SoundStreamBlock, SoundStreamBlock{std::move(data)}));
        tags.push_back(showFrame());
    }
    return tags;
}

std::vector<int16_t> readWav(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44)
        return {};
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

TEST(SwfrenderAudio, StreamSoundKeepsItsFramesTime)
{
    const Encoded e = encode("libmp3lame", StreamRate, 1, signal(StreamRate, 1, StreamRate * Frames / Fps), 64000);
    ASSERT_TRUE(e.error.empty()) << e.error;
    std::vector<Tag> tags = mp3Stream(e, 576);
    // A short PCM click on frame 24, on top.
    DefineSound click;
    click.soundId = 2;
    click.soundFormat = SoundFormat::UncompressedLittleEndian;
    click.soundRate = SoundRate::Rate44100;
    click.soundSize16Bit = true;
    click.soundSampleCount = 441;
    Bytes clickData;
    for (int i = 0; i < 441; ++i) {
        clickData.push_back(0x00);
        clickData.push_back(0x40); // 16384
    }
    click.soundData = clickData;
    tags.insert(tags.begin(), tag(TagCode::DefineSound, click));
    int shown = 0;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (std::holds_alternative<ShowFrame>(it->body) && ++shown == 24) {
            tags.insert(it, tag(TagCode::StartSound, StartSound{2, {}}));
            break;
        }
    }
    const auto bytes = writeMovie(movie(tags, 100, 100, Fps));
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const std::string swf = std::string(LUMORA_TEST_OUT) + "/stream-tone.swf";
    const std::string wav = std::string(LUMORA_TEST_OUT) + "/stream-tone.wav";
    {
        std::ofstream out(swf, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes->data()), std::streamsize(bytes->size()));
    }
    std::remove(wav.c_str());
    const std::string command = std::string(SWFRENDER) + " " + swf + " --audio " + wav + " --ticks " + std::to_string(Frames) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::vector<int16_t> heard = readWav(wav);
    ASSERT_EQ(heard.size(), size_t(Frames) * 3675 * 2) << "N frame intervals of stereo sound";
    // The tone from its start, in time with the frames: no lag search.
    EXPECT_GT(correlation(heard, 0, 440, 1000, 0, 4410, 44100), 0.95);
    EXPECT_GT(correlation(heard, 1, 440, 1000, 0, 4410, 44100), 0.95);
    EXPECT_NEAR(rms(heard, 0, 4410, 44100), 0.2693, 0.03);
    // The click lands on frame 24, 23 frame intervals in: no later than that frame's stream
    // sound, and no more than the stream's lead (40 ms) and one 10 ms slice before it.
    auto residual = [&](size_t i) { return heard[2 * i] / 32768.0 - tone(double(i) / 44100, 440, 1000); };
    const size_t due = 23 * 3675;
    size_t start = due - 2400;
    while (start < due + 400 && residual(start) < 0.25)
        ++start;
    EXPECT_LE(start, due + 10) << "the click starts with its frame";
    EXPECT_GE(start + 2205, due) << "and not long before";
    double level = 0;
    for (size_t i = start + 20; i < start + 420; ++i)
        level += residual(i);
    EXPECT_NEAR(level / 400, 0.5, 0.08);
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A narration beside the movie: frame 1's script loads it as a streaming sound, which plays from
// that frame on, whole, at its level, then falls silent.
TEST(SwfrenderAudio, AScriptLoadsAnMp3BesideTheMovie)
{
    constexpr int Rate = 44100;
    const Encoded e = encode("libmp3lame", Rate, 2, signal(Rate, 2, Rate), 128000);
    ASSERT_TRUE(e.error.empty()) << e.error;
    using scripttest::Asm;
    const std::vector<uint8_t> script = Asm()
                                            .str("s").num(0).str("Sound").op(ActionCode::NewObject)
                                            .op(ActionCode::SetVariable)
                                            .boolean(true).str("narration.mp3").num(2).str("s")
                                            .op(ActionCode::GetVariable).str("loadSound")
                                            .op(ActionCode::CallMethod).op(ActionCode::Pop)
                                            .op(ActionCode::Stop)
                                            .bytes();
    const auto bytes = writeMovie(movie({actions(script), showFrame()}, 100, 100, Fps));
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const std::string dir = std::string(LUMORA_TEST_OUT) + "/loadsound";
    std::filesystem::create_directories(dir);
    writeFile(dir + "/narration.swf", *bytes);
    writeFile(dir + "/narration.mp3", e.bytes);
    const std::string wav = dir + "/narration.wav";
    std::remove(wav.c_str());
    const int ticks = 18; // 1.5 s
    const std::string command =
        std::string(SWFRENDER) + " " + dir + "/narration.swf --audio " + wav + " --ticks " + std::to_string(ticks) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::vector<int16_t> heard = readWav(wav);
    ASSERT_EQ(heard.size(), size_t(ticks) * 3675 * 2);
    // From the first frame: shifted only by the encoder's delay, which the file begins with.
    const int lag = e.delay;
    EXPECT_GT(correlation(heard, 0, 440, 1000, lag, 4410, 35280), 0.95);
    EXPECT_GT(correlation(heard, 1, 660, 1500, lag, 4410, 35280), 0.95);
    EXPECT_NEAR(rms(heard, 0, 4410, 35280), 0.2693, 0.03);
    EXPECT_LT(rms(heard, 0, 0, 400), 0.01) << "the encoder's delay is silence";
    EXPECT_LT(rms(heard, 0, Rate + 2 * 1152 + lag, Rate / 4), 0.001) << "silent once the sound has ended";
}

} // namespace
