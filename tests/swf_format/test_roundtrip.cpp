// Write -> read -> equal, for every record the writer writes.
#include "fixtures.h"

#include "format/writer.h"

#include <gtest/gtest.h>

using namespace swf;
using fixtures::rectPx;

namespace {

// Scales are raw 16.16 fixed point, where 1 << 16 stands for 1.0, and translations are twips. The
// skews keep their defaults.
Matrix scaled(int32_t sx, int32_t sy, int32_t tx, int32_t ty)
{
    Matrix m;
    m.scaleX = sx;
    m.scaleY = sy;
    m.translateX = Twips{tx};
    m.translateY = Twips{ty};
    return m;
}

Matrix rotated()
{
    // 46341 / 65536 is about 0.7071, the sine and cosine of 45 degrees. Together with the skews of
    // opposite sign this gives a rotation, which exercises the scale, skew and translation parts
    // and negative values in one matrix.
    Matrix m = scaled(46341, 46341, -400, 1200);
    m.rotateSkew0 = 46341;
    m.rotateSkew1 = -46341;
    return m;
}

// Sets just the colour; the type stays at the default of FillStyle.
FillStyle solid(Rgba c)
{
    FillStyle f;
    f.color = c;
    return f;
}

FillStyle gradient(FillStyleType type, std::vector<GradRecord> stops)
{
    FillStyle f;
    f.type = type;
    f.gradientMatrix = rotated();
    f.gradient.records = std::move(stops);
    return f;
}

FillStyle bitmapFill(FillStyleType type, uint16_t id)
{
    FillStyle f;
    f.type = type;
    f.bitmapId = id;
    // A scale of 20.0 makes one bitmap pixel cover 20 twips, which is one pixel on the stage.
    f.bitmapMatrix = scaled(20 << 16, 20 << 16, 0, 0);
    return f;
}

// Gives a record with the move alone. Callers that add a fill or line set the state flag along
// with the index, because the flags decide which fields the record has in the file.
StyleChangeRecord moveTo(int x, int y)
{
    StyleChangeRecord s;
    s.stateMoveTo = true;
    s.moveDeltaX = Twips{x};
    s.moveDeltaY = Twips{y};
    return s;
}

// Shape with every kind of record: moves, both fills, a line, straight edges of each
// direction, curves, and new styles in mid-shape that need wider index fields.
DefineShape richShape(uint8_t version)
{
    // Shape versions 1 and 2 store colours without alpha. Their bodies must hold 255 there, or the
    // record read back would not equal the one written.
    const bool alpha = version >= 3;
    DefineShape s;
    s.version = version;
    s.shapeId = 7;
    s.shapeBounds = rectPx(-10, -10, 300, 200);
    s.shapes.fillStyles = {solid({255, 0, 0, uint8_t(alpha ? 128 : 255)}),
        gradient(FillStyleType::LinearGradient, {{0, {0, 0, 0, 255}}, {128, {10, 20, 30, 255}}, {255, {255, 255, 255, 255}}}),
        gradient(FillStyleType::RadialGradient, {{0, {1, 2, 3, uint8_t(alpha ? 0 : 255)}}, {255, {4, 5, 6, 255}}}),
        bitmapFill(FillStyleType::RepeatingBitmap, 3), bitmapFill(FillStyleType::ClippedBitmap, 3),
        bitmapFill(FillStyleType::NonSmoothedRepeatingBitmap, 4), bitmapFill(FillStyleType::NonSmoothedClippedBitmap, 4)};
    // One visible line and one of width zero, which must come back as a style of its own.
    s.shapes.lineStyles = {LineStyle{Twips{20}, {0, 0, 255, 255}}, LineStyle{Twips{0}, {1, 1, 1, 255}}};
    StyleChangeRecord a = moveTo(-200, 4000);
    a.stateFillStyle0 = true;
    // Style indexes count from 1, so 7 is the last of the seven fills and 2 is the linear
    // gradient.
    a.fillStyle0 = 7;
    a.stateFillStyle1 = true;
    a.fillStyle1 = 2;
    a.stateLineStyle = true;
    a.lineStyle = 1;
    s.shapes.records.push_back(a);
    s.shapes.records.push_back(StraightEdgeRecord{Twips{100}, Twips{-100}});
    // This edge and the next hold the two ends of a signed 17-bit delta, 65535 and -65536, the
    // widest an edge record can store. They are also the purely vertical and purely horizontal
    // forms, while the edge before them is the general one.
    s.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{65535}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{-65536}, Twips{0}});
    // The four deltas share one width set by the largest: 3000 needs 13 signed bits, and 1, -1 and
    // -2 are stored in as many.
    s.shapes.records.push_back(CurvedEdgeRecord{Twips{1}, Twips{-1}, Twips{3000}, Twips{-2}});
    StyleChangeRecord b; // only changes the line
    b.stateLineStyle = true;
    // Index 0 means no line and must be told apart from a record that leaves the line as it was.
    b.lineStyle = 0;
    s.shapes.records.push_back(b);
    s.shapes.records.push_back(StraightEdgeRecord{Twips{5}, Twips{0}});
    // Style tables in mid-shape exist from version 2 on.
    if (version >= 2) {
        StyleChangeRecord c = moveTo(0, 0);
        c.stateNewStyles = true;
        c.stateFillStyle1 = true;
        // The index comes before the new table and its widths in the record, so the width already
        // in force has to hold 20. That takes five bits, where the first table's seven fills would
        // need three.
        c.fillStyle1 = 20; // refers to the new table, still written with the old width
        // A count above 254 does not fit the one-byte form and takes the extended 16-bit one. The
        // red value wraps at 256, which does no harm because the fills need not be distinct.
        for (int i = 0; i < 300; ++i)
            c.fillStyles.push_back(solid({uint8_t(i), 0, 0, 255}));
        c.lineStyles = {LineStyle{Twips{40}, {9, 9, 9, 255}}};
        s.shapes.records.push_back(c);
        StyleChangeRecord d;
        d.stateFillStyle0 = true;
        // The last entry of the new table. 300 needs nine bits, so this record reads correctly
        // only if the reader has switched to the widths given with the new styles.
        d.fillStyle0 = 300;
        d.stateLineStyle = true;
        d.lineStyle = 1;
        s.shapes.records.push_back(d);
        s.shapes.records.push_back(CurvedEdgeRecord{Twips{-10}, Twips{10}, Twips{-10}, Twips{-10}});
    }
    return s;
}

DefineMorphShape morphShape()
{
    DefineMorphShape m;
    m.characterId = 9;
    m.startBounds = rectPx(0, 0, 100, 100);
    m.endBounds = rectPx(-50, 0, 200, 10);
    MorphFillStyle s;
    s.startColor = {255, 0, 0, 255};
    // Morph colours carry alpha at both ends, so fading from 255 to 0 must survive.
    s.endColor = {0, 0, 255, 0};
    MorphFillStyle g;
    g.type = FillStyleType::RadialGradient;
    g.startGradientMatrix = rotated();
    // Half size horizontally and double vertically, so that start and end matrices differ in every
    // part.
    g.endGradientMatrix = scaled(1 << 15, 1 << 17, 10, 10);
    // An entry gives the start ratio and colour, then the end ratio and colour. The ratios differ
    // between the two sides, so swapping them would show.
    g.gradient = {{0, {1, 2, 3, 4}, 10, {5, 6, 7, 8}}, {255, {9, 10, 11, 12}, 200, {13, 14, 15, 16}}};
    MorphFillStyle b;
    b.type = FillStyleType::ClippedBitmap;
    b.bitmapId = 2;
    b.startBitmapMatrix = scaled(20 << 16, 20 << 16, 0, 0);
    b.endBitmapMatrix = rotated();
    // The order matters: the start edges below pick fill 3, the bitmap.
    m.morphFillStyles = {s, g, b};
    m.morphLineStyles = {MorphLineStyle{Twips{20}, Twips{100}, {0, 0, 0, 255}, {255, 255, 255, 128}}};
    StyleChangeRecord start = moveTo(0, 0);
    start.stateFillStyle1 = true;
    start.fillStyle1 = 3;
    start.stateLineStyle = true;
    start.lineStyle = 1;
    // The path closes: from (0, 0) to (2000, 0), by a curve to (1000, 2000), and back. It has
    // three edges, as the end path has, but its curve faces a straight edge there, so each side
    // must keep its own edge kinds.
    m.startEdges.records = {start, StraightEdgeRecord{Twips{2000}, Twips{0}}, CurvedEdgeRecord{Twips{0}, Twips{1000}, Twips{-1000}, Twips{1000}},
        StraightEdgeRecord{Twips{-1000}, Twips{-2000}}};
    // Runs from (-1000, 0) to (4000, 0) and (3000, 200) and back to its start. The opening record
    // holds just a move, with no style indexes.
    m.endEdges.records = {moveTo(-1000, 0), StraightEdgeRecord{Twips{5000}, Twips{0}}, StraightEdgeRecord{Twips{-1000}, Twips{200}},
        StraightEdgeRecord{Twips{-4000}, Twips{-200}}};
    return m;
}

Shape glyph(int size)
{
    Shape g;
    StyleChangeRecord s = moveTo(0, -size);
    s.stateFillStyle1 = true;
    // A glyph has no style table of its own; index 1 simply marks the inside of the outline.
    s.fillStyle1 = 1;
    // Starting at (0, -size), the outline goes right to (size, -size), curves to (0, 0) with its
    // control point at (size, 0), and returns straight up.
    g.records = {s, StraightEdgeRecord{Twips{size}, Twips{0}}, CurvedEdgeRecord{Twips{0}, Twips{size}, Twips{-size}, Twips{0}},
        StraightEdgeRecord{Twips{0}, Twips{-size}}};
    return g;
}

DefineFont2 font2(bool wideCodes, bool layout, size_t glyphs)
{
    DefineFont2 f;
    f.fontId = 30;
    f.fontName = "Liberation Sans";
    f.fontFlagsWideCodes = wideCodes;
    f.fontFlagsBold = true;
    f.fontFlagsANSI = !wideCodes;
    f.languageCode = LanguageCode::Latin;
    for (size_t i = 0; i < glyphs; ++i) {
        // The size grows with the index, so a glyph that ends up in another's place shows as a
        // difference.
        f.glyphShapes.push_back(glyph(100 + int(i)));
        // Wide codes start at 0x100, which a single byte cannot hold; narrow ones start at 'A'.
        f.codeTable.push_back(static_cast<uint16_t>(wideCodes ? 0x100 + i : 'A' + i));
    }
    if (layout) {
        FontLayout l;
        l.fontAscent = 900;
        l.fontDescent = 200;
        l.fontLeading = -20;
        // The advance and bounds tables run parallel to the glyphs and need one entry for each.
        // The values vary with the index so that shifted entries are noticed.
        for (size_t i = 0; i < glyphs; ++i) {
            l.fontAdvanceTable.push_back(static_cast<int16_t>(500 + i));
            l.fontBoundsTable.push_back(Rect{Twips{0}, Twips{int32_t(100 + i)}, Twips{-100}, Twips{0}});
        }
        // A kerning pair names two codes from the table, so it needs at least two glyphs; with
        // fewer, codeTable[1] would be out of range.
        if (glyphs >= 2)
            l.fontKerningTable = {KerningRecord{f.codeTable[0], f.codeTable[1], -30}};
        f.layout = l;
    }
    return f;
}

PlaceObject2 place2Full()
{
    PlaceObject2 p;
    p.depth = 3;
    p.characterId = 7;
    p.matrix = rotated();
    // Multipliers are in 256ths: 128 is one half and 256 leaves a channel unchanged. The added
    // terms run from -255 to 255, so the fields must be signed.
    p.colorTransform = CxForm{.redMult = 0, .greenMult = 128, .blueMult = 256, .alphaMult = 64, .redAdd = 255, .greenAdd = -255, .blueAdd = 0, .alphaAdd = 0};
    p.ratio = 65535;
    p.name = "ball_mc";
    p.clipDepth = 10;
    return p;
}

PlaceObject2 withClipActions()
{
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = 2;
    ClipActions c;
    // These three events fit in 16 bits, so one body can be written for version 5 as well as
    // version 6.
    c.allEventFlags = ClipEvent::Load | ClipEvent::EnterFrame | ClipEvent::Press;
    // The middle value is the key code, which stays 0 because it has a place in the file only for
    // key press events.
    c.records.push_back(ClipActionRecord{ClipEvent::Load | ClipEvent::EnterFrame, 0, {0x07, 0x00}});
    c.records.push_back(ClipActionRecord{ClipEvent::Press, 0, {0x06, 0x00}});
    p.clipActions = c;
    return p;
}

SoundInfo fullSoundInfo()
{
    SoundInfo s;
    s.syncNoMultiple = true;
    s.inPoint = 100;
    s.outPoint = 44100;
    s.loopCount = 3;
    // Across 22050 samples the two levels change places, from 32768 and 0 to 0 and 32768, so a
    // reader that mixed up the channels would be caught.
    s.envelope = std::vector<SoundEnvelope>{{0, 32768, 0}, {22050, 0, 32768}};
    return s;
}

DefineEditText editTextFull()
{
    DefineEditText e;
    e.characterId = 40;
    e.bounds = rectPx(-2, -2, 200, 40);
    // Sets the plain flags together; the optional fields below add the flags that announce them.
    e.wordWrap = e.multiline = e.password = e.readOnly = e.autoSize = e.noSelect = e.border = e.wasStatic = e.html = e.useOutlines = true;
    e.fontId = 30;
    e.fontHeight = Twips{240};
    e.textColor = Rgba{10, 20, 30, 200};
    e.maxLength = 80;
    // Alignment, margins, indent and leading are stored as one group behind this flag. Without it
    // the values below would have no place in the file.
    e.hasLayout = true;
    e.align = TextAlign::Justify;
    e.leftMargin = Twips{20};
    e.rightMargin = Twips{40};
    e.indent = Twips{60};
    e.leading = -40;
    e.variableName = "_root.answer";
    // The literal is split after \xA9 because the d that follows is a hexadecimal digit and would
    // be taken into the escape. The two escaped bytes are one UTF-8 letter.
    e.initialText = "<p>Velocidade m\xC3\xA9" "dia</p>";
    return e;
}

DefineButton2 button2()
{
    DefineButton2 b;
    b.buttonId = 50;
    b.trackAsMenu = true;
    ButtonRecord up;
    up.buttonStateUp = true;
    up.characterId = 7;
    up.placeDepth = 1;
    // Records of this button version carry a colour transform in the file, so one is set here even
    // at its default values. If it were left empty, the record read back would not match.
    up.colorTransform = CxForm{};
    ButtonRecord others;
    others.buttonStateOver = others.buttonStateDown = others.buttonStateHitTest = true;
    others.characterId = 8;
    others.placeDepth = 2;
    others.placeMatrix = rotated();
    others.colorTransform = CxForm{.redMult = 128, .greenMult = 128, .blueMult = 128, .alphaMult = 256, .redAdd = 0, .greenAdd = 0, .blueAdd = 0, .alphaAdd = -10};
    b.characters = {up, others};
    ButtonCondAction release;
    release.condOverDownToOverUp = true;
    // An action with a two-byte operand, one without operands, and the zero that ends the list.
    // The lengths inside must not be confused with the size of the whole condition block.
    release.actions = {0x81, 0x02, 0x00, 0x04, 0x00, 0x06, 0x00};
    ButtonCondAction key;
    // The key code shares a 16-bit field with the condition flags, so it is combined with three of
    // them to show that neither disturbs the other.
    key.condKeyPress = 13;
    key.condIdleToOverUp = key.condOutDownToIdle = key.condOverDownToIdle = true;
    key.actions = {0x07, 0x00};
    b.actions = {release, key};
    return b;
}

// The body comes from a function, so it is built when its test runs and not while the table is
// initialised. The name becomes part of the test's name and has to be unique and made of letters,
// digits or underscores.
struct Case {
    const char *name;
    std::function<TagBody()> make;
    uint8_t version = 6;
};

class RoundTripTag : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTripTag, ReadsBackEqual)
{
    const Case &c = GetParam();
    const TagBody body = c.make();
    const Movie written = fixtures::movie({body}, c.version);
    const Bytes file = fixtures::write(written);
    ASSERT_FALSE(file.empty());
    const Movie read = fixtures::readClean(file);
    // The body under test plus the End tag that closes the movie.
    ASSERT_EQ(read.tags.size(), 2u);
    // The expected code is derived from the body, because several types cover more than one tag
    // and choose it by their version field.
    EXPECT_EQ(read.tags[0].code, tagCodeOf(body));
    EXPECT_TRUE(read.tags[0].body == body) << "tag " << c.name << " differs after a round trip";
    EXPECT_EQ(read.header.version, c.version);
    EXPECT_EQ(read.header.frameSize, written.header.frameSize);
    EXPECT_EQ(read.header.frameCount, written.header.frameCount);
    // The length is filled in during writing, so it is checked against the bytes produced and not
    // against the movie passed in.
    EXPECT_EQ(read.header.fileLength, file.size());
}

// A row that gives no version is written as version 6. To cover another record, add a row whose
// body holds exactly what the file can store; a field the format drops would make the comparison
// fail.
const Case cases[] = {
    {"ShowFrame", [] { return TagBody{ShowFrame{}}; }},
    {"SetBackgroundColor", [] { return TagBody{SetBackgroundColor{{0x33, 0x66, 0x99, 255}}}; }},
    {"FrameLabel", [] { return TagBody{FrameLabel{"intro", false}}; }},
    {"FrameLabelAnchor", [] { return TagBody{FrameLabel{"cap\xC3\xADtulo", true}}; }},
    {"DefineShape1", [] { return TagBody{richShape(1)}; }},
    {"DefineShape2", [] { return TagBody{richShape(2)}; }},
    {"DefineShape3", [] { return TagBody{richShape(3)}; }},
    {"DefineShapeEmpty", [] { DefineShape s; s.version = 3; s.shapeId = 1; return TagBody{s}; }},
    {"DefineMorphShape", [] { return TagBody{morphShape()}; }},
    {"PlaceObject", [] { return TagBody{PlaceObject{7, 1, rotated(), std::nullopt}}; }},
    {"PlaceObjectCxForm", [] { return TagBody{PlaceObject{7, 1, Matrix{}, CxForm{.redMult = 0, .greenMult = 256, .blueMult = 256, .alphaMult = 256, .redAdd = 255, .greenAdd = 0, .blueAdd = 0, .alphaAdd = 0}}}; }},
    {"PlaceObject2Full", [] { return TagBody{place2Full()}; }},
    {"PlaceObject2Move", [] { PlaceObject2 p; p.move = true; p.depth = 4; p.matrix = Matrix{}; return TagBody{p}; }},
    {"PlaceObject2ClipActionsV6", [] { return TagBody{withClipActions()}; }, 6},
    {"PlaceObject2ClipActionsV5", [] { return TagBody{withClipActions()}; }, 5},
    {"PlaceObject2KeyPressV6", [] {
         PlaceObject2 p = withClipActions();
         // DragOut lies beyond the first 16 flag bits, so this row needs version 6. Key code 32
         // goes with KeyPress. allEventFlags is not extended to the new events, so equality also
         // shows that it is stored as given and not recomputed from the records.
         p.clipActions->records.push_back(ClipActionRecord{ClipEvent::KeyPress | ClipEvent::DragOut, 32, {0x09, 0x00}});
         return TagBody{p};
     }},
    {"RemoveObject", [] { return TagBody{RemoveObject{7, 1}}; }},
    {"RemoveObject2", [] { return TagBody{RemoveObject2{65535}}; }},
    {"DefineSprite", [] {
         DefineSprite s;
         s.spriteId = 5;
         // Agrees with the two ShowFrame tags in the timeline below.
         s.frameCount = 2;
         // The sprite's End is listed explicitly because the reader keeps it among the control
         // tags, so leaving it out would make the lists differ in length.
         s.controlTags = {makeTag(PlaceObject2{false, 1, 7, Matrix{}, {}, {}, {}, {}, {}}), makeTag(ShowFrame{}), makeTag(FrameLabel{"b", false}),
             makeTag(DoAction{{0x07, 0x00}}), makeTag(RemoveObject2{1}), makeTag(ShowFrame{}), makeTag(End{})};
         return TagBody{s};
     }},
    {"JPEGTables", [] { return TagBody{JPEGTables{{0xFF, 0xD8, 0xFF, 0xD9}}}; }},
    {"DefineBits", [] { return TagBody{DefineBits{3, {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9}}}; }},
    {"DefineBitsJPEG2", [] { return TagBody{DefineBitsJPEG2{3, {0xFF, 0xD8, 9, 0xFF, 0xD9}}}; }},
    {"DefineBitsJPEG3", [] { return TagBody{DefineBitsJPEG3{3, {0xFF, 0xD8, 9, 0xFF, 0xD9}, {0x78, 0x9C, 1, 2}}}; }},
    {"DefineBitsLosslessPalette", [] { return TagBody{DefineBitsLossless{1, 4, BitmapFormat::ColorMapped8, 3, 2, 15, {1, 2, 3}}}; }},
    {"DefineBitsLossless15", [] { return TagBody{DefineBitsLossless{1, 4, BitmapFormat::Rgb15, 300, 1, 0, {4}}}; }},
    {"DefineBitsLossless2", [] { return TagBody{DefineBitsLossless{2, 4, BitmapFormat::Rgb32, 1, 1, 0, {5, 6}}}; }},
    {"DefineFont", [] { return TagBody{DefineFont{30, {glyph(1000), glyph(20), Shape{}}}}; }},
    {"DefineFontNoGlyphs", [] { return TagBody{DefineFont{31, {}}}; }},
    {"DefineFontInfo", [] {
         DefineFontInfo i;
         i.fontId = 30;
         i.fontName = "Arial";
         i.fontFlagsANSI = i.fontFlagsItalic = true;
         // 0xE9 has its top bit set, so a one-byte code has to be widened as unsigned to come back
         // the same.
         i.codeTable = {'a', 'b', 0xE9};
         return TagBody{i};
     }},
    {"DefineFontInfoWide", [] {
         DefineFontInfo i;
         i.fontId = 30;
         i.fontName = "Arial";
         i.fontFlagsWideCodes = i.fontFlagsSmallText = i.fontFlagsShiftJIS = i.fontFlagsBold = true;
         // The wide flag applies to the whole table, so 'b' takes two bytes as well.
         i.codeTable = {0x3042, 'b'};
         return TagBody{i};
     }},
    {"DefineFontInfo2", [] {
         DefineFontInfo i;
         i.version = 2;
         i.fontId = 30;
         i.fontName = "Arial";
         i.fontFlagsWideCodes = true;
         // The language code is what version 2 adds to the tag, so it is given a value other than
         // the one used for the fonts above.
         i.languageCode = LanguageCode::Japanese;
         i.codeTable = {0x3042};
         return TagBody{i};
     }},
    {"DefineFontInfo2WithoutWideFlag", [] {
         // Version 2 codes are 16-bit even when the flag is clear.
         DefineFontInfo i;
         i.version = 2;
         i.fontId = 30;
         // 0x3042 would lose its upper byte if the clear flag were taken to mean one-byte codes.
         i.codeTable = {0x3042, 'a'};
         return TagBody{i};
     }},
    {"DefineFont2Narrow", [] { return TagBody{font2(false, true, 5)}; }},
    {"DefineFont2WideNoLayout", [] { return TagBody{font2(true, false, 3)}; }},
    {"DefineFont2DeviceFont", [] { return TagBody{font2(true, false, 0)}; }},
    {"DefineFont2DeviceFontLayout", [] { return TagBody{font2(true, true, 0)}; }},
    {"DefineFont2WideOffsets", [] {
         // Enough outline bytes that 16-bit offsets cannot reach the code table.
         DefineFont2 f = font2(true, true, 0);
         // 700 glyphs of 40 curves come to well over 65535 bytes. A curve has 6 bits of header and
         // four deltas of at least 11 bits, so at least 50 bits; 40 of them make 250 bytes and 700
         // glyphs about 175,000. Codes, advances and bounds grow in the same loop so that the
         // tables stay equally long.
         for (int i = 0; i < 700; ++i) {
             Shape g;
             for (int k = 0; k < 40; ++k)
                 g.records.push_back(CurvedEdgeRecord{Twips{1000 + k}, Twips{-1000}, Twips{1000}, Twips{1000}});
             f.glyphShapes.push_back(g);
             f.codeTable.push_back(static_cast<uint16_t>(i));
             f.layout->fontAdvanceTable.push_back(1);
             f.layout->fontBoundsTable.push_back(Rect{});
         }
         // The reader reports this flag from the file, so the expected body has to carry it for
         // the comparison to hold.
         f.fontFlagsWideOffsets = true;
         return TagBody{f};
     }},
    {"DefineText", [] {
         DefineText t;
         t.characterId = 41;
         t.textBounds = rectPx(0, -10, 100, 5);
         t.textMatrix = scaled(1 << 16, 1 << 16, 0, 0);
         TextRecord r1;
         r1.fontId = 30;
         r1.textHeight = Twips{240};
         r1.textColor = Rgba{0, 0, 0, 255};
         r1.xOffset = Twips{-20};
         r1.yOffset = Twips{300};
         // Covers positive, negative and zero advances. One pair of field widths serves the whole
         // tag, so these entries are stored as wide as those of the next record.
         r1.glyphEntries = {{0, 200}, {4, -30}, {2, 0}};
         TextRecord r2;
         // Leaves font, colour and horizontal position unset. Absent must come back as absent, not
         // filled in from the record before.
         r2.yOffset = Twips{600};
         // The advance of 5000 needs 14 signed bits and so sets the advance width for every record
         // in the tag.
         r2.glyphEntries = {{1, 5000}};
         TextRecord empty;
         // An offset of zero that is present differs from no offset, even in a record without
         // glyphs.
         empty.xOffset = Twips{0};
         t.textRecords = {r1, r2, empty};
         return TagBody{t};
     }},
    {"DefineText2", [] {
         DefineText t;
         t.version = 2;
         t.characterId = 41;
         TextRecord r;
         r.fontId = 30;
         r.textHeight = Twips{400};
         r.textColor = Rgba{1, 2, 3, 4};
         // 255 entries is the most that the one-byte count can hold. The indexes reach 25400,
         // which takes 15 bits, and the advances run from -100 to 154, which takes nine signed
         // bits.
         for (uint32_t i = 0; i < 255; ++i)
             r.glyphEntries.push_back({i * 100, int32_t(i) - 100});
         t.textRecords = {r};
         return TagBody{t};
     }},
    {"DefineEditTextFull", [] { return TagBody{editTextFull()}; }},
    {"DefineEditTextMinimal", [] { DefineEditText e; e.characterId = 3; return TagBody{e}; }},
    {"DefineButton", [] {
         DefineButton b;
         b.buttonId = 51;
         ButtonRecord r;
         r.buttonStateUp = r.buttonStateHitTest = true;
         r.characterId = 7;
         r.placeDepth = 1;
         // No colour transform is set here: records of the first button version have no field for
         // one.
         r.placeMatrix = rotated();
         b.characters = {r};
         b.actions = {0x06, 0x00};
         return TagBody{b};
     }},
    {"DefineButton2", [] { return TagBody{button2()}; }},
    {"DefineButton2NoActions", [] { DefineButton2 b = button2(); b.actions.clear(); return TagBody{b}; }},
    {"DefineButtonCxform", [] { return TagBody{DefineButtonCxform{51, CxForm{.redMult = 10, .greenMult = 20, .blueMult = 30, .alphaMult = 256, .redAdd = -1, .greenAdd = -2, .blueAdd = -3, .alphaAdd = 0}}}; }},
    {"DefineButtonSound", [] {
         DefineButtonSound b;
         b.buttonId = 51;
         // Slots 1 and 3 are filled and the others left empty, so an empty slot must take up its
         // place in the file or the second sound would move.
         b.sounds[1] = ButtonSound{60, fullSoundInfo()};
         b.sounds[3] = ButtonSound{61, SoundInfo{true, false, {}, {}, {}, {}}};
         return TagBody{b};
     }},
    {"DoAction", [] { return TagBody{DoAction{{0x96, 0x03, 0x00, 0x00, 'a', 0x00, 0x26, 0x00}}}; }},
    {"DoInitAction", [] { return TagBody{DoInitAction{5, {0x07, 0x00}}}; }},
    {"DefineSound", [] { return TagBody{DefineSound{60, SoundFormat::Mp3, SoundRate::Rate22050, true, true, 1152, {0xFF, 0xFB, 0x90, 0x00}}}; }},
    {"StartSound", [] { return TagBody{StartSound{60, fullSoundInfo()}}; }},
    {"StartSoundStop", [] { return TagBody{StartSound{60, SoundInfo{true, false, {}, {}, {}, {}}}}; }},
    {"SoundStreamHead", [] { return TagBody{SoundStreamHead{1, SoundRate::Rate11025, true, false, SoundFormat::Adpcm, SoundRate::Rate11025, true, false, 918, 0}}; }},
    {"SoundStreamHead2Mp3", [] { return TagBody{SoundStreamHead{2, SoundRate::Rate44100, true, true, SoundFormat::Mp3, SoundRate::Rate44100, true, true, 3675, -1152}}; }},
    {"DefineVideoStream", [] { return TagBody{DefineVideoStream{70, 12, 320, 240, 3, true, VideoCodec::ScreenVideo}}; }},
    {"VideoFrame", [] { return TagBody{VideoFrame{70, 11, {0x00, 0x00, 0x84, 0x00, 0x01}}}; }},
    {"SoundStreamBlock", [] { return TagBody{SoundStreamBlock{{1, 2, 3, 4, 5}}}; }},
    {"Protect", [] { return TagBody{Protect{}}; }},
    {"ProtectPassword", [] { return TagBody{Protect{"$1$abc$def"}}; }},
    {"ExportAssets", [] { return TagBody{ExportAssets{{{5, "clip"}, {7, "shape"}}}}; }},
    {"ImportAssets", [] { return TagBody{ImportAssets{"lib.swf", {{100, "clip"}}}}; }},
    {"EnableDebugger", [] { return TagBody{EnableDebugger{1, "$1$xy$z"}}; }},
    {"EnableDebugger2", [] { return TagBody{EnableDebugger{2, "$1$xy$z"}}; }},
    {"ScriptLimits", [] { return TagBody{ScriptLimits{1000, 60}}; }},
    {"FileAttributes", [] { return TagBody{FileAttributes{false, false, true, false, true}}; }, 8},
    {"Unknown", [] { return TagBody{UnknownTag{1000, {1, 2, 3}}}; }},
};

// Uses the row's name in place of a number, so a failure tells which record broke.
INSTANTIATE_TEST_SUITE_P(Tags, RoundTripTag, ::testing::ValuesIn(cases), [](const auto &info) { return std::string(info.param.name); });

TEST(RoundTripMovie, CompressedAndUncompressedReadTheSame)
{
    // A sprite adds a nested tag stream, so the comparison also reaches tags below the top level.
    DefineSprite inner;
    inner.spriteId = 2;
    inner.frameCount = 1;
    inner.controlTags = {makeTag(PlaceObject2{false, 1, 1, Matrix{}, {}, {}, {}, {}, {}}), makeTag(ShowFrame{}), makeTag(End{})};
    const std::vector<TagBody> tags = {SetBackgroundColor{{255, 255, 255, 255}}, fixtures::rectangleShape(1, rectPx(0, 0, 10, 10), {255, 0, 0, 255}),
        inner, PlaceObject2{false, 1, 2, Matrix{}, {}, {}, {}, {}, {}}, ShowFrame{}};
    // Compression does not depend on the version here: version 4 is packed and read back like
    // version 8.
    for (uint8_t version : {4, 5, 6, 7, 8}) {
        Movie plain = fixtures::movie(tags, version, Compression::None);
        // The rate is 8.8 fixed point: 0x18 is 24 and 0x80 / 256 is 0.5.
        plain.header.frameRate = 0x1880; // 24.5 fps
        plain.header.frameCount = 1;
        Movie packed = plain;
        packed.header.compression = Compression::Zlib;
        const Bytes a = fixtures::write(plain);
        const Bytes b = fixtures::write(packed);
        EXPECT_EQ(a[0], 'F');
        EXPECT_EQ(b[0], 'C');
        // So small a movie may hardly shrink, so the check just allows a few bytes of compression
        // overhead and does not demand a smaller file.
        EXPECT_LT(b.size(), a.size() + 16);
        const Movie ra = fixtures::readClean(a);
        const Movie rb = fixtures::readClean(b);
        EXPECT_EQ(ra.header.version, version);
        EXPECT_EQ(ra.header.fileLength, a.size());
        EXPECT_EQ(rb.header.fileLength, a.size()); // the uncompressed length is declared
        EXPECT_EQ(rb.header.compression, Compression::Zlib);
        EXPECT_DOUBLE_EQ(ra.header.framesPerSecond(), 24.5);
        ASSERT_EQ(ra.tags.size(), plain.tags.size());
        EXPECT_TRUE(ra.tags == rb.tags);
        // Compares tag by tag so that a failure names the index. It stops at the listed bodies,
        // leaving out the End tag behind them, which the size check has covered.
        for (size_t i = 0; i < tags.size(); ++i)
            EXPECT_TRUE(ra.tags[i].body == plain.tags[i].body) << "tag " << i << " version " << int(version);
    }
}

TEST(RoundTripMovie, TagOffsetsPointAtTagHeaders)
{
    // The offsets are used as indexes into the file's own bytes, which works because the movie is
    // not compressed.
    const Bytes file = fixtures::write(fixtures::movie({ShowFrame{}, RemoveObject2{1}, ShowFrame{}}));
    const Movie m = fixtures::readClean(file);
    for (const Tag &t : m.tags) {
        // Guards the two-byte read below.
        ASSERT_LT(t.offset + 1u, file.size());
        // The header is little-endian with the code in the upper ten bits. RemoveObject2 with its
        // two-byte body is 28 * 64 + 2 = 0x0702, stored as 02 07, and shifting right by six gives
        // 28 again.
        const unsigned code = (file[t.offset] | (file[t.offset + 1] << 8)) >> 6;
        EXPECT_EQ(code, unsigned(t.code));
    }
}

// A body that the writer must refuse, with a fragment that its error has to contain. The fragment
// shows that it failed for the intended reason and not some other.
struct WriteFailure {
    const char *name;
    std::function<TagBody()> make;
    const char *messagePart;
};

class RoundTripWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(RoundTripWriteFailure, WriterRefusesWhatCannotBeEncoded)
{
    const auto &c = GetParam();
    // Calls the writer directly, because here the failure is the result to be examined.
    auto bytes = writeMovie(fixtures::movie({c.make()}));
    ASSERT_FALSE(bytes.ok());
    EXPECT_NE(bytes.error().find(c.messagePart), std::string::npos) << bytes.error();
}

INSTANTIATE_TEST_SUITE_P(Records, RoundTripWriteFailure,
    ::testing::Values(
        WriteFailure{"TooManyStylesForShape1", [] {
                         DefineShape s = fixtures::rectangleShape(1, rectPx(0, 0, 1, 1), {}, 1);
                         // The first shape version has a one-byte count without the extended form,
                         // so 256 styles cannot be expressed.
                         s.shapes.fillStyles.resize(256);
                         return TagBody{s};
                     },
            "more than this shape version can hold"},
        WriteFailure{"GradientOf16Stops", [] {
                         DefineShape s = fixtures::rectangleShape(1, rectPx(0, 0, 1, 1), {}, 3);
                         // One stop more than the 15 the writer accepts.
                         s.shapes.fillStyles[0] = gradient(FillStyleType::LinearGradient, std::vector<GradRecord>(16));
                         return TagBody{s};
                     },
            "15 colours"},
        WriteFailure{"EmptyStyleChange", [] {
                         DefineShape s = fixtures::rectangleShape(1, rectPx(0, 0, 1, 1), {}, 3);
                         // With no state flag set the record would be six zero bits, the same as
                         // the end-of-shape record, and a reader would stop there.
                         s.shapes.records.push_back(StyleChangeRecord{});
                         return TagBody{s};
                     },
            "changes nothing"},
        WriteFailure{"NameWithZeroByte", [] { return TagBody{FrameLabel{std::string("a\0b", 3), false}}; }, "zero byte"},
        WriteFailure{"NarrowCodeTooBig", [] {
                         DefineFont2 f = font2(false, false, 1);
                         // The font was built with narrow codes, and 0x1234 does not fit in one
                         // byte.
                         f.codeTable[0] = 0x1234;
                         return TagBody{f};
                     },
            "wide codes"},
        WriteFailure{"FontCodesMissing", [] {
                         DefineFont2 f = font2(false, false, 2);
                         // Leaves two glyphs with a single code, so the parallel tables no longer
                         // agree.
                         f.codeTable.pop_back();
                         return TagBody{f};
                     },
            "one code per glyph"},
        WriteFailure{"TooManyGlyphsInTextRecord", [] {
                         DefineText t;
                         t.textRecords.push_back(TextRecord{});
                         // One more than the 255 that the DefineText2 case writes successfully.
                         t.textRecords[0].glyphEntries.resize(256);
                         return TagBody{t};
                     },
            "255 glyphs"},
        WriteFailure{"ButtonRecordWithoutState", [] {
                         DefineButton2 b = button2();
                         // Up was the only state of this record. With none left its flag byte
                         // would be zero, which is how the list of records ends.
                         b.characters[0].buttonStateUp = false;
                         return TagBody{b};
                     },
            "at least one state"},
        WriteFailure{"NestedSpriteFailure", [] {
                         DefineSprite s;
                         // The explicit length keeps the zero byte in the string; without it the
                         // constructor would stop there and give an empty label. The error must
                         // mention the sprite although the failing tag is inside it.
                         s.controlTags = {makeTag(FrameLabel{std::string("\0", 1), false})};
                         return TagBody{s};
                     },
            "sprite"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RoundTripMovie, ClipEventsPast16BitsNeedVersion6)
{
    PlaceObject2 p = withClipActions();
    // DragOut is stored above bit 15. Version 5 has 16 flag bits, so the writer must refuse the
    // record rather than drop the event silently; the same body is accepted for version 6.
    p.clipActions->records[0].eventFlags |= ClipEvent::DragOut;
    EXPECT_FALSE(writeMovie(fixtures::movie({p}, 5)).ok());
    EXPECT_TRUE(writeMovie(fixtures::movie({p}, 6)).ok());
}

} // namespace
