// Writes the MP3 fuzzer's seeds: short files from libavcodec's MP3 encoder at the kinds of
// MPEG audio loaded narrations use, the same behind an ID3v2 tag and before an ID3v1 tag, a
// file whose last frame is torn, and silent frames made by hand (padding, MPEG-2.5, a change
// of rate after two frames). Run as `mp3_file_seeds DIR`; the seeds in this folder were
// written so.
#include "audiofixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encoded(int rate, int channels, int bitRate, double seconds)
{
    const audiofixture::Encoded e =
        audiofixture::encode("libmp3lame", rate, channels, audiofixture::signal(rate, channels, int(rate * seconds)), bitRate);
    if (!e.error.empty())
        std::fprintf(stderr, "encoder: %s\n", e.error.c_str());
    return e.bytes;
}

Bytes id3v2(size_t bodySize)
{
    Bytes b{'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0})
        b.push_back(uint8_t((bodySize >> shift) & 0x7F));
    b.resize(b.size() + bodySize, 0);
    return b;
}

Bytes id3v1()
{
    Bytes b{'T', 'A', 'G'};
    b.resize(128, ' ');
    return b;
}

// Silent frames: a header and zeros (no side information, so nothing to decode but silence).
Bytes frames(uint8_t b1, uint8_t b2, uint8_t b3, size_t frameSize, int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i) {
        b.insert(b.end(), {0xFF, b1, b2, b3});
        b.resize(b.size() + frameSize - 4, 0);
    }
    return b;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    const Bytes stereo44 = encoded(44100, 2, 128000, 0.08);
    const Bytes mono22 = encoded(22050, 1, 48000, 0.1);
    Bytes torn = encoded(11025, 1, 24000, 0.2);
    torn.resize(torn.size() - 20);
    const struct
    {
        const char *name;
        Bytes bytes;
    } seeds[] = {
        {"encoded-44100-stereo.mp3", stereo44},
        {"encoded-22050-mono.mp3", mono22},
        {"encoded-8000-stereo.mp3", encoded(8000, 2, 16000, 0.2)},
        {"tagged.mp3", join({id3v2(24), mono22, id3v1()})},
        {"torn-end.mp3", torn},
        // MPEG-1 32 kbit/s 32 kHz mono, 144 bytes; then padded ones, 145 bytes.
        {"silent-padded.mp3", join({frames(0xFB, 0x18, 0xC0, 144, 2), frames(0xFB, 0x1A, 0xC0, 145, 2)})},
        // MPEG-2.5 8 kbit/s 8 kHz stereo, 72 bytes, with CRC (protection bit clear).
        {"silent-mpeg25.mp3", frames(0xE2, 0x18, 0x00, 72, 3)},
        // Two frames at 32 kHz, then one at 44.1 kHz: the sound ends before it.
        {"rate-change.mp3", join({frames(0xFB, 0x18, 0xC0, 144, 2), frames(0xFB, 0x10, 0xC0, 104, 2)})},
    };
    for (const auto &s : seeds) {
        std::ofstream f(dir / s.name, std::ios::binary);
        f.write(reinterpret_cast<const char *>(s.bytes.data()), std::streamsize(s.bytes.size()));
        if (!f || s.bytes.empty())
            return 1;
    }
    return 0;
}
