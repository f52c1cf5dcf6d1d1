// JPEG decoding and encoding on libjpeg-turbo, for the movie's bitmaps and the program's own
// pictures.
#pragma once

#include "bitmap.h"
#include "result.h"

#include <cstdint>
#include <span>

namespace swf {

// Decodes a baseline or progressive JPEG (grey, RGB or CMYK) into opaque pixels. Tolerates what
// SWF files carry: the table block and the image in one stream, and stray end/start-of-image
// marker pairs (FF D9 FF D8) before the image's first scan. A stream cut short decodes with the
// missing part grey, as libjpeg fills it. Sizes beyond the limits in limits.h are refused.
Expected<Bitmap> decodeJpeg(std::span<const uint8_t> data);

// The width and height in the JPEG's frame header, without decoding.
Expected<std::pair<uint32_t, uint32_t>> jpegSize(std::span<const uint8_t> data);

// What a JPEG's headers say, read and checked by the decoder up to the first scan without
// decoding the image: its tables must be whole and its size within the limits.
struct JpegHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool progressive = false; // a progressive (SOF2, SOF6...) frame
    bool arithmetic = false;  // arithmetic coding (SOF9...) rather than Huffman
};
Expected<JpegHeader> readJpegHeader(std::span<const uint8_t> data);

// How encodeJpeg writes its file. The defaults suit a movie's bitmap tags; the program's own
// pictures ask for full-resolution chroma (thin coloured text stays crisp) and a JFIF 1.02
// header at 72 dots per inch.
struct JpegEncodeOptions {
    int quality = 85; // 1..100
    bool fullResolutionChroma = false; // 4:4:4 instead of libjpeg's 4:2:0
    bool jfif102At72Dpi = false;
    bool optimizeCoding = false; // Huffman tables fitted to the image
    bool progressive = false;    // several scans, coarse to fine, as libjpeg's simple progression
};

// Encodes the colour of a bitmap (alpha ignored, colour un-premultiplied) as a JPEG with its own
// tables, baseline unless asked for a progressive one.
Expected<Bytes> encodeJpeg(const Bitmap &bitmap, const JpegEncodeOptions &options);
inline Expected<Bytes> encodeJpeg(const Bitmap &bitmap, int quality = 85)
{
    return encodeJpeg(bitmap, JpegEncodeOptions{.quality = quality});
}

// The marker segments before the first scan with every SOI/EOI dropped, behind one SOI; the
// scan data follows unchanged. Joins JPEGTables to DefineBits data and removes the stray
// marker pairs. Fails when the data is not a marker sequence.
Expected<Bytes> normalizeJpeg(std::span<const uint8_t> data);

} // namespace swf
