// The MPEG audio (Layer III) frames of an MP3 file, found by their headers: whether a file is
// one, how long it plays and where its frames lie. Nothing is decoded here.
#pragma once

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace swf {

struct Mp3File
{
    int sampleRate = 0;     // Hz
    int channels = 0;       // 1 or 2
    int frames = 0;         // MP3 frames
    int64_t samples = 0;    // per channel, at sampleRate: what the frames decode to
    size_t dataOffset = 0;  // the first frame, after any ID3v2 tag
    size_t dataSize = 0;    // the frames, up to the first byte that is no frame of the sound

    // Milliseconds the sound plays, to the nearest.
    double durationMs() const;
};

// The file's frames. An MP3 file begins with a frame (after any ID3v2 tags), and a second one
// of the same kind follows it; anything else (a WAV file, a text) is no MP3. The frames end at
// the first that is torn, damaged or of another rate or channel count (an ID3v1 tag, say), or
// once they make half an hour of sound (the rest is not played).
Expected<Mp3File> scanMp3File(std::span<const uint8_t> bytes);

} // namespace swf
