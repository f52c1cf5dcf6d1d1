#pragma once

#include "format/mp3.h"
#include "format/result.h"
#include "format/types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace swf::media {

// Everything the mixer plays is stereo, 16 bit, at this rate.
inline constexpr int OutputRate = 44100;

// Interleaved stereo 16-bit frames at OutputRate (left, right, left, right...).
using StereoSamples = std::vector<int16_t>;

// What a sound's bytes hold.
struct AudioFormat
{
    SoundFormat format = SoundFormat::UncompressedLittleEndian;
    int rate = 5512; // Hz, as the tag gives it
    bool sixteenBit = false;
    bool stereo = false;

    static AudioFormat of(const DefineSound &sound);
    static AudioFormat of(const SoundStreamHead &head);
};

// Decodes one sound's data, packet after packet, to stereo 16-bit at the output rate. State
// carries over from one packet to the next (a stream's blocks make one continuous sound). The
// codecs are libavcodec's; PCM is only converted.
class AudioDecoder
{
public:
    // Nothing (and the reason in *error) for a format no decoder here reads.
    static std::unique_ptr<AudioDecoder> create(const AudioFormat &format, std::string *error);
    virtual ~AudioDecoder() = default;

    // Appends what one packet decodes to (a packet's payload only: an MP3 stream block's
    // sample count and seek words are the caller's). False, with error() set, when the packet
    // cannot be decoded; what came before it stays in `out`.
    virtual bool decode(std::span<const uint8_t> packet, StereoSamples &out) = 0;
    // Appends what the decoder and the resampler still hold: the end of the sound.
    virtual void flush(StereoSamples &out) = 0;
    // Drops the first `frames` frames the decoder gives from here on (at the sound's own rate).
    virtual void skip(int frames) = 0;
    // Gives no more than `frames` frames in all (at the sound's own rate); the rest are dropped.
    virtual void limit(int64_t frames) = 0;
    const std::string &error() const { return m_error; }

protected:
    std::string m_error;
};

// A DefineSound decoded whole: MP3's leading seek samples skipped, the sample count honoured.
Expected<StereoSamples> decodeSound(const DefineSound &sound);

// An MP3 file's frames (those `file` found in `bytes`) decoded whole, at once. What plays a
// loaded file decodes it as it goes (Mp3FileSource), which sounds the same.
Expected<StereoSamples> decodeMp3File(std::span<const uint8_t> bytes, const Mp3File &file);

// An MP3 stream block: frames of the block, samples to skip when playback starts here, and the
// MP3 data itself. Nothing when the block is too short to hold its two words.
struct Mp3StreamBlock
{
    uint16_t sampleCount = 0;
    int16_t seekSamples = 0;
    std::span<const uint8_t> data;
};
std::optional<Mp3StreamBlock> splitMp3StreamBlock(std::span<const uint8_t> block);

} // namespace swf::media
