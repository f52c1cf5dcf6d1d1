// MP3 files as loadSound reads them: their frames found by their headers (how long the sound
// plays, where its data lies, what is no MP3), then decoded whole by libavcodec.
#include "audiofixtures.h"
#include "format/mp3.h"
#include "media/audiodecoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace swf;
using namespace swf::media;
using namespace audiofixture;

namespace {

using Bytes = std::vector<uint8_t>;

// What the encoders write: each kind of MPEG audio at the rates loaded narrations use.
TEST(Mp3File, EncodedFilesScanAndDecodeToTheirLength)
{
    struct Case
    {
        int rate;
        int channels;
        int bitRate;
        int frameSamples; // 1152 for MPEG-1, 576 for MPEG-2 and 2.5
    };
    const Case cases[] = {{44100, 2, 128000, 1152}, {22050, 1, 48000, 576}, {11025, 1, 24000, 576}, {8000, 2, 16000, 576}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const Encoded e = encode("libmp3lame", c.rate, c.channels, signal(c.rate, c.channels, c.rate / 2), c.bitRate);
        ASSERT_TRUE(e.error.empty()) << e.error;
        const Expected<Mp3File> f = scanMp3File(e.bytes);
        ASSERT_TRUE(f) << f.error();
        EXPECT_EQ(f->sampleRate, c.rate);
        EXPECT_EQ(f->channels, c.channels);
        EXPECT_EQ(f->frames, int(e.packets.size()));
        EXPECT_EQ(f->samples, int64_t(e.packets.size()) * c.frameSamples);
        EXPECT_EQ(f->dataOffset, 0u);
        EXPECT_EQ(f->dataSize, e.bytes.size());

        const Expected<StereoSamples> pcm = decodeMp3File(e.bytes, *f);
        ASSERT_TRUE(pcm) << pcm.error();
        const double expected = double(f->samples) * OutputRate / c.rate;
        EXPECT_NEAR(double(pcm->size() / 2), expected, 64) << "every frame decoded, at the output rate";
        // The tone, once the encoder's delay (which the file begins with) has passed.
        const int lag = int(std::lround(double(e.delay) * OutputRate / c.rate));
        EXPECT_GT(bestCorrelation(*pcm, 0, 440, 1000, lag + 8, 4410, 8820), 0.9);
        if (c.channels == 2)
            EXPECT_GT(bestCorrelation(*pcm, 1, 660, 1500, lag + 8, 4410, 8820), 0.9);
        else
            EXPECT_EQ((*pcm)[2 * 8000], (*pcm)[2 * 8000 + 1]) << "mono on both sides";
    }
}

// Frames made by hand: each header's length (bit rate, rate, padding) and the duration of the
// frames to the nearest millisecond.
TEST(Mp3File, FrameHeadersGiveLengthsAndTheDuration)
{
    struct Case
    {
        const char *name;
        uint8_t header[4];
        size_t size; // bytes a frame takes
        int frames;
        int rate;
        int channels;
        double ms;
    };
    const Case cases[] = {
        // 8 × 576 samples at 22,050 Hz: 208.98 ms.
        {"MPEG-2, 32 kbit/s, 22,050 Hz, mono", {0xFF, 0xF3, 0x40, 0xC4}, 104, 8, 22050, 1, 209},
        {"MPEG-1, 128 kbit/s, 44,100 Hz, stereo", {0xFF, 0xFB, 0x90, 0x00}, 417, 10, 44100, 2, 261},
        {"MPEG-1 with its padding byte", {0xFF, 0xFB, 0x92, 0x00}, 418, 10, 44100, 2, 261},
        {"MPEG-1, 320 kbit/s, 48,000 Hz, joint stereo", {0xFF, 0xFB, 0xE4, 0x40}, 960, 3, 48000, 2, 72},
        {"MPEG-2.5, 24 kbit/s, 11,025 Hz, mono", {0xFF, 0xE3, 0x30, 0xC0}, 156, 1000, 11025, 1, 52245},
        {"without a CRC", {0xFF, 0xF2, 0x40, 0xC4}, 104, 2, 22050, 1, 52},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        for (int i = 0; i < c.frames; ++i) {
            file.insert(file.end(), c.header, c.header + 4);
            file.resize(file.size() + c.size - 4, 0);
        }
        const Expected<Mp3File> f = scanMp3File(file);
        ASSERT_TRUE(f) << f.error();
        EXPECT_EQ(f->frames, c.frames);
        EXPECT_EQ(f->sampleRate, c.rate);
        EXPECT_EQ(f->channels, c.channels);
        EXPECT_EQ(f->dataSize, file.size());
        EXPECT_EQ(f->durationMs(), c.ms);
    }
    // Headers no Layer III file has: another layer, a reserved version or rate, a free or a
    // bad bit rate.
    const uint8_t refused[][4] = {{0xFF, 0xFD, 0x90, 0x00}, {0xFF, 0xEB, 0x90, 0x00}, {0xFF, 0xFB, 0x9C, 0x00},
                                  {0xFF, 0xFB, 0x00, 0x00}, {0xFF, 0xFB, 0xF0, 0x00}};
    for (const auto &h : refused) {
        Bytes file;
        for (int i = 0; i < 4; ++i) {
            file.insert(file.end(), h, h + 4);
            file.resize(file.size() + 400, 0);
        }
        EXPECT_FALSE(scanMp3File(file)) << int(h[1]) << " " << int(h[2]);
    }
}

// A loaded sound is decoded whole: its frames end once they make half an hour of sound.
TEST(Mp3File, FramesEndAfterHalfAnHour)
{
    // MPEG-2.5, 8 kbit/s, 8,000 Hz: 72 bytes and 576 samples a frame, 25,000 to the half hour.
    const uint8_t header[4] = {0xFF, 0xE3, 0x18, 0xC0};
    Bytes file;
    for (int i = 0; i < 26000; ++i) {
        file.insert(file.end(), header, header + 4);
        file.resize(file.size() + 68, 0);
    }
    const Expected<Mp3File> f = scanMp3File(file);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->sampleRate, 8000);
    EXPECT_EQ(f->frames, 25000);
    EXPECT_EQ(f->dataSize, size_t(25000 * 72));
    EXPECT_EQ(f->durationMs(), 30 * 60 * 1000);
}

Bytes id3v2(size_t payload)
{
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0})
        tag.push_back(uint8_t((payload >> shift) & 0x7F));
    tag.insert(tag.end(), payload, 'x');
    return tag;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The frames' edges: tags before and after them, a torn end, and files that are no MP3.
TEST(Mp3File, TagsTornEndsAndWhatIsNoMp3)
{
    const Encoded e = encode("libmp3lame", 22050, 1, signal(22050, 1, 11025), 32000);
    ASSERT_TRUE(e.error.empty()) << e.error;
    const int frames = int(e.packets.size());
    ASSERT_GT(frames, 4);
    Bytes id3v1{'T', 'A', 'G'};
    id3v1.resize(128, ' ');
    const Bytes torn(e.bytes.begin(), e.bytes.end() - std::ptrdiff_t(e.packets.back().size() / 2));
    const std::string wavHead = "RIFF\x24\x08\x00\x00WAVEfmt ";
    Bytes wav(wavHead.begin(), wavHead.end());
    wav.resize(2048, 0xFF); // loud samples after the head do not make it an MP3
    const std::string text = "&name=value&other=1";
    struct Case
    {
        const char *name;
        Bytes bytes;
        int frames; // -1: no MP3
        size_t offset = 0;
    };
    const Case cases[] = {
        {"an ID3v2 tag before", concat({id3v2(300), e.bytes}), frames, 310},
        {"two ID3v2 tags before", concat({id3v2(20), id3v2(40), e.bytes}), frames, 80},
        {"an ID3v1 tag after", concat({e.bytes, id3v1}), frames},
        {"the last frame torn", torn, frames - 1},
        {"a WAV file", wav, -1},
        {"a text", Bytes(text.begin(), text.end()), -1},
        {"nothing", Bytes{}, -1},
        {"one frame alone", e.packets[0], -1},
        {"a tag and nothing", id3v2(64), -1},
        {"a tag claiming more than there is", concat({Bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, e.bytes}), -1},
        {"junk before the frames", concat({Bytes{0, 1, 2}, e.bytes}), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Expected<Mp3File> f = scanMp3File(c.bytes);
        if (c.frames < 0) {
            EXPECT_FALSE(f);
            continue;
        }
        ASSERT_TRUE(f) << f.error();
        EXPECT_EQ(f->frames, c.frames);
        EXPECT_EQ(f->dataOffset, c.offset);
        const Expected<StereoSamples> pcm = decodeMp3File(c.bytes, *f);
        ASSERT_TRUE(pcm) << pcm.error();
        EXPECT_NEAR(double(pcm->size() / 2), double(c.frames) * 576 * 2, 64);
    }
}

} // namespace
