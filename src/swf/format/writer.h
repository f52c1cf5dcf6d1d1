// Writes the records of types.h back into a SWF file. Everything the reader reads can be
// written; field widths, counts, offsets and lengths are worked out here, so a movie built
// from structs (by a tool or a test) needs no knowledge of the bit layout.
#pragma once

#include "bitmap.h"
#include "result.h"
#include "types.h"

#include <cstdint>

namespace swf {

// The code a body is written with (DefineShape version 2 -> DefineShape2, ...); UnknownTag
// keeps its own code.
TagCode tagCodeOf(const TagBody &body);

// A tag with the code that fits its body.
Tag makeTag(TagBody body);

// The whole file: header (compressed with zlib when header.compression is Zlib; the declared
// length is computed) and the tags as given, nested sprites included. Lists are written as
// they are: end each with an End tag. Fails with the first record that cannot be encoded
// (a count or value past what its field holds, a string with a zero byte, and the like).
Expected<Bytes> writeMovie(const Movie &movie);

// One tag with its header, as it appears in a file of the given version.
Expected<Bytes> writeTag(const Tag &tag, uint8_t swfVersion);

// Bitmap tags made from pixels (premultiplied ARGB32, as decoders give them).
// Lossless: a colour table when the image has at most 256 colours and allowPalette is set,
// else 24/32-bit pixels; DefineBitsLossless2 when any pixel is not opaque.
Expected<DefineBitsLossless> encodeDefineBitsLossless(uint16_t characterId, const Bitmap &bitmap, bool allowPalette = true);
Expected<DefineBitsJPEG2> encodeDefineBitsJPEG2(uint16_t characterId, const Bitmap &bitmap, int quality = 85);
// The colour as JPEG, the alpha as a zlib-compressed plane.
Expected<DefineBitsJPEG3> encodeDefineBitsJPEG3(uint16_t characterId, const Bitmap &bitmap, int quality = 85);

// zlib-compresses bytes (the CWS body and bitmap data).
Bytes deflateBytes(std::span<const uint8_t> data, int level = 9);

} // namespace swf
