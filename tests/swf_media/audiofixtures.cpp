/*
 * Makes two-tone PCM, compresses it with libavcodec and scores decoded sound against the same
 * tones, so a test needs no stored audio. The path runs from signal() through encode() to a
 * decoder, whose interleaved stereo output goes to correlation(), bestCorrelation() or rms(). The
 * two correlation scores rebuild the tone by formula at 44100 Hz instead of taking the input
 * signal, so the decoded sound has to be at that rate.
 */
#include "audiofixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace audiofixture {

std::vector<int16_t> signal(int rate, int channels, int frames)
{
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // The two amplitudes in tone() add up to 0.5, so the peak stays near 16384 and the cast to
        // int16_t cannot overflow.
        out[size_t(i) * size_t(channels)] = int16_t(std::lround(32767 * tone(t, 440, 1000)));
        if (channels == 2)
            out[size_t(i) * 2 + 1] = int16_t(std::lround(32767 * tone(t, 660, 1500)));
    }
    return out;
}

namespace {

// Copies frames [at, at + n) of interleaved 16-bit samples into the encoder's own layout.
void fill(AVFrame *frame, const std::vector<int16_t> &pcm, int channels, int at, int n)
{
    const auto fmt = AVSampleFormat(frame->format);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int16_t v = pcm[size_t(at + i) * size_t(channels) + size_t(c)];
            switch (fmt) {
            case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t *>(frame->data[0])[i * channels + c] = v; break;
            case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t *>(frame->data[c])[i] = v; break;
            // The sample goes into the upper 16 bits so that its share of full scale is kept:
            // 0x4000 becomes 0x40000000.
            case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t *>(frame->data[c])[i] = int32_t(v) << 16; break;
            case AV_SAMPLE_FMT_FLT: reinterpret_cast<float *>(frame->data[0])[i * channels + c] = v / 32768.0f; break;
            case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float *>(frame->data[c])[i] = v / 32768.0f; break;
            default: break;
            }
        }
    }
}

} // namespace

Encoded encode(const char *encoder, int rate, int channels, const std::vector<int16_t> &pcm, int bitRate)
{
    Encoded e;
    const AVCodec *codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) {
        e.error = std::string("no encoder ") + encoder;
        return e;
    }
    AVCodecContext *c = avcodec_alloc_context3(codec);
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    // Takes the first format the encoder lists, which is why fill() knows several layouts. No list
    // means interleaved 16-bit.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (bitRate)
        c->bit_rate = bitRate;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        e.error = std::string("cannot open ") + encoder;
        avcodec_free_context(&c);
        return e;
    }
    // Read after avcodec_open2(), because the encoder sets its padding while opening.
    e.delay = c->initial_padding;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    const int total = int(pcm.size()) / channels;
    // A frame_size of 0 means the encoder takes any count, so 1024 is then just a chunk size.
    const int step = c->frame_size > 0 ? c->frame_size : 1024;
    // One frame sent can yield no packet or several, so this reads until the encoder wants more
    // input or has ended.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) >= 0) {
            e.packets.emplace_back(packet->data, packet->data + packet->size);
            e.bytes.insert(e.bytes.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (int at = 0; at < total; at += step) {
        const int n = std::min(step, total - at);
        // Encoders without a small last frame get theirs padded with silence.
        const bool small = codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        // With 4410 samples and a step of 1152, the fourth pass has n = 954, yet the frame is 1152
        // long unless the encoder takes a short one.
        frame->nb_samples = (n < step && !small) ? step : n;
        // av_frame_unref() below clears these fields, so each pass sets them again before
        // av_frame_get_buffer() sizes the buffers from them.
        frame->format = c->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        av_frame_get_buffer(frame, 0);
        // Has to come before fill(), which writes just n samples; the rest of a padded frame stays
        // silent.
        av_samples_set_silence(frame->data, 0, frame->nb_samples, channels, c->sample_fmt);
        fill(frame, pcm, channels, at, n);
        if (avcodec_send_frame(c, frame) < 0)
            e.error = "encoder refused a frame";
        av_frame_unref(frame);
        drain();
    }
    // A null frame marks the end of input, and the drain after it collects the packets the encoder
    // still held back.
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return e;
}

namespace {

// A positive lag reads the decoded sound later while the reference stays put; a negative one
// counts as 0. Dividing by both energies takes the volume out, so a copy at half level still
// scores 1.
double correlate(const std::vector<int16_t> &stereo, int channel, const std::vector<double> &y, int lag, size_t from)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t j = 0; j < y.size(); ++j) {
        const size_t k = from + j + size_t(std::max(0, lag));
        if (2 * k + 1 >= stereo.size())
            break;
        const double x = stereo[2 * k + size_t(channel)] / 32768.0;
        xy += x * y[j];
        xx += x * x;
        yy += y[j] * y[j];
    }
    // Silence, or a range past the end, has no energy and scores 0 instead of dividing by zero.
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

std::vector<double> reference(double f1, double f2, size_t from, size_t count)
{
    std::vector<double> y(count);
    for (size_t j = 0; j < count; ++j)
        y[j] = tone(double(from + j) / 44100.0, f1, f2);
    return y;
}

} // namespace

double correlation(const std::vector<int16_t> &stereo, int channel, double f1, double f2, int lag, size_t from, size_t count)
{
    return correlate(stereo, channel, reference(f1, f2, from, count), lag, from);
}

double bestCorrelation(const std::vector<int16_t> &stereo, int channel, double f1, double f2, int maxLag, size_t from, size_t count)
{
    const std::vector<double> y = reference(f1, f2, from, count);
    // No correlation is below -1, so the first lag tried replaces it.
    double best = -1;
    for (int lag = 0; lag <= maxLag; ++lag)
        best = std::max(best, correlate(stereo, channel, y, lag, from));
    return best;
}

double rms(const std::vector<int16_t> &stereo, int channel, size_t from, size_t count)
{
    double sum = 0;
    size_t n = 0;
    // The range is cut at the end of the sound, and n counts the frames really read, so a short
    // sound does not lower the mean.
    for (size_t i = from; i < from + count && 2 * i + 1 < stereo.size(); ++i, ++n) {
        const double x = stereo[2 * i + size_t(channel)] / 32768.0;
        sum += x * x;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

} // namespace audiofixture
