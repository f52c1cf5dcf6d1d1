/*
 * Turns a movie held in memory into the bytes of an SWF file. writeMovie writes the frame header,
 * asks writeTag for each tag in list order, and adds the file signature and optional zlib
 * compression last. writeTag lets TagWriter fill a fresh BitWriter with the tag body, because the
 * tag header needs the finished length; sprites call writeTag again for their nested tags. Format
 * limits are reported by calling fail on the BitWriter, often without stopping at once, and
 * writeTag checks ok() when the body is done and returns an Error instead of bytes. The encode
 * functions at the end go the other way round, building bitmap tag bodies from pixels for a caller
 * to put into a tag.
 */
#include "writer.h"

#include "bitwriter.h"
#include "jpeg.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <type_traits>

namespace swf {

namespace {

// Merges several lambdas into one visitor for std::visit by inheriting from them all and exposing
// each call operator. A variant alternative that no lambda accepts stops the build, so new record
// or tag types cannot be forgotten silently.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduction guide that lets Overloaded{...} work out its base classes from the lambdas given to
// it.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Whether alpha is stored depends on the tag version, not on the colour: shapes pass true from
// version 3 and text from version 2. In the other cases the alpha value is dropped.
void writeColor(BitWriter &w, Rgba c, bool withAlpha)
{
    if (withAlpha)
        w.writeRgba(c);
    else
        w.writeRgb(c);
}

// Counts below 255 take one byte. The byte 0xFF announces a 16-bit count, so 255 itself already
// needs the long form: 254 is written as 0xFE, while 300 is written as 0xFF followed by 300 in 16
// bits. Version 1 shapes have no long form and fail from 255 upwards.
void writeStyleCount(BitWriter &w, size_t count, int shapeVersion, const char *what)
{
    if (count < 0xFF) {
        w.writeU8(static_cast<uint8_t>(count));
    } else if (shapeVersion >= 2 && count <= 0xFFFF) {
        w.writeU8(0xFF);
        w.writeU16(static_cast<uint16_t>(count));
    } else {
        w.fail(std::to_string(count) + " " + what + " are more than this shape version can hold");
    }
}

// Packs three values into one byte: spread mode in the top two bits, interpolation mode in the
// next two and the colour count in the low four. Spread mode 1, interpolation 0 and 3 colours give
// 0x43. Callers without modes, such as morph shapes, leave both at 0.
void writeGradientHeader(BitWriter &w, size_t count, uint8_t spreadMode = 0, uint8_t interpolationMode = 0)
{
    if (count > 15)
        w.fail("a gradient holds at most 15 colours, not " + std::to_string(count));
    // The clamp keeps an oversized count from spilling into the mode bits after the failure has
    // been recorded.
    w.writeU8(static_cast<uint8_t>(((spreadMode & 3) << 6) | ((interpolationMode & 3) << 4) | std::min<size_t>(count, 15)));
}

// The type byte goes first because it tells a reader which layout follows. Solid fills carry a
// colour, gradients a matrix and their records, bitmaps an id and a matrix. Colours have alpha
// from shape version 3 on.
void writeFillStyle(BitWriter &w, const FillStyle &f, int shapeVersion)
{
    w.writeU8(static_cast<uint8_t>(f.type));
    const bool withAlpha = shapeVersion >= 3;
    if (f.type == FillStyleType::Solid) {
        writeColor(w, f.color, withAlpha);
    } else if (isGradient(f.type)) {
        w.writeMatrix(f.gradientMatrix);
        writeGradientHeader(w, f.gradient.records.size(), f.gradient.spreadMode, f.gradient.interpolationMode);
        for (const auto &r : f.gradient.records) {
            w.writeU8(r.ratio);
            writeColor(w, r.color, withAlpha);
        }
        // Focal gradients share the layout of the others and add the focal point after the last
        // record, so it has to stay behind the loop.
        if (f.type == FillStyleType::FocalRadialGradient)
            w.writeS16(f.gradient.focalPoint);
    } else if (isBitmap(f.type)) {
        w.writeU16(f.bitmapId);
        w.writeMatrix(f.bitmapMatrix);
    } else {
        w.fail("unknown fill style type " + std::to_string(unsigned(f.type)));
    }
}

void writeFillStyles(BitWriter &w, const std::vector<FillStyle> &styles, int shapeVersion)
{
    writeStyleCount(w, styles.size(), shapeVersion, "fill styles");
    for (const auto &f : styles)
        writeFillStyle(w, f, shapeVersion);
}

// Writes the count, then width and colour for each line. The width field is unsigned and 16 bits
// wide, so anything outside 0 to 65535 twips is reported before the cast below would wrap it.
void writeLineStyles(BitWriter &w, const std::vector<LineStyle> &styles, int shapeVersion)
{
    writeStyleCount(w, styles.size(), shapeVersion, "line styles");
    for (const auto &l : styles) {
        if (l.width.value < 0 || l.width.value > 0xFFFF)
            w.fail("line width " + std::to_string(l.width.value) + " twips is out of range");
        w.writeU16(static_cast<uint16_t>(l.width.value));
        writeColor(w, l.color, shapeVersion >= 3);
    }
}

// Bits for the style indices from record `from` up to and including the next record that
// brings new styles (whose own indices still use the old widths).
std::pair<unsigned, unsigned> styleBits(const std::vector<ShapeRecord> &records, size_t from, size_t fillCount, size_t lineCount)
{
    // The table sizes give the starting widths, since a table of n styles needs indices up to n.
    // Indices in the records can only raise them, which matters when the counts are 0, as for
    // glyphs and morph end edges.
    unsigned fillBits = unsignedBits(static_cast<uint32_t>(fillCount));
    unsigned lineBits = unsignedBits(static_cast<uint32_t>(lineCount));
    for (size_t i = from; i < records.size(); ++i) {
        const auto *s = std::get_if<StyleChangeRecord>(&records[i]);
        if (!s)
            continue;
        if (s->stateFillStyle0)
            fillBits = std::max(fillBits, unsignedBits(s->fillStyle0));
        if (s->stateFillStyle1)
            fillBits = std::max(fillBits, unsignedBits(s->fillStyle1));
        if (s->stateLineStyle)
            lineBits = std::max(lineBits, unsignedBits(s->lineStyle));
        // The break comes after the record's own indices have been counted. The records behind it
        // use the new tables and get their widths from another call.
        if (s->stateNewStyles)
            break;
    }
    return {fillBits, lineBits};
}

// SHAPE records with the leading style bit counts; shapeVersion 0 for shapes without style
// tables.
void writeShapeRecords(BitWriter &w, const std::vector<ShapeRecord> &records, size_t fillCount, size_t lineCount, int shapeVersion)
{
    unsigned fillBits = 0;
    unsigned lineBits = 0;
    std::tie(fillBits, lineBits) = styleBits(records, 0, fillCount, lineCount);
    w.writeUB(fillBits, 4);
    w.writeUB(lineBits, 4);
    for (size_t i = 0; i < records.size() && w.ok(); ++i) {
        std::visit(Overloaded{
                       [&](const StyleChangeRecord &s) {
                           // The five flags say which parts follow, in the fixed order move, fill
                           // 0, fill 1, line, new styles. A move combined with fill style 1 gives
                           // 0x01 | 0x04 = 0x05.
                           const unsigned flags = (s.stateNewStyles ? 0x10 : 0) | (s.stateLineStyle ? 0x08 : 0)
                               | (s.stateFillStyle1 ? 0x04 : 0) | (s.stateFillStyle0 ? 0x02 : 0) | (s.stateMoveTo ? 0x01 : 0);
                           if (flags == 0) {
                               // It would read back as the end of the shape.
                               w.fail("a style change record that changes nothing cannot be written");
                               return;
                           }
                           w.writeUB(0, 1);
                           w.writeUB(flags, 5);
                           if (s.stateMoveTo) {
                               // Both coordinates share one width, so the larger need decides. The
                               // width itself is stored in the five bits before them.
                               const unsigned n = std::max(signedBits(s.moveDeltaX.value), signedBits(s.moveDeltaY.value));
                               w.writeUB(n, 5);
                               w.writeTwips(s.moveDeltaX, n);
                               w.writeTwips(s.moveDeltaY, n);
                           }
                           if (s.stateFillStyle0)
                               w.writeUB(s.fillStyle0, fillBits);
                           if (s.stateFillStyle1)
                               w.writeUB(s.fillStyle1, fillBits);
                           if (s.stateLineStyle)
                               w.writeUB(s.lineStyle, lineBits);
                           // This part has to come last: the indices above still use the old
                           // widths, and the call to styleBits below changes them for the records
                           // that follow.
                           if (s.stateNewStyles) {
                               if (shapeVersion == 0) {
                                   w.fail("new styles in a shape without style tables");
                                   return;
                               }
                               writeFillStyles(w, s.fillStyles, shapeVersion);
                               writeLineStyles(w, s.lineStyles, shapeVersion);
                               // Looks ahead from the next record with the sizes of the new
                               // tables. Assigning the captured locals makes later passes of the
                               // loop use the new widths, which are also written right after the
                               // tables so that a reader can switch at the same point.
                               std::tie(fillBits, lineBits) = styleBits(records, i + 1, s.fillStyles.size(), s.lineStyles.size());
                               w.writeUB(fillBits, 4);
                               w.writeUB(lineBits, 4);
                           }
                       },
                       [&](const StraightEdgeRecord &e) {
                           // The width is stored as n - 2 in four bits, so it can only run from 2
                           // to 17. The 2u keeps the subtraction from going below zero for tiny
                           // deltas, and 17 becomes 15, the largest value that fits. A longer edge
                           // is an error here; it is not split.
                           const unsigned n = std::max({signedBits(e.deltaX.value), signedBits(e.deltaY.value), 2u});
                           if (n > 17) {
                               w.fail("edge longer than a straight edge record can hold");
                               return;
                           }
                           w.writeUB(1, 1);
                           w.writeUB(1, 1);
                           w.writeUB(n - 2, 4);
                           // Picks the shortest form. A general edge stores both deltas; otherwise
                           // a second flag tells vertical (true) from horizontal (false) and one
                           // delta is stored. For 0,40 the flags are false, true and only 40 is
                           // written. An edge of 0,0 falls into the last branch as a horizontal
                           // edge of length 0.
                           if (e.deltaX.value != 0 && e.deltaY.value != 0) {
                               w.writeFlag(true);
                               w.writeTwips(e.deltaX, n);
                               w.writeTwips(e.deltaY, n);
                           } else if (e.deltaX.value == 0 && e.deltaY.value != 0) {
                               w.writeFlag(false);
                               w.writeFlag(true);
                               w.writeTwips(e.deltaY, n);
                           } else {
                               w.writeFlag(false);
                               w.writeFlag(false);
                               w.writeTwips(e.deltaX, n);
                           }
                       },
                       [&](const CurvedEdgeRecord &c) {
                           // All four deltas share one width with the same 2 to 17 limit as
                           // straight edges. The anchor is stored as its own delta after the
                           // control point, so the order of the four writes matters.
                           const unsigned n = std::max({signedBits(c.controlDeltaX.value), signedBits(c.controlDeltaY.value),
                               signedBits(c.anchorDeltaX.value), signedBits(c.anchorDeltaY.value), 2u});
                           if (n > 17) {
                               w.fail("curve longer than a curved edge record can hold");
                               return;
                           }
                           w.writeUB(1, 1);
                           w.writeUB(0, 1);
                           w.writeUB(n - 2, 4);
                           w.writeTwips(c.controlDeltaX, n);
                           w.writeTwips(c.controlDeltaY, n);
                           w.writeTwips(c.anchorDeltaX, n);
                           w.writeTwips(c.anchorDeltaY, n);
                       },
                   },
            records[i]);
    }
    // One type bit and five flag bits, all zero, which is why a style change without flags is
    // refused above.
    w.writeUB(0, 6); // EndShapeRecord
    w.alignToByte();
}

// Two zero bits and six flags fill exactly one byte, then the optional values follow. They come in
// the reverse order of their flags: in point, out point, loop count, envelope.
void writeSoundInfo(BitWriter &w, const SoundInfo &s)
{
    w.writeUB(0, 2);
    w.writeFlag(s.syncStop);
    w.writeFlag(s.syncNoMultiple);
    w.writeFlag(s.envelope.has_value());
    w.writeFlag(s.loopCount.has_value());
    w.writeFlag(s.outPoint.has_value());
    w.writeFlag(s.inPoint.has_value());
    if (s.inPoint)
        w.writeU32(*s.inPoint);
    if (s.outPoint)
        w.writeU32(*s.outPoint);
    if (s.loopCount)
        w.writeU16(*s.loopCount);
    if (s.envelope) {
        if (s.envelope->size() > 0xFF)
            w.fail("a sound envelope holds at most 255 points");
        w.writeU8(static_cast<uint8_t>(s.envelope->size()));
        for (const auto &e : *s.envelope) {
            w.writeU32(e.pos44);
            w.writeU16(e.leftLevel);
            w.writeU16(e.rightLevel);
        }
    }
}

// SWF strings end at the first zero byte, so one inside the text would cut it short on reading and
// shift every field behind it. The what argument only names the string in the error message.
void writeName(BitWriter &w, const std::string &s, const char *what)
{
    if (s.find('\0') != std::string::npos)
        w.fail(std::string(what) + " contains a zero byte");
    w.writeString(s);
}

// Here a length byte replaces the terminating zero, so zero bytes in the name are allowed. Length
// and data are clamped alike, which keeps the two in step when the name is too long and the
// failure has already been recorded.
void writeLengthPrefixedName(BitWriter &w, const std::string &s)
{
    if (s.size() > 0xFF)
        w.fail("font name longer than 255 bytes");
    w.writeU8(static_cast<uint8_t>(std::min<size_t>(s.size(), 0xFF)));
    w.writeBytes(std::span(reinterpret_cast<const uint8_t *>(s.data()), std::min<size_t>(s.size(), 0xFF)));
}

// Writes the button's records and the zero byte that ends them. DefineButton2 passes withCxForm,
// DefineButton does not.
void writeButtonRecords(BitWriter &w, const std::vector<ButtonRecord> &records, bool withCxForm)
{
    for (const auto &b : records) {
        const uint8_t flags = (b.buttonStateHitTest ? 0x08 : 0) | (b.buttonStateDown ? 0x04 : 0) | (b.buttonStateOver ? 0x02 : 0)
            | (b.buttonStateUp ? 0x01 : 0);
        // A record with no state would start with a zero byte and read back as the end of the
        // list.
        if (flags == 0) {
            w.fail("a button record must show in at least one state");
            return;
        }
        w.writeU8(flags);
        w.writeU16(b.characterId);
        w.writeU16(b.placeDepth);
        w.writeMatrix(b.placeMatrix);
        // With this layout every record carries a colour transform and no flag can mark it as
        // absent, so a missing one is written as a default CxForm.
        if (withCxForm)
            w.writeCxForm(b.colorTransform.value_or(CxForm{}), true);
    }
    w.writeU8(0); // CharacterEndFlag
}

// Shared by the export and import tags: a 16-bit count, then an id and a name for each asset.
void writeAssets(BitWriter &w, const std::vector<ExportedAsset> &assets)
{
    if (assets.size() > 0xFFFF)
        w.fail("more than 65535 assets");
    w.writeU16(static_cast<uint16_t>(assets.size()));
    for (const auto &a : assets) {
        w.writeU16(a.characterId);
        writeName(w, a.name, "asset name");
    }
}

// Glyph shapes followed by offsets relative to the start of their offset table.
struct GlyphTable {
    std::vector<Bytes> shapes;
    // Sum of the sizes in shapes, used by the font tags to decide whether 16-bit offsets can reach
    // the end of the glyph data.
    size_t total = 0;
};

// Encodes every glyph into its own BitWriter, because the offset table that precedes the shapes
// needs their sizes first. Glyphs have no style tables, hence the zero counts and version 0, which
// also makes new styles in a glyph an error. Failures are passed on to w, the writer of the tag.
GlyphTable encodeGlyphs(const std::vector<Shape> &glyphs, BitWriter &w)
{
    GlyphTable t;
    for (const auto &g : glyphs) {
        BitWriter gw;
        writeShapeRecords(gw, g.records, 0, 0, 0);
        if (!gw.ok())
            w.fail("glyph: " + gw.error());
        // The size has to be read before take() hands the bytes over.
        t.total += gw.size();
        t.shapes.push_back(gw.take());
    }
    return t;
}

// Writes the body of one tag, without its header, through one call operator per body type;
// std::visit in writeTag picks the right one. The field order in each operator is the file layout,
// so moving a line changes the format. The version in a tag body selects a layout of that tag,
// while m_version is the version of the whole file and matters for clip event flags and nested
// sprite tags.
class TagWriter {
public:
    TagWriter(BitWriter &w, uint8_t version) : m_w(w), m_version(version) {}

    // The bytes are passed through as they are, so tags this program has no type for survive being
    // written.
    void operator()(const UnknownTag &t) { m_w.writeBytes(t.data); }
    void operator()(const End &) {}
    void operator()(const ShowFrame &) {}
    void operator()(const SetBackgroundColor &t) { m_w.writeRgb(t.backgroundColor); }
    void operator()(const FrameLabel &t)
    {
        writeName(m_w, t.name, "frame label");
        // The extra byte exists only for named anchors. An ordinary label ends after its name.
        if (t.namedAnchor)
            m_w.writeU8(1);
    }

    // tagCodeOf maps every version from 3 up to DefineShape3, so a higher version has to be
    // rejected here or it would be written under the wrong code. The same version also controls
    // alpha and the long style counts.
    void operator()(const DefineShape &t)
    {
        if (t.version < 1 || t.version > 3) {
            m_w.fail("DefineShape version " + std::to_string(t.version) + " cannot be written");
            return;
        }
        m_w.writeU16(t.shapeId);
        m_w.writeRect(t.shapeBounds);
        writeFillStyles(m_w, t.shapes.fillStyles, t.version);
        writeLineStyles(m_w, t.shapes.lineStyles, t.version);
        writeShapeRecords(m_w, t.shapes.records, t.shapes.fillStyles.size(), t.shapes.lineStyles.size(), t.version);
    }

    void operator()(const DefineMorphShape &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeRect(t.startBounds);
        m_w.writeRect(t.endBounds);
        // Remembers where the offset field lies; its value is known only once the styles and the
        // start edges have been written.
        const size_t offsetAt = m_w.size();
        m_w.writeU32(0);
        // Version 2 is passed just to allow the 16-bit count form. Morph colours are written with
        // alpha in any case.
        writeStyleCount(m_w, t.morphFillStyles.size(), 2, "morph fill styles");
        for (const auto &f : t.morphFillStyles) {
            m_w.writeU8(static_cast<uint8_t>(f.type));
            if (f.type == FillStyleType::Solid) {
                m_w.writeRgba(f.startColor);
                // Start and end values are stored side by side for each style, not as two separate
                // tables.
                m_w.writeRgba(f.endColor);
            } else if (isGradient(f.type) && f.type != FillStyleType::FocalRadialGradient) {
                m_w.writeMatrix(f.startGradientMatrix);
                m_w.writeMatrix(f.endGradientMatrix);
                writeGradientHeader(m_w, f.gradient.size());
                for (const auto &g : f.gradient) {
                    m_w.writeU8(g.startRatio);
                    m_w.writeRgba(g.startColor);
                    m_w.writeU8(g.endRatio);
                    m_w.writeRgba(g.endColor);
                }
            } else if (isBitmap(f.type)) {
                m_w.writeU16(f.bitmapId);
                m_w.writeMatrix(f.startBitmapMatrix);
                m_w.writeMatrix(f.endBitmapMatrix);
            } else {
                m_w.fail("fill style type " + std::to_string(unsigned(f.type)) + " cannot be morphed");
            }
        }
        writeStyleCount(m_w, t.morphLineStyles.size(), 2, "morph line styles");
        for (const auto &l : t.morphLineStyles) {
            if (l.startWidth.value < 0 || l.startWidth.value > 0xFFFF || l.endWidth.value < 0 || l.endWidth.value > 0xFFFF)
                m_w.fail("morph line width out of range");
            m_w.writeU16(static_cast<uint16_t>(l.startWidth.value));
            m_w.writeU16(static_cast<uint16_t>(l.endWidth.value));
            m_w.writeRgba(l.startColor);
            m_w.writeRgba(l.endColor);
        }
        // The start edges refer to the styles above. Version 0 makes style tables in the middle of
        // a morph an error, as there is no place for an end state of them.
        writeShapeRecords(m_w, t.startEdges.records, t.morphFillStyles.size(), t.morphLineStyles.size(), 0);
        // The offset counts from just behind its own four bytes to the end edges, so it must be
        // patched before those are written. With the field at byte 20 and the start edges ending
        // at byte 120, the value is 120 - 20 - 4 = 96.
        m_w.patchU32(offsetAt, static_cast<uint32_t>(m_w.size() - offsetAt - 4));
        // End edges bring no styles of their own. With counts of 0, the index widths come from
        // whatever indices the records contain.
        writeShapeRecords(m_w, t.endEdges.records, 0, 0, 0);
    }

    void operator()(const PlaceObject &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeU16(t.depth);
        m_w.writeMatrix(t.matrix);
        // No flag announces the colour transform. A reader can tell that it is there only from
        // bytes remaining in the tag.
        if (t.colorTransform)
            m_w.writeCxForm(*t.colorTransform, false);
    }

    void operator()(const PlaceObject2 &t)
    {
        // Each optional member sets one bit, and the fields follow from the low bits to the high
        // ones, with the depth always first. Moving an object and giving it a new matrix yields
        // 0x01 | 0x04 = 0x05. Clip actions come last.
        const uint8_t flags = (t.clipActions ? 0x80 : 0) | (t.clipDepth ? 0x40 : 0) | (t.name ? 0x20 : 0) | (t.ratio ? 0x10 : 0)
            | (t.colorTransform ? 0x08 : 0) | (t.matrix ? 0x04 : 0) | (t.characterId ? 0x02 : 0) | (t.move ? 0x01 : 0);
        m_w.writeU8(flags);
        m_w.writeU16(t.depth);
        if (t.characterId)
            m_w.writeU16(*t.characterId);
        if (t.matrix)
            m_w.writeMatrix(*t.matrix);
        if (t.colorTransform)
            m_w.writeCxForm(*t.colorTransform, true);
        if (t.ratio)
            m_w.writeU16(*t.ratio);
        if (t.name)
            writeName(m_w, *t.name, "instance name");
        if (t.clipDepth)
            m_w.writeU16(*t.clipDepth);
        if (t.clipActions) {
            // Event flags are 32 bits wide from file version 6 on and 16 bits before that. All
            // three uses, the summary, each record and the end marker, must have the same width,
            // so they go through this one lambda.
            const bool wide = m_version >= 6;
            auto writeFlags = [&](uint32_t f) {
                if (wide) {
                    m_w.writeU32(f);
                } else {
                    if (f > 0xFFFF)
                        m_w.fail("clip event flags past 16 bits need a version 6 file");
                    m_w.writeU16(static_cast<uint16_t>(f));
                }
            };
            m_w.writeU16(0);
            writeFlags(t.clipActions->allEventFlags);
            for (const auto &r : t.clipActions->records) {
                // A zero flags field ends the list, so a record without events would hide all the
                // records behind it.
                if (r.eventFlags == 0) {
                    m_w.fail("a clip action record needs at least one event");
                    return;
                }
                writeFlags(r.eventFlags);
                const bool key = r.eventFlags & ClipEvent::KeyPress;
                // The key code byte belongs to the counted size: 10 bytes of actions with a key
                // press are announced as 11. Without that, a reader skipping by size would land
                // one byte short.
                m_w.writeU32(static_cast<uint32_t>(r.actions.size() + (key ? 1 : 0)));
                if (key)
                    m_w.writeU8(r.keyCode);
                m_w.writeBytes(r.actions);
            }
            writeFlags(0);
        }
    }

    void operator()(const RemoveObject &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeU16(t.depth);
    }
    void operator()(const RemoveObject2 &t) { m_w.writeU16(t.depth); }

    // Nested tags are complete tags with their own headers, written by a recursive writeTag with
    // the same file version. They go out as listed, with no End tag added here, so controlTags has
    // to bring its own. An error gets the sprite id in front to help find the tag.
    void operator()(const DefineSprite &t)
    {
        m_w.writeU16(t.spriteId);
        m_w.writeU16(t.frameCount);
        for (const auto &tag : t.controlTags) {
            auto bytes = writeTag(tag, m_version);
            if (!bytes) {
                m_w.fail("sprite " + std::to_string(t.spriteId) + ": " + bytes.error());
                return;
            }
            m_w.writeBytes(*bytes);
        }
    }

    void operator()(const JPEGTables &t) { m_w.writeBytes(t.jpegData); }
    void operator()(const DefineBits &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeBytes(t.jpegData);
    }
    void operator()(const DefineBitsJPEG2 &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeBytes(t.imageData);
    }
    void operator()(const DefineBitsJPEG3 &t)
    {
        m_w.writeU16(t.characterId);
        // The image size tells a reader where the alpha data starts. The alpha data has no size of
        // its own and runs to the end of the tag.
        m_w.writeU32(static_cast<uint32_t>(t.imageData.size()));
        m_w.writeBytes(t.imageData);
        m_w.writeBytes(t.bitmapAlphaData);
    }
    void operator()(const DefineBitsLossless &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeU8(static_cast<uint8_t>(t.bitmapFormat));
        m_w.writeU16(t.bitmapWidth);
        m_w.writeU16(t.bitmapHeight);
        // Only the palette format has this byte. It holds the number of colours minus one, as
        // encodeDefineBitsLossless sets it.
        if (t.bitmapFormat == BitmapFormat::ColorMapped8)
            m_w.writeU8(t.bitmapColorTableSize);
        m_w.writeBytes(t.zlibBitmapData);
    }

    void operator()(const DefineFont &t)
    {
        m_w.writeU16(t.fontId);
        // With no glyphs the tag is just the font id.
        if (t.glyphShapes.empty())
            return;
        GlyphTable g = encodeGlyphs(t.glyphShapes, m_w);
        // Offsets count from the start of the offset table, so the first one equals the table's
        // own size. Three glyphs of 10, 12 and 8 bytes get the offsets 6, 16 and 28. No glyph
        // count is stored; a reader gets it by halving the first offset.
        size_t offset = t.glyphShapes.size() * 2;
        if (offset + g.total > 0xFFFF) {
            m_w.fail("DefineFont glyphs take more than 64 KiB; use DefineFont2");
            return;
        }
        for (const auto &s : g.shapes) {
            m_w.writeU16(static_cast<uint16_t>(offset));
            offset += s.size();
        }
        for (const auto &s : g.shapes)
            m_w.writeBytes(s);
    }

    void operator()(const DefineFontInfo &t)
    {
        m_w.writeU16(t.fontId);
        writeLengthPrefixedName(m_w, t.fontName);
        // The code table has no width marker beyond the version and this flag, so one decision
        // covers the whole table. In a narrow table a code above 255 is an error.
        const bool wide = t.fontFlagsWideCodes || t.version >= 2;
        m_w.writeUB(0, 2);
        m_w.writeFlag(t.fontFlagsSmallText);
        m_w.writeFlag(t.fontFlagsShiftJIS);
        m_w.writeFlag(t.fontFlagsANSI);
        m_w.writeFlag(t.fontFlagsItalic);
        m_w.writeFlag(t.fontFlagsBold);
        // Version 2 codes are wide whatever the flag says; the flag is kept as it was.
        m_w.writeFlag(t.fontFlagsWideCodes);
        if (t.version >= 2)
            m_w.writeU8(static_cast<uint8_t>(t.languageCode));
        for (uint16_t c : t.codeTable) {
            if (wide) {
                m_w.writeU16(c);
            } else {
                if (c > 0xFF)
                    m_w.fail("code " + std::to_string(c) + " needs wide codes");
                m_w.writeU8(static_cast<uint8_t>(c));
            }
        }
    }

    void operator()(const DefineFont2 &t)
    {
        const size_t n = t.glyphShapes.size();
        // The file stores the glyph count once and reads the codes, advances and bounds by it. A
        // table of another length would shift everything behind it, so mismatches are refused
        // before a byte is written.
        if (n > 0xFFFF || t.codeTable.size() != n) {
            m_w.fail("DefineFont2 needs one code per glyph (" + std::to_string(n) + " glyphs, " + std::to_string(t.codeTable.size())
                + " codes)");
            return;
        }
        if (t.layout && (t.layout->fontAdvanceTable.size() != n || t.layout->fontBoundsTable.size() != n)) {
            m_w.fail("DefineFont2 layout needs one advance and one bounds rectangle per glyph");
            return;
        }
        bool wideCodes = t.fontFlagsWideCodes;
        GlyphTable g = encodeGlyphs(t.glyphShapes, m_w);
        // The sum is the largest offset in the narrow layout, the one of the code table. If it
        // does not fit 16 bits the wide layout is chosen even though the flag in t is off; a flag
        // that is on is kept even for small fonts.
        const bool wideOffsets = t.fontFlagsWideOffsets || (n + 1) * 2 + g.total > 0xFFFF;
        m_w.writeU16(t.fontId);
        m_w.writeFlag(t.layout.has_value());
        m_w.writeFlag(t.fontFlagsShiftJIS);
        m_w.writeFlag(t.fontFlagsSmallText);
        m_w.writeFlag(t.fontFlagsANSI);
        m_w.writeFlag(wideOffsets);
        m_w.writeFlag(wideCodes);
        m_w.writeFlag(t.fontFlagsItalic);
        m_w.writeFlag(t.fontFlagsBold);
        m_w.writeU8(static_cast<uint8_t>(t.languageCode));
        writeLengthPrefixedName(m_w, t.fontName);
        m_w.writeU16(static_cast<uint16_t>(n));
        const size_t offsetSize = wideOffsets ? 4 : 2;
        // The table has one more entry than there are glyphs, the last being the code table
        // offset. Two glyphs of 10 and 12 bytes give 6, 16 and 28 with narrow offsets, or 12, 22
        // and 34 with wide ones.
        size_t offset = (n + 1) * offsetSize;
        auto writeOffset = [&](size_t v) {
            if (wideOffsets)
                m_w.writeU32(static_cast<uint32_t>(v));
            else
                m_w.writeU16(static_cast<uint16_t>(v));
        };
        for (const auto &s : g.shapes) {
            writeOffset(offset);
            offset += s.size();
        }
        writeOffset(offset); // CodeTableOffset
        for (const auto &s : g.shapes)
            m_w.writeBytes(s);
        // Used for the code table and for the kerning pairs, so both always have the width
        // announced by the flag.
        auto writeCode = [&](uint16_t c) {
            if (wideCodes) {
                m_w.writeU16(c);
            } else {
                if (c > 0xFF)
                    m_w.fail("code " + std::to_string(c) + " needs wide codes");
                m_w.writeU8(static_cast<uint8_t>(c));
            }
        };
        for (uint16_t c : t.codeTable)
            writeCode(c);
        if (t.layout) {
            const FontLayout &l = *t.layout;
            m_w.writeU16(l.fontAscent);
            m_w.writeU16(l.fontDescent);
            m_w.writeS16(l.fontLeading);
            for (int16_t a : l.fontAdvanceTable)
                m_w.writeS16(a);
            for (const Rect &r : l.fontBoundsTable)
                m_w.writeRect(r);
            if (l.fontKerningTable.size() > 0xFFFF)
                m_w.fail("more than 65535 kerning pairs");
            m_w.writeU16(static_cast<uint16_t>(l.fontKerningTable.size()));
            for (const auto &k : l.fontKerningTable) {
                writeCode(k.fontKerningCode1);
                writeCode(k.fontKerningCode2);
                m_w.writeS16(k.fontKerningAdjustment);
            }
        }
    }

    void operator()(const DefineText &t)
    {
        // The two widths are stored once, ahead of all records, so a first pass looks for the
        // largest need in the whole text. If the highest glyph index is 9, every index takes 4
        // bits.
        unsigned glyphBits = 0;
        unsigned advanceBits = 0;
        for (const auto &r : t.textRecords) {
            for (const auto &g : r.glyphEntries) {
                glyphBits = std::max(glyphBits, unsignedBits(g.glyphIndex));
                advanceBits = std::max(advanceBits, signedBits(g.glyphAdvance));
            }
        }
        m_w.writeU16(t.characterId);
        m_w.writeRect(t.textBounds);
        m_w.writeMatrix(t.textMatrix);
        m_w.writeU8(static_cast<uint8_t>(glyphBits));
        m_w.writeU8(static_cast<uint8_t>(advanceBits));
        for (const auto &r : t.textRecords) {
            // The top bit marks a text record, so its first byte can never be mistaken for the
            // zero byte that ends the list. The low bits announce the optional fields.
            const uint8_t flags = 0x80 | (r.fontId ? 0x08 : 0) | (r.textColor ? 0x04 : 0) | (r.yOffset ? 0x02 : 0) | (r.xOffset ? 0x01 : 0);
            m_w.writeU8(flags);
            if (r.fontId)
                m_w.writeU16(*r.fontId);
            if (r.textColor)
                writeColor(m_w, *r.textColor, t.version >= 2);
            // The x offset is written before the y offset although its flag is the lower bit. The
            // text height below has no flag and goes with the font id.
            if (r.xOffset)
                m_w.writeS16(static_cast<int16_t>(r.xOffset->value));
            if (r.yOffset)
                m_w.writeS16(static_cast<int16_t>(r.yOffset->value));
            if (r.fontId)
                m_w.writeU16(static_cast<uint16_t>(r.textHeight.value));
            if (r.glyphEntries.size() > 0xFF) {
                m_w.fail("a text record holds at most 255 glyphs");
                return;
            }
            m_w.writeU8(static_cast<uint8_t>(r.glyphEntries.size()));
            for (const auto &g : r.glyphEntries) {
                m_w.writeUB(g.glyphIndex, glyphBits);
                m_w.writeSB(g.glyphAdvance, advanceBits);
            }
            // Glyph entries are packed bits and may end inside a byte, while the next record, or
            // the end marker, starts on a whole one.
            m_w.alignToByte();
        }
        m_w.writeU8(0); // EndOfRecordsFlag
    }

    void operator()(const DefineEditText &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeRect(t.bounds);
        // Sixteen flags come first and the fields follow in an order of their own: the initial
        // text has the first flag but is the last field.
        m_w.writeFlag(t.initialText.has_value());
        m_w.writeFlag(t.wordWrap);
        m_w.writeFlag(t.multiline);
        m_w.writeFlag(t.password);
        m_w.writeFlag(t.readOnly);
        m_w.writeFlag(t.textColor.has_value());
        m_w.writeFlag(t.maxLength.has_value());
        m_w.writeFlag(t.fontId.has_value());
        m_w.writeFlag(t.fontClass.has_value());
        m_w.writeFlag(t.autoSize);
        m_w.writeFlag(t.hasLayout);
        m_w.writeFlag(t.noSelect);
        m_w.writeFlag(t.border);
        m_w.writeFlag(t.wasStatic);
        m_w.writeFlag(t.html);
        m_w.writeFlag(t.useOutlines);
        if (t.fontId)
            m_w.writeU16(*t.fontId);
        if (t.fontClass)
            writeName(m_w, *t.fontClass, "font class");
        // One height serves both ways of naming a font and is left out when neither is present.
        if (t.fontId || t.fontClass)
            m_w.writeU16(static_cast<uint16_t>(t.fontHeight.value));
        if (t.textColor)
            m_w.writeRgba(*t.textColor);
        if (t.maxLength)
            m_w.writeU16(*t.maxLength);
        if (t.hasLayout) {
            m_w.writeU8(static_cast<uint8_t>(t.align));
            m_w.writeU16(static_cast<uint16_t>(t.leftMargin.value));
            m_w.writeU16(static_cast<uint16_t>(t.rightMargin.value));
            m_w.writeU16(static_cast<uint16_t>(t.indent.value));
            m_w.writeS16(t.leading);
        }
        // Has no flag and is always written, so an empty name still takes up its terminator.
        writeName(m_w, t.variableName, "variable name");
        if (t.initialText)
            writeName(m_w, *t.initialText, "initial text");
    }

    void operator()(const DefineButton &t)
    {
        m_w.writeU16(t.buttonId);
        writeButtonRecords(m_w, t.characters, false);
        m_w.writeBytes(t.actions);
    }

    void operator()(const DefineButton2 &t)
    {
        m_w.writeU16(t.buttonId);
        m_w.writeU8(t.trackAsMenu ? 1 : 0);
        // The position of the field is also the point its value counts from. If 17 bytes lie
        // between here and the first action, counting the field's own two, the value is 17.
        // Without actions the 0 stays in place and tells a reader that none follow.
        const size_t offsetAt = m_w.size();
        m_w.writeU16(0);
        writeButtonRecords(m_w, t.characters, true);
        if (t.actions.empty())
            return;
        if (m_w.size() - offsetAt > 0xFFFF) {
            m_w.fail("button records take more than 64 KiB");
            return;
        }
        m_w.patchU16(offsetAt, static_cast<uint16_t>(m_w.size() - offsetAt));
        for (size_t i = 0; i < t.actions.size(); ++i) {
            const ButtonCondAction &a = t.actions[i];
            const bool last = i + 1 == t.actions.size();
            // The 4 covers the size field and the 16 condition bits. The size is thus the distance
            // to the next action, and 0 marks the last one, which may therefore be longer than 64
            // KiB.
            const size_t size = 4 + a.actions.size();
            if (!last && size > 0xFFFF) {
                m_w.fail("button actions longer than 64 KiB");
                return;
            }
            m_w.writeU16(last ? 0 : static_cast<uint16_t>(size));
            m_w.writeFlag(a.condIdleToOverDown);
            m_w.writeFlag(a.condOutDownToIdle);
            m_w.writeFlag(a.condOutDownToOverDown);
            m_w.writeFlag(a.condOverDownToOutDown);
            m_w.writeFlag(a.condOverDownToOverUp);
            m_w.writeFlag(a.condOverUpToOverDown);
            m_w.writeFlag(a.condOverUpToIdle);
            m_w.writeFlag(a.condIdleToOverUp);
            // Eight flags, seven key bits and one more flag make up the two condition bytes, with
            // the actions starting on a whole byte behind them.
            m_w.writeUB(a.condKeyPress, 7);
            m_w.writeFlag(a.condOverDownToIdle);
            m_w.writeBytes(a.actions);
        }
    }

    void operator()(const DefineButtonCxform &t)
    {
        m_w.writeU16(t.buttonId);
        m_w.writeCxForm(t.buttonColorTransform, false);
    }

    void operator()(const DefineButtonSound &t)
    {
        m_w.writeU16(t.buttonId);
        for (const auto &s : t.sounds) {
            m_w.writeU16(s.soundId);
            // Sound id 0 stands for no sound in that button state, and no sound info follows it.
            if (s.soundId != 0)
                writeSoundInfo(m_w, s.soundInfo);
        }
    }

    void operator()(const DoAction &t) { m_w.writeBytes(t.actions); }
    void operator()(const DoInitAction &t)
    {
        m_w.writeU16(t.spriteId);
        m_w.writeBytes(t.actions);
    }

    void operator()(const DefineSound &t)
    {
        m_w.writeU16(t.soundId);
        // Format, rate, sample size and channel flag take 4 + 2 + 1 + 1 bits, exactly one byte.
        m_w.writeUB(static_cast<uint32_t>(t.soundFormat), 4);
        m_w.writeUB(static_cast<uint32_t>(t.soundRate), 2);
        m_w.writeFlag(t.soundSize16Bit);
        m_w.writeFlag(t.soundTypeStereo);
        m_w.writeU32(t.soundSampleCount);
        m_w.writeBytes(t.soundData);
    }

    void operator()(const StartSound &t)
    {
        m_w.writeU16(t.soundId);
        writeSoundInfo(m_w, t.soundInfo);
    }

    void operator()(const SoundStreamHead &t)
    {
        // Two bytes of packed fields: playback settings behind four zero bits, then the settings
        // of the stream itself. The latency field at the end exists only for MP3 streams.
        m_w.writeUB(0, 4);
        m_w.writeUB(static_cast<uint32_t>(t.playbackSoundRate), 2);
        m_w.writeFlag(t.playbackSoundSize16Bit);
        m_w.writeFlag(t.playbackSoundStereo);
        m_w.writeUB(static_cast<uint32_t>(t.streamSoundCompression), 4);
        m_w.writeUB(static_cast<uint32_t>(t.streamSoundRate), 2);
        m_w.writeFlag(t.streamSoundSize16Bit);
        m_w.writeFlag(t.streamSoundStereo);
        m_w.writeU16(t.streamSoundSampleCount);
        if (t.streamSoundCompression == SoundFormat::Mp3)
            m_w.writeS16(t.latencySeek);
    }

    void operator()(const SoundStreamBlock &t) { m_w.writeBytes(t.streamSoundData); }
    void operator()(const DefineVideoStream &t)
    {
        m_w.writeU16(t.characterId);
        m_w.writeU16(t.numFrames);
        m_w.writeU16(t.width);
        m_w.writeU16(t.height);
        m_w.writeUB(0, 4);
        m_w.writeUB(t.videoFlagsDeblocking, 3);
        m_w.writeFlag(t.videoFlagsSmoothing);
        m_w.writeU8(static_cast<uint8_t>(t.codecId));
    }
    void operator()(const VideoFrame &t)
    {
        m_w.writeU16(t.streamId);
        m_w.writeU16(t.frameNum);
        m_w.writeBytes(t.videoData);
    }

    void operator()(const Protect &t)
    {
        // Without a password the tag is empty. An empty password is a different case and still
        // writes the zero field and a terminator.
        if (t.password) {
            m_w.writeU16(0);
            writeName(m_w, *t.password, "password");
        }
    }
    void operator()(const ExportAssets &t) { writeAssets(m_w, t.assets); }
    void operator()(const ImportAssets &t)
    {
        writeName(m_w, t.url, "import URL");
        writeAssets(m_w, t.assets);
    }
    void operator()(const EnableDebugger &t)
    {
        if (t.version >= 2)
            m_w.writeU16(0);
        writeName(m_w, t.password, "password");
    }
    void operator()(const ScriptLimits &t)
    {
        m_w.writeU16(t.maxRecursionDepth);
        m_w.writeU16(t.scriptTimeoutSeconds);
    }
    void operator()(const FileAttributes &t)
    {
        // The flags and zero bits of the first line group add up to 8, and three more zero bytes
        // complete a fixed body of 32 bits.
        m_w.writeUB(0, 1);
        m_w.writeFlag(t.useDirectBlit);
        m_w.writeFlag(t.useGPU);
        m_w.writeFlag(t.hasMetadata);
        m_w.writeFlag(t.actionScript3);
        m_w.writeUB(0, 2);
        m_w.writeFlag(t.useNetwork);
        m_w.writeU8(0);
        m_w.writeU16(0);
    }

private:
    BitWriter &m_w;
    uint8_t m_version;
};

// Consulted by writeTag, where a true result overrides the short header for bodies below 63 bytes.
bool alwaysLongHeader(TagCode code)
{
    // Bitmap tags are written with the long header whatever their size, as players expect.
    switch (code) {
    case TagCode::DefineBits:
    case TagCode::DefineBitsJPEG2:
    case TagCode::DefineBitsJPEG3:
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2:
        return true;
    default:
        return false;
    }
}

} // namespace

// Derives the tag code from the type of the body and, where one type serves several codes, from
// its version: text of version 2 becomes DefineText2. Versions above the highest known one map to
// that highest code. Unknown tags carry their code with them.
TagCode tagCodeOf(const TagBody &body)
{
    return std::visit(Overloaded{
                          [](const UnknownTag &t) { return static_cast<TagCode>(t.code); },
                          [](const End &) { return TagCode::End; },
                          [](const ShowFrame &) { return TagCode::ShowFrame; },
                          [](const SetBackgroundColor &) { return TagCode::SetBackgroundColor; },
                          [](const FrameLabel &) { return TagCode::FrameLabel; },
                          [](const DefineShape &t) {
                              return t.version >= 3 ? TagCode::DefineShape3 : t.version == 2 ? TagCode::DefineShape2 : TagCode::DefineShape;
                          },
                          [](const DefineMorphShape &) { return TagCode::DefineMorphShape; },
                          [](const PlaceObject &) { return TagCode::PlaceObject; },
                          [](const PlaceObject2 &) { return TagCode::PlaceObject2; },
                          [](const RemoveObject &) { return TagCode::RemoveObject; },
                          [](const RemoveObject2 &) { return TagCode::RemoveObject2; },
                          [](const DefineSprite &) { return TagCode::DefineSprite; },
                          [](const JPEGTables &) { return TagCode::JPEGTables; },
                          [](const DefineBits &) { return TagCode::DefineBits; },
                          [](const DefineBitsJPEG2 &) { return TagCode::DefineBitsJPEG2; },
                          [](const DefineBitsJPEG3 &) { return TagCode::DefineBitsJPEG3; },
                          [](const DefineBitsLossless &t) { return t.version >= 2 ? TagCode::DefineBitsLossless2 : TagCode::DefineBitsLossless; },
                          [](const DefineFont &) { return TagCode::DefineFont; },
                          [](const DefineFontInfo &t) { return t.version >= 2 ? TagCode::DefineFontInfo2 : TagCode::DefineFontInfo; },
                          [](const DefineFont2 &) { return TagCode::DefineFont2; },
                          [](const DefineText &t) { return t.version >= 2 ? TagCode::DefineText2 : TagCode::DefineText; },
                          [](const DefineEditText &) { return TagCode::DefineEditText; },
                          [](const DefineButton &) { return TagCode::DefineButton; },
                          [](const DefineButton2 &) { return TagCode::DefineButton2; },
                          [](const DefineButtonCxform &) { return TagCode::DefineButtonCxform; },
                          [](const DefineButtonSound &) { return TagCode::DefineButtonSound; },
                          [](const DoAction &) { return TagCode::DoAction; },
                          [](const DoInitAction &) { return TagCode::DoInitAction; },
                          [](const DefineSound &) { return TagCode::DefineSound; },
                          [](const StartSound &) { return TagCode::StartSound; },
                          [](const SoundStreamHead &t) { return t.version >= 2 ? TagCode::SoundStreamHead2 : TagCode::SoundStreamHead; },
                          [](const SoundStreamBlock &) { return TagCode::SoundStreamBlock; },
                          [](const DefineVideoStream &) { return TagCode::DefineVideoStream; },
                          [](const VideoFrame &) { return TagCode::VideoFrame; },
                          [](const Protect &) { return TagCode::Protect; },
                          [](const ExportAssets &) { return TagCode::ExportAssets; },
                          [](const ImportAssets &) { return TagCode::ImportAssets; },
                          [](const EnableDebugger &t) { return t.version >= 2 ? TagCode::EnableDebugger2 : TagCode::EnableDebugger; },
                          [](const ScriptLimits &) { return TagCode::ScriptLimits; },
                          [](const FileAttributes &) { return TagCode::FileAttributes; },
                      },
        body);
}

Tag makeTag(TagBody body)
{
    Tag t;
    // The code has to be taken before the next line moves the body away.
    t.code = tagCodeOf(body);
    t.body = std::move(body);
    return t;
}

Expected<Bytes> writeTag(const Tag &tag, uint8_t swfVersion)
{
    BitWriter body;
    std::visit(TagWriter(body, swfVersion), tag.body);
    if (!body.ok())
        return Error{std::string(tagName(tagCodeOf(tag.body))) + ": " + body.error()};
    const Bytes data = body.take();
    const TagCode code = tagCodeOf(tag.body);
    // The header keeps the code in the upper ten bits of a 16-bit field, and a larger code would
    // be cut off by the shift. Only unknown tags can bring a code from outside.
    if (static_cast<unsigned>(code) > 0x3FF)
        return Error{"tag code " + std::to_string(unsigned(code)) + " does not fit a tag header"};
    if (data.size() > 0x7FFFFFFF)
        return Error{std::string(tagName(code)) + ": tag too long"};
    BitWriter out;
    // The low six bits hold the length, and 0x3F there means that a 32-bit length follows, so the
    // short form ends at 62 bytes. Code 9 with 3 bytes gives (9 << 6) | 3 = 0x243; the same code
    // with 63 bytes gives 0x27F and then 63.
    if (data.size() < 0x3F && !alwaysLongHeader(code)) {
        out.writeU16(static_cast<uint16_t>((unsigned(code) << 6) | data.size()));
    } else {
        out.writeU16(static_cast<uint16_t>((unsigned(code) << 6) | 0x3F));
        out.writeU32(static_cast<uint32_t>(data.size()));
    }
    out.writeBytes(data);
    return out.take();
}

// Compresses in one call into a buffer of the worst-case size and then trims it to what zlib used.
// An empty result means failure, as a zlib stream has a header and checksum even for empty input.
Bytes deflateBytes(std::span<const uint8_t> data, int level)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// The first error ends the work, and no partial file is returned. Tags are written in list order
// with nothing added, so the list has to contain its own End tag.
Expected<Bytes> writeMovie(const Movie &movie)
{
    BitWriter body;
    body.writeRect(movie.header.frameSize);
    body.writeU16(movie.header.frameRate);
    body.writeU16(movie.header.frameCount);
    if (!body.ok())
        return Error{"header: " + body.error()};
    for (const Tag &tag : movie.tags) {
        auto bytes = writeTag(tag, movie.header.version);
        if (!bytes)
            return Error{bytes.error()};
        body.writeBytes(*bytes);
    }
    Bytes data = body.take();
    // The length field counts the eight header bytes plus the uncompressed body, even in a
    // compressed file. A body of 1000 bytes gives 1008 whatever zlib makes of it. The 64-bit sum
    // keeps the check below from wrapping.
    const uint64_t length = 8 + uint64_t(data.size());
    if (length > 0xFFFFFFFFu)
        return Error{"movie longer than 4 GiB"};
    BitWriter file;
    const bool compressed = movie.header.compression == Compression::Zlib;
    file.writeU8(compressed ? 'C' : 'F');
    file.writeU8('W');
    file.writeU8('S');
    file.writeU8(movie.header.version);
    file.writeU32(static_cast<uint32_t>(length));
    // Compression starts behind the first eight bytes, so signature, version and length stay
    // readable in both forms.
    if (compressed) {
        Bytes z = deflateBytes(data);
        if (z.empty())
            return Error{"zlib could not compress the movie"};
        file.writeBytes(z);
    } else {
        file.writeBytes(data);
    }
    return file.take();
}

// Chooses the smallest fitting layout: an opaque bitmap becomes version 1 without alpha, and up to
// 256 different colours become a palette if the caller allows it. Anything else is stored as 32
// bits per pixel. Empty bitmaps, sides over 65535 and a pixel count that does not match the sides
// are refused, since the loops below rely on them.
Expected<DefineBitsLossless> encodeDefineBitsLossless(uint16_t characterId, const Bitmap &bitmap, bool allowPalette)
{
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > 0xFFFF || bitmap.height > 0xFFFF
        || bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height)
        return Error{"bitmap size cannot be stored"};
    const bool opaque = std::all_of(bitmap.pixels.begin(), bitmap.pixels.end(), [](uint32_t p) { return alphaOf(p) == 255; });
    DefineBitsLossless t;
    t.characterId = characterId;
    t.version = opaque ? 1 : 2;
    t.bitmapWidth = static_cast<uint16_t>(bitmap.width);
    t.bitmapHeight = static_cast<uint16_t>(bitmap.height);

    // Maps each colour to its palette index. While collecting, the indices are placeholders; they
    // are set later in the map's sorted order.
    std::map<uint32_t, uint8_t> palette;
    if (allowPalette) {
        for (uint32_t p : bitmap.pixels) {
            // Stops at 257 colours, which is enough to know that a palette will not do and spares
            // the rest of a large picture.
            if (palette.size() > 256)
                break;
            palette.emplace(p, 0);
        }
    }
    Bytes raw;
    if (allowPalette && palette.size() <= 256) {
        t.bitmapFormat = BitmapFormat::ColorMapped8;
        // Storing the count minus one lets 256 colours fit a byte, as 255. The bitmap has at least
        // one pixel, so the palette is not empty and the subtraction cannot go below zero.
        t.bitmapColorTableSize = static_cast<uint8_t>(palette.size() - 1);
        uint8_t index = 0;
        for (auto &[color, i] : palette) {
            // Index and table entry are set in the same pass, so each pixel index written below
            // points at the right colour. Entries take three bytes in version 1 and four, alpha
            // last, in version 2.
            i = index++;
            raw.push_back(redOf(color));
            raw.push_back(greenOf(color));
            raw.push_back(blueOf(color));
            if (!opaque)
                raw.push_back(alphaOf(color));
        }
        // Rows of palette indices are padded to a multiple of four bytes. A width of 5 gives 8, so
        // three zero bytes follow each row; a width of 8 needs none.
        const size_t rowBytes = (size_t(bitmap.width) + 3) & ~size_t(3);
        for (uint32_t y = 0; y < bitmap.height; ++y) {
            for (uint32_t x = 0; x < bitmap.width; ++x)
                raw.push_back(palette[bitmap.pixel(x, y)]);
            raw.resize(raw.size() + rowBytes - bitmap.width, 0);
        }
    } else {
        t.bitmapFormat = BitmapFormat::Rgb32;
        raw.reserve(bitmap.pixels.size() * 4);
        for (uint32_t p : bitmap.pixels) {
            // Four bytes per pixel, alpha first, unlike the palette entries. Rows need no padding
            // here because they are multiples of four already.
            raw.push_back(opaque ? 0xFF : alphaOf(p));
            raw.push_back(redOf(p));
            raw.push_back(greenOf(p));
            raw.push_back(blueOf(p));
        }
    }
    t.zlibBitmapData = deflateBytes(raw);
    return t;
}

Expected<DefineBitsJPEG2> encodeDefineBitsJPEG2(uint16_t characterId, const Bitmap &bitmap, int quality)
{
    auto jpeg = encodeJpeg(bitmap, quality);
    if (!jpeg)
        return Error{jpeg.error()};
    return DefineBitsJPEG2{characterId, std::move(*jpeg)};
}

Expected<DefineBitsJPEG3> encodeDefineBitsJPEG3(uint16_t characterId, const Bitmap &bitmap, int quality)
{
    // The JPEG holds the colours as they are, premultiplied: players compose them with the
    // alpha plane once, as they do other premultiplied pixels.
    Bitmap colours = bitmap;
    // Works on a copy, since the alpha values are still needed from bitmap below. Setting alpha to
    // 255 gives the JPEG encoder plain opaque colours.
    for (uint32_t &p : colours.pixels)
        p = argb(255, redOf(p), greenOf(p), blueOf(p));
    auto jpeg = encodeJpeg(colours, quality);
    if (!jpeg)
        return Error{jpeg.error()};
    // The alpha plane holds one byte per pixel in the order of bitmap.pixels, with no row padding,
    // and is compressed apart from the JPEG.
    Bytes alpha(bitmap.pixels.size());
    std::transform(bitmap.pixels.begin(), bitmap.pixels.end(), alpha.begin(), [](uint32_t p) { return alphaOf(p); });
    return DefineBitsJPEG3{characterId, std::move(*jpeg), deflateBytes(alpha)};
}

} // namespace swf
