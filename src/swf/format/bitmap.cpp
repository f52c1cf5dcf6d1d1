/*
 * Turns the pixel data of the SWF bitmap tags into Bitmap values with premultiplied colour. A
 * lossless tag has its size checked, is inflated by inflateExactly to the byte count its format
 * implies, and is then expanded pixel by pixel. The JPEG tags go through decodeSwfJpeg, which
 * turns PNG and GIF data away before it calls decodeJpeg. DefineBitsJPEG3 afterwards merges in an
 * alpha plane that is inflated separately and sized from the decoded image.
 */
#include "bitmap.h"

#include "jpeg.h"
#include "limits.h"

#include <zlib.h>

#include <algorithm>

namespace swf {

// The sides are tested first, so the product is formed only from two values within the side limit
// and a huge pair cannot wrap 64 bits. A side of zero passes.
bool bitmapSizeAllowed(uint64_t width, uint64_t height)
{
    return width <= limits::maxBitmapSide && height <= limits::maxBitmapSide && width * height <= limits::maxBitmapPixels;
}

Expected<Bytes> inflateExactly(std::span<const uint8_t> zlibData, size_t expected)
{
    // The full buffer is allocated before any input is read, so callers have to bound `expected`;
    // both decoders here do so through a pixel count that passed bitmapSizeAllowed.
    Bytes out(expected);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return Error{"zlib could not be initialised"};
    // zlib declares next_in without const but only reads through it. It is set once, since inflate
    // moves it along; only avail_in is refilled in the loop.
    zs.next_in = const_cast<Bytef *>(zlibData.data());
    size_t inLeft = zlibData.size();
    size_t produced = 0;
    int rc = Z_OK;
    // zlib counts in uInt; feed and drain in pieces it can count.
    while (produced < expected) {
        const uInt inChunk = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
        const uInt outChunk = static_cast<uInt>(std::min<size_t>(expected - produced, 1u << 30));
        zs.avail_in = inChunk;
        zs.next_out = out.data() + produced;
        zs.avail_out = outChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        // avail_in now holds what inflate left unread, so a chunk of 100 with 30 left lowers
        // inLeft by 70. The output count works the same way.
        inLeft -= inChunk - zs.avail_in;
        produced += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR means that no progress was possible. With input left the loop offers another
        // chunk; with none left the stream is cut short, and going on would loop forever.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && inLeft > 0)) {
            const std::string why = rc == Z_BUF_ERROR ? "ends early" : std::string("is damaged (") + (zs.msg ? zs.msg : "zlib error") + ")";
            inflateEnd(&zs);
            return Error{"compressed data " + why + " after " + std::to_string(produced) + " of " + std::to_string(expected) + " bytes"};
        }
    }
    inflateEnd(&zs);
    // Catches a stream that ends properly but too early. When `expected` is 0 the loop never runs
    // and an empty result is returned without looking at the input.
    if (produced < expected)
        return Error{"compressed data holds " + std::to_string(produced) + " of " + std::to_string(expected) + " bytes"};
    return out;
}

Expected<Bitmap> decodeDefineBitsLossless(const DefineBitsLossless &tag)
{
    const uint32_t w = tag.bitmapWidth;
    const uint32_t h = tag.bitmapHeight;
    if (!bitmapSizeAllowed(w, h))
        return Error{"bitmap of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than allowed"};
    // Version 2 adds alpha, which makes colour table entries four bytes long and gives the first
    // byte of a 32-bit pixel a meaning.
    const bool alpha = tag.version >= 2;
    size_t tableBytes = 0;
    size_t rowBytes = 0;
    switch (tag.bitmapFormat) {
    case BitmapFormat::ColorMapped8:
        // The tag stores the number of colours minus one: 255 means 256 entries, or 1024 bytes
        // with alpha and 768 without.
        tableBytes = (size_t(tag.bitmapColorTableSize) + 1) * (alpha ? 4 : 3);
        rowBytes = (size_t(w) + 3) & ~size_t(3); // rows padded to 32 bits
        break;
    case BitmapFormat::Rgb15:
        if (alpha)
            return Error{"15-bit pixels are not allowed in DefineBitsLossless2"};
        // Two bytes per pixel, rounded up to a multiple of four: width 3 gives (6 + 3) & ~3 = 8.
        rowBytes = (size_t(w) * 2 + 3) & ~size_t(3);
        break;
    case BitmapFormat::Rgb32:
        rowBytes = size_t(w) * 4;
        break;
    default:
        return Error{"unknown bitmap format " + std::to_string(unsigned(tag.bitmapFormat))};
    }
    // The colour table, if there is one, comes first and the rows follow. Getting exactly this
    // many bytes is what lets the loops below index `d` without bounds checks.
    auto raw = inflateExactly(tag.zlibBitmapData, tableBytes + rowBytes * h);
    if (!raw)
        return Error{"bitmap " + std::to_string(tag.characterId) + ": " + raw.error()};
    const uint8_t *d = raw->data();

    Bitmap bmp;
    bmp.width = w;
    bmp.height = h;
    bmp.pixels.resize(size_t(w) * h);
    // Colour values in DefineBitsLossless2 are stored premultiplied; values above their alpha
    // only occur in damaged files and are clamped so they stay valid.
    auto premultiplied = [](uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
        return argb(a, std::min(r, a), std::min(g, a), std::min(b, a));
    };
    switch (tag.bitmapFormat) {
    case BitmapFormat::ColorMapped8: {
        // With 256 entries, any 8-bit index found in the rows stays inside the array.
        uint32_t palette[256] = {};
        const size_t colors = size_t(tag.bitmapColorTableSize) + 1;
        for (size_t i = 0; i < colors; ++i) {
            const uint8_t *c = d + i * (alpha ? 4 : 3);
            // The table stores red, green, blue and then alpha, while argb takes alpha first.
            palette[i] = alpha ? premultiplied(c[3], c[0], c[1], c[2]) : argb(255, c[0], c[1], c[2]);
        }
        // Indices past the table draw transparent black.
        const uint8_t *rows = d + tableBytes;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                bmp.pixels[size_t(y) * w + x] = palette[rows[y * rowBytes + x]];
        break;
    }
    case BitmapFormat::Rgb15:
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t *p = d + y * rowBytes + x * 2;
                // These 16 bits are stored high byte first, unlike the little-endian values
                // BitReader reads. The top bit is unused; 0x7C00 is full red.
                const unsigned v = (unsigned(p[0]) << 8) | p[1];
                // Repeating the top three bits at the bottom stretches 0..31 over 0..255: 31 gives
                // 248 | 7 = 255 and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
                auto expand = [](unsigned five) { return uint8_t((five << 3) | (five >> 2)); };
                bmp.pixels[size_t(y) * w + x] = argb(255, expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
            }
        }
        break;
    case BitmapFormat::Rgb32:
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t *p = d + i * 4;
            // Here alpha leads in the file. Without alpha support the first byte is ignored and
            // the pixel is opaque.
            bmp.pixels[i] = alpha ? premultiplied(p[0], p[1], p[2], p[3]) : argb(255, p[1], p[2], p[3]);
        }
        break;
    }
    return bmp;
}

namespace {

// Recognises PNG and GIF by their first bytes, so that the error names the real format instead of
// a missing JPEG marker. The size tests come first to keep short data from being indexed past its
// end.
Expected<Bitmap> decodeSwfJpeg(std::span<const uint8_t> data, uint16_t id)
{
    if (data.size() >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
        return Error{"bitmap " + std::to_string(id) + ": PNG data (version 8 files) is not supported"};
    if (data.size() >= 6 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F')
        return Error{"bitmap " + std::to_string(id) + ": GIF data (version 8 files) is not supported"};
    auto bmp = decodeJpeg(data);
    if (!bmp)
        return Error{"bitmap " + std::to_string(id) + ": " + bmp.error()};
    return bmp;
}

} // namespace

Expected<Bitmap> decodeDefineBits(const DefineBits &tag, const JPEGTables *tables)
{
    if (!tables || tables->jpegData.empty())
        return decodeSwfJpeg(tag.jpegData, tag.characterId);
    // The tables have to precede the image that uses them. Both parts may carry their own start
    // and end markers; normalizeJpeg, called from decodeJpeg, drops the ones in between.
    Bytes joined = tables->jpegData.toBytes();
    joined.insert(joined.end(), tag.jpegData.begin(), tag.jpegData.end());
    return decodeSwfJpeg(joined, tag.characterId);
}

Expected<Bitmap> decodeDefineBitsJPEG2(const DefineBitsJPEG2 &tag)
{
    return decodeSwfJpeg(tag.imageData, tag.characterId);
}

Expected<Bitmap> decodeDefineBitsJPEG3(const DefineBitsJPEG3 &tag)
{
    auto bmp = decodeSwfJpeg(tag.imageData, tag.characterId);
    // A failed decode is handed on as it is, and without an alpha plane the image stays opaque.
    if (!bmp || tag.bitmapAlphaData.empty())
        return bmp;
    // The alpha plane holds one byte per pixel. The JPEG's colours are already premultiplied
    // (authoring tools store them so and the original player composes them with the alpha
    // once); lossy coding can push a colour past its alpha, so it is held to it.
    auto alpha = inflateExactly(tag.bitmapAlphaData, bmp->pixels.size());
    if (!alpha)
        return Error{"bitmap " + std::to_string(tag.characterId) + " alpha: " + alpha.error()};
    for (size_t i = 0; i < bmp->pixels.size(); ++i) {
        const uint32_t p = bmp->pixels[i];
        const uint8_t a = (*alpha)[i];
        bmp->pixels[i] = argb(a, std::min(redOf(p), a), std::min(greenOf(p), a), std::min(blueOf(p), a));
    }
    return bmp;
}

} // namespace swf
