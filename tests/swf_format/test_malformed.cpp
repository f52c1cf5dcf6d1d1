// Damaged and hostile movies: each must give a clear error (or, where the damage is confined
// to one tag, a warning naming it), never a crash, a hang or unbounded memory.
#include "fixtures.h"

#include "format/actions.h"
#include "format/bitmap.h"
#include "format/bitwriter.h"
#include "format/limits.h"
#include "format/reader.h"
#include "format/writer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace swf;
using fixtures::concat;
using fixtures::tagBytes;

namespace {

using fixtures::fileOf;
using fixtures::payload;

// Puts the uncompressed 8-byte prefix before an already compressed body. The declared length is
// written unchecked, so a case can make it too large or too small.
Bytes cws(const Bytes &zlibBody, uint32_t declared)
{
    Bytes out{'C', 'W', 'S', 6};
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(declared >> (8 * i)));
    out.insert(out.end(), zlibBody.begin(), zlibBody.end());
    return out;
}

Bytes nestedSprites(int depth)
{
    Bytes inner = {0, 0}; // End
    // Each turn wraps the previous bytes in a DefineSprite tag: a 16-bit id, a frame count of 1,
    // the inner tag and an End. Building from the inside out lets tagBytes() know each payload's
    // full size.
    for (int i = 0; i < depth; ++i)
        inner = tagBytes(39, concat({Bytes{uint8_t(i + 1), 0, 1, 0}, inner, Bytes{0, 0}}));
    return fileOf({inner, {0, 0}});
}

// A tiny file whose text records would expand to millions of glyph entries.
Bytes glyphEntryBomb()
{
    const Bytes text = payload([](BitWriter &w) {
        w.writeU16(1);
        w.writeRect(Rect{});
        w.writeMatrix(Matrix{});
        w.writeU8(0); // glyph bits
        w.writeU8(0); // advance bits
        // Each record is a style byte with no changes and a glyph count of 255. With both field
        // widths 0 the entries take no bytes, so 18,000 bytes would become 9000 * 255 = 2,295,000
        // entries and running out of data never stops them.
        for (int i = 0; i < 9000; ++i) {
            w.writeU8(0x80);
            w.writeU8(255);
        }
        w.writeU8(0);
    });
    return fileOf({tagBytes(11, text), {0, 0}});
}

// Makes a DefineShape with empty fill and line lists and the given number of tiny edges. An edge
// costs 10 bits, so even a count past the limit stays a small file.
Bytes longShape(size_t edges)
{
    const Bytes shape = payload([&](BitWriter &w) {
        w.writeU16(1);
        w.writeRect(Rect{});
        w.writeU8(0);
        w.writeU8(0);
        w.writeUB(0, 4);
        w.writeUB(0, 4);
        for (size_t i = 0; i < edges; ++i) {
            // The two leading ones mean a straight edge; the four zeros are the delta width less
            // 2, so the delta below has two bits.
            w.writeUB(0b110000, 6); // straight, 2 bits
            w.writeUB(0b00, 2);     // horizontal
            w.writeUB(1, 2);
        }
        // Six zero bits end the shape.
        w.writeUB(0, 6);
    });
    return fileOf({tagBytes(2, shape), {0, 0}});
}

enum class Expect { Error, Warning };

struct MalformedCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // A function and not the bytes themselves, so the input is built while its test runs and a
    // fixture failure is charged to that test.
    std::function<Bytes()> make;
    Expect expect;
    // A fragment of the expected message; the rest of the wording is free to change.
    const char *messagePart;
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, FailsCleanlyWithAClearMessage)
{
    const auto &c = GetParam();
    const Bytes file = c.make();
    const ReadResult r = readMovie(file);
    if (c.expect == Expect::Error) {
        ASSERT_FALSE(r.ok()) << "read without error";
        EXPECT_NE(r.error->message.find(c.messagePart), std::string::npos) << r.error->message;
    } else {
        // A warning case passes if any one warning has the fragment, whether or not the read also
        // ended in an error. All messages are gathered so that a miss shows what was reported
        // instead.
        bool found = false;
        std::string all;
        for (const auto &w : r.movie.warnings) {
            all += w.message + "\n";
            found = found || w.message.find(c.messagePart) != std::string::npos;
        }
        if (r.error)
            all += "error: " + r.error->message;
        EXPECT_TRUE(found) << all;
    }
}

// In HeaderCut, 0x78 starts a rectangle with 15-bit fields, which needs 65 bits where 24 are
// given. TagHeaderCut has one byte of a two-byte header. In LongTagHeaderCut, BF 00 is code 2 in
// the long form, and two of its four length bytes follow. CompressedDeclaresTooLittle gives 4,
// less than the prefix alone.
const MalformedCase cases[] = {
    {"Empty", [] { return Bytes{}; }, Expect::Error, "too short"},
    {"SevenBytes", [] { return Bytes{'F', 'W', 'S', 6, 0, 0, 0}; }, Expect::Error, "too short"},
    {"NotASwf", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}; }, Expect::Error, "not a SWF"},
    {"Lzma", [] { return Bytes{'Z', 'W', 'S', 13, 100, 0, 0, 0, 0, 0, 0}; }, Expect::Error, "LZMA"},
    {"HeaderCut", [] { return fixtures::fwsFile(Bytes{0x78, 0x00, 0x05}); }, Expect::Error, "header is truncated"},
    {"TagLongerThanFile", [] { return fileOf({fixtures::tagHeader(2, 5000), Bytes(10, 0)}); }, Expect::Error, "declares 5000 bytes but only 10 remain"},
    {"TagHeaderCut", [] { return fileOf({Bytes{0x40}}); }, Expect::Error, "inside a tag header"},
    {"LongTagHeaderCut", [] { return fileOf({Bytes{0xBF, 0x00, 0x10, 0x00}}); }, Expect::Error, "inside a tag header"},
    {"LengthNearFourGiB", [] { return fileOf({fixtures::tagHeader(2, 0xFFFFFFF0u), Bytes(4, 0)}); }, Expect::Error, "declares"},
    {"CompressedDeclaresTooMuch", [] { return cws(deflateBytes(Bytes(100, 0)), 0xFFFFFFFFu); }, Expect::Error, "more than the limit"},
    {"CompressedDeclaresTooLittle", [] { return cws(deflateBytes(Bytes(100, 0)), 4); }, Expect::Error, "declares only 4 bytes"},
    {"CompressedGarbage", [] { return cws(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 1000); }, Expect::Error, "damaged"},
    {"CompressedCut", [] {
         // The filler reads as tags of code 257 with length 0, so what survives the cut is still
         // well formed. The declared length is kept at about the full size, and the missing data
         // is the only damage.
         Bytes z = deflateBytes(fixtures::concat({fixtures::standardHeaderBody(), Bytes(20000, 0x40)}));
         z.resize(z.size() / 2);
         return cws(z, 20000 + 20);
     }, Expect::Warning, "ends early"},
    {"SpritesNestedTooDeep", [] { return nestedSprites(limits::maxSpriteNesting + 50); }, Expect::Warning, "nested deeper"},
    {"GlyphEntryBomb", glyphEntryBomb, Expect::Error, "records"},
    {"ShapeTooLong", [] { return longShape(limits::maxShapeRecords + 10); }, Expect::Warning, "more than"},
    {"FontGlyphCountTooLarge", [] {
         return fileOf({tagBytes(48, payload([](BitWriter &w) {
             w.writeU16(1);
             w.writeU8(0);
             w.writeU8(0);
             w.writeU8(0);
             // The tag ends right after this count, leaving no room for even one glyph offset.
             w.writeU16(60000);
         })), {0, 0}});
     }, Expect::Warning, "more than its tag can hold"},
    {"FontOffsetsOutOfOrder", [] {
         return fileOf({tagBytes(10, payload([](BitWriter &w) {
             w.writeU16(1);
             // The first offset also gives the glyph count, 4 / 2 = 2 glyphs; the second offset
             // then points back before the first.
             w.writeU16(4);
             w.writeU16(2);
             w.writeU16(0);
         })), {0, 0}});
     }, Expect::Warning, "out of order"},
    {"TextFieldWiderThan32Bits", [] {
         return fileOf({tagBytes(11, payload([](BitWriter &w) {
             w.writeU16(1);
             w.writeRect(Rect{});
             w.writeMatrix(Matrix{});
             // The glyph index width; the record list ends at once, so the width itself has to be
             // refused, not a read that uses it.
             w.writeU8(40);
             w.writeU8(8);
             w.writeU8(0);
         })), {0, 0}});
     }, Expect::Warning, "wider than 32 bits"},
    {"ClipActionLongerThanTag", [] {
         return fileOf({tagBytes(26, payload([](BitWriter &w) {
             // The flags announce a character and clip actions, so the actions follow the depth
             // and the character id.
             w.writeU8(0x82);
             w.writeU16(1);
             w.writeU16(1);
             w.writeU16(0);
             w.writeU32(1);
             w.writeU32(1);
             // The action record claims 1000 bytes with one left in the tag. The message names
             // only the tag, as the damage is confined to it.
             w.writeU32(1000);
             w.writeU8(0);
         })), {0, 0}});
     }, Expect::Warning, "PlaceObject2"},
    {"Jpeg3AlphaOffsetPastTag", [] {
         return fileOf({tagBytes(35, payload([](BitWriter &w) {
             w.writeU16(1);
             // The offset is where the alpha data should start, far past the single byte of image
             // data.
             w.writeU32(100000);
             w.writeU8(0xFF);
         })), {0, 0}});
     }, Expect::Warning, "DefineBitsJPEG3"},
    {"UnknownBitmapFormat", [] { return fileOf({tagBytes(20, Bytes{1, 0, 9, 1, 0, 1, 0, 0}), {0, 0}}); }, Expect::Warning, "unknown bitmap format"},
    {"UnknownFillStyle", [] {
         return fileOf({tagBytes(2, payload([](BitWriter &w) {
             w.writeU16(1);
             w.writeRect(Rect{});
             w.writeU8(1);
             // The list holds one fill style, and this is its type.
             w.writeU8(0x77);
         })), {0, 0}});
     }, Expect::Warning, "unknown fill style type 0x77"},
    {"ButtonActionOffsetPastTag", [] {
         return fileOf({tagBytes(34, payload([](BitWriter &w) {
             w.writeU16(1);
             w.writeU8(0);
             // The offset to the button's actions, pointing beyond the few bytes of the tag.
             w.writeU16(5000);
             w.writeU8(0);
         })), {0, 0}});
     }, Expect::Warning, "DefineButton2"},
    {"MorphOffsetPastTag", [] {
         return fileOf({tagBytes(46, payload([](BitWriter &w) {
             w.writeU16(1);
             w.writeRect(Rect{});
             w.writeRect(Rect{});
             // The offset to the end shape's edges; the tag has only four more bytes.
             w.writeU32(9999);
             w.writeU8(0);
             w.writeU8(0);
             w.writeU8(0);
             w.writeU8(0);
         })), {0, 0}});
     }, Expect::Warning, "DefineMorphShape"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, Malformed, ::testing::ValuesIn(cases), [](const auto &info) { return std::string(info.param.name); });

// A zlib bomb: 16 MiB of zeros behind a 1 KiB declared length stop at the declared length.
TEST(MalformedBomb, CompressedBombKeepsOnlyTheDeclaredBytes)
{
    Bytes body = fixtures::standardHeaderBody();
    body.resize(16u << 20, 0);
    // The declared 1024 bytes include the prefix, and the uncompressed data below is cut to
    // exactly that size. The surplus is reported as a warning, not an error.
    const Bytes file = cws(deflateBytes(body, 1), 1024);
    const auto raw = uncompressMovie(file);
    ASSERT_FALSE(raw.error.has_value());
    EXPECT_EQ(raw.data.size(), 1024u);
    const ReadResult r = readMovie(file);
    bool warned = false;
    for (const auto &w : r.movie.warnings)
        warned = warned || w.message.find("continues past the declared length") != std::string::npos;
    EXPECT_TRUE(warned);
}

// Runs every decoder over whatever a movie holds, so damaged inputs reach them too; gives the
// number of decoder failures.
int decodeEverything(const std::vector<Tag> &tags, const JPEGTables *tables)
{
    int failures = 0;
    for (const Tag &t : tags) {
        // Tag types without a branch here count nothing. Sprites recurse with the same tables,
        // because JPEGTables serve the whole movie.
        std::visit(
            [&](const auto &b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, DefineBits>)
                    failures += !decodeDefineBits(b, tables).ok();
                else if constexpr (std::is_same_v<T, DefineBitsJPEG2>)
                    failures += !decodeDefineBitsJPEG2(b).ok();
                else if constexpr (std::is_same_v<T, DefineBitsJPEG3>)
                    failures += !decodeDefineBitsJPEG3(b).ok();
                else if constexpr (std::is_same_v<T, DefineBitsLossless>)
                    failures += !decodeDefineBitsLossless(b).ok();
                else if constexpr (std::is_same_v<T, DoAction>)
                    failures += !parseActions(b.actions).ok();
                else if constexpr (std::is_same_v<T, DefineSprite>)
                    failures += decodeEverything(b.controlTags, tables);
            },
            t.body);
    }
    return failures;
}

// Inputs kept from fuzzing and from the field: each must read without crashing and must be
// reported as damaged (a read error or warning, or a decoder error).
TEST(MalformedFiles, EveryKeptInputFailsCleanly)
{
    namespace fs = std::filesystem;
    const fs::path dir = LUMORA_SWF_MALFORMED_DIR;
    size_t count = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".swf")
            continue;
        ++count;
        // Adds the file's name to any failure in this turn of the loop.
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes file = fixtures::readFile(entry.path().string());
        const ReadResult r = readMovie(file);
        // The last JPEGTables tag at the top level wins, and null stands for none. The pointer
        // refers into r.movie, so r must outlive the decoding below.
        const JPEGTables *tables = nullptr;
        for (const Tag &t : r.movie.tags)
            if (auto *j = std::get_if<JPEGTables>(&t.body))
                tables = j;
        const int decodeFailures = decodeEverything(r.movie.tags, tables);
        // One sign of damage is enough. A movie that stopped before the damage still yields its
        // earlier tags, which were decoded above all the same.
        EXPECT_TRUE(!r.ok() || !r.movie.warnings.empty() || decodeFailures > 0)
            << "reads and decodes cleanly, so it does not belong in malformed/";
    }
    // Without this an empty directory would pass with nothing checked.
    EXPECT_GT(count, 0u) << "no inputs in " << dir;
}

} // namespace
