// The records of a SWF file (Flash 4–6 tag set plus the few later tags that such movies carry),
// one plain struct per record, named as the format names it. The reader fills them, the writer
// writes them back; neither the player nor the renderer needs to know the bit layout.
//
// Conventions:
// - Lengths and coordinates are Twips (1/20 pixel); fixed-point values are kept raw
//   (16.16 in Matrix, 8.8 in CxForm and the frame rate) so a written file reads back equal.
// - Strings are kept as the bytes the file holds: UTF-8 from version 6 on, the author's ANSI
//   (or Shift-JIS) code page before. The player decides how to decode them.
// - Action bytes are kept raw; actions.h splits them into records.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace swf {

// ---------------------------------------------------------------------------------------------
// Basic types

struct Twips {
    int32_t value = 0;

    static constexpr int32_t perPixel = 20;
    static constexpr Twips fromPixels(double px) { return Twips{static_cast<int32_t>(px * perPixel)}; }
    constexpr double toPixels() const { return value / double(perPixel); }

    friend constexpr Twips operator+(Twips a, Twips b) { return Twips{a.value + b.value}; }
    friend constexpr Twips operator-(Twips a, Twips b) { return Twips{a.value - b.value}; }
    friend constexpr Twips operator-(Twips a) { return Twips{-a.value}; }
    constexpr Twips &operator+=(Twips o) { value += o.value; return *this; }
    friend constexpr auto operator<=>(Twips, Twips) = default;
};

// RGB records are read into this with alpha 255.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(Rgba, Rgba) = default;
};

// RECT
struct Rect {
    Twips xMin, xMax, yMin, yMax;
    // Bounds held at the far ends of the range (a clip scaled beyond measure) measure the
    // longest span there is rather than overflowing.
    constexpr Twips width() const { return span(xMin, xMax); }
    constexpr Twips height() const { return span(yMin, yMax); }
    friend constexpr bool operator==(const Rect &, const Rect &) = default;

private:
    static constexpr Twips span(Twips from, Twips to)
    {
        const int64_t d = int64_t(to.value) - from.value;
        return Twips{static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : d)};
    }
};

// MATRIX. Maps (x, y) to (x*scaleX + y*rotateSkew1 + translateX, x*rotateSkew0 + y*scaleY + translateY).
// Scale and skew are 16.16 fixed point.
struct Matrix {
    static constexpr int32_t fixedOne = 1 << 16;
    int32_t scaleX = fixedOne;
    int32_t scaleY = fixedOne;
    int32_t rotateSkew0 = 0;
    int32_t rotateSkew1 = 0;
    Twips translateX;
    Twips translateY;

    // The usual affine names: x' = a*x + c*y + tx, y' = b*x + d*y + ty (tx, ty in twips).
    constexpr double a() const { return scaleX / double(fixedOne); }
    constexpr double b() const { return rotateSkew0 / double(fixedOne); }
    constexpr double c() const { return rotateSkew1 / double(fixedOne); }
    constexpr double d() const { return scaleY / double(fixedOne); }
    constexpr bool hasScale() const { return scaleX != fixedOne || scaleY != fixedOne; }
    constexpr bool hasRotate() const { return rotateSkew0 != 0 || rotateSkew1 != 0; }
    friend constexpr bool operator==(const Matrix &, const Matrix &) = default;
};

// CXFORM and CXFORMWITHALPHA in one: multipliers are 8.8 fixed point (256 = 1.0); a CXFORM
// without alpha leaves the alpha terms at identity.
struct CxForm {
    static constexpr int16_t multOne = 256;
    int16_t redMult = multOne, greenMult = multOne, blueMult = multOne, alphaMult = multOne;
    int16_t redAdd = 0, greenAdd = 0, blueAdd = 0, alphaAdd = 0;

    constexpr bool hasMult() const { return redMult != multOne || greenMult != multOne || blueMult != multOne || alphaMult != multOne; }
    constexpr bool hasAdd() const { return redAdd != 0 || greenAdd != 0 || blueAdd != 0 || alphaAdd != 0; }
    constexpr bool isIdentity() const { return !hasMult() && !hasAdd(); }
    friend constexpr bool operator==(const CxForm &, const CxForm &) = default;
};

using Bytes = std::vector<uint8_t>;

// Bytes that are either a view into a buffer others share (the movie file a tag was read from,
// kept alive by every view into it) or bytes of their own. Copies share the bytes; a movie's
// images and sounds are never copied out of the file they were read from.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(Bytes bytes) // NOLINT(google-explicit-constructor): records are built from vectors
    {
        if (bytes.empty())
            return;
        auto own = std::make_shared<const Bytes>(std::move(bytes));
        m_view = *own;
        m_owner = std::move(own);
    }
    SharedBytes(std::initializer_list<uint8_t> bytes) : SharedBytes(Bytes(bytes)) {}
    // A view of `view`, which `owner` keeps alive.
    SharedBytes(std::shared_ptr<const void> owner, std::span<const uint8_t> view)
        : m_owner(view.empty() ? nullptr : std::move(owner)), m_view(view) {}

    const uint8_t *data() const { return m_view.data(); }
    size_t size() const { return m_view.size(); }
    bool empty() const { return m_view.empty(); }
    const uint8_t *begin() const { return m_view.data(); }
    const uint8_t *end() const { return m_view.data() + m_view.size(); }
    uint8_t operator[](size_t i) const { return m_view[i]; }
    std::span<const uint8_t> span() const { return m_view; }
    operator std::span<const uint8_t>() const { return m_view; } // NOLINT(google-explicit-constructor)
    Bytes toBytes() const { return Bytes(begin(), end()); }
    void clear() { *this = SharedBytes(); }

    friend bool operator==(const SharedBytes &a, const SharedBytes &b)
    {
        return std::ranges::equal(a.m_view, b.m_view);
    }
    friend bool operator==(const SharedBytes &a, const Bytes &b) { return std::ranges::equal(a.m_view, b); }

private:
    std::shared_ptr<const void> m_owner;
    std::span<const uint8_t> m_view;
};

// ---------------------------------------------------------------------------------------------
// Tag codes

enum class TagCode : uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    DefineButton = 7,
    JPEGTables = 8,
    SetBackgroundColor = 9,
    DefineFont = 10,
    DefineText = 11,
    DoAction = 12,
    DefineFontInfo = 13,
    DefineSound = 14,
    StartSound = 15,
    DefineButtonSound = 17,
    SoundStreamHead = 18,
    SoundStreamBlock = 19,
    DefineBitsLossless = 20,
    DefineBitsJPEG2 = 21,
    DefineShape2 = 22,
    DefineButtonCxform = 23,
    Protect = 24,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineButton2 = 34,
    DefineBitsJPEG3 = 35,
    DefineBitsLossless2 = 36,
    DefineEditText = 37,
    DefineSprite = 39,
    ProductInfo = 41,
    FrameLabel = 43,
    SoundStreamHead2 = 45,
    DefineMorphShape = 46,
    DefineFont2 = 48,
    ExportAssets = 56,
    ImportAssets = 57,
    EnableDebugger = 58,
    DoInitAction = 59,
    DefineVideoStream = 60,
    VideoFrame = 61,
    DefineFontInfo2 = 62,
    EnableDebugger2 = 64,
    ScriptLimits = 65,
    SetTabIndex = 66,
    FileAttributes = 69,
    PlaceObject3 = 70,
    ImportAssets2 = 71,
    DefineFontAlignZones = 73,
    CSMTextSettings = 74,
    DefineFont3 = 75,
    SymbolClass = 76,
    Metadata = 77,
    DefineScalingGrid = 78,
    DoABC = 82,
    DefineShape4 = 83,
    DefineMorphShape2 = 84,
};

// The tag's name for dumps and messages ("Unknown" for codes this library does not name).
const char *tagName(TagCode code);

// ---------------------------------------------------------------------------------------------
// Shapes

enum class FillStyleType : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalRadialGradient = 0x13, // version 8; read so such a style does not derail the shape
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    NonSmoothedRepeatingBitmap = 0x42,
    NonSmoothedClippedBitmap = 0x43,
};

constexpr bool isGradient(FillStyleType t)
{
    return t == FillStyleType::LinearGradient || t == FillStyleType::RadialGradient || t == FillStyleType::FocalRadialGradient;
}
constexpr bool isBitmap(FillStyleType t)
{
    return t == FillStyleType::RepeatingBitmap || t == FillStyleType::ClippedBitmap
        || t == FillStyleType::NonSmoothedRepeatingBitmap || t == FillStyleType::NonSmoothedClippedBitmap;
}

// GRADRECORD
struct GradRecord {
    uint8_t ratio = 0;
    Rgba color;
    friend bool operator==(const GradRecord &, const GradRecord &) = default;
};

// GRADIENT (and FOCALGRADIENT). Gradients span -16384..16384 twips in gradient space, mapped
// by the fill style's matrix.
struct Gradient {
    // The header's top four bits, which mean something from version 8 on: spread (0 pad,
    // 1 reflect, 2 repeat) and interpolation (0 sRGB, 1 linear RGB).
    uint8_t spreadMode = 0;
    uint8_t interpolationMode = 0;
    std::vector<GradRecord> records; // 1..15 in practice; Flash 6 and earlier draw at most 8
    int16_t focalPoint = 0;          // 8.8, FocalRadialGradient only
    friend bool operator==(const Gradient &, const Gradient &) = default;
};

// FILLSTYLE
struct FillStyle {
    FillStyleType type = FillStyleType::Solid;
    Rgba color;              // Solid
    Matrix gradientMatrix;   // gradients
    Gradient gradient;       // gradients
    uint16_t bitmapId = 0;   // bitmaps; 0xFFFF means "no bitmap" in files from some tools
    Matrix bitmapMatrix;     // bitmaps: maps bitmap pixels (in twips, 20 per pixel) to shape space
    friend bool operator==(const FillStyle &, const FillStyle &) = default;
};

// LINESTYLE
struct LineStyle {
    Twips width;
    Rgba color;
    friend bool operator==(const LineStyle &, const LineStyle &) = default;
};

// STYLECHANGERECORD. Style indices are 1-based into the current style arrays, 0 = none. With
// stateNewStyles the arrays are replaced and later indices refer to the new ones.
struct StyleChangeRecord {
    bool stateNewStyles = false;
    bool stateLineStyle = false;
    bool stateFillStyle1 = false;
    bool stateFillStyle0 = false;
    bool stateMoveTo = false;
    Twips moveDeltaX, moveDeltaY; // absolute position in shape space, despite the name
    uint32_t fillStyle0 = 0;
    uint32_t fillStyle1 = 0;
    uint32_t lineStyle = 0;
    std::vector<FillStyle> fillStyles;
    std::vector<LineStyle> lineStyles;
    friend bool operator==(const StyleChangeRecord &, const StyleChangeRecord &) = default;
};

// STRAIGHTEDGERECORD (the general/vertical flags are a matter of encoding)
struct StraightEdgeRecord {
    Twips deltaX, deltaY;
    friend bool operator==(const StraightEdgeRecord &, const StraightEdgeRecord &) = default;
};

// CURVEDEDGERECORD: a quadratic curve; control point relative to the pen, anchor relative to
// the control point.
struct CurvedEdgeRecord {
    Twips controlDeltaX, controlDeltaY, anchorDeltaX, anchorDeltaY;
    friend bool operator==(const CurvedEdgeRecord &, const CurvedEdgeRecord &) = default;
};

using ShapeRecord = std::variant<StyleChangeRecord, StraightEdgeRecord, CurvedEdgeRecord>;

// SHAPE: records without style tables (glyphs, morph shape edges). Glyph shapes use fill style
// 1 as "inside".
struct Shape {
    std::vector<ShapeRecord> records;
    friend bool operator==(const Shape &, const Shape &) = default;
};

// SHAPEWITHSTYLE
struct ShapeWithStyle {
    std::vector<FillStyle> fillStyles;
    std::vector<LineStyle> lineStyles;
    std::vector<ShapeRecord> records;
    friend bool operator==(const ShapeWithStyle &, const ShapeWithStyle &) = default;
};

// DefineShape, DefineShape2, DefineShape3 (version 1, 2, 3). Version 1 has RGB colours and at
// most 255 styles per table; version 3 has RGBA colours.
struct DefineShape {
    uint8_t version = 1;
    uint16_t shapeId = 0;
    Rect shapeBounds;
    ShapeWithStyle shapes;
    friend bool operator==(const DefineShape &, const DefineShape &) = default;
};

// MORPHGRADRECORD
struct MorphGradRecord {
    uint8_t startRatio = 0;
    Rgba startColor;
    uint8_t endRatio = 0;
    Rgba endColor;
    friend bool operator==(const MorphGradRecord &, const MorphGradRecord &) = default;
};

// MORPHFILLSTYLE
struct MorphFillStyle {
    FillStyleType type = FillStyleType::Solid;
    Rgba startColor, endColor;
    Matrix startGradientMatrix, endGradientMatrix;
    std::vector<MorphGradRecord> gradient;
    uint16_t bitmapId = 0;
    Matrix startBitmapMatrix, endBitmapMatrix;
    friend bool operator==(const MorphFillStyle &, const MorphFillStyle &) = default;
};

// MORPHLINESTYLE
struct MorphLineStyle {
    Twips startWidth, endWidth;
    Rgba startColor, endColor;
    friend bool operator==(const MorphLineStyle &, const MorphLineStyle &) = default;
};

// DefineMorphShape. The end edges carry no styles: they pair up with the start edges one to one
// (a move-to in the end shape stands for the start shape's style change).
struct DefineMorphShape {
    uint16_t characterId = 0;
    Rect startBounds, endBounds;
    std::vector<MorphFillStyle> morphFillStyles;
    std::vector<MorphLineStyle> morphLineStyles;
    Shape startEdges;
    Shape endEdges;
    friend bool operator==(const DefineMorphShape &, const DefineMorphShape &) = default;
};

// ---------------------------------------------------------------------------------------------
// Display list

// PlaceObject
struct PlaceObject {
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Matrix matrix;
    std::optional<CxForm> colorTransform; // CXFORM, no alpha
    friend bool operator==(const PlaceObject &, const PlaceObject &) = default;
};

// CLIPEVENTFLAGS, as the little-endian value of the flag bytes (2 bytes in version 5 files,
// 4 from version 6), so the same bit means the same event whatever the file's version.
namespace ClipEvent {
constexpr uint32_t KeyUp = 0x0080, KeyDown = 0x0040, MouseUp = 0x0020, MouseDown = 0x0010;
constexpr uint32_t MouseMove = 0x0008, Unload = 0x0004, EnterFrame = 0x0002, Load = 0x0001;
constexpr uint32_t DragOver = 0x8000, RollOut = 0x4000, RollOver = 0x2000, ReleaseOutside = 0x1000;
constexpr uint32_t Release = 0x0800, Press = 0x0400, Initialize = 0x0200, Data = 0x0100;
constexpr uint32_t Construct = 0x040000, KeyPress = 0x020000, DragOut = 0x010000;
} // namespace ClipEvent

// CLIPACTIONRECORD
struct ClipActionRecord {
    uint32_t eventFlags = 0;
    uint8_t keyCode = 0; // ClipEvent::KeyPress only
    Bytes actions;
    friend bool operator==(const ClipActionRecord &, const ClipActionRecord &) = default;
};

// CLIPACTIONS
struct ClipActions {
    uint32_t allEventFlags = 0;
    std::vector<ClipActionRecord> records;
    friend bool operator==(const ClipActions &, const ClipActions &) = default;
};

// PlaceObject2. move: modify the character at depth; with characterId too: replace it.
struct PlaceObject2 {
    bool move = false;
    uint16_t depth = 0;
    std::optional<uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<CxForm> colorTransform; // CXFORMWITHALPHA
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<ClipActions> clipActions; // version 5 on
    friend bool operator==(const PlaceObject2 &, const PlaceObject2 &) = default;
};

// RemoveObject
struct RemoveObject {
    uint16_t characterId = 0;
    uint16_t depth = 0;
    friend bool operator==(const RemoveObject &, const RemoveObject &) = default;
};

// RemoveObject2
struct RemoveObject2 {
    uint16_t depth = 0;
    friend bool operator==(const RemoveObject2 &, const RemoveObject2 &) = default;
};

struct ShowFrame {
    friend bool operator==(const ShowFrame &, const ShowFrame &) = default;
};

struct End {
    friend bool operator==(const End &, const End &) = default;
};

// SetBackgroundColor (RGB)
struct SetBackgroundColor {
    Rgba backgroundColor;
    friend bool operator==(const SetBackgroundColor &, const SetBackgroundColor &) = default;
};

// FrameLabel; namedAnchor is the version 6 flag byte after the name.
struct FrameLabel {
    std::string name;
    bool namedAnchor = false;
    friend bool operator==(const FrameLabel &, const FrameLabel &) = default;
};

// ---------------------------------------------------------------------------------------------
// Bitmaps. Image data is kept as stored; bitmap.h and jpeg.h decode it.

// JPEGTables: the encoding tables shared by every DefineBits of the movie.
struct JPEGTables {
    SharedBytes jpegData;
    friend bool operator==(const JPEGTables &, const JPEGTables &) = default;
};

// DefineBits: JPEG image data without tables.
struct DefineBits {
    uint16_t characterId = 0;
    SharedBytes jpegData;
    friend bool operator==(const DefineBits &, const DefineBits &) = default;
};

// DefineBitsJPEG2: a JPEG with its own tables (possibly preceded by an empty table block).
struct DefineBitsJPEG2 {
    uint16_t characterId = 0;
    SharedBytes imageData;
    friend bool operator==(const DefineBitsJPEG2 &, const DefineBitsJPEG2 &) = default;
};

// DefineBitsJPEG3: DefineBitsJPEG2 plus a zlib-compressed 8-bit alpha plane.
struct DefineBitsJPEG3 {
    uint16_t characterId = 0;
    SharedBytes imageData;
    SharedBytes bitmapAlphaData;
    friend bool operator==(const DefineBitsJPEG3 &, const DefineBitsJPEG3 &) = default;
};

enum class BitmapFormat : uint8_t {
    ColorMapped8 = 3,
    Rgb15 = 4,  // DefineBitsLossless only
    Rgb32 = 5,  // 24-bit in DefineBitsLossless (pad byte first), ARGB in DefineBitsLossless2
};

// DefineBitsLossless (version 1) and DefineBitsLossless2 (version 2, with alpha).
struct DefineBitsLossless {
    uint8_t version = 1;
    uint16_t characterId = 0;
    BitmapFormat bitmapFormat = BitmapFormat::Rgb32;
    uint16_t bitmapWidth = 0;
    uint16_t bitmapHeight = 0;
    uint8_t bitmapColorTableSize = 0; // ColorMapped8: number of colours minus one
    SharedBytes zlibBitmapData;            // colour table (if any) and pixels, zlib-compressed
    friend bool operator==(const DefineBitsLossless &, const DefineBitsLossless &) = default;
};

// ---------------------------------------------------------------------------------------------
// Fonts and text

// DefineFont: glyph outlines only; names and codes come from DefineFontInfo.
struct DefineFont {
    uint16_t fontId = 0;
    std::vector<Shape> glyphShapes;
    friend bool operator==(const DefineFont &, const DefineFont &) = default;
};

enum class LanguageCode : uint8_t {
    None = 0,
    Latin = 1,
    Japanese = 2,
    Korean = 3,
    SimplifiedChinese = 4,
    TraditionalChinese = 5,
};

// DefineFontInfo (version 1) and DefineFontInfo2 (version 2, with a language code and always
// wide codes).
struct DefineFontInfo {
    uint8_t version = 1;
    uint16_t fontId = 0;
    std::string fontName;
    bool fontFlagsSmallText = false;
    bool fontFlagsShiftJIS = false;
    bool fontFlagsANSI = false;
    bool fontFlagsItalic = false;
    bool fontFlagsBold = false;
    bool fontFlagsWideCodes = false;
    LanguageCode languageCode = LanguageCode::None;
    std::vector<uint16_t> codeTable; // one code per glyph, in glyph order
    friend bool operator==(const DefineFontInfo &, const DefineFontInfo &) = default;
};

// KERNINGRECORD
struct KerningRecord {
    uint16_t fontKerningCode1 = 0;
    uint16_t fontKerningCode2 = 0;
    int16_t fontKerningAdjustment = 0;
    friend bool operator==(const KerningRecord &, const KerningRecord &) = default;
};

// The layout block of DefineFont2 (in EM square units of 1024 per font size).
struct FontLayout {
    uint16_t fontAscent = 0;
    uint16_t fontDescent = 0;
    int16_t fontLeading = 0;
    std::vector<int16_t> fontAdvanceTable; // one per glyph
    std::vector<Rect> fontBoundsTable;     // one per glyph
    std::vector<KerningRecord> fontKerningTable;
    friend bool operator==(const FontLayout &, const FontLayout &) = default;
};

// DefineFont2. Glyphs are drawn in an EM square of 1024 units (twips at a 1024-twip font); a
// font without glyphs names a device font.
struct DefineFont2 {
    uint16_t fontId = 0;
    bool fontFlagsShiftJIS = false;
    bool fontFlagsSmallText = false;
    bool fontFlagsANSI = false;
    bool fontFlagsWideOffsets = false; // an encoding choice; the writer decides it afresh
    bool fontFlagsWideCodes = false;
    bool fontFlagsItalic = false;
    bool fontFlagsBold = false;
    LanguageCode languageCode = LanguageCode::None;
    std::string fontName;
    std::vector<Shape> glyphShapes;
    std::vector<uint16_t> codeTable;
    std::optional<FontLayout> layout;
    friend bool operator==(const DefineFont2 &, const DefineFont2 &) = default;
};

// GLYPHENTRY
struct GlyphEntry {
    uint32_t glyphIndex = 0;
    int32_t glyphAdvance = 0; // twips
    friend bool operator==(const GlyphEntry &, const GlyphEntry &) = default;
};

// TEXTRECORD. Absent fields carry over from the previous record.
struct TextRecord {
    std::optional<uint16_t> fontId;
    std::optional<Rgba> textColor;
    std::optional<Twips> xOffset;
    std::optional<Twips> yOffset;
    Twips textHeight; // set together with fontId
    std::vector<GlyphEntry> glyphEntries;
    friend bool operator==(const TextRecord &, const TextRecord &) = default;
};

// DefineText (version 1, RGB) and DefineText2 (version 2, RGBA).
struct DefineText {
    uint8_t version = 1;
    uint16_t characterId = 0;
    Rect textBounds;
    Matrix textMatrix;
    std::vector<TextRecord> textRecords;
    friend bool operator==(const DefineText &, const DefineText &) = default;
};

enum class TextAlign : uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };

// DefineEditText
struct DefineEditText {
    uint16_t characterId = 0;
    Rect bounds;
    bool wordWrap = false;
    bool multiline = false;
    bool password = false;
    bool readOnly = false;
    bool autoSize = false;
    bool noSelect = false;
    bool border = false;
    bool wasStatic = false;
    bool html = false;
    bool useOutlines = false;
    std::optional<uint16_t> fontId;
    std::optional<std::string> fontClass; // version 9 files only; kept so they read in step
    Twips fontHeight;                     // with fontId or fontClass
    std::optional<Rgba> textColor;
    std::optional<uint16_t> maxLength;
    // Layout (HasLayout)
    bool hasLayout = false;
    TextAlign align = TextAlign::Left;
    Twips leftMargin, rightMargin, indent;
    int16_t leading = 0; // twips, may be negative
    std::string variableName;
    std::optional<std::string> initialText;
    friend bool operator==(const DefineEditText &, const DefineEditText &) = default;
};

// ---------------------------------------------------------------------------------------------
// Sound

enum class SoundFormat : uint8_t {
    UncompressedNativeEndian = 0,
    Adpcm = 1,
    Mp3 = 2,
    UncompressedLittleEndian = 3,
    Nellymoser16kHz = 4,
    Nellymoser8kHz = 5,
    Nellymoser = 6,
    Speex = 11,
};

enum class SoundRate : uint8_t { Rate5512 = 0, Rate11025 = 1, Rate22050 = 2, Rate44100 = 3 };

// Names and figures for dumps and decoders.
const char *soundFormatName(SoundFormat format); // "MP3", "ADPCM", ... ("unknown" for others)
int soundRateHz(SoundRate rate);                 // 5512, 11025, 22050 or 44100

// DefineSound
struct DefineSound {
    uint16_t soundId = 0;
    SoundFormat soundFormat = SoundFormat::UncompressedLittleEndian;
    SoundRate soundRate = SoundRate::Rate5512;
    bool soundSize16Bit = false;
    bool soundTypeStereo = false;
    uint32_t soundSampleCount = 0;
    SharedBytes soundData;
    friend bool operator==(const DefineSound &, const DefineSound &) = default;
};

// SOUNDENVELOPE
struct SoundEnvelope {
    uint32_t pos44 = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
    friend bool operator==(const SoundEnvelope &, const SoundEnvelope &) = default;
};

// SOUNDINFO
struct SoundInfo {
    bool syncStop = false;
    bool syncNoMultiple = false;
    std::optional<uint32_t> inPoint;
    std::optional<uint32_t> outPoint;
    std::optional<uint16_t> loopCount;
    std::optional<std::vector<SoundEnvelope>> envelope;
    friend bool operator==(const SoundInfo &, const SoundInfo &) = default;
};

// StartSound
struct StartSound {
    uint16_t soundId = 0;
    SoundInfo soundInfo;
    friend bool operator==(const StartSound &, const StartSound &) = default;
};

// SoundStreamHead (version 1) and SoundStreamHead2 (version 2).
struct SoundStreamHead {
    uint8_t version = 1;
    SoundRate playbackSoundRate = SoundRate::Rate5512;
    bool playbackSoundSize16Bit = false;
    bool playbackSoundStereo = false;
    SoundFormat streamSoundCompression = SoundFormat::Adpcm;
    SoundRate streamSoundRate = SoundRate::Rate5512;
    bool streamSoundSize16Bit = false;
    bool streamSoundStereo = false;
    uint16_t streamSoundSampleCount = 0; // per frame
    int16_t latencySeek = 0;             // Mp3 only
    friend bool operator==(const SoundStreamHead &, const SoundStreamHead &) = default;
};

// SoundStreamBlock: one frame's worth of stream data, as stored.
struct SoundStreamBlock {
    SharedBytes streamSoundData;
    friend bool operator==(const SoundStreamBlock &, const SoundStreamBlock &) = default;
};

// ---------------------------------------------------------------------------------------------
// Video

enum class VideoCodec : uint8_t { SorensonH263 = 2, ScreenVideo = 3 };
const char *videoCodecName(VideoCodec codec); // "Sorenson H.263", "Screen Video" ("unknown" for others)

// DefineVideoStream: a video character; its frames come in VideoFrame tags on the timeline.
struct DefineVideoStream {
    uint16_t characterId = 0;
    uint16_t numFrames = 0;
    uint16_t width = 0;  // pixels
    uint16_t height = 0;
    uint8_t videoFlagsDeblocking = 0; // 0: as the stream says, 1: off, 2..: on
    bool videoFlagsSmoothing = false;
    VideoCodec codecId = VideoCodec::SorensonH263;
    friend bool operator==(const DefineVideoStream &, const DefineVideoStream &) = default;
};

// VideoFrame: one encoded frame of a video stream.
struct VideoFrame {
    uint16_t streamId = 0;
    uint16_t frameNum = 0;
    SharedBytes videoData;
    friend bool operator==(const VideoFrame &, const VideoFrame &) = default;
};

// ---------------------------------------------------------------------------------------------
// Buttons

// BUTTONRECORD
struct ButtonRecord {
    bool buttonStateHitTest = false;
    bool buttonStateDown = false;
    bool buttonStateOver = false;
    bool buttonStateUp = false;
    uint16_t characterId = 0;
    uint16_t placeDepth = 0;
    Matrix placeMatrix;
    std::optional<CxForm> colorTransform; // DefineButton2 only (CXFORMWITHALPHA)
    friend bool operator==(const ButtonRecord &, const ButtonRecord &) = default;
};

// DefineButton: records and one action list run on release.
struct DefineButton {
    uint16_t buttonId = 0;
    std::vector<ButtonRecord> characters;
    Bytes actions;
    friend bool operator==(const DefineButton &, const DefineButton &) = default;
};

// BUTTONCONDACTION
struct ButtonCondAction {
    bool condIdleToOverDown = false;
    bool condOutDownToIdle = false;
    bool condOutDownToOverDown = false;
    bool condOverDownToOutDown = false;
    bool condOverDownToOverUp = false;
    bool condOverUpToOverDown = false;
    bool condOverUpToIdle = false;
    bool condIdleToOverUp = false;
    uint8_t condKeyPress = 0; // 7 bits: a key code, 0 for none
    bool condOverDownToIdle = false;
    Bytes actions;
    friend bool operator==(const ButtonCondAction &, const ButtonCondAction &) = default;
};

// DefineButton2
struct DefineButton2 {
    uint16_t buttonId = 0;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> characters;
    std::vector<ButtonCondAction> actions;
    friend bool operator==(const DefineButton2 &, const DefineButton2 &) = default;
};

// DefineButtonCxform: the colour transform of a DefineButton's characters.
struct DefineButtonCxform {
    uint16_t buttonId = 0;
    CxForm buttonColorTransform;
    friend bool operator==(const DefineButtonCxform &, const DefineButtonCxform &) = default;
};

// DefineButtonSound: sounds for OverUpToIdle, IdleToOverUp, OverUpToOverDown, OverDownToOverUp.
struct ButtonSound {
    uint16_t soundId = 0; // 0: none
    SoundInfo soundInfo;
    friend bool operator==(const ButtonSound &, const ButtonSound &) = default;
};
struct DefineButtonSound {
    uint16_t buttonId = 0;
    std::array<ButtonSound, 4> sounds;
    friend bool operator==(const DefineButtonSound &, const DefineButtonSound &) = default;
};

// ---------------------------------------------------------------------------------------------
// Actions and movie-level tags

// DoAction
struct DoAction {
    Bytes actions;
    friend bool operator==(const DoAction &, const DoAction &) = default;
};

// DoInitAction: run once before the first frame of the sprite that uses spriteId.
struct DoInitAction {
    uint16_t spriteId = 0;
    Bytes actions;
    friend bool operator==(const DoInitAction &, const DoInitAction &) = default;
};

// Protect: the movie asks not to be imported into an authoring tool; nothing to honour in a
// player. Version 5 files may carry an MD5 password hash.
struct Protect {
    std::optional<std::string> password;
    friend bool operator==(const Protect &, const Protect &) = default;
};

// ExportAssets
struct ExportedAsset {
    uint16_t characterId = 0;
    std::string name;
    friend bool operator==(const ExportedAsset &, const ExportedAsset &) = default;
};
struct ExportAssets {
    std::vector<ExportedAsset> assets;
    friend bool operator==(const ExportAssets &, const ExportAssets &) = default;
};

// ImportAssets: characters taken from another movie (the ids are this movie's).
struct ImportAssets {
    std::string url;
    std::vector<ExportedAsset> assets;
    friend bool operator==(const ImportAssets &, const ImportAssets &) = default;
};

// EnableDebugger (version 1) and EnableDebugger2 (version 2, a reserved UI16 before the hash).
struct EnableDebugger {
    uint8_t version = 1;
    std::string password;
    friend bool operator==(const EnableDebugger &, const EnableDebugger &) = default;
};

// ScriptLimits
struct ScriptLimits {
    uint16_t maxRecursionDepth = 256;
    uint16_t scriptTimeoutSeconds = 15;
    friend bool operator==(const ScriptLimits &, const ScriptLimits &) = default;
};

// FileAttributes (version 8 files). Read so that dumps show it; a version 6 player ignores it.
struct FileAttributes {
    bool useDirectBlit = false;
    bool useGPU = false;
    bool hasMetadata = false;
    bool actionScript3 = false;
    bool useNetwork = false;
    friend bool operator==(const FileAttributes &, const FileAttributes &) = default;
};

// Any tag this library does not read (or could not read: see Movie::warnings), kept as stored.
struct UnknownTag {
    uint16_t code = 0;
    SharedBytes data;
    friend bool operator==(const UnknownTag &, const UnknownTag &) = default;
};

// ---------------------------------------------------------------------------------------------
// Tags, sprites, the movie

struct Tag;

// DefineSprite: a movie clip with its own timeline of control tags.
struct DefineSprite {
    uint16_t spriteId = 0;
    uint16_t frameCount = 0;
    std::vector<Tag> controlTags;
    friend bool operator==(const DefineSprite &, const DefineSprite &);
};

using TagBody = std::variant<UnknownTag, End, ShowFrame, SetBackgroundColor, FrameLabel,
    DefineShape, DefineMorphShape, PlaceObject, PlaceObject2, RemoveObject, RemoveObject2,
    DefineSprite, JPEGTables, DefineBits, DefineBitsJPEG2, DefineBitsJPEG3, DefineBitsLossless,
    DefineFont, DefineFontInfo, DefineFont2, DefineText, DefineEditText,
    DefineButton, DefineButton2, DefineButtonCxform, DefineButtonSound,
    DoAction, DoInitAction,
    DefineSound, StartSound, SoundStreamHead, SoundStreamBlock, DefineVideoStream, VideoFrame,
    Protect, ExportAssets, ImportAssets, EnableDebugger, ScriptLimits, FileAttributes>;

struct Tag {
    TagCode code = TagCode::End; // as stored; unknown codes are kept as their number
    uint32_t offset = 0;         // of the tag header in the uncompressed file, for messages and dumps
    TagBody body;
    // Where a tag sits is not part of what it says: equal tags may lie at different offsets.
    friend bool operator==(const Tag &a, const Tag &b) { return a.code == b.code && a.body == b.body; }
};

inline bool operator==(const DefineSprite &a, const DefineSprite &b)
{
    return a.spriteId == b.spriteId && a.frameCount == b.frameCount && a.controlTags == b.controlTags;
}

enum class Compression : uint8_t { None = 0, Zlib = 1 };

// The file header: signature "FWS" or "CWS", version, declared uncompressed length, then (in
// the possibly compressed part) the stage rectangle, frame rate and frame count.
struct Header {
    Compression compression = Compression::None;
    uint8_t version = 6;
    uint32_t fileLength = 0; // as declared, header included
    Rect frameSize;
    uint16_t frameRate = 12 << 8; // 8.8 frames per second
    uint16_t frameCount = 1;

    constexpr double framesPerSecond() const { return frameRate / 256.0; }
    friend bool operator==(const Header &, const Header &) = default;
};

// A problem that did not stop reading: the tag's bytes were kept (as UnknownTag when the tag
// could not be read) and reading went on with the next tag.
struct Warning {
    uint32_t offset = 0; // of the tag header in the uncompressed file
    TagCode code = TagCode::End;
    std::string message;
};

struct Movie {
    Header header;
    std::vector<Tag> tags; // the root timeline, in file order
    std::vector<Warning> warnings;
    bool picture = false; // made from a picture file (picture.h), not read from a movie file
};

} // namespace swf
