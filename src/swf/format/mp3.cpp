#include "mp3.h"

#include <cmath>
#include <optional>

namespace swf {

namespace {

// The first frames are looked for no further in than this, past the ID3v2 tags.
constexpr size_t MaxId3Bytes = size_t(16) << 20;
// A loaded sound is decoded whole and held in memory (at 44.1 kHz, stereo): its frames end
// once they make this much sound, half an hour (318 MB decoded).
constexpr int64_t MaxSeconds = 30 * 60;

struct FrameHeader
{
    int version = 0; // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int sampleRate = 0;
    int channels = 0;
    int samples = 0; // per frame
    size_t size = 0; // bytes, header included
};

// A Layer III frame header at `p` (four bytes), or nothing. Free-format frames (bit rate 0)
// have no length in their header and are not taken.
std::optional<FrameHeader> readHeader(const uint8_t *p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = (p[2] >> 4) & 15;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static constexpr int BitratesV1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int BitratesV2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int RatesV1[3] = {44100, 48000, 32000};
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    const int divisor = h.version == 1 ? 1 : h.version == 2 ? 2 : 4;
    h.sampleRate = RatesV1[rateIndex] / divisor;
    const int bitrate = (h.version == 1 ? BitratesV1 : BitratesV2)[bitrateIndex] * 1000;
    const bool padding = (p[2] >> 1) & 1;
    h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
    h.samples = h.version == 1 ? 1152 : 576;
    h.size = size_t(h.samples / 8 * bitrate / h.sampleRate) + (padding ? 1 : 0);
    return h;
}

bool sameKind(const FrameHeader &a, const FrameHeader &b)
{
    return a.version == b.version && a.sampleRate == b.sampleRate && a.channels == b.channels;
}

// Bytes of ID3v2 tags at `at`: ten bytes of head, a size in 7-bit bytes, a footer when flagged.
size_t id3v2Length(std::span<const uint8_t> bytes, size_t at)
{
    if (bytes.size() - at < 10 || bytes[at] != 'I' || bytes[at + 1] != 'D' || bytes[at + 2] != '3')
        return 0;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        if (bytes[at + 6 + size_t(i)] & 0x80)
            return 0;
        size = (size << 7) | bytes[at + 6 + size_t(i)];
    }
    const bool footer = bytes[at + 5] & 0x10;
    return 10 + size_t(size) + (footer ? 10 : 0);
}

} // namespace

double Mp3File::durationMs() const
{
    return sampleRate > 0 ? std::round(double(samples) * 1000.0 / sampleRate) : 0.0;
}

Expected<Mp3File> scanMp3File(std::span<const uint8_t> bytes)
{
    size_t at = 0;
    while (at < bytes.size() && at < MaxId3Bytes) {
        const size_t tag = id3v2Length(bytes, at);
        if (tag == 0)
            break;
        at += tag;
    }
    if (at + 4 > bytes.size())
        return Error{"no MP3 frame"};
    const std::optional<FrameHeader> first = readHeader(bytes.data() + at);
    if (!first || at + first->size + 4 > bytes.size())
        return Error{"no MP3 frame at the start of the file"};
    const std::optional<FrameHeader> second = readHeader(bytes.data() + at + first->size);
    if (!second || !sameKind(*first, *second))
        return Error{"no MP3 frame follows the first"};
    Mp3File f;
    f.sampleRate = first->sampleRate;
    f.channels = first->channels;
    f.dataOffset = at;
    size_t pos = at;
    const int64_t maxSamples = MaxSeconds * f.sampleRate;
    while (pos + 4 <= bytes.size()) {
        const std::optional<FrameHeader> h = readHeader(bytes.data() + pos);
        if (!h || !sameKind(*first, *h) || pos + h->size > bytes.size() || f.samples + h->samples > maxSamples)
            break;
        pos += h->size;
        ++f.frames;
        f.samples += h->samples;
    }
    f.dataSize = pos - at;
    return f;
}

} // namespace swf
