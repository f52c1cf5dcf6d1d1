// Each sound format a movie may hold, decoded from data real encoders wrote, compared with the
// signal that went in.
#include "audiofixtures.h"
#include "media/audiodecoder.h"
#include "media/codeclog.h"

#include <gtest/gtest.h>

using namespace swf;
using namespace swf::media;
using namespace audiofixture;

namespace {

constexpr double SignalRms = 0.2693; // of tone(): sqrt(0.35^2/2 + 0.15^2/2)

struct DecodeCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    SoundFormat format;
    const char *encoder; // nullptr: PCM written here
    // Sets the rate code in the sound header. For the 16 kHz and 8 kHz Nellymoser formats the
    // signal itself is made at codecRate() instead.
    int rate;
    int channels;
    bool sixteenBit;
    // Counted at the codec's rate, not at the output rate.
    int frames;
    double minCorrelation;
    bool aligned; // the decoded sound must start where the signal does (no lag search)
};

// Lets a failing test print the case's name instead of its raw bytes.
std::ostream &operator<<(std::ostream &os, const DecodeCase &c) { return os << c.name; }

SoundRate rateCode(int hz)
{
    switch (hz) {
    case 5512: return SoundRate::Rate5512;
    case 11025: return SoundRate::Rate11025;
    case 22050: return SoundRate::Rate22050;
    default: return SoundRate::Rate44100;
    }
}

Bytes pcmBytes(const std::vector<int16_t> &pcm, bool sixteenBit)
{
    Bytes out;
    for (int16_t v : pcm) {
        if (sixteenBit) {
            out.push_back(uint8_t(uint16_t(v) & 0xFF));
            out.push_back(uint8_t(uint16_t(v) >> 8));
        } else {
            // Eight-bit samples are unsigned with silence at 128: -32768 gives 0, 0 gives 128 and
            // 32767 gives 255. The low byte is lost, so the 8-bit cases ask for less correlation.
            out.push_back(uint8_t((v >> 8) + 128));
        }
    }
    return out;
}

// The codec's own rate where the format fixes it.
int codecRate(const DecodeCase &c)
{
    // The two fixed-rate formats ignore the case's 5512, which goes into the header alone.
    if (c.format == SoundFormat::Nellymoser16kHz)
        return 16000;
    if (c.format == SoundFormat::Nellymoser8kHz)
        return 8000;
    return c.rate;
}

class DecodeFormat : public ::testing::TestWithParam<DecodeCase>
{
};

// Sends a known signal through one format and checks three things on the way out: length, wave
// shape and level. PCM cases are packed by pcmBytes(), the others by a libavcodec encoder.
TEST_P(DecodeFormat, GivesTheSignalBack)
{
    const DecodeCase &c = GetParam();
    const int rate = codecRate(c);
    const std::vector<int16_t> pcm = signal(rate, c.channels, c.frames);
    DefineSound sound;
    sound.soundId = 1;
    sound.soundFormat = c.format;
    // Built from the case's rate, not the codec's, so the fixed-rate Nellymoser cases also show
    // that the decoder goes by the format and not by this field.
    sound.soundRate = rateCode(c.rate);
    sound.soundSize16Bit = c.sixteenBit;
    sound.soundTypeStereo = c.channels == 2;
    sound.soundSampleCount = uint32_t(c.frames);
    if (!c.encoder) {
        sound.soundData = pcmBytes(pcm, c.sixteenBit);
    } else {
        const Encoded e = encode(c.encoder, rate, c.channels, pcm, c.format == SoundFormat::Mp3 ? 128000 : 0);
        // Stops the test here, since a missing encoder would otherwise look like a decoding fault.
        ASSERT_TRUE(e.error.empty()) << e.error;
        Bytes data;
        if (c.format == SoundFormat::Mp3) {
            // Seek samples: the encoder's delay, which the decoder must skip.
            data.push_back(uint8_t(e.delay & 0xFF));
            // Low byte first: a delay of 1105 (0x0451) is written as 0x51, 0x04.
            data.push_back(uint8_t(e.delay >> 8));
        }
        data.insert(data.end(), e.bytes.begin(), e.bytes.end());
        sound.soundData = std::move(data);
    }

    const Expected<StereoSamples> out = decodeSound(sound);
    ASSERT_TRUE(out.ok()) << out.error();
    // Resampling scales the count: 4410 frames at 22050 Hz come out as 8820 at 44100 Hz.
    const double expectedFrames = double(c.frames) * OutputRate / rate;
    const double step = double(OutputRate) / rate;
    // The slack is four source frames plus two output frames, so 18 frames for an 11025 Hz sound,
    // where step is 4.
    EXPECT_NEAR(double(out->size() / 2), expectedFrames, 4 * step + 2) << "the sample count is honoured";

    // The middle of the sound, away from the codec's ramp-in and ramp-out.
    const size_t from = size_t(expectedFrames * 0.15);
    // Starting at 15% and taking at most 70% leaves the last 15% out too. The cap of 8820 is four
    // whole periods of the tones.
    const size_t count = std::min<size_t>(size_t(expectedFrames * 0.7), 8820);
    // The same pairs that signal() uses for left and right; both places have to change together.
    const double f[2][2] = {{440, 1000}, {660, 1500}};
    for (int ch = 0; ch < 2; ++ch) {
        // Output is stereo even for a mono sound, so both channels are then compared with the left
        // tones.
        const int source = c.channels == 2 ? ch : 0;
        // Aligned cases allow no shift, which for MP3 proves that the seek samples were skipped.
        // The Nellymoser data carries no delay, so its start is searched for.
        const double corr = c.aligned ? correlation(*out, ch, f[source][0], f[source][1], 0, from, count)
                                      : bestCorrelation(*out, ch, f[source][0], f[source][1], 2205, from, count);
        // The tones repeat every 2,205 frames: a lag search over one period finds any delay.
        EXPECT_GE(corr, c.minCorrelation) << "channel " << ch;
        // Correlation ignores volume, so the level needs its own check: about 0.237 to 0.302
        // passes.
        EXPECT_NEAR(rms(*out, ch, from, count), SignalRms, SignalRms * 0.12) << "channel " << ch << ": level kept";
    }
}

// The limits follow what each path loses: 16-bit PCM already at 44100 Hz must match almost
// exactly, while low rates and lossy codecs get more room.
const DecodeCase decodeCases[] = {
    {"pcm16_le_44k_mono", SoundFormat::UncompressedLittleEndian, nullptr, 44100, 1, true, 4410, 0.9999, true},
    {"pcm16_native_22k_stereo", SoundFormat::UncompressedNativeEndian, nullptr, 22050, 2, true, 4410, 0.999, true},
    {"pcm8_le_11k_mono", SoundFormat::UncompressedLittleEndian, nullptr, 11025, 1, false, 2205, 0.99, true},
    {"pcm8_native_5k_stereo", SoundFormat::UncompressedNativeEndian, nullptr, 5512, 2, false, 1102, 0.97, true},
    {"adpcm_22k_mono", SoundFormat::Adpcm, "adpcm_swf", 22050, 1, true, 4096, 0.99, true},
    {"adpcm_44k_stereo", SoundFormat::Adpcm, "adpcm_swf", 44100, 2, true, 4096, 0.99, true},
    {"mp3_44k_mono", SoundFormat::Mp3, "libmp3lame", 44100, 1, true, 8820, 0.97, true},
    {"mp3_22k_stereo", SoundFormat::Mp3, "libmp3lame", 22050, 2, true, 6615, 0.97, true},
    {"mp3_11k_mono", SoundFormat::Mp3, "libmp3lame", 11025, 1, true, 3307, 0.95, true},
    {"nellymoser_16k", SoundFormat::Nellymoser16kHz, "nellymoser", 5512, 1, true, 8192, 0.9, false},
    {"nellymoser_8k", SoundFormat::Nellymoser8kHz, "nellymoser", 5512, 1, true, 4096, 0.9, false},
    {"nellymoser_22k", SoundFormat::Nellymoser, "nellymoser", 22050, 1, true, 11025, 0.9, false},
};

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(decodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Native and little-endian PCM read alike: the native order of the machines that wrote them.
TEST(DecodePcm, NativeOrderReadsAsLittleEndian)
{
    DefineSound a;
    a.soundFormat = SoundFormat::UncompressedLittleEndian;
    // At the output rate nothing is resampled, so the samples can be compared exactly.
    a.soundRate = SoundRate::Rate44100;
    a.soundSize16Bit = true;
    a.soundSampleCount = 3;
    // Three mono samples, low byte first: 0x0201, then the largest and the smallest 16-bit values.
    // Each appears twice in the result, once per channel.
    a.soundData = Bytes{0x01, 0x02, 0xFF, 0x7F, 0x00, 0x80};
    DefineSound b = a;
    b.soundFormat = SoundFormat::UncompressedNativeEndian;
    const auto x = decodeSound(a);
    const auto y = decodeSound(b);
    ASSERT_TRUE(x.ok() && y.ok());
    EXPECT_EQ(*x, *y);
    EXPECT_EQ(*x, (StereoSamples{0x0201, 0x0201, 32767, 32767, -32768, -32768}));
}

// Bad data is an error or a short sound, never a crash or a hang.
struct BadCase
{
    const char *name;
    SoundFormat format;
    Bytes data;
    // False accepts either an error or a sound of bounded length.
    bool mustFail;
};

TEST(DecodeMalformed, FailsCleanly)
{
    // The junk is the same on each run, and its values stop at 250. No 0xFF occurs, so the MP3
    // case holds no frame sync at all.
    Bytes junk(5000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 7919 % 251);
    // The one-byte MP3 case is too short for the two-byte seek field. In the cut-frame case the
    // two zeros are that field and the frame header starts at 0xFF.
    const BadCase cases[] = {
        {"mp3 without seek samples", SoundFormat::Mp3, Bytes{0x01}, true},
        {"mp3 junk", SoundFormat::Mp3, junk, false},
        {"mp3 frame header, body cut", SoundFormat::Mp3, Bytes{0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0}, false},
        {"adpcm one byte", SoundFormat::Adpcm, Bytes{0x40}, false},
        {"adpcm junk", SoundFormat::Adpcm, junk, false},
        {"nellymoser torn block", SoundFormat::Nellymoser, Bytes(70, 0x55), false},
        {"pcm odd byte", SoundFormat::UncompressedLittleEndian, Bytes{1, 2, 3}, false},
        {"speex", SoundFormat::Speex, junk, true},
        {"format 9", SoundFormat(9), junk, true},
    };
    for (const BadCase &c : cases) {
        DefineSound s;
        s.soundFormat = c.format;
        s.soundRate = SoundRate::Rate22050;
        s.soundSize16Bit = true;
        // Claims far more samples than the data can hold. At 22050 Hz that is 200000 output
        // frames, and the limit below adds 4096 to it.
        s.soundSampleCount = 100000;
        s.soundData = c.data;
        const auto out = decodeSound(s);
        if (c.mustFail)
            EXPECT_FALSE(out.ok()) << c.name;
        else if (out.ok())
            EXPECT_LE(out->size() / 2, size_t(100000 * 2 + 4096)) << c.name;
    }
}

// The sample count a sound declares is no promise: one declaring four billion samples over a
// few bytes decodes to what the bytes hold, without first making room for the declared count.
TEST(DecodeMalformed, ADeclaredSampleCountIsNoPromise)
{
    for (SoundFormat format : {SoundFormat::UncompressedLittleEndian, SoundFormat::Adpcm}) {
        DefineSound s;
        s.soundFormat = format;
        s.soundRate = SoundRate::Rate5512;
        s.soundSize16Bit = true;
        s.soundSampleCount = 0xFFFFFFFF;
        s.soundData = Bytes(1000, 0x11);
        const auto out = decodeSound(s);
        ASSERT_TRUE(out.ok()) << int(format);
        if (format == SoundFormat::UncompressedLittleEndian)
            EXPECT_NEAR(double(out->size() / 2), 500 * 8, 64) << "500 samples at 5,512 Hz";
        EXPECT_LT(out->capacity(), size_t(1) << 24) << "room for what the bytes hold, not the count";
    }
}

TEST(DecodeMp3, StreamBlockWords)
{
    // Two little-endian words, then the MP3 data: the count is 0x0210, and 0xFFFE read as signed
    // is -2. Three bytes cannot hold both words, so the last check expects no result.
    const Bytes block{0x10, 0x02, 0xFE, 0xFF, 0xAA};
    const auto b = splitMp3StreamBlock(block);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->sampleCount, 0x0210);
    EXPECT_EQ(b->seekSamples, -2);
    EXPECT_EQ(b->data.size(), 1u);
    EXPECT_FALSE(splitMp3StreamBlock(Bytes{1, 2, 3}));
}

// A stream joined inside an MP3 frame (a jump into the middle of a narration): libavcodec's
// complaints about the torn frame go to the log sink set, never to stderr, and the frames after
// it decode.
TEST(DecodeMp3, TheLibrarysComplaintsGoToTheLogSink)
{
    const Encoded e = encode("libmp3lame", 22050, 1, signal(22050, 1, 22050), 48000);
    ASSERT_TRUE(e.error.empty()) << e.error;
    // Packet 3 gets torn below, and whole frames have to follow it.
    ASSERT_GT(e.packets.size(), 4u);
    std::vector<std::string> lines;
    setCodecLogSink([&](const std::string &line) { lines.push_back(line); });
    SoundStreamHead h;
    h.streamSoundCompression = SoundFormat::Mp3;
    h.streamSoundRate = SoundRate::Rate22050;
    h.streamSoundSize16Bit = true;
    std::string error;
    const auto decoder = AudioDecoder::create(AudioFormat::of(h), &error);
    ASSERT_TRUE(decoder) << error;
    // Two thirds of the first frame are missing, and one frame further on is torn too.
    std::vector<uint8_t> torn(e.packets[0].begin() + std::ptrdiff_t(e.packets[0].size() / 3), e.packets[0].end());
    // Packet 3 keeps just its first half, so the header of packet 4 turns up where the rest of its
    // body should be.
    for (size_t i = 1; i < e.packets.size(); ++i) {
        const auto &p = e.packets[i];
        torn.insert(torn.end(), p.begin(), i == 3 ? p.begin() + std::ptrdiff_t(p.size() / 2) : p.end());
    }
    StereoSamples out;
    // Capture starts after encoding and set-up, so only what decode() and flush() print is
    // counted.
    testing::internal::CaptureStderr();
    decoder->decode(torn, out);
    // Brings out what the decoder still holds before the length is measured.
    decoder->flush(out);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The sink writes into the local lines, so it is taken off before the results are checked.
    setCodecLogSink(nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(lines.empty()) << "the torn frames are told of";
    for (const std::string &line : lines)
        EXPECT_TRUE(!line.empty() && line.back() != '\n') << "one line at a time: " << line;
    // One second went in, so more than half a second must come out despite the two torn frames.
    EXPECT_GT(out.size() / 2, size_t(OutputRate / 2)) << "what follows the torn frames is heard";
}

} // namespace
