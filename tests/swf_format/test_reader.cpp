// Reading behaviour that a round trip through the writer cannot show: quirks of files found in
// the wild, damage confined to one tag, and the tag stream's framing.
#include "fixtures.h"

#include "format/bitreader.h"
#include "format/bitwriter.h"
#include "format/reader.h"
#include "format/writer.h"

#include <gtest/gtest.h>

using namespace swf;
using fixtures::concat;
using fixtures::tagBytes;

namespace {

Bytes endTag()
{
    return {0, 0};
}

using fixtures::fileOf;
using fixtures::payload;

bool hasWarning(const Movie &m, const std::string &part)
{
    for (const auto &w : m.warnings)
        if (w.message.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(MovieReader, ReadsHeaderOfAnyVersion)
{
    for (uint8_t version : {1, 4, 6, 9, 10, 40}) {
        const auto r = readMovie(fileOf({endTag()}, version));
        ASSERT_TRUE(r.ok()) << r.error->message;
        EXPECT_EQ(r.movie.header.version, version);
        EXPECT_EQ(r.movie.header.frameSize, fixtures::rectPx(0, 0, 550, 400));
        EXPECT_DOUBLE_EQ(r.movie.header.framesPerSecond(), 12.0);
        EXPECT_TRUE(r.movie.warnings.empty());
    }
}

TEST(MovieReader, UnknownTagsAreKeptWithTheirBytes)
{
    const auto r = readMovie(fileOf({tagBytes(77, {'<', 'x', '/', '>', 0}), tagBytes(1000, {}), tagBytes(1, {}), endTag()}));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.movie.tags.size(), 4u);
    EXPECT_EQ(r.movie.tags[0].code, TagCode::Metadata);
    const TagBody metadata = UnknownTag{77, {'<', 'x', '/', '>', 0}};
    const TagBody empty = UnknownTag{1000, {}};
    EXPECT_TRUE(r.movie.tags[0].body == metadata);
    EXPECT_TRUE(r.movie.tags[1].body == empty);
    EXPECT_TRUE(std::holds_alternative<ShowFrame>(r.movie.tags[2].body));
    EXPECT_TRUE(r.movie.warnings.empty());
}

TEST(MovieReader, ADamagedTagIsKeptAsBytesAndTheNextTagsStillRead)
{
    // A DefineShape whose records run past its declared length, between two good tags.
    auto shape = writeTag(makeTag(fixtures::rectangleShape(1, fixtures::rectPx(0, 0, 10, 10), {255, 0, 0, 255}, 1)), 6);
    ASSERT_TRUE(shape.ok());
    Bytes cut(shape->begin() + 2, shape->end() - 3);
    const auto r = readMovie(fileOf({tagBytes(9, {1, 2, 3}), tagBytes(2, cut), tagBytes(28, {5, 0}), endTag()}));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.movie.tags.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<SetBackgroundColor>(r.movie.tags[0].body));
    ASSERT_TRUE(std::holds_alternative<UnknownTag>(r.movie.tags[1].body));
    EXPECT_EQ(std::get<UnknownTag>(r.movie.tags[1].body).data, cut);
    EXPECT_TRUE(r.movie.tags[2].body == TagBody{RemoveObject2{5}});
    ASSERT_EQ(r.movie.warnings.size(), 1u);
    EXPECT_EQ(r.movie.warnings[0].code, TagCode::DefineShape);
    EXPECT_EQ(r.movie.warnings[0].offset, r.movie.tags[1].offset);
    EXPECT_NE(r.movie.warnings[0].message.find("DefineShape"), std::string::npos);
}

TEST(MovieReader, BytesLeftInATagAreAWarning)
{
    const auto r = readMovie(fileOf({tagBytes(28, {5, 0, 9, 9}), endTag()}));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.movie.tags[0].body == TagBody{RemoveObject2{5}});
    EXPECT_TRUE(hasWarning(r.movie, "2 bytes left over"));
}

TEST(MovieReader, ReadingStopsAtEnd)
{
    const auto after = readMovie(fileOf({tagBytes(1, {}), endTag(), tagBytes(1, {})}));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.movie.tags.size(), 2u);
    EXPECT_TRUE(hasWarning(after.movie, "after the End tag"));

    const auto none = readMovie(fileOf({tagBytes(1, {})}));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.movie.tags.size(), 1u);
    EXPECT_TRUE(hasWarning(none.movie, "no End tag"));
}

TEST(MovieReader, ClipActionsWithoutTheClosingFlagsAreAccepted)
{
    // Some tools end a PlaceObject2 right after AllEventFlags when there are no records.
    const Bytes place = payload([](BitWriter &w) {
        w.writeU8(0x80 | 0x02);
        w.writeU16(4);
        w.writeU16(1);
        w.writeU16(0);
        w.writeU32(0);
    });
    const auto r = readMovie(fileOf({tagBytes(26, place), endTag()}));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.movie.warnings.empty());
    const auto &p = std::get<PlaceObject2>(r.movie.tags[0].body);
    ASSERT_TRUE(p.clipActions.has_value());
    EXPECT_TRUE(p.clipActions->records.empty());
}

TEST(MovieReader, ClipEventFlagsMeanTheSameInVersion5And6)
{
    // The 16-bit flags of version 5 and the first two bytes of version 6's 32 bits match.
    for (uint8_t version : {5, 6}) {
        const bool wide = version >= 6;
        const Bytes place = payload([&](BitWriter &w) {
            w.writeU8(0x80 | 0x02);
            w.writeU16(1);
            w.writeU16(2);
            w.writeU16(0);
            wide ? w.writeU32(0x0401) : w.writeU16(0x0401); // Load | Press
            wide ? w.writeU32(0x0400) : w.writeU16(0x0400); // Press
            w.writeU32(1);
            w.writeU8(0x06);
            wide ? w.writeU32(0) : w.writeU16(0);
        });
        const auto r = readMovie(fileOf({tagBytes(26, place), endTag()}, version));
        ASSERT_TRUE(r.ok());
        const auto &p = std::get<PlaceObject2>(r.movie.tags[0].body);
        ASSERT_TRUE(p.clipActions.has_value()) << int(version);
        EXPECT_EQ(p.clipActions->allEventFlags, ClipEvent::Load | ClipEvent::Press);
        ASSERT_EQ(p.clipActions->records.size(), 1u);
        EXPECT_EQ(p.clipActions->records[0].eventFlags, ClipEvent::Press);
        EXPECT_EQ(p.clipActions->records[0].actions, Bytes{0x06});
    }
}

TEST(MovieReader, DeviceFontWithoutCodeTableOffset)
{
    for (bool withOffset : {false, true}) {
        const Bytes font = payload([&](BitWriter &w) {
            w.writeU16(3);
            w.writeU8(0x80 | 0x04); // layout, wide codes
            w.writeU8(1);
            w.writeU8(5);
            w.writeBytes(Bytes{'A', 'r', 'i', 'a', 'l'});
            w.writeU16(0); // no glyphs
            if (withOffset)
                w.writeU16(2);
            w.writeU16(1000);
            w.writeU16(300);
            w.writeS16(0);
            w.writeU16(0); // kerning count
        });
        const auto r = readMovie(fileOf({tagBytes(48, font), endTag()}));
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r.movie.warnings.empty()) << r.movie.warnings[0].message;
        const auto &f = std::get<DefineFont2>(r.movie.tags[0].body);
        EXPECT_EQ(f.fontName, "Arial");
        EXPECT_TRUE(f.glyphShapes.empty());
        ASSERT_TRUE(f.layout.has_value());
        EXPECT_EQ(f.layout->fontAscent, 1000);
        EXPECT_EQ(f.layout->fontDescent, 300);
    }
}

TEST(MovieReader, FontNamesLoseTheirCountedTerminator)
{
    const Bytes info = payload([](BitWriter &w) {
        w.writeU16(3);
        w.writeU8(6);
        w.writeBytes(Bytes{'A', 'r', 'i', 'a', 'l', 0});
        w.writeU8(0x08); // ANSI
        w.writeU8('x');
    });
    const auto r = readMovie(fileOf({tagBytes(13, info), endTag()}));
    ASSERT_TRUE(r.ok());
    const auto &f = std::get<DefineFontInfo>(r.movie.tags[0].body);
    EXPECT_EQ(f.fontName, "Arial");
    EXPECT_TRUE(f.fontFlagsANSI);
    EXPECT_EQ(f.codeTable, std::vector<uint16_t>{'x'});
}

TEST(MovieReader, MorphEndEdgesAreFoundByTheirOffset)
{
    DefineMorphShape m;
    m.characterId = 2;
    m.morphFillStyles.resize(1);
    StyleChangeRecord s;
    s.stateMoveTo = true;
    s.stateFillStyle0 = true;
    s.fillStyle0 = 1;
    m.startEdges.records = {s, StraightEdgeRecord{Twips{100}, Twips{0}}};
    StyleChangeRecord e;
    e.stateMoveTo = true;
    m.endEdges.records = {e, StraightEdgeRecord{Twips{0}, Twips{100}}};
    auto tag = writeTag(makeTag(m), 6);
    ASSERT_TRUE(tag.ok());
    // Pad two bytes between the start and end edges and move the offset accordingly.
    Bytes body(tag->begin() + 2, tag->end());
    BitReader probe(body);
    probe.readU16();
    probe.readRect();
    probe.readRect();
    const size_t offsetAt = probe.position();
    const uint32_t offset = probe.readU32();
    const size_t endAt = offsetAt + 4 + offset;
    body.insert(body.begin() + endAt, {0xAA, 0xBB});
    const uint32_t moved = offset + 2;
    for (int i = 0; i < 4; ++i)
        body[offsetAt + i] = uint8_t(moved >> (8 * i));
    const auto r = readMovie(fileOf({tagBytes(46, body), endTag()}));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.movie.warnings.empty());
    EXPECT_TRUE(r.movie.tags[0].body == TagBody{m});
}

TEST(MovieReader, ShortFormsOfOptionalTrailingFields)
{
    // PlaceObject without a colour transform, FrameLabel without the anchor flag, an MP3
    // stream head without latency: all end early in files found in the wild.
    const Bytes place = payload([](BitWriter &w) {
        w.writeU16(1);
        w.writeU16(2);
        w.writeMatrix(Matrix{});
    });
    const Bytes head = payload([](BitWriter &w) {
        w.writeU8(0x0F);
        w.writeU8(0x2F); // MP3, 44 kHz, 16-bit, stereo
        w.writeU16(1152);
    });
    const auto r = readMovie(fileOf({tagBytes(4, place), tagBytes(43, {'a', 0}), tagBytes(45, head), endTag()}));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.movie.warnings.empty());
    EXPECT_FALSE(std::get<PlaceObject>(r.movie.tags[0].body).colorTransform.has_value());
    EXPECT_FALSE(std::get<FrameLabel>(r.movie.tags[1].body).namedAnchor);
    const auto &h = std::get<SoundStreamHead>(r.movie.tags[2].body);
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.streamSoundCompression, SoundFormat::Mp3);
    EXPECT_EQ(h.streamSoundSampleCount, 1152);
    EXPECT_EQ(h.latencySeek, 0);
}

TEST(MovieReader, ADamagedSpriteTimelineKeepsWhatCameBefore)
{
    const Bytes inner = concat({tagBytes(28, {1, 0}), tagBytes(1, {}), fixtures::tagHeader(26, 200), Bytes{1, 2, 3}});
    const Bytes sprite = concat({Bytes{5, 0, 2, 0}, inner});
    const auto r = readMovie(fileOf({tagBytes(39, sprite), endTag()}));
    ASSERT_TRUE(r.ok());
    const auto &s = std::get<DefineSprite>(r.movie.tags[0].body);
    EXPECT_EQ(s.spriteId, 5);
    ASSERT_EQ(s.controlTags.size(), 2u);
    EXPECT_TRUE(s.controlTags[0].body == TagBody{RemoveObject2{1}});
    EXPECT_TRUE(hasWarning(r.movie, "sprite 5"));
}

TEST(MovieReader, NewStylesInsideAGlyphDamageOnlyTheFont)
{
    const Bytes font = payload([](BitWriter &w) {
        w.writeU16(3);
        w.writeU16(2); // one glyph at offset 2
        w.writeUB(1, 4);
        w.writeUB(0, 4);
        w.writeUB(0, 1);
        w.writeUB(0x10, 5); // new styles
        w.writeUB(0, 6);
    });
    const auto r = readMovie(fileOf({tagBytes(10, font), tagBytes(1, {}), endTag()}));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(std::holds_alternative<UnknownTag>(r.movie.tags[0].body));
    EXPECT_TRUE(std::holds_alternative<ShowFrame>(r.movie.tags[1].body));
    EXPECT_TRUE(hasWarning(r.movie, "no style tables"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading tag by tag, in place

namespace {

// A picture whose compressed pixels are easy to find in the file: 4x4, format 5.
DefineBitsLossless picture(uint16_t id)
{
    DefineBitsLossless b;
    b.characterId = id;
    b.bitmapWidth = 4;
    b.bitmapHeight = 4;
    b.zlibBitmapData = deflateBytes(Bytes(4 * 4 * 4, 0x7F));
    return b;
}

std::vector<TagBody> pictureMovieTags()
{
    return {SetBackgroundColor{Rgba{1, 2, 3, 255}}, picture(1), ShowFrame{}, picture(2), ShowFrame{},
        UnknownTag{1000, {9, 8, 7}}, ShowFrame{}};
}

SharedFile shared(const Bytes &file, std::shared_ptr<const Bytes> *holder)
{
    *holder = std::make_shared<const Bytes>(file);
    return SharedFile{*holder, **holder};
}

} // namespace

class MovieReaderByTag : public testing::TestWithParam<Compression> {};

TEST_P(MovieReaderByTag, GivesTheTagsOfAWholeReadOneAtATime)
{
    const Bytes file = fixtures::write(fixtures::movie(pictureMovieTags(), 6, GetParam()));
    const ReadResult whole = readMovie(file);
    ASSERT_TRUE(whole.ok());
    std::shared_ptr<const Bytes> holder;
    MovieReader reader(shared(file, &holder));
    ASSERT_TRUE(reader.headerOk());
    EXPECT_EQ(reader.header(), whole.movie.header);
    std::vector<Tag> tags;
    while (!reader.done()) {
        std::optional<Tag> tag = reader.next();
        ASSERT_TRUE(tag.has_value());
        tags.push_back(std::move(*tag));
    }
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_EQ(tags, whole.movie.tags);
    EXPECT_FALSE(reader.error().has_value());
    EXPECT_TRUE(reader.warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Compression, MovieReaderByTag, testing::Values(Compression::None, Compression::Zlib));

TEST(MovieReader, PicturesOfAnUncompressedFileViewIntoItAndKeepItAlive)
{
    const Bytes file = fixtures::write(fixtures::movie(pictureMovieTags()));
    std::shared_ptr<const Bytes> holder;
    std::optional<Tag> second;
    {
        MovieReader reader(shared(file, &holder));
        while (std::optional<Tag> tag = reader.next()) {
            if (const auto *b = std::get_if<DefineBitsLossless>(&tag->body); b && b->characterId == 2)
                second = std::move(tag);
        }
    }
    ASSERT_TRUE(second.has_value());
    const SharedBytes &pixels = std::get<DefineBitsLossless>(second->body).zlibBitmapData;
    EXPECT_GE(pixels.data(), holder->data());
    EXPECT_LE(pixels.data() + pixels.size(), holder->data() + holder->size());
    EXPECT_EQ(pixels, deflateBytes(Bytes(4 * 4 * 4, 0x7F)));
    // The reader is gone and the caller lets go: the tag still holds the file.
    const std::weak_ptr<const Bytes> watch = holder;
    holder.reset();
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(MovieReader, DamageAfterGoodTagsEndsTheTagsWithTheError)
{
    // Two good frames, then a tag that declares more bytes than the file has.
    const Bytes file = fileOf({tagBytes(9, {1, 2, 3}), tagBytes(1, {}), tagBytes(28, {5, 0}), tagBytes(1, {}),
        fixtures::tagHeader(26, 500), Bytes{6, 1, 0}});
    std::shared_ptr<const Bytes> holder;
    MovieReader reader(shared(file, &holder));
    ASSERT_TRUE(reader.headerOk());
    std::vector<TagCode> codes;
    while (std::optional<Tag> tag = reader.next())
        codes.push_back(tag->code);
    EXPECT_EQ(codes, (std::vector<TagCode>{TagCode::SetBackgroundColor, TagCode::ShowFrame, TagCode::RemoveObject2,
                         TagCode::ShowFrame}));
    EXPECT_TRUE(reader.done());
    ASSERT_TRUE(reader.error().has_value());
    EXPECT_NE(reader.error()->message.find("declares 500 bytes"), std::string::npos) << reader.error()->message;
    // The whole read gives the same tags and the same error.
    const ReadResult whole = readMovie(file);
    EXPECT_EQ(whole.movie.tags.size(), codes.size());
    ASSERT_TRUE(whole.error.has_value());
    EXPECT_EQ(whole.error->message, reader.error()->message);
}

TEST(MovieReader, WithoutAHeaderNoTagsCome)
{
    for (const Bytes &file : {Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, Bytes{'F', 'W', 'S', 6, 9, 0, 0, 0, 0x50}}) {
        std::shared_ptr<const Bytes> holder;
        MovieReader reader(shared(file, &holder));
        EXPECT_FALSE(reader.headerOk());
        EXPECT_TRUE(reader.done());
        EXPECT_TRUE(reader.error().has_value());
        EXPECT_FALSE(reader.next().has_value());
    }
}

// A rectangle held at the far ends of the range measures the longest span there is.
TEST(Types, RectSpansSaturateInsteadOfOverflowing)
{
    struct Case
    {
        int32_t from, to, span;
    };
    const Case cases[] = {
        {0, 200, 200},
        {-100, 100, 200},
        {100, -100, -200},
        {INT32_MIN, INT32_MAX, INT32_MAX},
        {0, INT32_MAX, INT32_MAX},
        {INT32_MAX, INT32_MIN, INT32_MIN},
    };
    for (const Case &c : cases) {
        const swf::Rect r{swf::Twips{c.from}, swf::Twips{c.to}, swf::Twips{c.from}, swf::Twips{c.to}};
        EXPECT_EQ(r.width().value, c.span) << c.from << ".." << c.to;
        EXPECT_EQ(r.height().value, c.span) << c.from << ".." << c.to;
    }
}
