#include "reader.h"

#include "bitreader.h"
#include "limits.h"

#include <zlib.h>

#include <cstring>

namespace swf {

namespace {

constexpr size_t headerPrefixSize = 8; // signature, version, file length

std::string hex(unsigned v)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

void addWarning(std::vector<Warning> *warnings, uint32_t offset, TagCode code, std::string message)
{
    if (!warnings)
        return;
    if (warnings->size() < limits::maxWarnings) {
        warnings->push_back({offset, code, std::move(message)});
    } else if (warnings->size() == limits::maxWarnings) {
        warnings->push_back({offset, code, "too many warnings; further ones are not kept"});
    }
}

// State shared by every tag of one movie.
struct Context {
    uint8_t version = 0;
    int spriteDepth = 0;
    size_t records = 0;
    bool budgetExceeded = false;
    std::vector<Warning> *warnings = nullptr;
    // Keeps the data alive for the views the tags take of it.
    std::shared_ptr<const void> owner;

    SharedBytes share(std::span<const uint8_t> bytes) const { return SharedBytes(owner, bytes); }

    // Accounts for n more records; past the movie's budget the reader fails and reading stops.
    bool spend(BitReader &r, size_t n)
    {
        records += n;
        if (records > limits::maxRecordsPerMovie) {
            budgetExceeded = true;
            r.fail("the movie holds more than " + std::to_string(limits::maxRecordsPerMovie) + " records");
            return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Styles and shapes

Rgba readColor(BitReader &r, bool withAlpha)
{
    return withAlpha ? r.readRgba() : r.readRgb();
}

bool knownFillType(uint8_t t)
{
    switch (static_cast<FillStyleType>(t)) {
    case FillStyleType::Solid:
    case FillStyleType::LinearGradient:
    case FillStyleType::RadialGradient:
    case FillStyleType::FocalRadialGradient:
    case FillStyleType::RepeatingBitmap:
    case FillStyleType::ClippedBitmap:
    case FillStyleType::NonSmoothedRepeatingBitmap:
    case FillStyleType::NonSmoothedClippedBitmap:
        return true;
    }
    return false;
}

Gradient readGradient(BitReader &r, bool withAlpha, bool focal)
{
    Gradient g;
    // The top four bits (spread and interpolation modes) only mean something from version 8;
    // kept so a player can honour them there and a written file reads back equal.
    g.spreadMode = uint8_t(r.readUB(2));
    g.interpolationMode = uint8_t(r.readUB(2));
    const unsigned count = r.readUB(4);
    g.records.resize(count);
    for (auto &rec : g.records) {
        rec.ratio = r.readU8();
        rec.color = readColor(r, withAlpha);
    }
    if (focal)
        g.focalPoint = r.readS16();
    return g;
}

FillStyle readFillStyle(BitReader &r, int shapeVersion)
{
    FillStyle f;
    const uint8_t type = r.readU8();
    if (!r.ok())
        return f;
    if (!knownFillType(type)) {
        r.fail("unknown fill style type " + hex(type));
        return f;
    }
    f.type = static_cast<FillStyleType>(type);
    const bool withAlpha = shapeVersion >= 3;
    if (f.type == FillStyleType::Solid) {
        f.color = readColor(r, withAlpha);
    } else if (isGradient(f.type)) {
        f.gradientMatrix = r.readMatrix();
        f.gradient = readGradient(r, withAlpha, f.type == FillStyleType::FocalRadialGradient);
    } else {
        f.bitmapId = r.readU16();
        f.bitmapMatrix = r.readMatrix();
    }
    return f;
}

size_t readStyleCount(BitReader &r, int shapeVersion)
{
    size_t count = r.readU8();
    // The extended count exists from DefineShape2 on.
    if (count == 0xFF && shapeVersion >= 2)
        count = r.readU16();
    return count;
}

std::vector<FillStyle> readFillStyleArray(BitReader &r, int shapeVersion, Context &ctx)
{
    std::vector<FillStyle> styles;
    const size_t count = readStyleCount(r, shapeVersion);
    if (!ctx.spend(r, count))
        return styles;
    styles.reserve(std::min(count, r.remaining()));
    for (size_t i = 0; i < count && r.ok(); ++i)
        styles.push_back(readFillStyle(r, shapeVersion));
    return styles;
}

std::vector<LineStyle> readLineStyleArray(BitReader &r, int shapeVersion, Context &ctx)
{
    std::vector<LineStyle> styles;
    const size_t count = readStyleCount(r, shapeVersion);
    if (!ctx.spend(r, count))
        return styles;
    styles.reserve(std::min(count, r.remaining() / 3));
    for (size_t i = 0; i < count && r.ok(); ++i) {
        LineStyle l;
        l.width = Twips{r.readU16()};
        l.color = readColor(r, shapeVersion >= 3);
        styles.push_back(l);
    }
    return styles;
}

// The records of a SHAPE or SHAPEWITHSTYLE, up to and including the end record. shapeVersion
// is 0 for shapes without style tables (glyphs, morph edges), where new styles cannot appear.
std::vector<ShapeRecord> readShapeRecords(BitReader &r, int shapeVersion, Context &ctx)
{
    std::vector<ShapeRecord> records;
    unsigned fillBits = r.readUB(4);
    unsigned lineBits = r.readUB(4);
    while (r.ok()) {
        if (records.size() >= limits::maxShapeRecords) {
            r.fail("shape has more than " + std::to_string(limits::maxShapeRecords) + " records");
            break;
        }
        if (!ctx.spend(r, 1))
            break;
        const bool isEdge = r.readFlag();
        if (!isEdge) {
            const unsigned flags = r.readUB(5);
            if (!r.ok())
                break;
            if (flags == 0)
                break; // EndShapeRecord
            StyleChangeRecord s;
            s.stateNewStyles = flags & 0x10;
            s.stateLineStyle = flags & 0x08;
            s.stateFillStyle1 = flags & 0x04;
            s.stateFillStyle0 = flags & 0x02;
            s.stateMoveTo = flags & 0x01;
            if (s.stateMoveTo) {
                const unsigned n = r.readUB(5);
                s.moveDeltaX = r.readTwips(n);
                s.moveDeltaY = r.readTwips(n);
            }
            if (s.stateFillStyle0)
                s.fillStyle0 = r.readUB(fillBits);
            if (s.stateFillStyle1)
                s.fillStyle1 = r.readUB(fillBits);
            if (s.stateLineStyle)
                s.lineStyle = r.readUB(lineBits);
            if (s.stateNewStyles) {
                if (shapeVersion == 0) {
                    r.fail("new styles inside a shape that has no style tables");
                    break;
                }
                s.fillStyles = readFillStyleArray(r, shapeVersion, ctx);
                s.lineStyles = readLineStyleArray(r, shapeVersion, ctx);
                fillBits = r.readUB(4);
                lineBits = r.readUB(4);
            }
            records.emplace_back(std::move(s));
        } else if (r.readFlag()) {
            const unsigned n = r.readUB(4) + 2;
            StraightEdgeRecord e;
            if (r.readFlag()) { // general line
                e.deltaX = r.readTwips(n);
                e.deltaY = r.readTwips(n);
            } else if (r.readFlag()) { // vertical
                e.deltaY = r.readTwips(n);
            } else {
                e.deltaX = r.readTwips(n);
            }
            records.emplace_back(e);
        } else {
            const unsigned n = r.readUB(4) + 2;
            CurvedEdgeRecord c;
            c.controlDeltaX = r.readTwips(n);
            c.controlDeltaY = r.readTwips(n);
            c.anchorDeltaX = r.readTwips(n);
            c.anchorDeltaY = r.readTwips(n);
            records.emplace_back(c);
        }
    }
    r.alignToByte();
    return records;
}

Shape readShape(BitReader &r, Context &ctx)
{
    Shape s;
    s.records = readShapeRecords(r, 0, ctx);
    return s;
}

DefineShape readDefineShape(BitReader &r, Context &ctx, int version)
{
    DefineShape d;
    d.version = static_cast<uint8_t>(version);
    d.shapeId = r.readU16();
    d.shapeBounds = r.readRect();
    d.shapes.fillStyles = readFillStyleArray(r, version, ctx);
    d.shapes.lineStyles = readLineStyleArray(r, version, ctx);
    d.shapes.records = readShapeRecords(r, version, ctx);
    return d;
}

MorphFillStyle readMorphFillStyle(BitReader &r)
{
    MorphFillStyle f;
    const uint8_t type = r.readU8();
    if (!r.ok())
        return f;
    if (!knownFillType(type) || type == uint8_t(FillStyleType::FocalRadialGradient)) {
        r.fail("unknown morph fill style type " + hex(type));
        return f;
    }
    f.type = static_cast<FillStyleType>(type);
    if (f.type == FillStyleType::Solid) {
        f.startColor = r.readRgba();
        f.endColor = r.readRgba();
    } else if (isGradient(f.type)) {
        f.startGradientMatrix = r.readMatrix();
        f.endGradientMatrix = r.readMatrix();
        const unsigned count = r.readU8() & 0x0F;
        f.gradient.resize(count);
        for (auto &g : f.gradient) {
            g.startRatio = r.readU8();
            g.startColor = r.readRgba();
            g.endRatio = r.readU8();
            g.endColor = r.readRgba();
        }
    } else {
        f.bitmapId = r.readU16();
        f.startBitmapMatrix = r.readMatrix();
        f.endBitmapMatrix = r.readMatrix();
    }
    return f;
}

DefineMorphShape readDefineMorphShape(BitReader &r, Context &ctx)
{
    DefineMorphShape d;
    d.characterId = r.readU16();
    d.startBounds = r.readRect();
    d.endBounds = r.readRect();
    const uint32_t offset = r.readU32();
    const size_t endEdgesPos = r.position() + offset;
    const size_t fillCount = readStyleCount(r, 2);
    if (!ctx.spend(r, fillCount))
        return d;
    for (size_t i = 0; i < fillCount && r.ok(); ++i)
        d.morphFillStyles.push_back(readMorphFillStyle(r));
    const size_t lineCount = readStyleCount(r, 2);
    if (!ctx.spend(r, lineCount))
        return d;
    for (size_t i = 0; i < lineCount && r.ok(); ++i) {
        MorphLineStyle l;
        l.startWidth = Twips{r.readU16()};
        l.endWidth = Twips{r.readU16()};
        l.startColor = r.readRgba();
        l.endColor = r.readRgba();
        d.morphLineStyles.push_back(l);
    }
    d.startEdges = readShape(r, ctx);
    // The offset says where the end edges start; trust it over where the start edges ended.
    // An offset of 0 (seen in files whose morph has no edges) means "right here".
    if (offset != 0 && r.ok() && endEdgesPos != r.position())
        r.seek(endEdgesPos);
    if (r.ok() && !r.atEnd())
        d.endEdges = readShape(r, ctx);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Display list

ClipActions readClipActions(BitReader &r, Context &ctx)
{
    ClipActions c;
    // Event flags are two bytes in version 5 files and four from version 6.
    const bool wide = ctx.version >= 6;
    auto readFlags = [&] { return wide ? r.readU32() : uint32_t(r.readU16()); };
    r.readU16(); // reserved
    c.allEventFlags = readFlags();
    while (r.ok()) {
        // Some tools end the tag without the closing zero flags when there are no records.
        if (r.atEnd())
            break;
        const uint32_t flags = readFlags();
        if (flags == 0 || !r.ok())
            break;
        if (!ctx.spend(r, 1))
            break;
        ClipActionRecord rec;
        rec.eventFlags = flags;
        uint32_t size = r.readU32();
        if ((flags & ClipEvent::KeyPress) && size > 0) {
            rec.keyCode = r.readU8();
            --size;
        }
        rec.actions = r.readBytesCopy(size);
        c.records.push_back(std::move(rec));
    }
    return c;
}

PlaceObject readPlaceObject(BitReader &r)
{
    PlaceObject p;
    p.characterId = r.readU16();
    p.depth = r.readU16();
    p.matrix = r.readMatrix();
    if (r.ok() && !r.atEnd())
        p.colorTransform = r.readCxForm(false);
    return p;
}

PlaceObject2 readPlaceObject2(BitReader &r, Context &ctx)
{
    PlaceObject2 p;
    const uint8_t flags = r.readU8();
    p.move = flags & 0x01;
    p.depth = r.readU16();
    if (flags & 0x02)
        p.characterId = r.readU16();
    if (flags & 0x04)
        p.matrix = r.readMatrix();
    if (flags & 0x08)
        p.colorTransform = r.readCxForm(true);
    if (flags & 0x10)
        p.ratio = r.readU16();
    if (flags & 0x20)
        p.name = r.readString();
    if (flags & 0x40)
        p.clipDepth = r.readU16();
    if (flags & 0x80)
        p.clipActions = readClipActions(r, ctx);
    return p;
}

std::vector<Tag> readTagList(BitReader &r, Context &ctx, std::optional<ReadError> *fatal);

DefineSprite readDefineSprite(BitReader &r, Context &ctx)
{
    DefineSprite s;
    s.spriteId = r.readU16();
    s.frameCount = r.readU16();
    if (!r.ok())
        return s;
    if (ctx.spriteDepth >= limits::maxSpriteNesting) {
        r.fail("sprites nested deeper than " + std::to_string(limits::maxSpriteNesting) + " levels");
        return s;
    }
    ++ctx.spriteDepth;
    std::optional<ReadError> inner;
    s.controlTags = readTagList(r, ctx, &inner);
    --ctx.spriteDepth;
    // A damaged timeline inside a sprite keeps the tags read before the damage.
    if (inner)
        addWarning(ctx.warnings, inner->offset, TagCode::DefineSprite,
            "sprite " + std::to_string(s.spriteId) + ": " + inner->message);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Fonts and text

// Reads glyph i from [offsets[i], offsets[i+1]) relative to base; the last ends at end.
std::vector<Shape> readGlyphs(BitReader &r, size_t base, const std::vector<uint32_t> &offsets, size_t end, Context &ctx)
{
    std::vector<Shape> glyphs;
    if (!ctx.spend(r, offsets.size()))
        return glyphs;
    glyphs.reserve(offsets.size());
    for (size_t i = 0; i < offsets.size() && r.ok(); ++i) {
        const size_t from = base + offsets[i];
        const size_t to = i + 1 < offsets.size() ? base + offsets[i + 1] : end;
        if (from > to || to > r.size()) {
            r.fail("glyph " + std::to_string(i) + " has offsets out of order or past the tag's end");
            break;
        }
        r.seek(from);
        BitReader g = r.sub(to - from);
        glyphs.push_back(readShape(g, ctx));
        if (!g.ok())
            r.fail("glyph " + std::to_string(i) + ": " + g.error());
    }
    return glyphs;
}

DefineFont readDefineFont(BitReader &r, Context &ctx)
{
    DefineFont f;
    f.fontId = r.readU16();
    if (r.atEnd())
        return f; // a font with no glyphs
    const size_t base = r.position();
    const uint16_t first = r.readU16();
    const size_t count = first / 2;
    std::vector<uint32_t> offsets{first};
    for (size_t i = 1; i < count && r.ok(); ++i)
        offsets.push_back(r.readU16());
    if (!r.ok())
        return f;
    f.glyphShapes = readGlyphs(r, base, offsets, r.size(), ctx);
    return f;
}

std::string readLengthPrefixedName(BitReader &r)
{
    const uint8_t len = r.readU8();
    auto bytes = r.readBytes(len);
    std::string name(bytes.begin(), bytes.end());
    // Many tools count a terminating zero in the length.
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}

DefineFontInfo readDefineFontInfo(BitReader &r, int version)
{
    DefineFontInfo f;
    f.version = static_cast<uint8_t>(version);
    f.fontId = r.readU16();
    f.fontName = readLengthPrefixedName(r);
    r.readUB(2);
    f.fontFlagsSmallText = r.readFlag();
    f.fontFlagsShiftJIS = r.readFlag();
    f.fontFlagsANSI = r.readFlag();
    f.fontFlagsItalic = r.readFlag();
    f.fontFlagsBold = r.readFlag();
    f.fontFlagsWideCodes = r.readFlag();
    if (version >= 2)
        f.languageCode = static_cast<LanguageCode>(r.readU8());
    // The code table fills the rest of the tag, one code per glyph of the font.
    const bool wide = f.fontFlagsWideCodes || version >= 2;
    while (r.ok() && r.remaining() >= (wide ? 2u : 1u))
        f.codeTable.push_back(wide ? r.readU16() : r.readU8());
    return f;
}

DefineFont2 readDefineFont2(BitReader &r, Context &ctx)
{
    DefineFont2 f;
    f.fontId = r.readU16();
    const bool hasLayout = r.readFlag();
    f.fontFlagsShiftJIS = r.readFlag();
    f.fontFlagsSmallText = r.readFlag();
    f.fontFlagsANSI = r.readFlag();
    f.fontFlagsWideOffsets = r.readFlag();
    f.fontFlagsWideCodes = r.readFlag();
    f.fontFlagsItalic = r.readFlag();
    f.fontFlagsBold = r.readFlag();
    f.languageCode = static_cast<LanguageCode>(r.readU8());
    f.fontName = readLengthPrefixedName(r);
    const size_t numGlyphs = r.readU16();
    if (!r.ok())
        return f;
    const size_t base = r.position();
    const unsigned offsetSize = f.fontFlagsWideOffsets ? 4 : 2;
    auto readOffset = [&] { return f.fontFlagsWideOffsets ? r.readU32() : uint32_t(r.readU16()); };
    std::vector<uint32_t> offsets;
    if (numGlyphs > r.remaining() / offsetSize) {
        r.fail("font declares " + std::to_string(numGlyphs) + " glyphs, more than its tag can hold");
        return f;
    }
    offsets.reserve(numGlyphs);
    for (size_t i = 0; i < numGlyphs; ++i)
        offsets.push_back(readOffset());
    // Fonts without glyphs (device fonts) sometimes leave out the code table offset.
    uint32_t codeTableOffset = 0;
    bool hasCodeTableOffset = numGlyphs > 0 || r.remaining() >= offsetSize + (hasLayout ? 8u : 0u);
    if (hasCodeTableOffset)
        codeTableOffset = readOffset();
    if (!r.ok())
        return f;
    if (numGlyphs > 0) {
        const size_t codeTablePos = base + codeTableOffset;
        if (codeTablePos > r.size()) {
            r.fail("font code table offset lies past the tag's end");
            return f;
        }
        f.glyphShapes = readGlyphs(r, base, offsets, codeTablePos, ctx);
        r.seek(codeTablePos);
    }
    f.codeTable.reserve(numGlyphs);
    for (size_t i = 0; i < numGlyphs && r.ok(); ++i)
        f.codeTable.push_back(f.fontFlagsWideCodes ? r.readU16() : r.readU8());
    if (hasLayout && r.ok()) {
        FontLayout l;
        l.fontAscent = r.readU16();
        l.fontDescent = r.readU16();
        l.fontLeading = r.readS16();
        for (size_t i = 0; i < numGlyphs && r.ok(); ++i)
            l.fontAdvanceTable.push_back(r.readS16());
        for (size_t i = 0; i < numGlyphs && r.ok(); ++i)
            l.fontBoundsTable.push_back(r.readRect());
        // Some writers end the tag before the kerning count when there is no kerning.
        const size_t kerningCount = r.atEnd() ? 0 : r.readU16();
        if (ctx.spend(r, kerningCount)) {
            for (size_t i = 0; i < kerningCount && r.ok(); ++i) {
                KerningRecord k;
                k.fontKerningCode1 = f.fontFlagsWideCodes ? r.readU16() : r.readU8();
                k.fontKerningCode2 = f.fontFlagsWideCodes ? r.readU16() : r.readU8();
                k.fontKerningAdjustment = r.readS16();
                l.fontKerningTable.push_back(k);
            }
        }
        f.layout = std::move(l);
    }
    return f;
}

DefineText readDefineText(BitReader &r, Context &ctx, int version)
{
    DefineText t;
    t.version = static_cast<uint8_t>(version);
    t.characterId = r.readU16();
    t.textBounds = r.readRect();
    t.textMatrix = r.readMatrix();
    const unsigned glyphBits = r.readU8();
    const unsigned advanceBits = r.readU8();
    if (glyphBits > 32 || advanceBits > 32) {
        r.fail("text glyph or advance field wider than 32 bits");
        return t;
    }
    while (r.ok()) {
        const uint8_t flags = r.readU8();
        if (flags == 0 || !r.ok())
            break; // EndOfRecordsFlag
        if (!ctx.spend(r, 1))
            break;
        TextRecord rec;
        if (flags & 0x08)
            rec.fontId = r.readU16();
        if (flags & 0x04)
            rec.textColor = readColor(r, version >= 2);
        if (flags & 0x01)
            rec.xOffset = Twips{r.readS16()};
        if (flags & 0x02)
            rec.yOffset = Twips{r.readS16()};
        if (flags & 0x08)
            rec.textHeight = Twips{r.readU16()};
        const unsigned count = r.readU8();
        if (!ctx.spend(r, count))
            break;
        rec.glyphEntries.resize(count);
        for (auto &g : rec.glyphEntries) {
            g.glyphIndex = r.readUB(glyphBits);
            g.glyphAdvance = r.readSB(advanceBits);
        }
        r.alignToByte();
        t.textRecords.push_back(std::move(rec));
    }
    return t;
}

DefineEditText readDefineEditText(BitReader &r)
{
    DefineEditText e;
    e.characterId = r.readU16();
    e.bounds = r.readRect();
    const bool hasText = r.readFlag();
    e.wordWrap = r.readFlag();
    e.multiline = r.readFlag();
    e.password = r.readFlag();
    e.readOnly = r.readFlag();
    const bool hasTextColor = r.readFlag();
    const bool hasMaxLength = r.readFlag();
    const bool hasFont = r.readFlag();
    const bool hasFontClass = r.readFlag();
    e.autoSize = r.readFlag();
    e.hasLayout = r.readFlag();
    e.noSelect = r.readFlag();
    e.border = r.readFlag();
    e.wasStatic = r.readFlag();
    e.html = r.readFlag();
    e.useOutlines = r.readFlag();
    if (hasFont)
        e.fontId = r.readU16();
    if (hasFontClass)
        e.fontClass = r.readString();
    if (hasFont || hasFontClass)
        e.fontHeight = Twips{r.readU16()};
    if (hasTextColor)
        e.textColor = r.readRgba();
    if (hasMaxLength)
        e.maxLength = r.readU16();
    if (e.hasLayout) {
        e.align = static_cast<TextAlign>(r.readU8());
        e.leftMargin = Twips{r.readU16()};
        e.rightMargin = Twips{r.readU16()};
        e.indent = Twips{r.readU16()};
        e.leading = r.readS16();
    }
    e.variableName = r.readString();
    if (hasText)
        e.initialText = r.readString();
    return e;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

DefineBitsJPEG3 readDefineBitsJPEG3(BitReader &r, const Context &ctx)
{
    DefineBitsJPEG3 b;
    b.characterId = r.readU16();
    const uint32_t alphaOffset = r.readU32();
    b.imageData = ctx.share(r.readBytes(alphaOffset));
    b.bitmapAlphaData = ctx.share(r.readRest());
    return b;
}

DefineBitsLossless readDefineBitsLossless(BitReader &r, const Context &ctx, int version)
{
    DefineBitsLossless b;
    b.version = static_cast<uint8_t>(version);
    b.characterId = r.readU16();
    const uint8_t format = r.readU8();
    if (r.ok() && format != 3 && format != 4 && format != 5) {
        r.fail("unknown bitmap format " + std::to_string(format));
        return b;
    }
    b.bitmapFormat = static_cast<BitmapFormat>(format);
    b.bitmapWidth = r.readU16();
    b.bitmapHeight = r.readU16();
    if (b.bitmapFormat == BitmapFormat::ColorMapped8)
        b.bitmapColorTableSize = r.readU8();
    b.zlibBitmapData = ctx.share(r.readRest());
    return b;
}

// ---------------------------------------------------------------------------------------------
// Sound

SoundInfo readSoundInfo(BitReader &r, Context &ctx)
{
    SoundInfo s;
    r.readUB(2);
    s.syncStop = r.readFlag();
    s.syncNoMultiple = r.readFlag();
    const bool hasEnvelope = r.readFlag();
    const bool hasLoops = r.readFlag();
    const bool hasOutPoint = r.readFlag();
    const bool hasInPoint = r.readFlag();
    if (hasInPoint)
        s.inPoint = r.readU32();
    if (hasOutPoint)
        s.outPoint = r.readU32();
    if (hasLoops)
        s.loopCount = r.readU16();
    if (hasEnvelope) {
        const unsigned count = r.readU8();
        std::vector<SoundEnvelope> env(count);
        if (!ctx.spend(r, count))
            return s;
        for (auto &e : env) {
            e.pos44 = r.readU32();
            e.leftLevel = r.readU16();
            e.rightLevel = r.readU16();
        }
        s.envelope = std::move(env);
    }
    return s;
}

DefineSound readDefineSound(BitReader &r, const Context &ctx)
{
    DefineSound s;
    s.soundId = r.readU16();
    s.soundFormat = static_cast<SoundFormat>(r.readUB(4));
    s.soundRate = static_cast<SoundRate>(r.readUB(2));
    s.soundSize16Bit = r.readFlag();
    s.soundTypeStereo = r.readFlag();
    s.soundSampleCount = r.readU32();
    s.soundData = ctx.share(r.readRest());
    return s;
}

SoundStreamHead readSoundStreamHead(BitReader &r, int version)
{
    SoundStreamHead h;
    h.version = static_cast<uint8_t>(version);
    r.readUB(4);
    h.playbackSoundRate = static_cast<SoundRate>(r.readUB(2));
    h.playbackSoundSize16Bit = r.readFlag();
    h.playbackSoundStereo = r.readFlag();
    h.streamSoundCompression = static_cast<SoundFormat>(r.readUB(4));
    h.streamSoundRate = static_cast<SoundRate>(r.readUB(2));
    h.streamSoundSize16Bit = r.readFlag();
    h.streamSoundStereo = r.readFlag();
    h.streamSoundSampleCount = r.readU16();
    // Some writers leave the latency out of MP3 stream heads.
    if (h.streamSoundCompression == SoundFormat::Mp3 && r.remaining() >= 2)
        h.latencySeek = r.readS16();
    return h;
}

// ---------------------------------------------------------------------------------------------
// Buttons

// BUTTONRECORDs up to the end flag.
std::vector<ButtonRecord> readButtonRecords(BitReader &r, Context &ctx, bool withCxForm)
{
    std::vector<ButtonRecord> records;
    while (r.ok()) {
        const uint8_t flags = r.readU8();
        if (flags == 0 || !r.ok())
            break; // CharacterEndFlag
        if (!ctx.spend(r, 1))
            break;
        // The top bits are blend mode and filter list flags in version 8 files; reading either
        // would need records this library does not keep.
        if ((flags & 0x30) && ctx.version >= 8) {
            r.fail("button record with a blend mode or filter list (version 8) is not supported");
            break;
        }
        ButtonRecord b;
        b.buttonStateHitTest = flags & 0x08;
        b.buttonStateDown = flags & 0x04;
        b.buttonStateOver = flags & 0x02;
        b.buttonStateUp = flags & 0x01;
        b.characterId = r.readU16();
        b.placeDepth = r.readU16();
        b.placeMatrix = r.readMatrix();
        if (withCxForm)
            b.colorTransform = r.readCxForm(true);
        records.push_back(std::move(b));
    }
    return records;
}

DefineButton readDefineButton(BitReader &r, Context &ctx)
{
    DefineButton b;
    b.buttonId = r.readU16();
    b.characters = readButtonRecords(r, ctx, false);
    b.actions = r.readRestCopy();
    return b;
}

DefineButton2 readDefineButton2(BitReader &r, Context &ctx)
{
    DefineButton2 b;
    b.buttonId = r.readU16();
    b.trackAsMenu = r.readU8() & 0x01;
    const size_t actionOffsetPos = r.position();
    const uint16_t actionOffset = r.readU16();
    b.characters = readButtonRecords(r, ctx, true);
    if (actionOffset == 0 || !r.ok())
        return b;
    r.seek(actionOffsetPos + actionOffset);
    while (r.ok() && !r.atEnd()) {
        if (!ctx.spend(r, 1))
            break;
        const size_t start = r.position();
        const uint16_t size = r.readU16();
        ButtonCondAction a;
        a.condIdleToOverDown = r.readFlag();
        a.condOutDownToIdle = r.readFlag();
        a.condOutDownToOverDown = r.readFlag();
        a.condOverDownToOutDown = r.readFlag();
        a.condOverDownToOverUp = r.readFlag();
        a.condOverUpToOverDown = r.readFlag();
        a.condOverUpToIdle = r.readFlag();
        a.condIdleToOverUp = r.readFlag();
        a.condKeyPress = static_cast<uint8_t>(r.readUB(7));
        a.condOverDownToIdle = r.readFlag();
        if (size == 0) {
            a.actions = r.readRestCopy(); // the last one runs to the tag's end
        } else if (size < 4) {
            r.fail("button condition action of " + std::to_string(size) + " bytes");
            break;
        } else {
            a.actions = r.readBytesCopy(size - 4);
        }
        b.actions.push_back(std::move(a));
        if (size == 0 || !r.ok())
            break;
        r.seek(start + size);
    }
    return b;
}

DefineButtonSound readDefineButtonSound(BitReader &r, Context &ctx)
{
    DefineButtonSound b;
    b.buttonId = r.readU16();
    for (auto &s : b.sounds) {
        if (!r.ok() || r.atEnd())
            break;
        s.soundId = r.readU16();
        if (s.soundId != 0)
            s.soundInfo = readSoundInfo(r, ctx);
    }
    return b;
}

// ---------------------------------------------------------------------------------------------
// Movie-level tags

std::vector<ExportedAsset> readAssetList(BitReader &r, Context &ctx)
{
    std::vector<ExportedAsset> assets;
    const size_t count = r.readU16();
    if (!ctx.spend(r, count))
        return assets;
    for (size_t i = 0; i < count && r.ok(); ++i) {
        ExportedAsset a;
        a.characterId = r.readU16();
        a.name = r.readString();
        assets.push_back(std::move(a));
    }
    return assets;
}

Protect readProtect(BitReader &r)
{
    Protect p;
    if (r.remaining() >= 3) {
        r.readU16(); // reserved
        p.password = r.readString();
    }
    return p;
}

EnableDebugger readEnableDebugger(BitReader &r, int version)
{
    EnableDebugger d;
    d.version = static_cast<uint8_t>(version);
    if (version >= 2)
        r.readU16(); // reserved
    if (!r.atEnd())
        d.password = r.readString();
    return d;
}

FileAttributes readFileAttributes(BitReader &r)
{
    FileAttributes f;
    r.readUB(1);
    f.useDirectBlit = r.readFlag();
    f.useGPU = r.readFlag();
    f.hasMetadata = r.readFlag();
    f.actionScript3 = r.readFlag();
    r.readUB(2);
    f.useNetwork = r.readFlag();
    r.readBytes(std::min<size_t>(3, r.remaining()));
    return f;
}

// The one place that maps a tag code to its reader.
TagBody readTagBody(TagCode code, BitReader &r, Context &ctx)
{
    switch (code) {
    case TagCode::End: return End{};
    case TagCode::ShowFrame: return ShowFrame{};
    case TagCode::SetBackgroundColor: return SetBackgroundColor{r.readRgb()};
    case TagCode::FrameLabel: {
        FrameLabel f;
        f.name = r.readString();
        if (r.ok() && !r.atEnd())
            f.namedAnchor = r.readU8() == 1;
        return f;
    }
    case TagCode::DefineShape: return readDefineShape(r, ctx, 1);
    case TagCode::DefineShape2: return readDefineShape(r, ctx, 2);
    case TagCode::DefineShape3: return readDefineShape(r, ctx, 3);
    case TagCode::DefineMorphShape: return readDefineMorphShape(r, ctx);
    case TagCode::PlaceObject: return readPlaceObject(r);
    case TagCode::PlaceObject2: return readPlaceObject2(r, ctx);
    case TagCode::RemoveObject: {
        RemoveObject o;
        o.characterId = r.readU16();
        o.depth = r.readU16();
        return o;
    }
    case TagCode::RemoveObject2: return RemoveObject2{r.readU16()};
    case TagCode::DefineSprite: return readDefineSprite(r, ctx);
    case TagCode::JPEGTables: return JPEGTables{ctx.share(r.readRest())};
    case TagCode::DefineBits: {
        DefineBits b;
        b.characterId = r.readU16();
        b.jpegData = ctx.share(r.readRest());
        return b;
    }
    case TagCode::DefineBitsJPEG2: {
        DefineBitsJPEG2 b;
        b.characterId = r.readU16();
        b.imageData = ctx.share(r.readRest());
        return b;
    }
    case TagCode::DefineBitsJPEG3: return readDefineBitsJPEG3(r, ctx);
    case TagCode::DefineBitsLossless: return readDefineBitsLossless(r, ctx, 1);
    case TagCode::DefineBitsLossless2: return readDefineBitsLossless(r, ctx, 2);
    case TagCode::DefineFont: return readDefineFont(r, ctx);
    case TagCode::DefineFontInfo: return readDefineFontInfo(r, 1);
    case TagCode::DefineFontInfo2: return readDefineFontInfo(r, 2);
    case TagCode::DefineFont2: return readDefineFont2(r, ctx);
    case TagCode::DefineText: return readDefineText(r, ctx, 1);
    case TagCode::DefineText2: return readDefineText(r, ctx, 2);
    case TagCode::DefineEditText: return readDefineEditText(r);
    case TagCode::DefineButton: return readDefineButton(r, ctx);
    case TagCode::DefineButton2: return readDefineButton2(r, ctx);
    case TagCode::DefineButtonCxform: {
        DefineButtonCxform c;
        c.buttonId = r.readU16();
        c.buttonColorTransform = r.readCxForm(false);
        return c;
    }
    case TagCode::DefineButtonSound: return readDefineButtonSound(r, ctx);
    case TagCode::DoAction: return DoAction{r.readRestCopy()};
    case TagCode::DoInitAction: {
        DoInitAction a;
        a.spriteId = r.readU16();
        a.actions = r.readRestCopy();
        return a;
    }
    case TagCode::DefineSound: return readDefineSound(r, ctx);
    case TagCode::StartSound: {
        StartSound s;
        s.soundId = r.readU16();
        s.soundInfo = readSoundInfo(r, ctx);
        return s;
    }
    case TagCode::SoundStreamHead: return readSoundStreamHead(r, 1);
    case TagCode::SoundStreamHead2: return readSoundStreamHead(r, 2);
    case TagCode::SoundStreamBlock: return SoundStreamBlock{ctx.share(r.readRest())};
    case TagCode::DefineVideoStream: {
        DefineVideoStream v;
        v.characterId = r.readU16();
        v.numFrames = r.readU16();
        v.width = r.readU16();
        v.height = r.readU16();
        r.readUB(4);
        v.videoFlagsDeblocking = static_cast<uint8_t>(r.readUB(3));
        v.videoFlagsSmoothing = r.readFlag();
        v.codecId = static_cast<VideoCodec>(r.readU8());
        return v;
    }
    case TagCode::VideoFrame: {
        VideoFrame f;
        f.streamId = r.readU16();
        f.frameNum = r.readU16();
        f.videoData = ctx.share(r.readRest());
        return f;
    }
    case TagCode::Protect: return readProtect(r);
    case TagCode::ExportAssets: return ExportAssets{readAssetList(r, ctx)};
    case TagCode::ImportAssets: {
        ImportAssets a;
        a.url = r.readString();
        a.assets = readAssetList(r, ctx);
        return a;
    }
    case TagCode::EnableDebugger: return readEnableDebugger(r, 1);
    case TagCode::EnableDebugger2: return readEnableDebugger(r, 2);
    case TagCode::ScriptLimits: {
        ScriptLimits s;
        s.maxRecursionDepth = r.readU16();
        s.scriptTimeoutSeconds = r.readU16();
        return s;
    }
    case TagCode::FileAttributes: return readFileAttributes(r);
    default: break;
    }
    return UnknownTag{static_cast<uint16_t>(code), ctx.share(r.readRest())};
}

// Reads the tag at r's position (r is not at its end). Nothing, with *fatal set, when the tag
// stream itself is damaged: a header past the end, a length beyond the data, the record budget.
// A tag that cannot be read is kept as its bytes with a warning.
std::optional<Tag> readTag(BitReader &r, Context &ctx, std::optional<ReadError> *fatal)
{
    const uint32_t offset = static_cast<uint32_t>(r.absoluteOffset());
    if (r.remaining() < 2) {
        *fatal = ReadError{"data ends inside a tag header", offset};
        return std::nullopt;
    }
    const uint16_t codeAndLength = r.readU16();
    const auto code = static_cast<TagCode>(codeAndLength >> 6);
    size_t length = codeAndLength & 0x3F;
    if (length == 0x3F) {
        if (r.remaining() < 4) {
            *fatal = ReadError{"data ends inside a tag header", offset};
            return std::nullopt;
        }
        length = r.readU32();
    }
    if (length > r.remaining()) {
        *fatal = ReadError{std::string(tagName(code)) + " tag (code " + std::to_string(unsigned(code)) + ") declares "
                + std::to_string(length) + " bytes but only " + std::to_string(r.remaining()) + " remain",
            offset};
        return std::nullopt;
    }
    BitReader body = r.sub(length);
    BitReader copy = body; // for keeping the raw bytes if the tag cannot be read
    Tag tag;
    tag.code = code;
    tag.offset = offset;
    if (!ctx.spend(body, 1)) {
        *fatal = ReadError{"the movie holds more than " + std::to_string(limits::maxRecordsPerMovie) + " records", offset};
        return std::nullopt;
    }
    tag.body = readTagBody(code, body, ctx);
    if (ctx.budgetExceeded) {
        *fatal = ReadError{"the movie holds more than " + std::to_string(limits::maxRecordsPerMovie) + " records", offset};
        return std::nullopt;
    }
    if (!body.ok()) {
        addWarning(ctx.warnings, offset, code, std::string(tagName(code)) + ": " + body.error() + "; tag kept unread");
        tag.body = UnknownTag{static_cast<uint16_t>(code), ctx.share(copy.readRest())};
    } else if (!body.atEnd()) {
        addWarning(ctx.warnings, offset, code,
            std::string(tagName(code)) + ": " + std::to_string(body.remaining()) + " bytes left over");
    }
    return tag;
}

// What is said about the end of a tag list once its tags are read.
void warnAboutListEnd(const BitReader &r, Context &ctx, bool sawEnd)
{
    if (!sawEnd)
        addWarning(ctx.warnings, static_cast<uint32_t>(r.absoluteOffset()), TagCode::End, "the tag list has no End tag");
    else if (!r.atEnd())
        addWarning(ctx.warnings, static_cast<uint32_t>(r.absoluteOffset()), TagCode::End,
            std::to_string(r.remaining()) + " bytes after the End tag ignored");
}

// Reads tags up to End (or the end of the data); stops at damage to the tag stream, which is
// reported in *fatal.
std::vector<Tag> readTagList(BitReader &r, Context &ctx, std::optional<ReadError> *fatal)
{
    std::vector<Tag> tags;
    bool sawEnd = false;
    while (!r.atEnd()) {
        std::optional<Tag> tag = readTag(r, ctx, fatal);
        if (!tag)
            return tags;
        const bool end = tag->code == TagCode::End;
        tags.push_back(std::move(*tag));
        if (end) {
            sawEnd = true;
            break;
        }
    }
    warnAboutListEnd(r, ctx, sawEnd);
    return tags;
}

// The uncompressed form of a movie; an uncompressed file is only checked, and left in place
// (data empty) when inPlace is set.
UncompressResult uncompress(std::span<const uint8_t> file, std::vector<Warning> *warnings, bool inPlace)
{
    UncompressResult result;
    auto fail = [&](std::string message) {
        result.error = ReadError{std::move(message), 0};
        result.data.clear();
        return result;
    };
    if (file.size() < headerPrefixSize)
        return fail("file too short for a SWF header (" + std::to_string(file.size()) + " bytes)");
    const char sig0 = static_cast<char>(file[0]);
    if (file[1] != 'W' || file[2] != 'S' || (sig0 != 'F' && sig0 != 'C' && sig0 != 'Z'))
        return fail("not a SWF file (no FWS or CWS signature)");
    if (sig0 == 'Z')
        return fail("LZMA-compressed movies (version 13 and later) are not supported");
    const uint32_t declared = uint32_t(file[4]) | (uint32_t(file[5]) << 8) | (uint32_t(file[6]) << 16) | (uint32_t(file[7]) << 24);

    if (sig0 == 'F') {
        if (file.size() > limits::maxMovieSize)
            return fail("movie of " + std::to_string(file.size()) + " bytes is larger than the limit of "
                + std::to_string(limits::maxMovieSize));
        // The declared length is often wrong in files found in the wild; the bytes decide.
        if (declared != file.size())
            addWarning(warnings, 4, TagCode::End,
                "declared length " + std::to_string(declared) + " differs from the file's " + std::to_string(file.size()) + " bytes");
        if (!inPlace)
            result.data.assign(file.begin(), file.end());
        return result;
    }

    if (file.size() > limits::maxMovieSize)
        return fail("compressed movie of " + std::to_string(file.size()) + " bytes is larger than the limit of "
            + std::to_string(limits::maxMovieSize));
    if (declared > limits::maxMovieSize)
        return fail("compressed movie declares " + std::to_string(declared) + " bytes uncompressed, more than the limit of "
            + std::to_string(limits::maxMovieSize));
    if (declared < headerPrefixSize)
        return fail("compressed movie declares only " + std::to_string(declared) + " bytes");

    const size_t bodySize = declared - headerPrefixSize;
    result.data.reserve(std::min<size_t>(declared, headerPrefixSize + file.size() * 8 + 4096));
    result.data.assign(file.begin(), file.begin() + headerPrefixSize);
    result.data[0] = 'F';

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return fail("zlib could not be initialised");
    zs.next_in = const_cast<Bytef *>(file.data() + headerPrefixSize);
    zs.avail_in = static_cast<uInt>(file.size() - headerPrefixSize);
    std::string problem;
    size_t produced = 0;
    int rc = Z_OK;
    while (produced < bodySize) {
        const size_t chunk = std::min<size_t>(bodySize - produced, 1u << 20);
        result.data.resize(headerPrefixSize + produced + chunk);
        zs.next_out = result.data.data() + headerPrefixSize + produced;
        zs.avail_out = static_cast<uInt>(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += chunk - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            problem = "compressed data ends early";
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            problem = std::string("compressed data is damaged (") + (zs.msg ? zs.msg : "zlib error") + ")";
            break;
        }
    }
    // A stream that would give more than declared is cut at the declared length.
    const bool moreData = produced == bodySize && rc != Z_STREAM_END && zs.avail_in > 0;
    inflateEnd(&zs);
    result.data.resize(headerPrefixSize + produced);
    if (produced == 0)
        return fail(problem.empty() ? "compressed movie holds no data" : problem);
    if (!problem.empty())
        addWarning(warnings, static_cast<uint32_t>(result.data.size()), TagCode::End,
            problem + " after " + std::to_string(produced) + " of " + std::to_string(bodySize) + " bytes");
    else if (moreData)
        addWarning(warnings, static_cast<uint32_t>(result.data.size()), TagCode::End,
            "compressed data continues past the declared length; the rest is ignored");
    return result;
}

} // namespace

UncompressResult uncompressMovie(std::span<const uint8_t> file, std::vector<Warning> *warnings)
{
    return uncompress(file, warnings, false);
}

struct MovieReader::State {
    Header header;
    bool headerOk = false;
    BitReader r; // over the uncompressed file after its 8-byte prefix
    Context ctx;
    std::vector<Warning> warnings;
    std::optional<ReadError> error;
    bool done = false;
};

MovieReader::MovieReader(SharedFile file)
    : m(std::make_unique<State>())
{
    m->ctx.warnings = &m->warnings;
    UncompressResult raw = uncompress(file.bytes, &m->warnings, true);
    if (raw.error) {
        m->error = raw.error;
        m->done = true;
        return;
    }
    std::span<const uint8_t> data = file.bytes;
    m->ctx.owner = std::move(file.owner);
    if (!raw.data.empty()) {
        auto inflated = std::make_shared<const Bytes>(std::move(raw.data));
        data = *inflated;
        m->ctx.owner = std::move(inflated);
    }
    Header &header = m->header;
    header.compression = file.bytes[0] == 'C' ? Compression::Zlib : Compression::None;
    header.version = data[3];
    header.fileLength = uint32_t(data[4]) | (uint32_t(data[5]) << 8) | (uint32_t(data[6]) << 16) | (uint32_t(data[7]) << 24);

    m->r = BitReader(data.subspan(headerPrefixSize), headerPrefixSize);
    header.frameSize = m->r.readRect();
    header.frameRate = m->r.readU16();
    header.frameCount = m->r.readU16();
    if (!m->r.ok()) {
        m->error = ReadError{"the movie header is truncated", static_cast<uint32_t>(headerPrefixSize)};
        m->done = true;
        return;
    }
    m->headerOk = true;
    m->ctx.version = header.version;
}

MovieReader::~MovieReader() = default;

bool MovieReader::headerOk() const { return m->headerOk; }
const Header &MovieReader::header() const { return m->header; }
bool MovieReader::done() const { return m->done; }
const std::optional<ReadError> &MovieReader::error() const { return m->error; }
const std::vector<Warning> &MovieReader::warnings() const { return m->warnings; }

std::optional<Tag> MovieReader::next()
{
    if (m->done)
        return std::nullopt;
    if (m->r.atEnd()) {
        warnAboutListEnd(m->r, m->ctx, false);
        m->done = true;
        return std::nullopt;
    }
    std::optional<Tag> tag = readTag(m->r, m->ctx, &m->error);
    if (!tag) {
        m->done = true;
        return std::nullopt;
    }
    if (tag->code == TagCode::End) {
        warnAboutListEnd(m->r, m->ctx, true);
        m->done = true;
    }
    return tag;
}

ReadResult readMovie(SharedFile file)
{
    ReadResult result;
    MovieReader reader(std::move(file));
    result.movie.header = reader.header();
    while (std::optional<Tag> tag = reader.next())
        result.movie.tags.push_back(std::move(*tag));
    result.movie.warnings = reader.warnings();
    result.error = reader.error();
    return result;
}

ReadResult readMovie(std::span<const uint8_t> file)
{
    // A compressed file is inflated into a buffer of the reader's own; an uncompressed one is
    // copied once, so the tags do not depend on the caller's buffer.
    if (!file.empty() && file[0] == 'C')
        return readMovie(SharedFile{nullptr, file});
    auto copy = std::make_shared<const Bytes>(file.begin(), file.end());
    const std::span<const uint8_t> bytes = *copy;
    return readMovie(SharedFile{std::move(copy), bytes});
}

} // namespace swf
