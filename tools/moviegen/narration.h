#pragma once

#include "format/types.h"

#include <QString>

#include <optional>
#include <vector>

namespace moviegen {

// A stream sound made for a movie: its head and one block a frame, from its first frame on.
struct StreamSound
{
    swf::SoundStreamHead head;
    std::vector<swf::SoundStreamBlock> blocks;
};

// Speech read aloud by espeak-ng (`voice`, e.g. "pt-br") and compressed to MP3 (22,050 Hz mono)
// by libavcodec's MP3 encoder, cut into one block a frame at `fps`.
std::optional<StreamSound> narrate(const QString &text, const QString &voice, double fps, QString *error);

// A short click for buttons: 16-bit PCM at 22,050 Hz, a tone of `hz` dying away over `seconds`.
swf::DefineSound clickSound(std::uint16_t id, double hz, double seconds);

} // namespace moviegen
