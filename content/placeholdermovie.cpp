// Writes a small placeholder course movie: an uncompressed Flash 6 movie, 800 x 600 at 12
// frames per second, whose background colour and moving square follow from the movie's name,
// so each placeholder is told apart on the stage.
//
// usage: lumora_placeholder_movie NAME OUTPUT

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class BitWriter
{
public:
    void ub(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_acc = std::uint8_t(m_acc << 1 | ((value >> i) & 1));
            if (++m_used == 8)
                flush();
        }
    }
    void sb(std::int32_t value, int bits) { ub(std::uint32_t(value) & ((1u << bits) - 1), bits); }
    void align()
    {
        if (m_used)
            ub(0, 8 - m_used);
    }
    void u8(std::uint8_t v) { align(), m_bytes.push_back(v); }
    void u16(std::uint16_t v) { u8(std::uint8_t(v)), u8(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v)), u16(std::uint16_t(v >> 16)); }
    std::vector<std::uint8_t> &bytes()
    {
        align();
        return m_bytes;
    }

private:
    void flush()
    {
        m_bytes.push_back(m_acc);
        m_acc = 0;
        m_used = 0;
    }
    std::vector<std::uint8_t> m_bytes;
    std::uint8_t m_acc = 0;
    int m_used = 0;
};

// Bits a signed value needs, sign included.
int signedBits(std::int32_t v)
{
    int bits = 1;
    while (v < -(1 << (bits - 1)) || v >= (1 << (bits - 1)))
        ++bits;
    return bits;
}

void rect(BitWriter &w, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax)
{
    int n = 1;
    for (std::int32_t v : {xMin, xMax, yMin, yMax})
        n = std::max(n, signedBits(v));
    w.ub(std::uint32_t(n), 5);
    for (std::int32_t v : {xMin, xMax, yMin, yMax})
        w.sb(v, n);
    w.align();
}

void tag(std::vector<std::uint8_t> &out, int code, const std::vector<std::uint8_t> &body)
{
    BitWriter w;
    if (body.size() < 63) {
        w.u16(std::uint16_t(code << 6 | int(body.size())));
    } else {
        w.u16(std::uint16_t(code << 6 | 63));
        w.u32(std::uint32_t(body.size()));
    }
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
    out.insert(out.end(), body.begin(), body.end());
}

void straightEdge(BitWriter &w, std::int32_t dx, std::int32_t dy)
{
    const int n = std::max({signedBits(dx), signedBits(dy), 2});
    w.ub(1, 1); // edge
    w.ub(1, 1); // straight
    w.ub(std::uint32_t(n - 2), 4);
    w.ub(1, 1); // general line
    w.sb(dx, n);
    w.sb(dy, n);
}

constexpr int Twips = 20;
constexpr int Width = 800 * Twips;
constexpr int Height = 600 * Twips;
constexpr int Side = 120 * Twips;
constexpr int Frames = 36;

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    std::uint32_t hash = 2166136261u; // FNV-1a: a stable colour per name
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    const std::uint8_t bg[3] = {std::uint8_t(64 + (hash & 0x7F)), std::uint8_t(64 + ((hash >> 8) & 0x7F)),
                                std::uint8_t(64 + ((hash >> 16) & 0x7F))};
    const std::uint8_t fg[3] = {std::uint8_t(255 - bg[0]), std::uint8_t(255 - bg[1]), std::uint8_t(255 - bg[2])};

    std::vector<std::uint8_t> tags;
    tag(tags, 9, {bg[0], bg[1], bg[2]}); // SetBackgroundColor

    BitWriter shape; // DefineShape: one filled square, id 1
    shape.u16(1);
    rect(shape, 0, Side, 0, Side);
    shape.u8(1);    // one fill style
    shape.u8(0x00); // solid
    shape.u8(fg[0]), shape.u8(fg[1]), shape.u8(fg[2]);
    shape.u8(0); // no line styles
    shape.ub(1, 4); // fill bits
    shape.ub(0, 4); // line bits
    shape.ub(0, 1); // style change: no new styles, no line style, fill style 1, no fill style 0, move
    shape.ub(0, 1), shape.ub(0, 1), shape.ub(1, 1), shape.ub(0, 1), shape.ub(1, 1);
    shape.ub(1, 5), shape.sb(0, 1), shape.sb(0, 1); // move to 0, 0
    shape.ub(1, 1); // fill style 1
    straightEdge(shape, Side, 0);
    straightEdge(shape, 0, Side);
    straightEdge(shape, -Side, 0);
    straightEdge(shape, 0, -Side);
    shape.ub(0, 6); // end of shape
    tag(tags, 2, shape.bytes());

    for (int frame = 0; frame < Frames; ++frame) {
        BitWriter place; // PlaceObject2 at depth 1: place, then move
        const bool first = frame == 0;
        place.u8(first ? 0x06 : 0x05); // matrix + character, or matrix + move
        place.u16(1);
        if (first)
            place.u16(1);
        const std::int32_t x = (Width - Side) * frame / (Frames - 1);
        const std::int32_t y = (Height - Side) / 2;
        const int n = std::max(signedBits(x), signedBits(y));
        place.ub(0, 1), place.ub(0, 1); // no scale, no rotation
        place.ub(std::uint32_t(n), 5);
        place.sb(x, n), place.sb(y, n);
        tag(tags, 26, place.bytes());
        tag(tags, 1, {}); // ShowFrame
    }
    tag(tags, 0, {}); // End

    BitWriter header;
    rect(header, 0, Width, 0, Height);
    header.u16(12 << 8); // 12.0 frames per second
    header.u16(Frames);
    const std::vector<std::uint8_t> &headerBytes = header.bytes();

    BitWriter file;
    file.u8('F'), file.u8('W'), file.u8('S'), file.u8(6);
    file.u32(std::uint32_t(8 + headerBytes.size() + tags.size()));
    std::vector<std::uint8_t> out = file.bytes();
    out.insert(out.end(), headerBytes.begin(), headerBytes.end());
    out.insert(out.end(), tags.begin(), tags.end());

    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
