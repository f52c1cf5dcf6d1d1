#pragma once

// Sound fixtures for the media tests: test signals, and compressed data made with the encoders
// libavcodec has, so each decoder is fed what a real encoder writes.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace audiofixture {

// Two tones, so a decoder that loses one channel, a band or the level shows.
inline double tone(double t, double f1, double f2)
{
    return 0.35 * std::sin(2 * M_PI * f1 * t) + 0.15 * std::sin(2 * M_PI * f2 * t);
}

// Interleaved 16-bit samples of tone() (the right channel a fifth higher).
std::vector<int16_t> signal(int rate, int channels, int frames);

struct Encoded
{
    std::vector<uint8_t> bytes;                // the packets one after another
    std::vector<std::vector<uint8_t>> packets;
    int delay = 0;                             // the encoder's leading samples
    std::string error;
};

// Encodes interleaved 16-bit samples with the named libavcodec encoder.
Encoded encode(const char *encoder, int rate, int channels, const std::vector<int16_t> &pcm, int bitRate = 0);

// Normalised correlation of a decoded channel with the test signal at the output rate, the
// decoded sound shifted by `lag` frames (from its start). 1 is the same wave.
double correlation(const std::vector<int16_t> &stereo, int channel, double f1, double f2, int lag, size_t from, size_t count);
double bestCorrelation(const std::vector<int16_t> &stereo, int channel, double f1, double f2, int maxLag, size_t from, size_t count);
// Root mean square of a channel, over [from, from + count), as a share of full scale.
double rms(const std::vector<int16_t> &stereo, int channel, size_t from, size_t count);

} // namespace audiofixture
