/*
 * Builds SWF movies and raw bytes for the format tests along two paths. One goes through the
 * model: movie() wraps tag bodies, write() serialises them and readClean() parses bytes back, both
 * recording problems as non-fatal failures of the running test. The other works by hand:
 * tagHeader() and tagBytes() frame payloads, fileOf() appends them to standardHeaderBody(), and
 * fwsFile() adds the prefix. The header body comes from write(), so hand-made files still depend
 * on the writer for their first fields.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fixtures {

using namespace swf;

Movie movie(std::vector<TagBody> tags, uint8_t version, Compression compression)
{
    Movie m;
    m.header.version = version;
    m.header.compression = compression;
    m.header.frameSize = rectPx(0, 0, 550, 400);
    // The rate is 8.8 fixed point, so 12 fps is stored as 3072.
    m.header.frameRate = 12 << 8;
    m.header.frameCount = 1;
    for (auto &t : tags)
        m.tags.push_back(makeTag(std::move(t)));
    // Callers leave End out of their list; standardHeaderBody() relies on it being the last two
    // bytes written.
    m.tags.push_back(makeTag(End{}));
    return m;
}

Bytes write(const Movie &movie)
{
    auto bytes = writeMovie(movie);
    if (!bytes) {
        ADD_FAILURE() << "writing the fixture failed: " << bytes.error();
        return {};
    }
    return *bytes;
}

Movie readClean(const Bytes &file)
{
    auto r = readMovie(file);
    if (!r.ok())
        ADD_FAILURE() << "read error: " << r.error->message;
    for (const auto &w : r.movie.warnings)
        ADD_FAILURE() << "read warning at " << w.offset << ": " << w.message;
    return r.movie;
}

Rect rectPx(double x0, double y0, double x1, double y1)
{
    // Rect takes both x values before both y values, unlike this function's parameters.
    return Rect{Twips::fromPixels(x0), Twips::fromPixels(x1), Twips::fromPixels(y0), Twips::fromPixels(y1)};
}

DefineShape rectangleShape(uint16_t id, Rect rect, Rgba color, uint8_t version)
{
    DefineShape s;
    s.version = version;
    s.shapeId = id;
    s.shapeBounds = rect;
    FillStyle fill;
    fill.color = color;
    s.shapes.fillStyles.push_back(fill);
    StyleChangeRecord start;
    start.stateMoveTo = true;
    start.moveDeltaX = rect.xMin;
    start.moveDeltaY = rect.yMin;
    start.stateFillStyle1 = true;
    // Style indices are 1-based (0 means no fill), so 1 picks the only style pushed above.
    start.fillStyle1 = 1;
    s.shapes.records.push_back(start);
    // The edges run right, down, left and up, which is clockwise with y pointing down. That keeps
    // the inside on the right of each edge, the side fillStyle1 paints, and ends at the starting
    // corner.
    s.shapes.records.push_back(StraightEdgeRecord{rect.width(), Twips{0}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{0}, rect.height()});
    s.shapes.records.push_back(StraightEdgeRecord{-rect.width(), Twips{0}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{0}, -rect.height()});
    return s;
}

Bytes tagHeader(uint16_t code, uint32_t declared)
{
    Bytes out;
    // The code takes the upper ten bits and the length the lower six, with 0x3F announcing a
    // 32-bit length. Code 2 declaring 5000 bytes gives BF 00 88 13 00 00.
    const uint16_t first = static_cast<uint16_t>((code << 6) | (declared < 0x3F ? declared : 0x3F));
    out.push_back(static_cast<uint8_t>(first));
    out.push_back(static_cast<uint8_t>(first >> 8));
    if (declared >= 0x3F)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(declared >> (8 * i)));
    return out;
}

Bytes tagBytes(uint16_t code, const Bytes &payload, bool longHeader)
{
    Bytes out;
    // tagHeader() picks the form by size alone, so a forced long header on a short payload is
    // built here.
    if (longHeader || payload.size() >= 0x3F) {
        const uint16_t first = static_cast<uint16_t>((code << 6) | 0x3F);
        out = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)};
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(payload.size() >> (8 * i)));
    } else {
        out = tagHeader(code, static_cast<uint32_t>(payload.size()));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes standardHeaderBody()
{
    // The writer's header body for an empty movie: the file less its 8-byte prefix and the
    // 2-byte End tag.
    Bytes file = write(movie({}, 6));
    return Bytes(file.begin() + 8, file.end() - 2);
}

Bytes fwsFile(const Bytes &body, uint8_t version, int64_t declaredLength)
{
    // The length counts the 8-byte prefix; a non-negative argument is written as given, even when
    // it is false.
    const uint32_t length = declaredLength >= 0 ? static_cast<uint32_t>(declaredLength) : static_cast<uint32_t>(body.size() + 8);
    Bytes out{'F', 'W', 'S', version};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bitmap bitmap(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)> &f)
{
    Bitmap b;
    b.width = w;
    b.height = h;
    // Widening before multiplying keeps w * h from wrapping at 32 bits.
    b.pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            b.pixels[size_t(y) * w + x] = f(x, y);
    return b;
}

Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes fileOf(std::initializer_list<Bytes> tags, uint8_t version)
{
    Bytes body = standardHeaderBody();
    for (const auto &t : tags)
        body.insert(body.end(), t.begin(), t.end());
    return fwsFile(body, version);
}

Bytes payload(const std::function<void(swf::BitWriter &)> &f)
{
    swf::BitWriter w;
    f(w);
    return w.take();
}

} // namespace fixtures
