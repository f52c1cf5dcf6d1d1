#pragma once

#include "audiodecoder.h"
#include "format/mp3.h"
#include "samplesource.h"

#include <memory>
#include <span>
#include <string>

namespace swf::media {

// An MP3 file decoded as it plays, an MP3 frame at a time, with a little decoded ahead of what
// was read. Its length comes from the frame headers. Moving elsewhere than what is decoded
// starts a fresh decoder a few frames before the place (their sound is dropped), so that the
// bit reservoir and the filters hold what they would have held there.
class Mp3FileSource final : public SampleSource
{
public:
    // Sound kept decoded ahead of what was read: a device's slice or two.
    static constexpr size_t Ahead = OutputRate / 40;
    // Bytes of frames decoded (and dropped) before a place moved to: twice the largest bit
    // reservoir a frame draws on (511 bytes), within these many frames.
    static constexpr size_t PrerollBytes = 1024;
    static constexpr int MaxPrerollFrames = 32;
    // A fresh decoder starts on a frame that falls on a whole output frame, one of every so
    // many at most.
    static constexpr int MaxPhaseFrames = 8;

    // `bytes` is the whole file, which `owner` keeps alive; `file` its frames. Nothing (and
    // the reason in *error) when no decoder opens or the file has no frames.
    static std::unique_ptr<Mp3FileSource> create(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes,
                                                 const Mp3File &file, std::string *error);

    size_t length() const override { return m_length; }
    void seek(size_t frame) override;
    void read(int16_t *out, size_t count) override;

    // Frames decoded beyond the place the next read begins.
    size_t decodedAhead() const;
    // Decoders opened so far: one, and one more for each move away from what was decoded.
    int restarts() const { return m_restarts; }

private:
    Mp3FileSource(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes, const Mp3File &file);
    // A fresh decoder for the sound from output frame `frame` on.
    void restart(size_t frame);
    // One more MP3 frame decoded (or, after the last, what the decoder holds); false when
    // there is nothing more.
    bool decodeMore();
    // Decoded frames before the place to read from are dropped.
    void dropBehind();
    size_t buffered() const { return (m_buffer.size() - m_head) / 2; }

    std::shared_ptr<const void> m_owner;
    std::span<const uint8_t> m_bytes;
    Mp3File m_file;
    size_t m_length = 0;
    std::unique_ptr<AudioDecoder> m_decoder;
    size_t m_next = 0;        // the next MP3 frame's first byte
    bool m_flushed = false;   // every frame went in and the decoder gave what it held
    StereoSamples m_buffer;   // decoded frames, from m_head on not yet read or dropped
    size_t m_head = 0;        // in samples
    size_t m_bufferAt = 0;    // the output frame m_buffer[m_head] is
    size_t m_pos = 0;         // the output frame the next read begins at
    int m_restarts = 0;
    std::string m_error;
};

} // namespace swf::media
