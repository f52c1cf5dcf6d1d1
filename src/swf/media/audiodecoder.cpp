#include "audiodecoder.h"
#include "avhandles.h"
#include "codeclog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <optional>

namespace swf::media {

namespace {

// Nellymoser packs 256 samples in 64 bytes; packets of whole blocks, not too many at once.
constexpr size_t NellymoserBlock = 64;
constexpr size_t NellymoserPacket = NellymoserBlock * 64;
// A sound longer than this (at the output rate) is cut: an hour of stereo is already 635 MB.
constexpr size_t MaxOutputFrames = size_t(OutputRate) * 60 * 20;

struct ParserDeleter
{
    void operator()(AVCodecParserContext *p) const { av_parser_close(p); }
};
struct SwrDeleter
{
    void operator()(SwrContext *s) const { swr_free(&s); }
};

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Resamples whatever comes in (any format and rate, mono or stereo) to 16-bit at the output
// rate, then makes it stereo. Mono is copied to both sides at full level, as the original
// player plays it (a resampler's own downmix rules would lower it by 3 dB). Made on the first
// input, whose shape it keeps.
class Resampler
{
public:
    bool convert(const uint8_t *const *data, int frames, AVSampleFormat format, int rate, int channels, StereoSamples &out,
                 std::string *error)
    {
        if (!m_swr) {
            m_channels = channels >= 2 ? 2 : 1;
            AVChannelLayout in;
            av_channel_layout_default(&in, channels);
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, m_channels);
            SwrContext *swr = nullptr;
            int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, OutputRate, &in, format, rate, 0, nullptr);
            if (rc >= 0)
                rc = swr_init(swr);
            if (rc < 0) {
                swr_free(&swr);
                *error = "cannot resample: " + avError(rc);
                return false;
            }
            m_swr.reset(swr);
        }
        return run(data, frames, out, error);
    }

    // What the filter still holds.
    void drain(StereoSamples &out)
    {
        if (m_swr) {
            std::string ignored;
            run(nullptr, 0, out, &ignored);
        }
    }

private:
    bool run(const uint8_t *const *data, int frames, StereoSamples &out, std::string *error)
    {
        const int room = swr_get_out_samples(m_swr.get(), frames);
        if (room <= 0)
            return true;
        if (out.size() / 2 + size_t(room) > MaxOutputFrames) {
            *error = "sound too long";
            return false;
        }
        m_buffer.resize(size_t(room) * size_t(m_channels));
        uint8_t *dst = reinterpret_cast<uint8_t *>(m_buffer.data());
        const int got = swr_convert(m_swr.get(), &dst, room, const_cast<const uint8_t **>(data), frames);
        if (got < 0) {
            *error = "cannot resample: " + avError(got);
            return false;
        }
        if (m_channels == 2) {
            out.insert(out.end(), m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(got) * 2);
        } else {
            const size_t at = out.size();
            out.resize(at + size_t(got) * 2);
            for (int i = 0; i < got; ++i)
                out[at + 2 * size_t(i)] = out[at + 2 * size_t(i) + 1] = m_buffer[size_t(i)];
        }
        return true;
    }

    std::unique_ptr<SwrContext, SwrDeleter> m_swr;
    int m_channels = 2;
    std::vector<int16_t> m_buffer;
};

// Frames to drop at the start and a cap on frames passed on, both at the source rate.
class Trimmer
{
public:
    void skip(int frames) { m_skip += std::max(0, frames); }
    void limit(int64_t frames) { m_left = std::max<int64_t>(0, frames); }
    // The part of `frames` frames to keep: [first, first + count).
    std::pair<int, int> take(int frames)
    {
        const int dropped = int(std::min<int64_t>(m_skip, frames));
        m_skip -= dropped;
        int count = frames - dropped;
        if (m_left) {
            count = int(std::min<int64_t>(*m_left, count));
            *m_left -= count;
        }
        return {dropped, count};
    }

private:
    int64_t m_skip = 0;
    std::optional<int64_t> m_left;
};

// PCM: 8-bit unsigned or 16-bit little-endian samples, converted and resampled.
class PcmDecoder final : public AudioDecoder
{
public:
    explicit PcmDecoder(const AudioFormat &f) : m_format(f) {}

    bool decode(std::span<const uint8_t> packet, StereoSamples &out) override
    {
        const int channels = m_format.stereo ? 2 : 1;
        const size_t bytesPerFrame = size_t(channels) * (m_format.sixteenBit ? 2 : 1);
        const int frames = int(packet.size() / bytesPerFrame);
        if (frames == 0)
            return true;
        const auto [first, count] = m_trim.take(frames);
        if (count <= 0)
            return true;
        // "Native" order files come from little-endian machines; both read the same way.
        std::vector<int16_t> samples(size_t(count) * size_t(channels));
        const uint8_t *p = packet.data() + size_t(first) * bytesPerFrame;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (m_format.sixteenBit)
                samples[i] = int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
            else
                samples[i] = int16_t((int(p[i]) - 128) << 8);
        }
        const uint8_t *planes[1] = {reinterpret_cast<const uint8_t *>(samples.data())};
        if (!m_resampler.convert(planes, count, AV_SAMPLE_FMT_S16, m_format.rate, channels, out, &m_error))
            return false;
        return true;
    }
    void flush(StereoSamples &out) override { m_resampler.drain(out); }
    void skip(int frames) override { m_trim.skip(frames); }
    void limit(int64_t frames) override { m_trim.limit(frames); }

private:
    AudioFormat m_format;
    Resampler m_resampler;
    Trimmer m_trim;
};

// MP3, ADPCM and Nellymoser through libavcodec.
class CodecDecoder final : public AudioDecoder
{
public:
    bool open(const AudioFormat &f, std::string *error)
    {
        m_format = f;
        AVCodecID id = AV_CODEC_ID_NONE;
        int rate = f.rate;
        int channels = f.stereo ? 2 : 1;
        switch (f.format) {
        case SoundFormat::Mp3: id = AV_CODEC_ID_MP3; break;
        case SoundFormat::Adpcm: id = AV_CODEC_ID_ADPCM_SWF; break;
        case SoundFormat::Nellymoser16kHz: id = AV_CODEC_ID_NELLYMOSER; rate = 16000; channels = 1; break;
        case SoundFormat::Nellymoser8kHz: id = AV_CODEC_ID_NELLYMOSER; rate = 8000; channels = 1; break;
        case SoundFormat::Nellymoser: id = AV_CODEC_ID_NELLYMOSER; channels = 1; break;
        default: break;
        }
        const AVCodec *codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
        if (!codec) {
            *error = std::string("no decoder for ") + soundFormatName(f.format);
            return false;
        }
        takeCodecLog();
        m_codec.reset(avcodec_alloc_context3(codec));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_codec || !m_frame || !m_packet) {
            *error = "out of memory";
            return false;
        }
        m_codec->sample_rate = rate;
        av_channel_layout_default(&m_codec->ch_layout, channels);
        const int rc = avcodec_open2(m_codec.get(), codec, nullptr);
        if (rc < 0) {
            *error = "cannot open the " + std::string(soundFormatName(f.format)) + " decoder: " + avError(rc);
            return false;
        }
        if (id == AV_CODEC_ID_MP3)
            m_parser.reset(av_parser_init(AV_CODEC_ID_MP3));
        return true;
    }

    bool decode(std::span<const uint8_t> packet, StereoSamples &out) override
    {
        if (m_parser)
            return parse(packet.data(), int(packet.size()), out);
        if (m_format.format == SoundFormat::Nellymoser16kHz || m_format.format == SoundFormat::Nellymoser8kHz
            || m_format.format == SoundFormat::Nellymoser) {
            // Whole blocks only; a torn last block is left out.
            for (size_t at = 0; at + NellymoserBlock <= packet.size(); at += NellymoserPacket) {
                const size_t n = std::min(NellymoserPacket, (packet.size() - at) / NellymoserBlock * NellymoserBlock);
                if (!send(packet.data() + at, int(n), out))
                    return false;
            }
            return true;
        }
        return send(packet.data(), int(packet.size()), out);
    }

    void flush(StereoSamples &out) override
    {
        if (m_parser)
            parse(nullptr, 0, out);
        m_resampler.drain(out);
    }
    void skip(int frames) override { m_trim.skip(frames); }
    void limit(int64_t frames) override { m_trim.limit(frames); }

private:
    bool parse(const uint8_t *data, int size, StereoSamples &out)
    {
        // The parser cuts the bytes into MP3 frames, which may straddle two packets.
        do {
            uint8_t *frame = nullptr;
            int frameSize = 0;
            const int used = av_parser_parse2(m_parser.get(), m_codec.get(), &frame, &frameSize, data, size, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            if (used < 0) {
                m_error = "MP3 data cannot be parsed";
                return false;
            }
            data += used;
            size -= used;
            // A frame the decoder rejects is skipped: damaged frames in the middle of a sound
            // should cost a click, not the rest of it.
            if (frameSize > 0)
                send(frame, frameSize, out);
            if (used == 0 && frameSize == 0)
                break;
        } while (size > 0);
        return true;
    }

    bool send(const uint8_t *data, int size, StereoSamples &out)
    {
        if (size <= 0)
            return true;
        m_packet->data = const_cast<uint8_t *>(data);
        m_packet->size = size;
        int rc = avcodec_send_packet(m_codec.get(), m_packet.get());
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            m_error = std::string(soundFormatName(m_format.format)) + " data cannot be decoded: " + avError(rc);
            return false;
        }
        while ((rc = avcodec_receive_frame(m_codec.get(), m_frame.get())) >= 0) {
            const bool ok = take(*m_frame, out);
            av_frame_unref(m_frame.get());
            if (!ok)
                return false;
        }
        return true;
    }

    bool take(const AVFrame &frame, StereoSamples &out)
    {
        const auto [first, count] = m_trim.take(frame.nb_samples);
        if (count <= 0)
            return true;
        const AVSampleFormat format = AVSampleFormat(frame.format);
        const int channels = frame.ch_layout.nb_channels;
        const int bytes = av_get_bytes_per_sample(format);
        const bool planar = av_sample_fmt_is_planar(format);
        const uint8_t *planes[8] = {};
        for (int c = 0; c < std::min(channels, 8); ++c) {
            const uint8_t *base = planar ? frame.extended_data[c] : frame.extended_data[0];
            planes[c] = base + size_t(first) * size_t(bytes) * (planar ? 1 : size_t(channels));
        }
        return m_resampler.convert(planes, count, format, frame.sample_rate, channels, out, &m_error);
    }

    AudioFormat m_format;
    CodecHandle m_codec;
    FrameHandle m_frame;
    PacketHandle m_packet;
    std::unique_ptr<AVCodecParserContext, ParserDeleter> m_parser;
    Resampler m_resampler;
    Trimmer m_trim;
};

} // namespace

AudioFormat AudioFormat::of(const DefineSound &sound)
{
    return AudioFormat{sound.soundFormat, soundRateHz(sound.soundRate), sound.soundSize16Bit, sound.soundTypeStereo};
}

AudioFormat AudioFormat::of(const SoundStreamHead &head)
{
    return AudioFormat{head.streamSoundCompression, soundRateHz(head.streamSoundRate), head.streamSoundSize16Bit,
                       head.streamSoundStereo};
}

std::unique_ptr<AudioDecoder> AudioDecoder::create(const AudioFormat &format, std::string *error)
{
    switch (format.format) {
    case SoundFormat::UncompressedNativeEndian:
    case SoundFormat::UncompressedLittleEndian:
        return std::make_unique<PcmDecoder>(format);
    default: {
        auto d = std::make_unique<CodecDecoder>();
        if (!d->open(format, error))
            return nullptr;
        return d;
    }
    }
}

std::optional<Mp3StreamBlock> splitMp3StreamBlock(std::span<const uint8_t> block)
{
    if (block.size() < 4)
        return std::nullopt;
    Mp3StreamBlock b;
    b.sampleCount = uint16_t(block[0] | (block[1] << 8));
    b.seekSamples = int16_t(uint16_t(block[2] | (block[3] << 8)));
    b.data = block.subspan(4);
    return b;
}

Expected<StereoSamples> decodeSound(const DefineSound &sound)
{
    std::string error;
    const AudioFormat format = AudioFormat::of(sound);
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::create(format, &error);
    if (!decoder)
        return Error{error};
    std::span<const uint8_t> data = sound.soundData.span();
    if (format.format == SoundFormat::Mp3) {
        // Seek samples first: the encoder's delay, which the sound does not start with.
        if (data.size() < 2)
            return Error{"MP3 sound without its seek samples"};
        const int16_t seek = int16_t(uint16_t(data[0] | (data[1] << 8)));
        decoder->skip(seek);
        data = data.subspan(2);
    }
    if (sound.soundSampleCount)
        decoder->limit(sound.soundSampleCount);
    // Room for the declared count, or for what the bytes can hold where that is less (a damaged
    // sound may declare four billion samples): no codec gets 64 output frames from a byte.
    const double declared = double(sound.soundSampleCount) * OutputRate / std::max(1, format.rate);
    StereoSamples out;
    out.reserve(size_t(std::min(declared, double(data.size()) * 64) + 64) * 2);
    if (!decoder->decode(data, out))
        return Error{decoder->error()};
    decoder->flush(out);
    return out;
}

Expected<StereoSamples> decodeMp3File(std::span<const uint8_t> bytes, const Mp3File &file)
{
    if (file.dataOffset + file.dataSize > bytes.size() || file.frames == 0)
        return Error{"no MP3 frames"};
    std::string error;
    const AudioFormat format{SoundFormat::Mp3, file.sampleRate, true, file.channels == 2};
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::create(format, &error);
    if (!decoder)
        return Error{error};
    StereoSamples out;
    out.reserve(size_t(double(file.samples) * OutputRate / std::max(1, file.sampleRate) + 64) * 2);
    if (!decoder->decode(bytes.subspan(file.dataOffset, file.dataSize), out))
        return Error{decoder->error()};
    decoder->flush(out);
    return out;
}

} // namespace swf::media
