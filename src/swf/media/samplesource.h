#pragma once

#include <cstddef>
#include <cstdint>

namespace swf::media {

// A sound decoded as it plays, for sounds too long to hold decoded (a loaded narration: ten
// minutes are 100 MB of samples). The mixer reads it in order, a slice at a time, and moves it
// back to its start when it loops; a voice owns its own.
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    // Stereo frames at the output rate the sound lasts.
    virtual size_t length() const = 0;
    // The next read begins at `frame`.
    virtual void seek(size_t frame) = 0;
    // The next `count` frames into `out` (interleaved stereo); what cannot be decoded, and
    // anything past the end, is silence.
    virtual void read(int16_t *out, size_t count) = 0;
};

} // namespace swf::media
