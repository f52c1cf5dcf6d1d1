/*
 * Turns text into a movie's stream sound and computes a decaying tone for buttons. narrate runs
 * espeak-ng as a child process, has wavSamples pick the samples out of its output, brings them to
 * the stream's rate with resampled and feeds them to the MP3 encoder in fixed-size frames. The
 * finished MP3 frames are then dealt out to blocks, one a movie frame, by the moment at which each
 * ends. A failing step ends the run with a message in the caller's string and no value. clickSound
 * stands apart and writes its PCM directly.
 */
#include "narration.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace moviegen {

namespace {

// Both sounds built here are declared as swf::SoundRate::Rate22050, so this number and those
// declarations must change together.
constexpr int Rate = 22050;
// MPEG-2 layer III (22,050 Hz) carries 576 samples a frame.
constexpr int Mp3FrameSamples = 576;
constexpr int BitRate = 40000;

struct CodecFree
{
    // FFmpeg's free functions take the address of a pointer and null it; here that is the
    // deleter's own copy.
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

// The caller must make sure that four bytes exist from `at` on. Each byte passes through uint8_t
// because a signed char of 0x80 or more would spread its sign over the higher bits.
std::uint32_t le32(const QByteArray &b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8
           | std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// The samples of espeak-ng's WAV output (16-bit mono). Its data chunk may claim more than was
// written (it writes to a pipe), so the samples are what follows the chunk's header.
std::optional<std::vector<std::int16_t>> wavSamples(const QByteArray &wav, int *rate, QString *error)
{
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("espeak-ng gave no WAV data");
        return std::nullopt;
    }
    qsizetype at = 12;
    int channels = 0, bits = 0;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const std::uint32_t size = le32(wav, at + 4);
        // Offsets count from the chunk's start, its 8-byte header included: channels at 10, sample
        // rate at 12, bits per sample at 22.
        if (id == "fmt " && at + 24 <= wav.size()) {
            channels = std::uint8_t(wav[at + 10]) | std::uint8_t(wav[at + 11]) << 8;
            *rate = int(le32(wav, at + 12));
            bits = std::uint8_t(wav[at + 22]) | std::uint8_t(wav[at + 23]) << 8;
        } else if (id == "data") {
            // Both values are still 0 when no fmt chunk came first, so such data is turned down
            // here too.
            if (channels != 1 || bits != 16) {
                *error = QStringLiteral("espeak-ng's WAV is not 16-bit mono");
                return std::nullopt;
            }
            // Rounds down to whole samples: 1,001 bytes give 500.
            const qsizetype bytes = (wav.size() - at - 8) / 2 * 2;
            std::vector<std::int16_t> samples(size_t(bytes / 2));
            std::memcpy(samples.data(), wav.constData() + at + 8, size_t(bytes));
            return samples;
        }
        // Chunks are padded to an even length: a size of 7 moves on by 8 + 7 + 1 = 16 bytes.
        at += 8 + qsizetype(size) + (size & 1);
    }
    *error = QStringLiteral("espeak-ng's WAV has no data");
    return std::nullopt;
}

// Linear resampling to the stream's rate, when the voice speaks at another.
std::vector<std::int16_t> resampled(const std::vector<std::int16_t> &in, int from)
{
    if (from == Rate || in.empty())
        return in;
    const size_t n = size_t(double(in.size()) * Rate / from);
    std::vector<std::int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        // The place of output sample i among the input samples. From 16,000 Hz, i = 100 gives x =
        // 72.56, so the result is 44% of sample 72 and 56% of sample 73. Both neighbours stop at
        // the last input sample.
        const double x = double(i) * from / Rate;
        const size_t a = std::min(size_t(x), in.size() - 1);
        const size_t b = std::min(a + 1, in.size() - 1);
        const double t = x - double(a);
        out[i] = std::int16_t(std::lround(in[a] * (1 - t) + in[b] * t));
    }
    return out;
}

} // namespace

// `error` must point to a string; it is written on failure, when the result is empty.
std::optional<StreamSound> narrate(const QString &text, const QString &voice, double fps, QString *error)
{
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("--stdout"), text});
    if (!speak.waitForStarted(10000)) {
        *error = QStringLiteral("cannot run espeak-ng (Debian package espeak-ng)");
        return std::nullopt;
    }
    speak.closeWriteChannel();
    if (!speak.waitForFinished(60000) || speak.exitStatus() != QProcess::NormalExit || speak.exitCode() != 0) {
        *error = QStringLiteral("espeak-ng failed: ") + QString::fromLocal8Bit(speak.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    int rate = 0;
    const auto spoken = wavSamples(speak.readAllStandardOutput(), &rate, error);
    if (!spoken)
        return std::nullopt;
    std::vector<std::int16_t> pcm = resampled(*spoken, rate);

    const AVCodec *codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) {
        *error = QStringLiteral("libavcodec has no MP3 encoder (libmp3lame)");
        return std::nullopt;
    }
    std::unique_ptr<AVCodecContext, CodecFree> ctx(avcodec_alloc_context3(codec));
    ctx->sample_rate = Rate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16P;
    ctx->bit_rate = BitRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    // The slicing and the block arithmetic below both count in Mp3FrameSamples, so another frame
    // size cannot be used.
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0 || ctx->frame_size != Mp3FrameSamples) {
        *error = QStringLiteral("cannot open the MP3 encoder at 22,050 Hz mono");
        return std::nullopt;
    }
    const int delay = ctx->initial_padding;

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::vector<swf::Bytes> mp3Frames;
    // Takes the packets that are ready, perhaps none, as the encoder may hold frames back. The
    // bytes are copied because the unref releases the packet's data.
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            mp3Frames.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    for (size_t at = 0; at < pcm.size(); at += Mp3FrameSamples) {
        // The unref at the end of each round clears these fields, and av_frame_get_buffer sizes
        // the buffer from them.
        frame->nb_samples = Mp3FrameSamples;
        frame->format = ctx->sample_fmt;
        frame->sample_rate = Rate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            *error = QStringLiteral("out of memory encoding speech");
            return std::nullopt;
        }
        auto *dst = reinterpret_cast<std::int16_t *>(frame->data[0]);
        const size_t n = std::min<size_t>(Mp3FrameSamples, pcm.size() - at);
        // Silence fills up a short last slice: 1,000 samples make one full frame and one of 424
        // samples and 152 zeros.
        std::fill(dst, dst + Mp3FrameSamples, std::int16_t(0));
        std::copy_n(pcm.data() + at, n, dst);
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0) {
            *error = QStringLiteral("the MP3 encoder refused the speech");
            return std::nullopt;
        }
        av_frame_unref(frame.get());
        drain();
    }
    // A null frame marks the end of input and makes the encoder release what it still holds;
    // without it the end of the speech would be lost.
    avcodec_send_frame(ctx.get(), nullptr);
    drain();

    // MP3 frame k holds the speech from k * 576 - delay on. Each goes into the block of the
    // movie frame in which it ends; a block's seek samples say how far into its first MP3
    // frame that movie frame's sound begins, for a jump into the middle of the narration.
    StreamSound out;
    const double perFrame = Rate / fps;
    auto startOf = [&](size_t k) { return double(k) * Mp3FrameSamples - delay; };
    std::vector<std::vector<size_t>> byBlock;
    for (size_t k = 0; k < mp3Frames.size(); ++k) {
        // The last sample of MP3 frame k. At 12 fps (1,837.5 samples a movie frame) and a delay of
        // 1,105, frame 4 ends at 1,774 and goes into block 0, frame 5 at 2,350 into block 1.
        // Frames that end before the speech starts join block 0.
        const double end = startOf(k + 1) - 1;
        const size_t block = end < 0 ? 0 : size_t(std::floor(end / perFrame));
        if (byBlock.size() <= block)
            byBlock.resize(block + 1);
        byBlock[block].push_back(k);
    }
    // Above about 38 fps a movie frame is shorter than 576 samples and its block may hold no MP3
    // frame. It is still written, with count and seek 0, so that block i stays with movie frame i.
    for (size_t i = 0; i < byBlock.size(); ++i) {
        swf::Bytes data(4, 0);
        const auto &frames = byBlock[i];
        const int count = int(frames.size()) * Mp3FrameSamples;
        // In the example above, block 1 opens with MP3 frame 5, which starts at 1,775: 1,837.5 -
        // 1,775 = 62.5, rounded to 63.
        const int seek = frames.empty() ? 0 : int(std::lround(double(i) * perFrame - startOf(frames.front())));
        data[0] = std::uint8_t(count & 0xFF);
        data[1] = std::uint8_t(count >> 8);
        data[2] = std::uint8_t(std::uint16_t(std::int16_t(seek)) & 0xFF);
        data[3] = std::uint8_t(std::uint16_t(std::int16_t(seek)) >> 8);
        for (size_t k : frames)
            data.insert(data.end(), mp3Frames[k].begin(), mp3Frames[k].end());
        out.blocks.push_back(swf::SoundStreamBlock{std::move(data)});
    }
    swf::SoundStreamHead &h = out.head;
    h.version = 2;
    h.playbackSoundRate = h.streamSoundRate = swf::SoundRate::Rate22050;
    h.playbackSoundSize16Bit = h.streamSoundSize16Bit = true;
    h.playbackSoundStereo = h.streamSoundStereo = false;
    h.streamSoundCompression = swf::SoundFormat::Mp3;
    h.streamSoundSampleCount = std::uint16_t(std::lround(perFrame));
    h.latencySeek = std::int16_t(delay);
    return out;
}

swf::DefineSound clickSound(std::uint16_t id, double hz, double seconds)
{
    swf::DefineSound s;
    s.soundId = id;
    s.soundFormat = swf::SoundFormat::UncompressedLittleEndian;
    s.soundRate = swf::SoundRate::Rate22050;
    s.soundSize16Bit = true;
    s.soundTypeStereo = false;
    const int n = std::max(1, int(seconds * Rate));
    s.soundSampleCount = std::uint32_t(n);
    swf::Bytes data;
    data.reserve(size_t(n) * 2);
    constexpr double Pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        // The tone falls to e^-5, under 1% of its starting strength, by the end. The peak of
        // 12,000 fits 16 bits without clamping.
        const double fade = std::exp(-5.0 * t / seconds);
        const auto v = std::int16_t(std::lround(12000.0 * fade * std::sin(2 * Pi * hz * t)));
        data.push_back(std::uint8_t(std::uint16_t(v) & 0xFF));
        data.push_back(std::uint8_t(std::uint16_t(v) >> 8));
    }
    s.soundData = std::move(data);
    return s;
}

} // namespace moviegen
