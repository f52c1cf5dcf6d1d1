#include "id3.h"

#include "utf8.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace swf {

namespace {

// A tag is the file's own description; these keep a hostile one from holding much memory.
constexpr size_t MaxFields = 256;
constexpr size_t MaxValueBytes = size_t(64) << 10;

using Span = std::span<const uint8_t>;

class Fields
{
public:
    bool full() const { return m_list.size() >= MaxFields; }
    bool has(std::string_view name) const
    {
        return std::any_of(m_list.begin(), m_list.end(), [&](const Id3Field &f) { return f.name == name; });
    }
    // The first value given for a name stays.
    void add(std::string_view name, std::string value)
    {
        if (!full() && !has(name))
            m_list.push_back({std::string(name), std::move(value)});
    }
    std::vector<Id3Field> take() { return std::move(m_list); }

private:
    std::vector<Id3Field> m_list;
};

uint32_t bigEndian(Span b, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | b[i];
    return v;
}

// ID3v2 sizes keep the top bit of each byte clear, so that no size reads as a frame sync.
bool syncSafe(Span b, uint32_t &out)
{
    out = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (b[i] & 0x80)
            return false;
        out = (out << 7) | b[i];
    }
    return true;
}

// Unsynchronisation put a zero after every 0xFF; this takes them out again.
std::vector<uint8_t> resynchronised(Span b)
{
    std::vector<uint8_t> out;
    out.reserve(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        out.push_back(b[i]);
        if (b[i] == 0xFF && i + 1 < b.size() && b[i + 1] == 0)
            ++i;
    }
    return out;
}

std::string latin1(Span b)
{
    std::string out;
    for (uint8_t c : b) {
        if (c == 0)
            break;
        appendUtf8(out, c);
    }
    return out;
}

// UTF-16 in the byte order its mark gives (or `bigEndianDefault` without one), to its first nul.
std::string utf16(Span b, bool bigEndianDefault)
{
    bool big = bigEndianDefault;
    size_t i = 0;
    if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        big = b[0] == 0xFE;
        i = 2;
    }
    const auto unit = [&](size_t at) -> char32_t {
        return big ? char32_t(b[at] << 8 | b[at + 1]) : char32_t(b[at + 1] << 8 | b[at]);
    };
    std::string out;
    for (; i + 1 < b.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp == 0)
            break;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < b.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Text in one of ID3v2's four encodings, up to its terminator.
bool decodeText(uint8_t encoding, Span b, std::string &out)
{
    b = b.first(std::min(b.size(), MaxValueBytes));
    switch (encoding) {
    case 0: out = latin1(b); return true;
    case 1: out = utf16(b, false); return true;
    case 2: out = utf16(b, true); return true;
    case 3: {
        const auto *p = reinterpret_cast<const char *>(b.data());
        out.assign(p, strnlen(p, b.size()));
        return true;
    }
    default: return false;
    }
}

// Bytes past a terminated string of the encoding (a comment's description), or none.
size_t pastTerminator(uint8_t encoding, Span b)
{
    const bool wide = encoding == 1 || encoding == 2;
    for (size_t i = 0; wide ? i + 1 < b.size() : i < b.size(); i += wide ? 2 : 1) {
        if (b[i] == 0 && (!wide || b[i + 1] == 0))
            return i + (wide ? 2 : 1);
    }
    return b.size();
}

// Version 2.2's three-letter frames that have a later name.
const char *laterName(std::string_view id)
{
    static constexpr const char *Names[][2] = {
        {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"},
        {"TP4", "TPE4"}, {"TAL", "TALB"}, {"TYE", "TYER"}, {"TRK", "TRCK"}, {"TCO", "TCON"}, {"COM", "COMM"},
        {"TCM", "TCOM"}, {"TEN", "TENC"}, {"TPA", "TPOS"}, {"TBP", "TBPM"}, {"TLE", "TLEN"}, {"TCR", "TCOP"},
        {"TXT", "TEXT"}, {"TPB", "TPUB"}, {"TLA", "TLAN"}, {"TKE", "TKEY"}, {"TSS", "TSSE"}, {"TXX", "TXXX"},
    };
    for (const auto &n : Names) {
        if (id == n[0])
            return n[1];
    }
    return nullptr;
}

// The short names and the frames they come from, in the order a tag reader looks for them.
constexpr const char *ShortNames[][2] = {
    {"TIT2", "songname"}, {"TPE1", "artist"}, {"TALB", "album"}, {"TYER", "year"},
    {"TDRC", "year"},     {"COMM", "comment"}, {"TRCK", "track"}, {"TCON", "genre"},
};

void addFrame(Fields &fields, std::string_view id, Span data)
{
    if (data.empty() || (id[0] != 'T' && id != "COMM"))
        return;
    const uint8_t encoding = data[0];
    Span text = data.subspan(1);
    if (id == "COMM" || id == "TXXX") {
        // A comment has a language first; both have a description before their text.
        if (id == "COMM")
            text = text.subspan(std::min<size_t>(3, text.size()));
        text = text.subspan(pastTerminator(encoding, text));
    }
    std::string value;
    if (!decodeText(encoding, text, value))
        return;
    fields.add(id, value);
    for (const auto &s : ShortNames) {
        if (id == s[0])
            fields.add(s[1], value);
    }
}

void readVersion2(Fields &fields, Span bytes)
{
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "ID3", 3) != 0)
        return;
    const int major = bytes[3];
    const uint8_t flags = bytes[5];
    uint32_t size = 0;
    if (major < 2 || major > 4 || !syncSafe(bytes.subspan(6), size))
        return;
    if (major == 2 && (flags & 0x40))
        return; // 2.2's compression was never defined
    Span body = bytes.subspan(10, std::min<size_t>(size, bytes.size() - 10));
    std::vector<uint8_t> whole;
    if ((flags & 0x80) && major < 4) {
        whole = resynchronised(body);
        body = whole;
    }
    size_t pos = 0;
    if (major >= 3 && (flags & 0x40) && body.size() >= 4) {
        uint32_t ext = 0;
        if (major == 3)
            ext = bigEndian(body, 4) + 4;
        else if (!syncSafe(body, ext))
            return;
        pos = ext;
    }
    const size_t headBytes = major == 2 ? 6 : 10;
    const size_t idBytes = major == 2 ? 3 : 4;
    while (!fields.full() && pos <= body.size() && body.size() - pos >= headBytes) {
        const Span head = body.subspan(pos, headBytes);
        if (head[0] == 0)
            break; // padding
        const std::string id(reinterpret_cast<const char *>(head.data()), idBytes);
        if (!std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            break;
        uint32_t frameSize = 0;
        if (major == 2)
            frameSize = bigEndian(head.subspan(3), 3);
        else if (major == 3)
            frameSize = bigEndian(head.subspan(4), 4);
        else if (!syncSafe(head.subspan(4), frameSize))
            break;
        const uint16_t frameFlags = major == 2 ? 0 : uint16_t(bigEndian(head.subspan(8), 2));
        pos += headBytes;
        if (frameSize > body.size() - pos)
            break; // cut short
        Span data = body.subspan(pos, frameSize);
        pos += frameSize;
        std::vector<uint8_t> resynced;
        if (major == 3) {
            if (frameFlags & 0x00C0)
                continue; // compressed or encrypted
            if (frameFlags & 0x0020)
                data = data.subspan(std::min<size_t>(1, data.size()));
        } else if (major == 4) {
            if (frameFlags & 0x000C)
                continue;
            if (frameFlags & 0x0040)
                data = data.subspan(std::min<size_t>(1, data.size()));
            if (frameFlags & 0x0001)
                data = data.subspan(std::min<size_t>(4, data.size()));
            if ((frameFlags & 0x0002) || (flags & 0x80)) {
                resynced = resynchronised(data);
                data = resynced;
            }
        }
        const char *name = major == 2 ? laterName(id) : id.c_str();
        if (name)
            addFrame(fields, name, data);
    }
}

// Fixed Latin-1 fields, padded with nuls or spaces.
std::string version1Text(Span b)
{
    std::string s = latin1(b);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

void readVersion1(Fields &fields, Span bytes)
{
    if (bytes.size() < 128)
        return;
    const Span tag = bytes.last(128);
    if (std::memcmp(tag.data(), "TAG", 3) != 0)
        return;
    const auto text = [&](const char *name, size_t at, size_t n) {
        std::string s = version1Text(tag.subspan(at, n));
        if (!s.empty())
            fields.add(name, std::move(s));
    };
    text("songname", 3, 30);
    text("artist", 33, 30);
    text("album", 63, 30);
    text("year", 93, 4);
    // Version 1.1 keeps the track number in the comment's last byte, after a nul.
    const bool hasTrack = tag[125] == 0 && tag[126] != 0;
    text("comment", 97, hasTrack ? 28 : 30);
    if (hasTrack)
        fields.add("track", std::to_string(tag[126]));
    if (tag[127] != 0xFF)
        fields.add("genre", std::to_string(tag[127]));
}

} // namespace

std::vector<Id3Field> readId3Tags(std::span<const uint8_t> bytes)
{
    Fields fields;
    readVersion2(fields, bytes);
    readVersion1(fields, bytes);
    return fields.take();
}

} // namespace swf
