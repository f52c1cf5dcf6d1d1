/*
 * Checks the bit-level reader and writer, first the reader on fixed bytes and then the two against
 * each other. Plain fields carry no width in the stream, so the round trips read back in the order
 * and with the widths used for writing. Both classes hold on to a failure, which lets a test make
 * many calls and look at ok() once afterwards.
 */
#include "format/bitreader.h"
#include "format/bitwriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>

using namespace swf;

namespace {

TEST(BitReader, BitFieldsCrossByteBoundariesMostSignificantFirst)
{
    const uint8_t data[] = {0b10110011, 0b01011100, 0xFF};
    BitReader r(data);
    // The first byte splits into 101 and 10011; the second field takes those five bits plus 01
    // from the next byte, and 011100 remains. That is 16 bits in all, hence position 2.
    EXPECT_EQ(r.readUB(3), 0b101u);
    EXPECT_EQ(r.readUB(7), 0b1001101u);
    EXPECT_EQ(r.readUB(6), 0b011100u);
    EXPECT_EQ(r.position(), 2u);
    EXPECT_EQ(r.readUB(0), 0u); // zero-width fields read nothing
    EXPECT_EQ(r.position(), 2u);
    EXPECT_TRUE(r.ok());
}

struct SignedCase {
    std::vector<uint8_t> data;
    unsigned bits;
    int32_t expected;
};

class BitReaderSigned : public ::testing::TestWithParam<SignedCase> {};

TEST_P(BitReaderSigned, SignExtendsFromTheFieldWidth)
{
    const auto &c = GetParam();
    BitReader r(c.data);
    EXPECT_EQ(r.readSB(c.bits), c.expected);
    EXPECT_TRUE(r.ok());
}

// Fields start at the top bit of the first byte. 0x40 at width 2 is 01, so 1, while 0x80 0x00 at
// width 9 is a one and eight zeros, so -256. Width 0 gives 0 although the data is all ones.
INSTANTIATE_TEST_SUITE_P(Widths, BitReaderSigned,
    ::testing::Values(SignedCase{{0x80}, 1, -1}, SignedCase{{0x40}, 2, 1}, SignedCase{{0xFF}, 8, -1},
        SignedCase{{0x7F}, 8, 127}, SignedCase{{0x80, 0x00}, 9, -256}, SignedCase{{0x80, 0, 0, 0}, 32, INT_MIN},
        SignedCase{{0x7F, 0xFF, 0xFF, 0xFF}, 32, INT_MAX}, SignedCase{{0xFF}, 0, 0}));

TEST(BitReader, ByteReadsSkipTheRestOfAPartlyReadByte)
{
    const uint8_t data[] = {0xE0, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    BitReader r(data);
    EXPECT_EQ(r.readUB(3), 7u);
    // The five unread bits of 0xE0 are dropped, so the number starts at the second byte, low byte
    // first.
    EXPECT_EQ(r.readU16(), 0x1234u);
    EXPECT_EQ(r.readU32(), 0x12345678u);
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(r.ok());
}

TEST(BitReader, AnOverrunIsStickyAndLaterReadsGiveZero)
{
    const uint8_t data[] = {0x01, 0x02, 0x03};
    // The second argument is the offset of the data within a larger input; error messages count
    // from it.
    BitReader r(data, 100);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_FALSE(r.ok());
    const std::string first = r.error();
    EXPECT_NE(first.find("offset 100"), std::string::npos) << first;
    // The data would satisfy these, but the reader has failed.
    EXPECT_EQ(r.readU8(), 0u);
    EXPECT_EQ(r.readUB(1), 0u);
    // The first error is kept, since it names the original cause.
    r.fail("a later reason");
    EXPECT_EQ(r.error(), first);
}

TEST(BitReader, BitFieldPastTheEndFails)
{
    const uint8_t data[] = {0xFF};
    BitReader r(data);
    EXPECT_EQ(r.readUB(5), 31u);
    // Three bits are left for a field of four; the result is 0, not the bits that were there.
    EXPECT_EQ(r.readUB(4), 0u);
    EXPECT_FALSE(r.ok());
}

TEST(BitReader, FieldsWiderThan32BitsFail)
{
    // Eight bytes would be enough for 33 bits, so only the width can cause the failure.
    const uint8_t data[8] = {};
    BitReader r(data);
    r.readUB(33);
    EXPECT_FALSE(r.ok());
}

TEST(BitReader, StringsNeedTheirTerminator)
{
    const uint8_t good[] = {'a', 'b', 0, 'c'};
    BitReader r(good);
    EXPECT_EQ(r.readString(), "ab");
    EXPECT_EQ(r.readU8(), 'c');
    EXPECT_TRUE(r.ok());

    const uint8_t bad[] = {'a', 'b'};
    BitReader b(bad);
    // The characters before the missing terminator are not returned.
    EXPECT_EQ(b.readString(), "");
    EXPECT_FALSE(b.ok());
    EXPECT_NE(b.error().find("unterminated"), std::string::npos);
}

TEST(BitReader, SubReaderIsBoundedAndTheParentSkipsIt)
{
    const uint8_t data[] = {1, 2, 3, 4, 5};
    BitReader r(data);
    r.readU8();
    // The sub-reader covers bytes 2 and 3 but still counts offsets from the parent's start. Its
    // overrun stays its own: the parent remains usable and continues at byte 4.
    BitReader s = r.sub(2);
    EXPECT_EQ(s.absoluteOffset(), 1u);
    EXPECT_EQ(s.readU16(), 0x0302u);
    EXPECT_EQ(s.readU8(), 0u);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.readU8(), 4u);

    // Only one byte is left, so asking for ten fails the parent as well as the new reader.
    BitReader tooLong = r.sub(10);
    EXPECT_FALSE(tooLong.ok());
    EXPECT_FALSE(r.ok());
}

TEST(BitReader, SeekStaysInsideTheData)
{
    const uint8_t data[] = {1, 2, 3};
    BitReader r(data);
    r.seek(2);
    EXPECT_EQ(r.readU8(), 3u);
    r.seek(4);
    EXPECT_FALSE(r.ok());
}

TEST(BitWriter, MirrorsTheReaderForRandomFields)
{
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 rng(1234);
    struct Field {
        bool isSigned;
        unsigned bits;
        int64_t value;
    };
    std::vector<Field> fields;
    BitWriter w;
    for (int i = 0; i < 2000; ++i) {
        Field f;
        f.isSigned = rng() & 1;
        f.bits = rng() % 33;
        if (f.bits == 0) {
            f.value = 0;
        } else if (f.isSigned) {
            // A signed field of n bits runs from -2^(n-1) to 2^(n-1) - 1, so -4 to 3 for three
            // bits. The sums are done in 64 bits because width 32 has a range of 2^32 values.
            const int64_t lo = -(int64_t(1) << (f.bits - 1));
            const int64_t hi = (int64_t(1) << (f.bits - 1)) - 1;
            f.value = lo + int64_t(rng() % uint64_t(hi - lo + 1));
        } else {
            // At width 32 the shift is by 32, which is defined only for the 64-bit type.
            f.value = int64_t(uint64_t(rng()) & ((uint64_t(1) << f.bits) - 1));
        }
        if (f.isSigned)
            w.writeSB(static_cast<int32_t>(f.value), f.bits);
        else
            w.writeUB(static_cast<uint32_t>(f.value), f.bits);
        fields.push_back(f);
    }
    ASSERT_TRUE(w.ok()) << w.error();
    const Bytes bytes = w.take();
    BitReader r(bytes);
    for (const auto &f : fields) {
        const int64_t got = f.isSigned ? int64_t(r.readSB(f.bits)) : int64_t(r.readUB(f.bits));
        ASSERT_EQ(got, f.value) << "width " << f.bits;
    }
    EXPECT_TRUE(r.ok());
}

struct OverflowCase {
    const char *name;
    std::function<void(BitWriter &)> write;
};

class BitWriterOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(BitWriterOverflow, FailsInsteadOfTruncating)
{
    BitWriter w;
    GetParam().write(w);
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.error().empty());
}

// Three bits hold 0 to 7 unsigned and -4 to 3 signed, so 8, 4 and -5 are each the first value that
// does not fit. The -32768 term needs 16 bits and INT_MIN needs 32, one more than their records
// allow.
INSTANTIATE_TEST_SUITE_P(Fields, BitWriterOverflow,
    ::testing::Values(OverflowCase{"unsigned", [](BitWriter &w) { w.writeUB(8, 3); }},
        OverflowCase{"signedPositive", [](BitWriter &w) { w.writeSB(4, 3); }},
        OverflowCase{"signedNegative", [](BitWriter &w) { w.writeSB(-5, 3); }},
        // Colour transform terms have at most 15 bits.
        OverflowCase{"cxform", [](BitWriter &w) { w.writeCxForm(CxForm{.redMult = -32768}, false); }},
        // Rectangle fields have at most 31 bits.
        OverflowCase{"rect", [](BitWriter &w) { w.writeRect(Rect{Twips{INT_MIN}, Twips{0}, Twips{0}, Twips{0}}); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BitWriter, CompositeRecordsReadBackEqual)
{
    // The last rectangle holds both ends of a signed 31-bit field, the widest that can be written.
    const Rect rects[] = {Rect{}, Rect{Twips{-20}, Twips{11000}, Twips{-1}, Twips{8000}}, Rect{Twips{-(1 << 30)}, Twips{(1 << 30) - 1}, Twips{0}, Twips{1}}};
    Matrix rotated;
    rotated.scaleX = -70000;
    rotated.scaleY = 3;
    rotated.rotateSkew0 = 46341;
    rotated.rotateSkew1 = -46341;
    rotated.translateX = Twips{-123456};
    rotated.translateY = Twips{7};
    Matrix skewOnly;
    // One skew term is zero and the other is not, so the pair must be stored even though half of
    // it is zero.
    skewOnly.rotateSkew1 = 1;
    const Matrix matrices[] = {Matrix{}, rotated, skewOnly};
    const CxForm cx{.redMult = 128, .greenMult = -256, .blueMult = 256, .alphaMult = 64, .redAdd = -255, .greenAdd = 0, .blueAdd = 10, .alphaAdd = 255};

    BitWriter w;
    for (const auto &r : rects)
        w.writeRect(r);
    for (const auto &m : matrices)
        w.writeMatrix(m);
    w.writeCxForm(cx, true);
    w.writeCxForm(cx, false);
    ASSERT_TRUE(w.ok()) << w.error();
    const Bytes bytes = w.take();
    BitReader r(bytes);
    for (const auto &rect : rects)
        EXPECT_EQ(r.readRect(), rect);
    for (const auto &m : matrices)
        EXPECT_EQ(r.readMatrix(), m);
    EXPECT_EQ(r.readCxForm(true), cx);
    // Without alpha the two alpha terms are not stored, so they come back as the neutral values:
    // multiply by one, add zero.
    CxForm noAlpha = cx;
    noAlpha.alphaMult = CxForm::multOne;
    noAlpha.alphaAdd = 0;
    EXPECT_EQ(r.readCxForm(false), noAlpha);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

} // namespace
