/*
 * Decodes, inspects and encodes JPEG images with libjpeg. The three reading functions first pass
 * their input through normalizeJpeg, which joins it into a single stream; jpegSize then walks that
 * stream's segments itself, while the other two hand it to libjpeg. A fatal libjpeg error may not
 * return to the library, so the functions that call it set a jump point, and onError jumps back
 * there to clean up and report false with a message. Their callers own the results and error
 * strings, which therefore outlive a jump. Encoding collects its output through a destination
 * manager that appends to a byte vector.
 */
#include "jpeg.h"

#include "limits.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace swf {

namespace {

// A scan count far beyond real images; crafted progressive files with thousands of scans make
// libjpeg take quadratic time.
constexpr int maxJpegScans = 1000;

// `pub` must stay the first member: libjpeg holds only a pointer to it, and the callbacks cast
// that pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Never returns, as libjpeg requires of error_exit. A message already filled in by the caller
// (scan count, image size) is kept; an empty one is replaced by libjpeg's own text.
void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (err->message[0] == '\0')
        (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt data, premature end) are not failures; the image decodes as far as it can.
void onMessage(j_common_ptr, int) {}

struct ProgressManager {
    jpeg_progress_mgr pub;
};

// libjpeg calls this repeatedly while it works, also while it takes in all scans of a progressive
// file, so the limit acts before the whole file is read. Scan 1000 still passes, scan 1001 ends
// the decode.
void onProgress(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > maxJpegScans) {
        auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "JPEG has more than %d scans", maxJpegScans);
        onError(cinfo);
    }
}

// Markers that have no length field after them; reading one as a segment would take unrelated
// bytes for a length. Start and end of image have none either, but normalizeJpeg tests for those
// itself.
bool isStandalone(uint8_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// A zeroed codec (decompressor or compressor) reporting through `err`; each caller sets its
// own jump point, which must be in its own frame, before creating it.
template <class Codec>
void prepare(Codec &cinfo, ErrorManager &err)
{
    // Zeroing lets the error path destroy a codec whose creation failed: libjpeg's destroy does
    // nothing when the memory manager pointer is null.
    std::memset(&cinfo, 0, sizeof cinfo);
    err.message[0] = '\0';
    // jpeg_std_error fills in every handler, so the two replacements have to come after it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
}

// Decodes into *out; the only objects alive across setjmp are declared by the caller.
bool decodeInto(std::span<const uint8_t> data, Bitmap *out, std::string *error)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    ProgressManager progress;
    prepare(cinfo, err);
    // setjmp gives 0 when first called; an onError from any step below comes back here with 1.
    // Destroying the codec frees all of its pools, the row buffer included.
    if (setjmp(err.jump)) {
        *error = std::string("JPEG: ") + err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Has to follow jpeg_create_decompress, which clears the struct except for its error and
    // client pointers.
    progress.pub.progress_monitor = onProgress;
    cinfo.progress = &progress.pub;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Checked before jpeg_start_decompress, so an oversized image costs neither libjpeg's working
    // buffers nor the pixel vector. Going through onError shares the clean-up above.
    if (!bitmapSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        std::snprintf(err.message, sizeof err.message, "image of %ux%u pixels is larger than allowed",
            unsigned(cinfo.image_width), unsigned(cinfo.image_height));
        onError(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so these images are requested as
    // CMYK and converted in the loop below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const unsigned w = cinfo.output_width;
    const unsigned h = cinfo.output_height;
    const unsigned comps = cinfo.output_components;
    out->width = w;
    out->height = h;
    out->pixels.assign(size_t(w) * h, 0xFF000000u);
    // The row buffer comes from libjpeg's pool, so a jump out of the decoder frees it.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, w * comps, 1);
    const bool adobeInverted = cmyk && cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < h) {
        const unsigned y = cinfo.output_scanline;
        // No row delivered would otherwise loop for ever. jpeg_finish_decompress then raises an
        // error for the missing rows, so the decode fails.
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
            break;
        uint32_t *dst = out->pixels.data() + size_t(y) * w;
        const uint8_t *src = row[0];
        if (cmyk) {
            for (unsigned x = 0; x < w; ++x, src += 4) {
                unsigned c = src[0], m = src[1], yy = src[2], k = src[3];
                // With an Adobe marker the samples are taken as stored inverted (255 is no ink),
                // which is the form the product below needs; others are flipped first.
                if (!adobeInverted) {
                    c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
                }
                // Each channel is the light its ink lets through, dimmed by black: c = 200 and k =
                // 128 give 200 * 128 / 255 = 100 for red.
                dst[x] = argb(255, uint8_t(c * k / 255), uint8_t(m * k / 255), uint8_t(yy * k / 255));
            }
        } else {
            for (unsigned x = 0; x < w; ++x, src += 3)
                dst[x] = argb(255, src[0], src[1], src[2]);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Stops after the header, so no pixels are decoded. The size check comes after the codec is
// destroyed and so writes its error directly instead of jumping.
bool readHeaderInto(std::span<const uint8_t> data, JpegHeader *out, std::string *error)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    prepare(cinfo, err);
    if (setjmp(err.jump)) {
        *error = std::string("JPEG: ") + err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    out->width = cinfo.image_width;
    out->height = cinfo.image_height;
    out->progressive = cinfo.progressive_mode;
    out->arithmetic = cinfo.arith_code;
    jpeg_destroy_decompress(&cinfo);
    if (!bitmapSizeAllowed(out->width, out->height)) {
        *error = "JPEG: image of " + std::to_string(out->width) + "x" + std::to_string(out->height)
                 + " pixels is larger than allowed";
        return false;
    }
    return true;
}

// `pos` is the marker's 0xFF. The big-endian length counts its own two bytes but not the marker:
// 00 10 means 16, and the next marker is at pos + 18. Gives 0 when the field does not fit in the
// data.
size_t segmentLength(std::span<const uint8_t> d, size_t pos)
{
    return pos + 3 < d.size() ? (size_t(d[pos + 2]) << 8) | d[pos + 3] : 0;
}

} // namespace

// Writes one start marker, copies the segments up to the first scan, then everything from that
// scan on unchanged. Start, end and standalone markers before the scan are dropped, so a tables
// stream followed by an image stream (D8 tables D9 D8 frame scan) becomes D8 tables frame scan.
Expected<Bytes> normalizeJpeg(std::span<const uint8_t> data)
{
    Bytes out{0xFF, 0xD8};
    out.reserve(data.size() + 2);
    size_t pos = 0;
    bool sawSoi = false;
    while (pos < data.size()) {
        if (data[pos] != 0xFF)
            return Error{"JPEG: no marker at offset " + std::to_string(pos)};
        // Fill bytes may precede a marker.
        size_t m = pos;
        // Leaves m on the last 0xFF before the marker code. Copying from m drops the fill bytes,
        // which lets jpegSize expect the code right after a single 0xFF.
        while (m + 1 < data.size() && data[m + 1] == 0xFF)
            ++m;
        if (m + 1 >= data.size())
            break;
        const uint8_t marker = data[m + 1];
        if (marker == 0xD8) {
            sawSoi = true;
            pos = m + 2;
            continue;
        }
        if (marker == 0xD9 || isStandalone(marker)) {
            pos = m + 2;
            continue;
        }
        if (marker == 0xDA) { // start of scan: the rest is image data
            out.insert(out.end(), data.begin() + m, data.end());
            return out;
        }
        const size_t length = segmentLength(data, m);
        // A length below 2 cannot cover its own field; this also catches the 0 that segmentLength
        // gives for a truncated one.
        if (length < 2 || m + 2 + length > data.size())
            return Error{"JPEG: marker segment at offset " + std::to_string(m) + " runs past the data"};
        out.insert(out.end(), data.begin() + m, data.begin() + m + 2 + length);
        pos = m + 2 + length;
    }
    // Data with a scan has already returned from the loop, so sawSoi only chooses between the two
    // errors.
    if (!sawSoi)
        return Error{"JPEG: no start-of-image marker"};
    return Error{"JPEG: no image data (no start-of-scan marker)"};
}

Expected<Bitmap> decodeJpeg(std::span<const uint8_t> data)
{
    auto joined = normalizeJpeg(data);
    if (!joined)
        return Error{joined.error()};
    Bitmap bitmap;
    std::string error;
    if (!decodeInto(*joined, &bitmap, &error))
        return Error{error};
    return bitmap;
}

Expected<std::pair<uint32_t, uint32_t>> jpegSize(std::span<const uint8_t> data)
{
    auto joined = normalizeJpeg(data);
    if (!joined)
        return Error{joined.error()};
    const Bytes &d = *joined;
    // Skips the start marker that normalizeJpeg wrote.
    size_t pos = 2;
    while (pos + 3 < d.size() && d[pos] == 0xFF) {
        const uint8_t marker = d[pos + 1];
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // conditioning).
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            if (pos + 8 >= d.size())
                break;
            // Height precedes width, after the length and a precision byte: 02 58 03 20 is 600
            // high and 800 wide, returned as {800, 600}.
            const uint32_t h = (uint32_t(d[pos + 5]) << 8) | d[pos + 6];
            const uint32_t w = (uint32_t(d[pos + 7]) << 8) | d[pos + 8];
            return std::pair{w, h};
        }
        if (marker == 0xDA)
            break;
        pos += 2 + segmentLength(d, pos);
    }
    return Error{"JPEG: no frame header before the image data"};
}

Expected<JpegHeader> readJpegHeader(std::span<const uint8_t> data)
{
    auto joined = normalizeJpeg(data);
    if (!joined)
        return Error{joined.error()};
    JpegHeader header;
    std::string error;
    if (!readHeaderInto(*joined, &header, &error))
        return Error{error};
    return header;
}

namespace {

// As with ErrorManager, `pub` must come first for the casts from cinfo->dest. `out` belongs to
// encodeJpeg's frame; `buffer` gathers output between appends.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    Bytes *out;
    uint8_t buffer[16384];
};

void initDestination(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

// Appends the whole buffer without looking at free_in_buffer, which libjpeg does not keep current
// at this call. TRUE tells it that there is room again.
boolean emptyBuffer(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

// Called by jpeg_finish_compress for the partly filled last buffer: with 16000 of 16384 bytes
// free, 384 are appended.
void termDestination(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + (sizeof d->buffer - d->pub.free_in_buffer));
}

bool encodeInto(const Bitmap &bitmap, const JpegEncodeOptions &options, Bytes *out, std::string *error)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    MemoryDestination dest;
    prepare(cinfo, err);
    dest.out = out;
    if (setjmp(err.jump)) {
        *error = std::string("JPEG: ") + err.message;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyBuffer;
    dest.pub.term_destination = termDestination;
    cinfo.dest = &dest.pub;
    cinfo.image_width = bitmap.width;
    cinfo.image_height = bitmap.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set, and resets the other parameters, so all the options below must
    // come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(options.quality, 1, 100), TRUE);
    if (options.fullResolutionChroma) {
        // The defaults store chroma at half size both ways; factors of 1 keep every component at
        // full resolution.
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    if (options.jfif102At72Dpi) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.JFIF_major_version = 1;
        cinfo.JFIF_minor_version = 2;
        cinfo.density_unit = 1; // dots per inch
        cinfo.X_density = 72;
        cinfo.Y_density = 72;
    }
    cinfo.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, bitmap.width * 3, 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t *src = bitmap.pixels.data() + size_t(cinfo.next_scanline) * bitmap.width;
        uint8_t *dst = row[0];
        for (uint32_t x = 0; x < bitmap.width; ++x) {
            const uint32_t p = src[x];
            const unsigned a = alphaOf(p);
            // Undoes the premultiplication, rounding to nearest: c = 64 at alpha 128 gives (16320
            // + 64) / 128 = 128. Alpha 0 gives black and avoids dividing by zero; the minimum
            // holds a colour greater than its alpha at 255. Alpha itself is not stored.
            auto straight = [a](unsigned c) { return uint8_t(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
            *dst++ = straight(redOf(p));
            *dst++ = straight(greenOf(p));
            *dst++ = straight(blueOf(p));
        }
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

Expected<Bytes> encodeJpeg(const Bitmap &bitmap, const JpegEncodeOptions &options)
{
    // The row loop reads width * height pixels unchecked, so the vector must hold exactly that
    // many.
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height)
        return Error{"JPEG: nothing to encode (empty or inconsistent bitmap)"};
    // 65500 is libjpeg's own limit for a side.
    if (bitmap.width > 65500 || bitmap.height > 65500)
        return Error{"JPEG: image too large to encode"};
    Bytes out;
    std::string error;
    if (!encodeInto(bitmap, options, &out, &error))
        return Error{error};
    return out;
}

} // namespace swf
