#include "mp3filesource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace swf::media {

namespace {

// The output frame a sample of the file's own rate falls on.
size_t outputFrameOf(int64_t sample, int rate)
{
    return size_t(std::llround(double(sample) * OutputRate / std::max(1, rate)));
}

} // namespace

std::unique_ptr<Mp3FileSource> Mp3FileSource::create(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes,
                                                      const Mp3File &file, std::string *error)
{
    if (file.frames == 0 || file.dataOffset + file.dataSize > bytes.size()) {
        *error = "no MP3 frames";
        return nullptr;
    }
    std::unique_ptr<Mp3FileSource> s(new Mp3FileSource(std::move(owner), bytes, file));
    s->restart(0);
    if (!s->m_decoder) {
        *error = s->m_error;
        return nullptr;
    }
    return s;
}

Mp3FileSource::Mp3FileSource(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes, const Mp3File &file)
    : m_owner(std::move(owner))
    , m_bytes(bytes)
    , m_file(file)
    , m_length(outputFrameOf(file.samples, file.sampleRate))
{
}

size_t Mp3FileSource::decodedAhead() const
{
    const size_t end = m_bufferAt + buffered();
    return end > m_pos ? end - std::max(m_pos, m_bufferAt) : 0;
}

void Mp3FileSource::seek(size_t frame)
{
    frame = std::min(frame, m_length);
    // Within what is decoded, or a little beyond it: read on.
    if (frame >= m_bufferAt && frame <= m_bufferAt + buffered() + Ahead) {
        m_pos = frame;
    } else {
        restart(frame);
    }
    while (decodedAhead() < Ahead && decodeMore()) {
    }
}

void Mp3FileSource::restart(size_t frame)
{
    ++m_restarts;
    m_decoder = AudioDecoder::create(AudioFormat{SoundFormat::Mp3, m_file.sampleRate, true, m_file.channels == 2}, &m_error);
    m_buffer.clear();
    m_head = 0;
    m_pos = frame;
    m_flushed = false;
    // The MP3 frame the place falls in, found by walking the headers; the last few frames'
    // places are kept for the preroll.
    const int64_t spf = m_file.frameSamples();
    const int64_t target = std::min<int64_t>(int64_t(double(frame) * m_file.sampleRate / OutputRate) / spf,
                                             m_file.frames - 1);
    std::array<size_t, MaxPrerollFrames + MaxPhaseFrames> recent{};
    size_t at = m_file.dataOffset;
    int64_t index = 0;
    recent[0] = at;
    while (index < target) {
        const size_t bytes = mp3FrameBytes(m_bytes, m_file, at);
        if (bytes == 0)
            break;
        at += bytes;
        ++index;
        recent[size_t(index) % recent.size()] = at;
    }
    // Back from there until the frames before hold enough bytes, then to a frame that begins
    // on a whole output frame (every fifth, at 48 or 8 kHz): the resampler then starts in the
    // phase it had there, and sounds as if it had run from the start.
    int64_t first = index;
    while (first > 0 && index - first < MaxPrerollFrames
           && (index - first < 2 || at - recent[size_t(first) % recent.size()] < PrerollBytes))
        --first;
    int64_t phase = 1;
    while (phase < MaxPhaseFrames && (phase * spf * OutputRate) % m_file.sampleRate != 0)
        ++phase;
    if ((phase * spf * OutputRate) % m_file.sampleRate == 0)
        first -= first % phase;
    m_next = recent[size_t(first) % recent.size()];
    m_bufferAt = outputFrameOf(first * spf, m_file.sampleRate);
}

bool Mp3FileSource::decodeMore()
{
    if (!m_decoder || m_flushed)
        return false;
    const size_t bytes = mp3FrameBytes(m_bytes, m_file, m_next);
    if (bytes == 0) {
        m_decoder->flush(m_buffer);
        m_flushed = true;
    } else {
        // A frame that does not decode costs its own sound only.
        m_decoder->decode(m_bytes.subspan(m_next, bytes), m_buffer);
        m_next += bytes;
    }
    dropBehind();
    return true;
}

void Mp3FileSource::dropBehind()
{
    if (m_bufferAt < m_pos) {
        const size_t drop = std::min(buffered(), m_pos - m_bufferAt);
        m_head += drop * 2;
        m_bufferAt += drop;
    }
}

void Mp3FileSource::read(int16_t *out, size_t count)
{
    size_t done = 0;
    while (done < count && m_pos < m_length) {
        dropBehind();
        const size_t want = std::min(count - done, m_length - m_pos);
        if (m_bufferAt > m_pos) {
            // A fresh decoder's first frame can begin a fraction of a frame late (rates whose
            // frames do not fall on whole output frames): that much silence.
            const size_t gap = std::min(want, m_bufferAt - m_pos);
            std::memset(out + done * 2, 0, gap * 2 * sizeof(int16_t));
            done += gap;
            m_pos += gap;
        } else if (m_bufferAt == m_pos && buffered() > 0) {
            const size_t n = std::min(want, buffered());
            std::memcpy(out + done * 2, m_buffer.data() + m_head, n * 2 * sizeof(int16_t));
            m_head += n * 2;
            m_bufferAt += n;
            m_pos += n;
            done += n;
        } else if (!decodeMore()) {
            break;
        }
    }
    // Past the end, or where nothing more decodes: silence, and the place moves on all the same.
    if (done < count) {
        std::memset(out + done * 2, 0, (count - done) * 2 * sizeof(int16_t));
        m_pos = std::min(m_length, m_pos + (count - done));
    }
    while (decodedAhead() < Ahead && decodeMore()) {
    }
    if (m_head > m_buffer.size() / 2) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
}

} // namespace swf::media
