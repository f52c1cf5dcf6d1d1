// swfdump: prints a movie's header and every tag with its main fields (sprites nested), for
// authors and for finding faults. Exits 1 with the reader's message when the file is damaged
// (after printing what could be read), 2 on bad usage or an unreadable file.
#include "format/actions.h"
#include "format/bitmap.h"
#include "format/jpeg.h"
#include "format/reader.h"

#include <cstdio>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>

using namespace swf;

namespace {

// With neither flag set, action blocks still show their record count and bitmap tags their stored
// size; the flags only add detail.
struct Options {
    bool actions = false; // list every action record
    bool decode = false;  // decode bitmaps and report their size or error
};

// Stream formatting drops trailing zeros, where std::to_string would print six decimals: 250
// twips, at 20 to the pixel, give "12.5".
std::string px(Twips t)
{
    std::ostringstream s;
    s << t.toPixels();
    return s.str();
}

std::string str(const Rect &r)
{
    return "(" + px(r.xMin) + "," + px(r.yMin) + ")-(" + px(r.xMax) + "," + px(r.yMax) + ")";
}

// Alpha is shown only when the colour is not opaque: alpha 255 gives "#ff0000", alpha 128 gives
// "#ff0000/80". The longer form takes 11 bytes with its terminator, so it fits the buffer.
std::string str(Rgba c)
{
    char buf[16];
    if (c.a == 255)
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    else
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x/%02x", c.r, c.g, c.b, c.a);
    return buf;
}

// The four a to d terms appear only if the matrix reports a scale or a rotation. A bare "[tx=..
// ty=..]" therefore means a plain move.
std::string str(const Matrix &m)
{
    std::ostringstream s;
    s << "[";
    if (m.hasScale() || m.hasRotate())
        s << m.a() << " " << m.b() << " " << m.c() << " " << m.d() << " ";
    s << "tx=" << px(m.translateX) << " ty=" << px(m.translateY) << "]";
    return s.str();
}

std::string str(const CxForm &c)
{
    std::ostringstream s;
    s << "cx[*" << c.redMult << "," << c.greenMult << "," << c.blueMult << "," << c.alphaMult << " +" << c.redAdd << "," << c.greenAdd
      << "," << c.blueAdd << "," << c.alphaAdd << "]";
    return s.str();
}

std::string quoted(const std::string &s)
{
    std::string out = "\"";
    // The loop variable must be unsigned. As a signed char, a byte of 0x80 or more would be
    // negative, pass the test for control characters and be escaped; this way UTF-8 text goes
    // through unchanged, while a newline becomes \x0a.
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", ch);
            out += buf;
        } else {
            out += char(ch);
        }
    }
    return out + "\"";
}

// There is no default case, so compilers that check enum switches can point out a fill type
// without a name. The "?" covers values outside the enum.
const char *fillName(FillStyleType t)
{
    switch (t) {
    case FillStyleType::Solid: return "solid";
    case FillStyleType::LinearGradient: return "linear";
    case FillStyleType::RadialGradient: return "radial";
    case FillStyleType::FocalRadialGradient: return "focal";
    case FillStyleType::RepeatingBitmap: return "bitmap-repeat";
    case FillStyleType::ClippedBitmap: return "bitmap-clip";
    case FillStyleType::NonSmoothedRepeatingBitmap: return "bitmap-repeat-hard";
    case FillStyleType::NonSmoothedClippedBitmap: return "bitmap-clip-hard";
    }
    return "?";
}

// The style type decides what follows the name: a colour, a number of gradient stops or a bitmap
// id, as in "solid:#ff0000 linear:3stops bitmap-clip:7".
std::string fills(const std::vector<FillStyle> &styles)
{
    std::string s;
    for (const auto &f : styles) {
        s += s.empty() ? "" : " ";
        s += fillName(f.type);
        if (f.type == FillStyleType::Solid)
            s += ":" + str(f.color);
        else if (isGradient(f.type))
            s += ":" + std::to_string(f.gradient.records.size()) + "stops";
        else
            s += ":" + std::to_string(f.bitmapId);
    }
    return s;
}

// Writes a tag list as text, in file order. tags() starts a line, std::visit picks the body()
// overload for the tag's type, and the overload appends its fields without ending the line. Three
// things carry over between tags: the current indent, the last constant pool and the last JPEG
// tables. Because later tags depend on the last two, tags must be passed in the order they have in
// the movie.
class Dumper {
public:
    Dumper(std::ostream &out, const Options &o) : m_out(out), m_options(o) {}

    void tags(const std::vector<Tag> &tags, int indent)
    {
        // The counter is local to the call, so a nested sprite numbers its frames from 1 and
        // leaves its parent's count alone.
        int frame = 1;
        for (const Tag &t : tags) {
            char head[32];
            std::snprintf(head, sizeof head, "[%8u] ", t.offset);
            // Set again for each tag because body() overloads read it when they begin lines of
            // their own. The offset written after it takes 11 columns with brackets and space.
            m_indent = std::string(size_t(indent) * 4, ' ');
            m_out << m_indent << head << tagName(t.code);
            if (t.code == TagCode::ShowFrame)
                m_out << " (frame " << frame++ << ")";
            // The lambda is compiled for each type the variant can hold, so a tag type added there
            // needs a body() overload that accepts it before this builds.
            std::visit([&](const auto &b) { body(b, indent); }, t.body);
            m_out << "\n";
        }
    }

    // Null until a JPEGTables tag has been seen. It points into the tag list being printed and is
    // not owned, so that list must outlive its use here.
    const JPEGTables *jpegTables = nullptr;

private:
    // Appends the record count to the current line and, with --actions, one indented line per
    // record. A block that cannot be parsed prints its error instead, and the dump goes on with
    // the next tag.
    void actionList(const Bytes &bytes)
    {
        auto parsed = parseActions(bytes);
        if (!parsed) {
            m_out << " actions: " << parsed.error();
            return;
        }
        m_out << " actions=" << parsed->size();
        if (!m_options.actions)
            return;
        for (const auto &a : *parsed) {
            m_out << "\n" << m_indent << "      " << a.offset << ": " << actionName(a.code);
            // Comparing with a std::string compares the text; two plain char pointers would
            // compare addresses. std::dec must follow the code, since hex mode would otherwise
            // stick to the shared stream.
            if (actionName(a.code) == std::string("Unknown"))
                m_out << "(0x" << std::hex << unsigned(a.code) << std::dec << ")";
            if (!a.payload.empty())
                m_out << " +" << a.payload.size() << "B" << payloadText(a);
        }
    }

    // What a record's payload says, for the records whose payload is more than a length:
    // pushed values (constants resolved against the last pool), names, frames, branches.
    std::string payloadText(const ActionRecord &a)
    {
        const Bytes &p = a.payload;
        size_t pos = 0;
        // Reads past the end of the payload give -1, which no real byte can be, so a short record
        // cannot lead to an out-of-range access.
        auto u8 = [&]() -> int { return pos < p.size() ? p[pos++] : -1; };
        // Low byte first: 2C 01 gives 0x012C, or 300. The two reads are separate statements
        // because the operands of | have no fixed order. If either byte is missing the result is
        // -1.
        auto u16 = [&]() -> int {
            const int lo = u8();
            const int hi = u8();
            return lo < 0 || hi < 0 ? -1 : lo | (hi << 8);
        };
        // Reads up to a zero byte or the end of the payload, then steps over the terminator. After
        // an unterminated string pos is one past the size, so tests on it must use < rather than
        // !=. Inside this method the name hides the str() overloads above.
        auto str = [&]() {
            std::string s;
            while (pos < p.size() && p[pos] != 0)
                s.push_back(char(p[pos++]));
            ++pos;
            return s;
        };
        std::ostringstream out;
        switch (a.code) {
        case ActionCode::ConstantPool: {
            const int n = u16();
            // A new pool replaces the old one entirely. The loop also stops at the end of the
            // payload, so a count larger than the data adds no made-up entries.
            m_pool.clear();
            for (int i = 0; i < n && pos < p.size(); ++i)
                m_pool.push_back(str());
            out << " [";
            for (size_t i = 0; i < m_pool.size(); ++i)
                out << (i ? " " : "") << i << ":" << quoted(m_pool[i]);
            out << "]";
            break;
        }
        case ActionCode::Push:
            // One Push record can hold many values, each a type byte followed by data whose length
            // depends on that type.
            while (pos < p.size()) {
                const int type = u8();
                out << " ";
                switch (type) {
                case 0: out << quoted(str()); break;
                case 1: {
                    // The bytes are put together low first, then memcpy reinterprets them without
                    // breaking aliasing rules: 00 00 80 3F gives 0x3F800000, printed as "1f". The
                    // suffix tells floats from doubles and integers.
                    uint32_t bits = 0;
                    for (int i = 0; i < 4; ++i)
                        bits |= uint32_t(u8() & 0xff) << (8 * i);
                    float f;
                    std::memcpy(&f, &bits, 4);
                    out << f << "f";
                    break;
                }
                case 2: out << "null"; break;
                case 3: out << "undefined"; break;
                case 4: out << "r" << u8(); break;
                case 5: out << (u8() ? "true" : "false"); break;
                case 6: {
                    // The high half of the double comes first, though each half has its low byte
                    // first. The bytes 00 00 F0 3F 00 00 00 00 give hi 0x3FF00000 and lo 0, which
                    // is 1.0; reading all eight bytes as one little-endian number would give a
                    // different value.
                    uint64_t hi = 0;
                    uint64_t lo = 0;
                    for (int i = 0; i < 4; ++i)
                        hi |= uint64_t(u8() & 0xff) << (8 * i);
                    for (int i = 0; i < 4; ++i)
                        lo |= uint64_t(u8() & 0xff) << (8 * i);
                    const uint64_t bits = (hi << 32) | lo;
                    double d;
                    std::memcpy(&d, &bits, 8);
                    // Shortest text that reads back as the same double: the last digits matter.
                    char text[32];
                    out << std::string_view(text, std::to_chars(text, text + sizeof text, d).ptr);
                    break;
                }
                case 7: {
                    // Assembled unsigned so that the shift into the top bit is well defined, then
                    // shown as signed: FE FF FF FF prints -2.
                    uint32_t v = 0;
                    for (int i = 0; i < 4; ++i)
                        v |= uint32_t(u8() & 0xff) << (8 * i);
                    out << int32_t(v);
                    break;
                }
                case 8:
                case 9: {
                    // Type 8 has a one-byte index and type 9 a two-byte one. An index the pool
                    // does not cover is printed raw, so index 3 with a pool of two entries shows
                    // "c3".
                    const int i = type == 8 ? u8() : u16();
                    if (i >= 0 && size_t(i) < m_pool.size())
                        out << quoted(m_pool[size_t(i)]);
                    else
                        out << "c" << i;
                    break;
                }
                // The length of an unknown type is unknown too, so the next value cannot be found.
                // Moving pos to the end stops the loop.
                default: out << "?" << type; pos = p.size(); break;
                }
            }
            break;
        case ActionCode::GotoFrame: out << " frame " << u16(); break;
        case ActionCode::GoToLabel:
        case ActionCode::SetTarget: out << " " << quoted(str()); break;
        case ActionCode::GetURL: {
            // Read into a variable first because the payload holds two strings in a row, and the
            // second read starts where this one stops.
            const std::string url = str();
            out << " " << quoted(url) << " " << quoted(str());
            break;
        }
        case ActionCode::Jump:
        case ActionCode::If: {
            // The branch distance is signed and counts from the end of the record, which is 5
            // bytes long: one for the code, two for the length, two for the distance. At offset
            // 100 the bytes FB FF mean -5, so the target is 100 + 5 - 5 = 100, the branch itself.
            const int off = int16_t(u16());
            out << " -> " << (int64_t(a.offset) + 5 + off);
            break;
        }
        case ActionCode::GotoFrame2: {
            const int flags = u8();
            out << ((flags & 1) ? " play" : " stop");
            // The bias field is in the payload only when bit 1 is set, so it must not be read
            // otherwise.
            if (flags & 2)
                out << " bias " << u16();
            break;
        }
        case ActionCode::WaitForFrame: {
            const int f = u16();
            out << " frame " << f << " skip " << u8();
            break;
        }
        case ActionCode::WaitForFrame2: out << " skip " << u8(); break;
        case ActionCode::StoreRegister: out << " r" << u8(); break;
        case ActionCode::With: out << " size " << u16(); break;
        case ActionCode::DefineFunction: {
            out << " " << quoted(str()) << "(";
            // The parameter count comes before the names. The size printed at the end is the byte
            // length of the function's code, which follows this record and is not part of its
            // payload.
            const int n = u16();
            for (int i = 0; i < n && pos < p.size(); ++i)
                out << (i ? ", " : "") << str();
            out << ") size " << u16();
            break;
        }
        case ActionCode::DefineFunction2: {
            out << " " << quoted(str());
            const int n = u16();
            // Several reads in one statement are fine here because C++17 evaluates << from left to
            // right, so the register count is taken before the flags, as the payload has them.
            out << " regs " << u8() << " flags " << u16() << " (";
            for (int i = 0; i < n && pos < p.size(); ++i) {
                // Each parameter has its register number ahead of its name, while the output puts
                // the name first; hence the variable. A parameter x in register 2 prints as
                // "x@r2".
                const int reg = u8();
                out << (i ? ", " : "") << str() << "@r" << reg;
            }
            out << ") size " << u16();
            break;
        }
        default:
            break;
        }
        return out.str();
    }

    // Strings of the last ConstantPool record printed. It outlives a single action block and is
    // filled only through payloadText, so only when --actions is on.
    std::vector<std::string> m_pool;

    // Works for any decode result with a width and a height. A failed decode is just text on the
    // tag's line; the exit status depends on the reader's result alone.
    template <class T>
    void decoded(const Expected<T> &e)
    {
        if (!m_options.decode)
            return;
        if (e)
            m_out << " decoded=" << e->width << "x" << e->height;
        else
            m_out << " decode-error=" << quoted(e.error());
    }

    void body(const UnknownTag &t, int) { m_out << " code=" << t.code << " " << t.data.size() << " bytes (not read)"; }
    void body(const End &, int) {}
    void body(const ShowFrame &, int) {}
    void body(const SetBackgroundColor &t, int) { m_out << " " << str(t.backgroundColor); }
    void body(const FrameLabel &t, int) { m_out << " " << quoted(t.name) << (t.namedAnchor ? " anchor" : ""); }
    void body(const DefineShape &t, int)
    {
        size_t edges = 0, changes = 0, newStyles = 0;
        // Every record that is not a style change counts as an edge. The fills printed below come
        // from the shape's first style table; later tables are only counted, through
        // stateNewStyles.
        for (const auto &r : t.shapes.records) {
            if (auto *s = std::get_if<StyleChangeRecord>(&r)) {
                ++changes;
                newStyles += s->stateNewStyles;
            } else {
                ++edges;
            }
        }
        m_out << " id=" << t.shapeId << " bounds=" << str(t.shapeBounds) << " fills=[" << fills(t.shapes.fillStyles) << "] lines="
              << t.shapes.lineStyles.size() << " edges=" << edges << " style-changes=" << changes;
        if (newStyles)
            m_out << " new-style-tables=" << newStyles;
    }
    void body(const DefineMorphShape &t, int)
    {
        m_out << " id=" << t.characterId << " start=" << str(t.startBounds) << " end=" << str(t.endBounds) << " fills="
              << t.morphFillStyles.size() << " lines=" << t.morphLineStyles.size() << " edges=" << t.startEdges.records.size() << "/"
              << t.endEdges.records.size();
    }
    void body(const PlaceObject &t, int)
    {
        m_out << " depth=" << t.depth << " char=" << t.characterId << " " << str(t.matrix);
        if (t.colorTransform)
            m_out << " " << str(*t.colorTransform);
    }
    // Optional fields are printed only if the tag has them. "move" without a char changes the
    // object already at that depth, and "move" with a char replaces it.
    void body(const PlaceObject2 &t, int)
    {
        m_out << " depth=" << t.depth << (t.move ? " move" : "");
        if (t.characterId)
            m_out << " char=" << *t.characterId;
        if (t.matrix)
            m_out << " " << str(*t.matrix);
        if (t.colorTransform)
            m_out << " " << str(*t.colorTransform);
        if (t.ratio)
            m_out << " ratio=" << *t.ratio;
        if (t.name)
            m_out << " name=" << quoted(*t.name);
        if (t.clipDepth)
            m_out << " clipDepth=" << *t.clipDepth;
        if (t.clipActions) {
            m_out << " clipActions=" << t.clipActions->records.size();
            for (const auto &r : t.clipActions->records) {
                // Each handler gets its own line under the tag, with its event flags as at least
                // six hex digits, followed by its actions.
                char buf[32];
                std::snprintf(buf, sizeof buf, "events=0x%06x", r.eventFlags);
                m_out << "\n" << m_indent << "    " << buf;
                actionList(r.actions);
            }
        }
    }
    void body(const RemoveObject &t, int) { m_out << " depth=" << t.depth << " char=" << t.characterId; }
    void body(const RemoveObject2 &t, int) { m_out << " depth=" << t.depth; }
    void body(const DefineSprite &t, int indent)
    {
        m_out << " id=" << t.spriteId << " frames=" << t.frameCount << " tags=" << t.controlTags.size() << "\n";
        // The nested call ends each of its lines, so the sprite's header line has to be closed
        // before it.
        tags(t.controlTags, indent + 1);
        // The nested tags left m_indent one level deeper. It is put back so that the closing line
        // matches the sprite's own, where 11 spaces stand in for the offset column.
        m_indent = std::string(size_t(indent) * 4, ' ');
        m_out << m_indent << "           (end of sprite " << t.spriteId << ")";
    }
    void body(const JPEGTables &t, int)
    {
        m_out << " " << t.jpegData.size() << " bytes";
        // Kept for the DefineBits tags that follow, whose image data relies on these shared
        // tables. A later JPEGTables tag takes the place of this one.
        jpegTables = &t;
    }
    void body(const DefineBits &t, int)
    {
        m_out << " id=" << t.characterId << " " << t.jpegData.size() << " bytes";
        decoded(decodeDefineBits(t, jpegTables));
    }
    void body(const DefineBitsJPEG2 &t, int)
    {
        m_out << " id=" << t.characterId << " " << t.imageData.size() << " bytes";
        decoded(decodeDefineBitsJPEG2(t));
    }
    void body(const DefineBitsJPEG3 &t, int)
    {
        m_out << " id=" << t.characterId << " " << t.imageData.size() << " bytes, alpha " << t.bitmapAlphaData.size() << " bytes";
        decoded(decodeDefineBitsJPEG3(t));
    }
    void body(const DefineBitsLossless &t, int)
    {
        m_out << " id=" << t.characterId << " format=" << unsigned(t.bitmapFormat) << " " << t.bitmapWidth << "x" << t.bitmapHeight;
        // The file stores the colour count minus one, so a stored 255 means 256 colours. The field
        // applies only to the colour-mapped format.
        if (t.bitmapFormat == BitmapFormat::ColorMapped8)
            m_out << " colors=" << unsigned(t.bitmapColorTableSize) + 1;
        decoded(decodeDefineBitsLossless(t));
    }
    void body(const DefineFont &t, int) { m_out << " id=" << t.fontId << " glyphs=" << t.glyphShapes.size(); }
    void body(const DefineFontInfo &t, int)
    {
        m_out << " font=" << t.fontId << " name=" << quoted(t.fontName) << " codes=" << t.codeTable.size() << (t.fontFlagsBold ? " bold" : "")
              << (t.fontFlagsItalic ? " italic" : "");
    }
    void body(const DefineFont2 &t, int)
    {
        m_out << " id=" << t.fontId << " name=" << quoted(t.fontName) << " glyphs=" << t.glyphShapes.size() << (t.fontFlagsBold ? " bold" : "")
              << (t.fontFlagsItalic ? " italic" : "") << (t.layout ? " layout" : "");
        if (t.layout)
            m_out << " kerning=" << t.layout->fontKerningTable.size();
    }
    void body(const DefineText &t, int)
    {
        // Glyphs are spread over the text records, so the total is summed across them.
        size_t glyphs = 0;
        for (const auto &r : t.textRecords)
            glyphs += r.glyphEntries.size();
        m_out << " id=" << t.characterId << " bounds=" << str(t.textBounds) << " records=" << t.textRecords.size() << " glyphs=" << glyphs;
    }
    void body(const DefineEditText &t, int)
    {
        m_out << " id=" << t.characterId << " bounds=" << str(t.bounds);
        // The height is shown only together with a font id, so a field without a font prints
        // neither.
        if (t.fontId)
            m_out << " font=" << *t.fontId << " size=" << px(t.fontHeight);
        if (t.textColor)
            m_out << " color=" << str(*t.textColor);
        if (!t.variableName.empty())
            m_out << " var=" << quoted(t.variableName);
        if (t.initialText)
            m_out << " text=" << quoted(*t.initialText);
        m_out << (t.html ? " html" : "") << (t.multiline ? " multiline" : "") << (t.wordWrap ? " wrap" : "") << (t.readOnly ? " readonly" : "")
              << (t.useOutlines ? " outlines" : "") << (t.border ? " border" : "");
    }
    void body(const DefineButton &t, int)
    {
        m_out << " id=" << t.buttonId << " records=" << t.characters.size();
        actionList(t.actions);
    }
    void body(const DefineButton2 &t, int)
    {
        m_out << " id=" << t.buttonId << " records=" << t.characters.size() << (t.trackAsMenu ? " menu" : "") << " conditions="
              << t.actions.size();
        for (const auto &a : t.actions) {
            // One action list can answer to several conditions, so the words add up: a list with
            // both of the first two set prints "release press ".
            m_out << "\n" << m_indent << "    " << (a.condOverDownToOverUp ? "release " : "") << (a.condOverUpToOverDown ? "press " : "")
                  << (a.condIdleToOverUp ? "rollOver " : "") << (a.condOverUpToIdle ? "rollOut " : "");
            // Zero means that no key is tied to this list.
            if (a.condKeyPress)
                m_out << "key=" << unsigned(a.condKeyPress) << " ";
            actionList(a.actions);
        }
    }
    void body(const DefineButtonCxform &t, int) { m_out << " id=" << t.buttonId << " " << str(t.buttonColorTransform); }
    void body(const DefineButtonSound &t, int)
    {
        m_out << " id=" << t.buttonId << " sounds=" << t.sounds[0].soundId << "," << t.sounds[1].soundId << "," << t.sounds[2].soundId << ","
              << t.sounds[3].soundId;
    }
    void body(const DoAction &t, int) { actionList(t.actions); }
    void body(const DoInitAction &t, int)
    {
        m_out << " sprite=" << t.spriteId;
        actionList(t.actions);
    }
    void body(const DefineSound &t, int)
    {
        m_out << " id=" << t.soundId << " format=" << soundFormatName(t.soundFormat) << " rate=" << soundRateHz(t.soundRate)
              << (t.soundSize16Bit ? " 16-bit" : " 8-bit") << (t.soundTypeStereo ? " stereo" : " mono") << " samples=" << t.soundSampleCount
              << " bytes=" << t.soundData.size();
    }
    void body(const StartSound &t, int)
    {
        const SoundInfo &i = t.soundInfo;
        // Fields the tag does not carry are left out, so a line with only an id is a plain start
        // of the sound.
        m_out << " id=" << t.soundId << (i.syncStop ? " stop" : "") << (i.syncNoMultiple ? " no-multiple" : "");
        if (i.loopCount)
            m_out << " loops=" << *i.loopCount;
        if (i.inPoint)
            m_out << " in=" << *i.inPoint;
        if (i.outPoint)
            m_out << " out=" << *i.outPoint;
        if (i.envelope)
            m_out << " envelope=" << i.envelope->size();
    }
    void body(const SoundStreamHead &t, int)
    {
        m_out << " format=" << soundFormatName(t.streamSoundCompression) << " rate=" << soundRateHz(t.streamSoundRate)
              << (t.streamSoundSize16Bit ? " 16-bit" : " 8-bit") << (t.streamSoundStereo ? " stereo" : " mono")
              << " samples/frame=" << t.streamSoundSampleCount;
        // The latency field exists only in streams compressed as MP3.
        if (t.streamSoundCompression == SoundFormat::Mp3)
            m_out << " latency=" << t.latencySeek;
    }
    void body(const SoundStreamBlock &t, int) { m_out << " " << t.streamSoundData.size() << " bytes"; }
    void body(const DefineVideoStream &t, int)
    {
        m_out << " id=" << t.characterId << " codec=" << videoCodecName(t.codecId) << " " << t.width << "x" << t.height
              << " frames=" << t.numFrames << " deblocking=" << unsigned(t.videoFlagsDeblocking)
              << (t.videoFlagsSmoothing ? " smoothing" : "");
    }
    void body(const VideoFrame &t, int) { m_out << " stream=" << t.streamId << " frame=" << t.frameNum << " " << t.videoData.size() << " bytes"; }
    // Tells that a password is present without printing it.
    void body(const Protect &t, int) { m_out << (t.password ? " (password)" : ""); }
    void body(const ExportAssets &t, int)
    {
        for (const auto &a : t.assets)
            m_out << " " << a.characterId << "=" << quoted(a.name);
    }
    void body(const ImportAssets &t, int)
    {
        m_out << " url=" << quoted(t.url);
        for (const auto &a : t.assets)
            m_out << " " << a.characterId << "=" << quoted(a.name);
    }
    void body(const EnableDebugger &, int) {}
    void body(const ScriptLimits &t, int) { m_out << " recursion=" << t.maxRecursionDepth << " timeout=" << t.scriptTimeoutSeconds << "s"; }
    void body(const FileAttributes &t, int) { m_out << (t.actionScript3 ? " as3" : "") << (t.useNetwork ? " network" : ""); }

    // A reference, so the stream must outlive the Dumper; the options are copied.
    std::ostream &m_out;
    Options m_options;
    std::string m_indent;
};

// Returns the exit status for bad usage so that callers can return the call directly. The help
// option prints the same text but discards that value and exits with 0.
int usage()
{
    std::cerr << "usage: swfdump [--actions] [--decode] MOVIE.swf\n"
                 "  --actions  list every action record\n"
                 "  --decode   decode every bitmap and report its size or error\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string path;
    // Options may stand before or after the path. An unknown option or a second path ends in the
    // usage text.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--actions")
            options.actions = true;
        else if (a == "--decode")
            options.decode = true;
        else if (a == "-h" || a == "--help")
            return usage(), 0;
        else if (!a.empty() && a[0] == '-')
            return usage();
        else if (path.empty())
            path = a;
        else
            return usage();
    }
    if (path.empty())
        return usage();

    // Binary mode keeps the bytes as they are; text mode would alter line-end bytes on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "swfdump: cannot open " << path << "\n";
        return 2;
    }
    // The extra parentheses around the first iterator are needed, or the line would declare a
    // function instead of a variable.
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ReadResult r = readMovie(data);
    const Header &h = r.movie.header;
    // On a failed read, a declared length of 0 is taken to mean that no header was read, so
    // nothing is printed but the messages. Otherwise the tags read before the error are still
    // dumped.
    if (h.fileLength != 0 || r.ok()) {
        std::cout << "SWF version " << unsigned(h.version) << ", " << (h.compression == Compression::Zlib ? "zlib-compressed" : "uncompressed")
                  << ", " << data.size() << " bytes in the file, " << h.fileLength << " declared uncompressed\n";
        std::cout << "Stage " << str(h.frameSize) << " px (" << h.frameSize.width().toPixels() << " x " << h.frameSize.height().toPixels()
                  << "), " << h.framesPerSecond() << " fps, " << h.frameCount << " frames\n";
        Dumper d(std::cout, options);
        d.tags(r.movie.tags, 0);
    }
    // Warnings go to standard output with the dump and do not change the exit status.
    for (const auto &w : r.movie.warnings)
        std::cout << "warning at " << w.offset << ": " << w.message << "\n";
    if (!r.ok()) {
        std::cerr << "swfdump: " << path << ": " << r.error->message;
        // Offset 0 is treated as no known position and left out of the message.
        if (r.error->offset)
            std::cerr << " (at offset " << r.error->offset << ")";
        std::cerr << "\n";
        return 1;
    }
    return 0;
}
