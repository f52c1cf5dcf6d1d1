// Bounds that keep a damaged or hostile movie from taking unbounded time or memory. Each is far
// above what real Flash 4–6 movies need.
#pragma once

#include <cstddef>
#include <cstdint>

namespace swf::limits {

// Largest movie accepted, uncompressed, header included. A compressed movie may not declare
// more, and its zlib stream is never inflated past what it declares.
constexpr size_t maxMovieSize = 64u << 20;

// Sprites inside sprites. The format allows none (a sprite holds control tags only), but
// some tools nest them; anything deeper than this is damage.
constexpr int maxSpriteNesting = 8;

// Records of any kind (tags, shape records, styles, glyphs, text and button records...) held
// for one movie; keeps the parsed form of a small file from growing without end.
constexpr size_t maxRecordsPerMovie = size_t(1) << 21;

// Shape records in one shape or glyph.
constexpr size_t maxShapeRecords = size_t(1) << 19;

// Warnings kept for one movie; later ones are counted, not kept.
constexpr size_t maxWarnings = 256;

// Actions in one action list.
constexpr size_t maxActionCount = size_t(1) << 20;

// Decoded bitmaps: widest or highest side and the pixel count (4 bytes each).
constexpr uint32_t maxBitmapSide = 8192;
constexpr uint64_t maxBitmapPixels = uint64_t(4096) * 4096;

} // namespace swf::limits
