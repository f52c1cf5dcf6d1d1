// Decoded bitmaps and the decoders for the SWF bitmap tags (JPEG ones through jpeg.h).
#pragma once

#include "result.h"
#include "types.h"

#include <cstdint>
#include <span>
#include <vector>

namespace swf {

// Pixels row by row, top to bottom, each a 32-bit 0xAARRGGBB value with the colour
// premultiplied by alpha (the layout of QImage::Format_ARGB32_Premultiplied).
struct Bitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t pixel(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
    friend bool operator==(const Bitmap &, const Bitmap &) = default;
};

constexpr uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
constexpr uint8_t alphaOf(uint32_t p) { return uint8_t(p >> 24); }
constexpr uint8_t redOf(uint32_t p) { return uint8_t(p >> 16); }
constexpr uint8_t greenOf(uint32_t p) { return uint8_t(p >> 8); }
constexpr uint8_t blueOf(uint32_t p) { return uint8_t(p); }
// Straight colour and alpha to a premultiplied pixel, rounding to nearest.
constexpr uint32_t premultiply(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    auto mul = [](unsigned c, unsigned al) { return uint8_t((c * al + 127) / 255); };
    return argb(a, mul(r, a), mul(g, a), mul(b, a));
}

// Checks a size against limits::maxBitmapSide and limits::maxBitmapPixels.
bool bitmapSizeAllowed(uint64_t width, uint64_t height);

// Inflates a zlib stream of exactly `expected` bytes (more is ignored, never produced; fewer is
// an error).
Expected<Bytes> inflateExactly(std::span<const uint8_t> zlibData, size_t expected);

// DefineBitsLossless and DefineBitsLossless2: colour-mapped (rows padded to 32 bits), 15-bit
// (version 1) and 24-bit / premultiplied 32-bit pixels.
Expected<Bitmap> decodeDefineBitsLossless(const DefineBitsLossless &tag);

// The JPEG tags. DefineBits needs the movie's JPEGTables (nullptr when it has none: the image
// must then carry its own tables).
Expected<Bitmap> decodeDefineBits(const DefineBits &tag, const JPEGTables *tables);
Expected<Bitmap> decodeDefineBitsJPEG2(const DefineBitsJPEG2 &tag);
Expected<Bitmap> decodeDefineBitsJPEG3(const DefineBitsJPEG3 &tag);

} // namespace swf
