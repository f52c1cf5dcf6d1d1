// libFuzzer target: reads the bytes' ID3 tags, scans them as an MP3 file and decodes the frames
// the scan found, as a loaded sound is. What the scan reports must hold together: a rate and
// channel count MP3 has, the frames inside the file, their samples a whole number of frames of
// the one kind.
#include "format/id3.h"
#include "format/mp3.h"
#include "media/audiodecoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // Tags hold names, and values no longer than their cap (in UTF-8, at most twice the bytes).
    for (const swf::Id3Field &field : swf::readId3Tags(bytes)) {
        if (field.name.empty() || field.value.size() > (size_t(64) << 10) * 2)
            std::abort();
    }
    const swf::Expected<swf::Mp3File> f = swf::scanMp3File(bytes);
    if (!f)
        return 0;
    const int rate = f->sampleRate;
    const bool rateOk = rate == 44100 || rate == 48000 || rate == 32000 || rate == 22050 || rate == 24000
                        || rate == 16000 || rate == 11025 || rate == 12000 || rate == 8000;
    const int64_t perFrame = rate >= 32000 ? 1152 : 576;
    if (!rateOk || (f->channels != 1 && f->channels != 2) || f->frames < 1 || f->samples != f->frames * perFrame
        || f->dataSize == 0 || f->dataOffset > size || f->dataSize > size - f->dataOffset || f->durationMs() <= 0)
        std::abort();
    const swf::Expected<swf::media::StereoSamples> pcm = swf::media::decodeMp3File(bytes, *f);
    if (pcm && pcm->size() % 2 != 0)
        std::abort(); // interleaved stereo
    return 0;
}
