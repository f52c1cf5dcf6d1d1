/*
 * Checks the JPEG and lossless bitmap decoders. Most tests make a picture, encode it with the
 * project's own encoder, decode it and compare: JPEG colours within a tolerance because the format
 * is lossy, lossless pixels exactly. Hand-written rows pin the lossless layouts independently of
 * the encoder. Altered or oversized streams must come back as a failed result with an error,
 * except where the decoder can still fill the whole picture.
 */
#include "fixtures.h"

#include "format/bitmap.h"
#include "format/jpeg.h"
#include "format/writer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace swf;

namespace {

// Full alpha makes the plain and premultiplied colours equal. The ramps are smooth, which JPEG
// keeps well; at width 40 the last column has red 39 * 255 / 40 = 248.
Bitmap gradientPicture(uint32_t w = 40, uint32_t h = 24)
{
    return fixtures::bitmap(w, h, [&](uint32_t x, uint32_t y) { return argb(255, uint8_t(x * 255 / w), uint8_t(y * 255 / h), 128); });
}

// Gives the largest difference in any one channel of any pixel. The loop runs over a's pixels, so
// b must have at least as many.
int maxChannelDifference(const Bitmap &a, const Bitmap &b)
{
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const uint32_t p = a.pixels[i], q = b.pixels[i];
        for (int shift : {0, 8, 16, 24})
            worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
    return worst;
}

Bytes encoded(const Bitmap &b)
{
    auto j = encodeJpeg(b, 95);
    // An ASSERT would return without a value, which this function cannot do, so a failure is
    // recorded and empty bytes are returned.
    EXPECT_TRUE(j.ok()) << j.error();
    return j.ok() ? *j : Bytes{};
}

// Splits a JPEG into the table block (SOI, DQT, DHT, EOI) and the rest (SOI, frame, scan, EOI),
// as SWF's JPEGTables and DefineBits store them.
std::pair<Bytes, Bytes> splitTables(const Bytes &jpeg)
{
    // Each half gets its own start marker because each is stored as a stream of its own.
    Bytes tables{0xFF, 0xD8};
    Bytes image{0xFF, 0xD8};
    size_t pos = 2;
    while (pos < jpeg.size()) {
        const uint8_t marker = jpeg[pos + 1];
        // After the start-of-scan marker comes compressed data whose extent no length field gives,
        // so everything to the end, including the end marker, is copied at once.
        if (marker == 0xDA) {
            image.insert(image.end(), jpeg.begin() + pos, jpeg.end());
            break;
        }
        // The length is big-endian and counts its own two bytes but not the marker's two, so a
        // whole segment takes 2 + len bytes.
        const size_t len = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        Bytes &to = (marker == 0xDB || marker == 0xC4) ? tables : image;
        to.insert(to.end(), jpeg.begin() + pos, jpeg.begin() + pos + 2 + len);
        pos += 2 + len;
    }
    tables.push_back(0xFF);
    tables.push_back(0xD9);
    return {tables, image};
}

TEST(Jpeg, EncodesAndDecodesCloseToTheOriginal)
{
    const Bitmap picture = gradientPicture();
    auto decoded = decodeJpeg(encoded(picture));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, picture.width);
    EXPECT_EQ(decoded->height, picture.height);
    // The tolerance is 12 steps of 255 in the worst channel at quality 95.
    EXPECT_LE(maxChannelDifference(*decoded, picture), 12);
    auto size = jpegSize(encoded(picture));
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size->first, 40u);
    EXPECT_EQ(size->second, 24u);
}

TEST(Jpeg, SeparateTablesAndStrayMarkersDecodeLikeTheWholeImage)
{
    const Bytes whole = encoded(gradientPicture());
    auto reference = decodeJpeg(whole);
    ASSERT_TRUE(reference.ok());
    const auto [tables, image] = splitTables(whole);
    // A split that found no tables would leave just the four bytes of start and end markers.
    ASSERT_GT(tables.size(), 100u);

    const JPEGTables jpegTables{tables};
    auto bits = decodeDefineBits(DefineBits{1, image}, &jpegTables);
    ASSERT_TRUE(bits.ok()) << bits.error();
    // The same compressed data goes through the same decoder, so the pixels must be identical,
    // with no tolerance.
    EXPECT_TRUE(*bits == *reference);

    // The image alone has no tables: libjpeg must refuse it, not crash.
    EXPECT_FALSE(decodeDefineBits(DefineBits{1, image}, nullptr).ok());

    // Early files put an end/start pair before the image, and in JPEG2 tags the (possibly
    // empty) table block and the image follow each other in one stream.
    const Bytes leadingPair = fixtures::concat({{0xFF, 0xD9, 0xFF, 0xD8}, whole});
    const Bytes tablesThenImage = fixtures::concat({tables, image});
    const Bytes emptyTablesFirst = fixtures::concat({{0xFF, 0xD8, 0xFF, 0xD9}, whole});
    // In all three streams an end marker stands before the frame, so a decoder that stopped at the
    // first one would find no picture.
    for (const Bytes &data : {leadingPair, tablesThenImage, emptyTablesFirst}) {
        auto d = decodeDefineBitsJPEG2(DefineBitsJPEG2{2, data});
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_TRUE(*d == *reference);
    }
}

TEST(Jpeg, DamagedDataFailsOrDecodesWithoutCrashing)
{
    const Bytes whole = encoded(gradientPicture());
    EXPECT_FALSE(decodeJpeg(Bytes{}).ok());
    EXPECT_FALSE(decodeJpeg(Bytes{1, 2, 3, 4}).ok());
    EXPECT_FALSE(decodeJpeg(Bytes(whole.begin(), whole.begin() + 30)).ok()); // cut in the tables

    // Cut inside the scan: libjpeg fills the rest, the size is kept.
    auto cut = decodeJpeg(Bytes(whole.begin(), whole.end() - whole.size() / 4));
    ASSERT_TRUE(cut.ok()) << cut.error();
    EXPECT_EQ(cut->width, 40u);

    // A frame header claiming 60000 x 60000 pixels is refused before any pixel memory is taken.
    Bytes huge = whole;
    // In the baseline frame header FF C0 is followed by two length bytes and one precision byte,
    // which puts the height at i + 5 and the width at i + 7. 0xEA60 is 60000. The search starts
    // after the start marker.
    for (size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA;
            huge[i + 6] = 0x60;
            huge[i + 7] = 0xEA;
            huge[i + 8] = 0x60;
            break;
        }
    }
    auto big = decodeJpeg(huge);
    ASSERT_FALSE(big.ok());
    EXPECT_NE(big.error().find("larger than allowed"), std::string::npos) << big.error();
}

TEST(JpegTags, Jpeg3AlphaIsAppliedAndPremultiplied)
{
    const Bitmap picture = fixtures::bitmap(16, 8, [](uint32_t x, uint32_t y) {
        // x * 16 + y differs for all 128 pixels and runs from 0 to 247, so an alpha value put on
        // the wrong pixel would show.
        return premultiply(uint8_t(x * 16 + y), 200, 100, 50);
    });
    auto tag = encodeDefineBitsJPEG3(4, picture, 100);
    ASSERT_TRUE(tag.ok()) << tag.error();
    auto decoded = decodeDefineBitsJPEG3(*tag);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t p = decoded->pixel(x, y);
            ASSERT_EQ(alphaOf(p), x * 16 + y);
            EXPECT_LE(redOf(p), alphaOf(p)); // premultiplied
            // Alpha is stored losslessly and compared exactly above, but the colour has been
            // through JPEG. At alpha 100 the expected red is 200 * 100 / 255, about 78, give or
            // take 8.
            EXPECT_NEAR(redOf(p), 200.0 * alphaOf(p) / 255, 8);
        }
    }

    DefineBitsJPEG3 noAlpha = *tag;
    // An empty alpha block means an opaque picture, not an error.
    noAlpha.bitmapAlphaData.clear();
    auto opaque = decodeDefineBitsJPEG3(noAlpha);
    ASSERT_TRUE(opaque.ok());
    EXPECT_EQ(alphaOf(opaque->pixel(0, 0)), 255);

    DefineBitsJPEG3 shortAlpha = *tag;
    // Ten alpha bytes cannot cover 128 pixels.
    shortAlpha.bitmapAlphaData = deflateBytes(Bytes(10, 0x80));
    EXPECT_FALSE(decodeDefineBitsJPEG3(shortAlpha).ok());
}

TEST(JpegTags, LaterFormatsInJpegTagsAreRefusedByName)
{
    // The data opens with the eight-byte PNG signature, which is what the decoder has to
    // recognise.
    auto png = decodeDefineBitsJPEG2(DefineBitsJPEG2{1, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}});
    ASSERT_FALSE(png.ok());
    EXPECT_NE(png.error().find("PNG"), std::string::npos);
}

struct LosslessCase {
    const char *name;
    uint8_t version;
    BitmapFormat format;
    uint16_t width, height;
    // The number of colours less one, so 1 stands for a table of two; the direct formats have no
    // table and use 0.
    uint8_t colorTableSize;
    Bytes raw; // before compression
    std::vector<uint32_t> expected;
};

class LosslessDecode : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessDecode, GivesPremultipliedPixels)
{
    const auto &c = GetParam();
    DefineBitsLossless tag{c.version, 1, c.format, c.width, c.height, c.colorTableSize, deflateBytes(c.raw)};
    auto bmp = decodeDefineBitsLossless(tag);
    ASSERT_TRUE(bmp.ok()) << bmp.error();
    EXPECT_EQ(bmp->width, c.width);
    EXPECT_EQ(bmp->height, c.height);
    EXPECT_EQ(bmp->pixels, c.expected);

    // One byte short of what the size needs is an error, not a read past the data.
    Bytes shortRaw(c.raw.begin(), c.raw.end() - 1);
    // In the rows that are padded the dropped byte is only padding, so this also checks that
    // padding must be present.
    tag.zlibBitmapData = deflateBytes(shortRaw);
    EXPECT_FALSE(decodeDefineBitsLossless(tag).ok());
}

// PaletteRgb has two 3-byte colours and then two 4-byte rows; index 5 gives transparent 0. In
// Rgb15, 0x4210 holds 16 in each channel, which scales from 31 to 255 as 132. Rgb24 ignores the
// first byte of each pixel. The second Argb pixel has alpha 10, so red 200 drops to 10 while 5 and
// 10 stay.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessDecode,
    ::testing::Values(
        // 3 x 2 colour-mapped: rows padded to 4 bytes; index 5 lies past the 2-colour table.
        LosslessCase{"PaletteRgb", 1, BitmapFormat::ColorMapped8, 3, 2, 1,
            {10, 20, 30, 40, 50, 60, /*row 0*/ 0, 1, 0, 0xEE, /*row 1*/ 1, 5, 1, 0xEE},
            {argb(255, 10, 20, 30), argb(255, 40, 50, 60), argb(255, 10, 20, 30), argb(255, 40, 50, 60), 0, argb(255, 40, 50, 60)}},
        LosslessCase{"PaletteRgba", 2, BitmapFormat::ColorMapped8, 1, 2, 1,
            {100, 50, 0, 128, 0, 0, 0, 0, /*rows*/ 0, 0, 0, 0, 1, 0, 0, 0}, {argb(128, 100, 50, 0), 0}},
        // 15-bit: 3 pixels = 6 bytes, padded to 8 per row; big-endian 0RRRRRGGGGGBBBBB.
        LosslessCase{"Rgb15", 1, BitmapFormat::Rgb15, 3, 1, 0, {0x7C, 0x00, 0x03, 0xE0, 0x42, 0x10, 0xEE, 0xEE},
            {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 132, 132, 132)}},
        LosslessCase{"Rgb24", 1, BitmapFormat::Rgb32, 2, 1, 0, {0x00, 1, 2, 3, 0x77, 4, 5, 6}, {argb(255, 1, 2, 3), argb(255, 4, 5, 6)}},
        // Premultiplied ARGB; a colour above its alpha (damage) is clamped.
        LosslessCase{"Argb", 2, BitmapFormat::Rgb32, 2, 1, 0, {128, 100, 50, 0, 10, 200, 5, 10}, {argb(128, 100, 50, 0), argb(10, 10, 5, 10)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LosslessDecode, RefusesWhatCannotBeRightWithoutAllocating)
{
    // At 4 bytes a pixel this claims about 17 GB, and the error must be about the size, not about
    // the short data.
    DefineBitsLossless huge{1, 1, BitmapFormat::Rgb32, 65535, 65535, 0, deflateBytes(Bytes(100, 0))};
    auto r = decodeDefineBitsLossless(huge);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("larger than allowed"), std::string::npos);

    // The 15-bit format exists only in version 1 of the tag.
    DefineBitsLossless rgb15v2{2, 1, BitmapFormat::Rgb15, 1, 1, 0, deflateBytes(Bytes(4, 0))};
    EXPECT_FALSE(decodeDefineBitsLossless(rgb15v2).ok());

    DefineBitsLossless garbage{1, 1, BitmapFormat::Rgb32, 1, 1, 0, {1, 2, 3, 4, 5}};
    EXPECT_FALSE(decodeDefineBitsLossless(garbage).ok());

    // A zlib stream that would inflate far past the bitmap stops at the bitmap's size.
    DefineBitsLossless bomb{1, 1, BitmapFormat::Rgb32, 4, 4, 0, deflateBytes(Bytes(50u << 20, 0))};
    auto b = decodeDefineBitsLossless(bomb);
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b->pixels.size(), 16u);
}

TEST(LosslessEncode, EncodedBitmapsDecodeToTheSamePixels)
{
    struct Case {
        const char *name;
        Bitmap bitmap;
        bool allowPalette;
        uint8_t version;
        BitmapFormat format;
    };
    // All 35 pixels differ, yet they fit a 256-entry palette, so this picture can take either path
    // depending on allowPalette.
    const Bitmap fewColorsOpaque = fixtures::bitmap(7, 5, [](uint32_t x, uint32_t y) { return argb(255, uint8_t(x * 30), uint8_t(y), 0); });
    const Bitmap fewColorsAlpha = fixtures::bitmap(7, 5, [](uint32_t x, uint32_t) { return premultiply(uint8_t(x * 40), 255, 0, 0); });
    // This has more than 256 colours, so the encoder must choose direct pixels although a palette
    // is allowed.
    const Bitmap manyColors = fixtures::bitmap(30, 20, [](uint32_t x, uint32_t y) { return premultiply(uint8_t(x * 8 + y), uint8_t(x), uint8_t(y * 10), 77); });
    const Case cases[] = {
        {"palette opaque", fewColorsOpaque, true, 1, BitmapFormat::ColorMapped8},
        {"palette alpha", fewColorsAlpha, true, 2, BitmapFormat::ColorMapped8},
        {"direct opaque", fewColorsOpaque, false, 1, BitmapFormat::Rgb32},
        {"direct alpha", manyColors, true, 2, BitmapFormat::Rgb32},
    };
    for (const auto &c : cases) {
        auto tag = encodeDefineBitsLossless(9, c.bitmap, c.allowPalette);
        ASSERT_TRUE(tag.ok()) << c.name;
        // The version follows the alpha: 1 for an opaque picture, 2 when any pixel is translucent.
        EXPECT_EQ(tag->version, c.version) << c.name;
        EXPECT_EQ(tag->bitmapFormat, c.format) << c.name;
        auto back = decodeDefineBitsLossless(*tag);
        ASSERT_TRUE(back.ok()) << c.name << ": " << back.error();
        EXPECT_TRUE(*back == c.bitmap) << c.name;
    }
}

} // namespace
