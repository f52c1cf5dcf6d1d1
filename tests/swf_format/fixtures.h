// Small movies for the format tests, made with the project's own writer (or, for damaged
// input, byte by byte).
#pragma once

#include "format/bitmap.h"
#include "format/bitwriter.h"
#include "format/reader.h"
#include "format/types.h"
#include "format/writer.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

// A movie of the given version (stage 550x400 px, 12 fps) holding the tags, with End added.
swf::Movie movie(std::vector<swf::TagBody> tags, uint8_t version = 6,
    swf::Compression compression = swf::Compression::None);

// The written file; a failure to write fails the calling test.
swf::Bytes write(const swf::Movie &movie);

// Reads a movie and fails the calling test on an error or warning.
swf::Movie readClean(const swf::Bytes &file);

// A rectangle filled with one colour, drawn with four straight edges.
swf::DefineShape rectangleShape(uint16_t id, swf::Rect rect, swf::Rgba color, uint8_t version = 3);

swf::Rect rectPx(double x0, double y0, double x1, double y1);

// Tag bytes with a chosen header: the long form when forced or when the payload needs it.
swf::Bytes tagBytes(uint16_t code, const swf::Bytes &payload, bool longHeader = false);
// A tag header that declares `declared` bytes, followed by `payload` (which may be shorter).
swf::Bytes tagHeader(uint16_t code, uint32_t declared);

// "FWS" file of the version around a body (stage rectangle, rate, count and tags), with the
// declared length computed unless given.
swf::Bytes fwsFile(const swf::Bytes &body, uint8_t version = 6, int64_t declaredLength = -1);
// The stage rectangle, rate and frame count every hand-made body starts with.
swf::Bytes standardHeaderBody();
// A hand-made "FWS" file: the standard header body followed by the given tag bytes.
swf::Bytes fileOf(std::initializer_list<swf::Bytes> tags, uint8_t version = 6);
// The bytes that `f` writes.
swf::Bytes payload(const std::function<void(swf::BitWriter &)> &f);

swf::Bytes concat(std::initializer_list<swf::Bytes> parts);

// A w x h bitmap whose pixel (x, y) is f(x, y) (premultiplied ARGB32).
swf::Bitmap bitmap(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)> &f);

// Reads a whole file into bytes (empty when it cannot be read).
swf::Bytes readFile(const std::string &path);

} // namespace fixtures
