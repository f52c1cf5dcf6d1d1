// ID3 tags of MP3 files, as a loaded sound's id3 object shows them: version 2.2 to 2.4 frames
// in their four text encodings, version 1 and 1.1 tags, which of the two wins, and tags that
// are damaged or cut short.
#include "format/id3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace swf;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the chars as they are, with no encoding step and no nul added, so "Jos\xE9" stays four
// Latin-1 bytes.
Bytes bytesOf(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Spreads the size over four bytes of seven bits each, highest first, leaving every top bit clear.
// A text frame of 200 characters has 201 data bytes with its encoding byte and gives 0, 0, 1, 73;
// read as a plain number that would be 329. Sizes of 2^28 and above lose their upper bits.
Bytes syncSafe(size_t n)
{
    return {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)};
}

// Gives the low `width` bytes of n, highest first: bigEndian(6, 4) is 0, 0, 0, 6.
Bytes bigEndian(size_t n, int width)
{
    Bytes b;
    for (int i = width - 1; i >= 0; --i)
        b.push_back(uint8_t(n >> (8 * i)));
    return b;
}

// A frame of the tag's version: id, size (plain in 2.2 and 2.3, sync-safe in 2.4), flags, data.
Bytes frame(int major, const std::string &id, const Bytes &data, uint16_t flags = 0)
{
    Bytes f = bytesOf(id);
    // The size counts the data alone, not the frame's own header. For a text frame that includes
    // the encoding byte.
    const Bytes size = major == 2 ? bigEndian(data.size(), 3) : major == 3 ? bigEndian(data.size(), 4) : syncSafe(data.size());
    f.insert(f.end(), size.begin(), size.end());
    // Version 2.2 frames have no flag bytes, so `flags` is dropped for them and their header is
    // six bytes instead of ten.
    if (major > 2) {
        f.push_back(uint8_t(flags >> 8));
        f.push_back(uint8_t(flags));
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// The data of a text frame: the encoding byte, then the body, which the caller must already have
// put in that encoding.
Bytes text(uint8_t encoding, const Bytes &body)
{
    Bytes b(body.size() + 1);
    b[0] = encoding;
    std::copy(body.begin(), body.end(), b.begin() + 1);
    return b;
}

Bytes utf16le(const std::u16string &s, bool bom = true)
{
    Bytes b;
    // Encoding 1 relies on this mark to tell the byte order.
    if (bom)
        b = {0xFF, 0xFE};
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

// Writes no byte order mark, because encoding 2 fixes the order by itself.
Bytes utf16be(const std::u16string &s)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
    return b;
}

// Builds the ten-byte tag header and then the frames. The size in it leaves out those ten bytes
// but counts the padding, so it has to be taken after the padding is added.
Bytes tag2(int major, const std::vector<Bytes> &frames, uint8_t flags = 0, size_t padding = 0)
{
    Bytes body;
    for (const Bytes &f : frames)
        body.insert(body.end(), f.begin(), f.end());
    body.insert(body.end(), padding, 0);
    Bytes t = bytesOf("ID3");
    t.push_back(uint8_t(major));
    t.push_back(0);
    t.push_back(flags);
    const Bytes size = syncSafe(body.size());
    t.insert(t.end(), size.begin(), size.end());
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

// Fills short text with zeros and cuts long text, so each version 1 field keeps its fixed place.
Bytes field(const std::string &s, size_t width)
{
    Bytes b = bytesOf(s);
    b.resize(width, 0);
    return b;
}

// A version 1 tag; with a track, the version 1.1 form.
Bytes tag1(const std::string &title, const std::string &artist, const std::string &album, const std::string &year,
           const std::string &comment, int track, uint8_t genre)
{
    Bytes t = bytesOf("TAG");
    for (const Bytes &f : {field(title, 30), field(artist, 30), field(album, 30), field(year, 4), field(comment, 30)})
        t.insert(t.end(), f.begin(), f.end());
    // The comment takes bytes 97 to 126 of the tag. A zero in its last but one byte marks the 1.1
    // form, and the byte after it then holds the track, which leaves 28 characters for the
    // comment.
    if (track > 0) {
        t[125] = 0;
        t[126] = uint8_t(track);
    }
    t.push_back(genre);
    return t;
}

// Some MPEG audio between the tags: what readId3Tags must step over or ignore.
Bytes audio()
{
    // The filler is the letter U, so neither "ID3" nor "TAG" can turn up inside the audio.
    Bytes a(417, 0x55);
    a[0] = 0xFF;
    a[1] = 0xFB;
    a[2] = 0x90;
    return a;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Turns the field list into a map, which drops its order. A name given twice fails the test here,
// since the map would otherwise hide the second value.
std::map<std::string, std::string> read(const Bytes &file)
{
    std::map<std::string, std::string> m;
    for (const Id3Field &f : readId3Tags(file)) {
        EXPECT_TRUE(m.emplace(f.name, f.value).second) << f.name << " given twice";
    }
    return m;
}

// The literal is split because a hex escape takes every hex digit that follows, and the final "a"
// is one.
const std::string Forca = "For\xC3\xA7" "a"; // "Força" in UTF-8

TEST(Id3Tags, FramesOfEachVersionInEachEncoding)
{
    struct Case
    {
        const char *what;
        Bytes file;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"2.3, Latin-1 and UTF-16 with its mark",
         concat({tag2(3, {frame(3, "TIT2", text(1, utf16le(u"Aula 1: For\u00e7a\u0000"))),
                          frame(3, "TPE1", text(0, bytesOf("Jos\xE9"))),
                          frame(3, "TRCK", text(0, bytesOf("3/12")))},
                      0, 40),
                 audio()}),
         {{"TIT2", "Aula 1: " + Forca}, {"songname", "Aula 1: " + Forca}, {"TPE1", "Jos\xC3\xA9"},
          {"artist", "Jos\xC3\xA9"}, {"TRCK", "3/12"}, {"track", "3/12"}}},
        {"2.4, UTF-8 and UTF-16 big-endian, sync-safe frame sizes, year from TDRC",
         concat({tag2(4, {frame(4, "TALB", text(3, bytesOf("Est\xC3\xA1tica"))),
                          frame(4, "TCON", text(2, utf16be(u"Educa\u00e7\u00e3o"))),
                          frame(4, "TDRC", text(0, bytesOf("2004"))), frame(4, "TLEN", text(0, Bytes(200, '7')))}),
                 audio()}),
         {{"TALB", "Est\xC3\xA1tica"}, {"album", "Est\xC3\xA1tica"}, {"TCON", "Educa\xC3\xA7\xC3\xA3o"},
          {"genre", "Educa\xC3\xA7\xC3\xA3o"}, {"TDRC", "2004"}, {"year", "2004"}, {"TLEN", std::string(200, '7')}}},
        {"2.2's three-letter frames under their later names",
         tag2(2, {frame(2, "TT2", text(0, bytesOf("Momento"))), frame(2, "TYE", text(0, bytesOf("2002"))),
                  frame(2, "PIC", Bytes(30, 1))}),
         {{"TIT2", "Momento"}, {"songname", "Momento"}, {"TYER", "2002"}, {"year", "2002"}}},
        {"a comment's language and description come before its text; pictures are no text",
         tag2(3, {frame(3, "COMM", concat({text(0, bytesOf("por")), bytesOf("curto"), Bytes{0}, bytesOf("Ou\xE7" "a")})),
                  frame(3, "APIC", Bytes(64, 0xFF))}),
         {{"COMM", "Ou\xC3\xA7" "a"}, {"comment", "Ou\xC3\xA7" "a"}}},
        {"a UTF-16 comment's description ends at a whole nul unit",
         tag2(3, {frame(3, "COMM", concat({Bytes{1}, bytesOf("eng"), utf16le(u"d\u0100"), Bytes{0, 0}, utf16le(u"ok")}))}),
         {{"COMM", "ok"}, {"comment", "ok"}}},
        {"version 1.1: Latin-1 fields padded, a track in the comment's last byte, a genre number",
         concat({audio(), tag1("Equil\xED" "brio", "Ana  ", "", "1999", "revisado", 7, 12)}),
         {{"songname", "Equil\xC3\xAD" "brio"}, {"artist", "Ana"}, {"year", "1999"}, {"comment", "revisado"},
          {"track", "7"}, {"genre", "12"}}},
        {"version 1.0: a comment of 30 characters, genre 255 is none",
         concat({audio(), tag1("T", "", "", "", std::string(30, 'c'), 0, 255)}),
         {{"songname", "T"}, {"comment", std::string(30, 'c')}}},
        {"both: version 2 frames win, version 1 fills in the rest",
         concat({tag2(3, {frame(3, "TIT2", text(0, bytesOf("Nova")))}), audio(), tag1("Velha", "Ana", "", "", "", 0, 255)}),
         {{"TIT2", "Nova"}, {"songname", "Nova"}, {"artist", "Ana"}}},
    };
    // Whole maps are compared, so a field too many fails a case just as a missing one does.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.file), c.expected);
    }
}

// Unsynchronisation, flags that change where a frame's text starts, and frames no reader can
// read without more than the tag holds.
TEST(Id3Tags, UnsynchronisedExtendedAndFlaggedFrames)
{
    // 2.3: the whole tag unsynchronised, so the frame's 0xFF is followed by a zero to take out.
    Bytes frameBytes = frame(3, "TIT2", text(0, Bytes{'a', 0xFF, 'b'}));
    Bytes stored;
    // The frame's size was written before the zeros go in and still says 4, while the tag's size
    // counts the stored bytes, 15 instead of 14.
    for (uint8_t b : frameBytes) {
        stored.push_back(b);
        if (b == 0xFF)
            stored.push_back(0);
    }
    EXPECT_EQ(read(tag2(3, {stored}, 0x80))["TIT2"], "a\xC3\xBF" "b");

    // 2.3 with an extended header (six bytes after its size) before the frames.
    const Bytes extended = concat({bigEndian(6, 4), Bytes(6, 0), frame(3, "TPE1", text(0, bytesOf("Rui")))});
    EXPECT_EQ(read(tag2(3, {extended}, 0x40))["artist"], "Rui");

    // 2.4: a frame with a data length indicator and one unsynchronised alone; compressed and
    // encrypted ones are skipped.
    const Bytes withLength = frame(4, "TIT2", concat({syncSafe(4), text(0, bytesOf("Sim"))}), 0x0001);
    // This frame's size does count its inserted zero, giving 5, and the tag's own flag stays
    // clear.
    const Bytes unsynced = frame(4, "TPE1", text(0, Bytes{'x', 0xFF, 0, 'y'}), 0x0002);
    const Bytes compressed = frame(4, "TALB", text(0, bytesOf("zzz")), 0x0008);
    const Bytes encrypted = frame(4, "TYER", text(0, bytesOf("1990")), 0x0004);
    const auto m = read(tag2(4, {withLength, unsynced, compressed, encrypted}));
    EXPECT_EQ(m.at("TIT2"), "Sim");
    EXPECT_EQ(m.at("TPE1"), "x\xC3\xBFy");
    // Skipped frames must leave neither their id nor their readable name.
    EXPECT_EQ(m.count("TALB") + m.count("TYER") + m.count("album") + m.count("year"), 0u);
}

TEST(Id3Tags, DamagedOrShortTagsGiveWhatCameBefore)
{
    const Bytes good = frame(3, "TIT2", text(0, bytesOf("Bom")));
    Bytes tooLong = frame(3, "TPE1", text(0, bytesOf("Mau")));
    // The lowest byte of the frame's size: it now declares 127 data bytes where four follow.
    tooLong[7] = 0x7F; // a size far past the tag
    struct Case
    {
        const char *what;
        Bytes file;
        std::map<std::string, std::string> expected;
    };
    const std::map<std::string, std::string> onlyGood{{"TIT2", "Bom"}, {"songname", "Bom"}};
    Bytes cut = tag2(3, {good, frame(3, "TALB", text(0, bytesOf("Longo demais")))});
    // The tag's header still declares the full length, and eight of the last frame's 13 data bytes
    // remain.
    cut.resize(cut.size() - 5);
    Bytes badSize = tag2(3, {good});
    // The first of the tag's four size bytes, where a set top bit is not allowed.
    badSize[6] = 0x80; // not sync-safe
    Bytes version5 = tag2(3, {good});
    version5[3] = 5;
    const Case cases[] = {
        {"a frame longer than the tag", tag2(3, {good, tooLong}), onlyGood},
        {"the file ends inside a frame", cut, onlyGood},
        {"a frame id that is no id", tag2(3, {good, frame(3, "t!t2", text(0, bytesOf("x")))}), onlyGood},
        {"an unknown text encoding", tag2(3, {good, frame(3, "TPE1", text(9, bytesOf("x")))}), onlyGood},
        {"an empty frame", tag2(3, {good, frame(3, "TPE1", {})}), onlyGood},
        {"a tag size that is not sync-safe", badSize, {}},
        {"a version to come", version5, {}},
        {"just the head", bytesOf("ID3\x03"), {}},
        {"nothing", {}, {}},
        {"no tags", audio(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.file), c.expected);
    }
}

// Each of the 300 frames has its own id and 80 KiB of text, so both the limit on fields and the
// limit on a value's length are exceeded. The body is about 24.6 million bytes, which still fits a
// sync-safe size.
TEST(Id3Tags, AHostileTagHoldsLittle)
{
    std::vector<Bytes> frames;
    for (int i = 0; i < 300; ++i) {
        char id[5];
        std::snprintf(id, sizeof id, "T%03d", i);
        frames.push_back(frame(3, id, text(0, Bytes(80 * 1024, 'a'))));
    }
    // Called directly, not through read(), because the number of fields is itself checked.
    const std::vector<Id3Field> fields = readId3Tags(tag2(3, frames));
    EXPECT_LE(fields.size(), 256u);
    // Without this, an empty result would pass both limits.
    ASSERT_FALSE(fields.empty());
    for (const Id3Field &f : fields)
        EXPECT_LE(f.value.size(), 64u * 1024);
}

} // namespace
