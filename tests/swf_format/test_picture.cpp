// JPEG files loaded in a movie's place: which are taken, and the one-frame movie that shows one.
#include "fixtures.h"

#include "format/bitmap.h"
#include "format/jpeg.h"
#include "format/picture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace swf;

namespace {

Bytes photo(const JpegEncodeOptions &options = {})
{
    const Bitmap b = fixtures::bitmap(48, 30, [](uint32_t x, uint32_t y) { return argb(255, uint8_t(x * 5), uint8_t(y * 8), 90); });
    auto j = encodeJpeg(b, options);
    EXPECT_TRUE(j.ok()) << j.error();
    return j.ok() ? *j : Bytes{};
}

// The bytes with the frame header's marker changed (0xC0 baseline to another process).
Bytes withFrameMarker(Bytes jpeg, uint8_t marker)
{
    for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = marker;
            return jpeg;
        }
    }
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

// The bytes with the frame header's height and width set.
Bytes withSize(Bytes jpeg, uint16_t w, uint16_t h)
{
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            break;
        }
    }
    return jpeg;
}

Expected<Movie> pictureOf(const Bytes &bytes)
{
    auto owner = std::make_shared<const Bytes>(bytes);
    return pictureMovie(SharedFile{owner, *owner});
}

} // namespace

TEST(JpegPictures, ABaselineJpegIsAMovieOfOneFrameShowingIt)
{
    const Bytes file = photo();
    Expected<Movie> movie = pictureOf(file);
    ASSERT_TRUE(movie.ok()) << movie.error();
    EXPECT_TRUE(movie->picture);
    EXPECT_EQ(movie->header.frameSize, (Rect{Twips{0}, Twips{48 * 20}, Twips{0}, Twips{30 * 20}}));
    EXPECT_EQ(movie->header.frameCount, 1);
    EXPECT_EQ(movie->header.fileLength, file.size());

    // The tags: the picture, a rectangle of its size filled with it unrepeated and a pixel to
    // twenty twips, placed once, one frame.
    ASSERT_EQ(movie->tags.size(), 5u);
    const auto *bits = std::get_if<DefineBitsJPEG2>(&movie->tags[0].body);
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(bits->imageData == file);
    const auto *shape = std::get_if<DefineShape>(&movie->tags[1].body);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->shapeBounds, movie->header.frameSize);
    ASSERT_EQ(shape->shapes.fillStyles.size(), 1u);
    const FillStyle &fill = shape->shapes.fillStyles[0];
    EXPECT_EQ(fill.type, FillStyleType::ClippedBitmap);
    EXPECT_EQ(fill.bitmapId, bits->characterId);
    EXPECT_DOUBLE_EQ(fill.bitmapMatrix.a(), 20.0);
    EXPECT_DOUBLE_EQ(fill.bitmapMatrix.d(), 20.0);
    EXPECT_FALSE(fill.bitmapMatrix.hasRotate());
    const auto *place = std::get_if<PlaceObject2>(&movie->tags[2].body);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->characterId, shape->shapeId);
    EXPECT_FALSE(place->matrix.has_value());
    EXPECT_TRUE(std::holds_alternative<ShowFrame>(movie->tags[3].body));
    EXPECT_TRUE(std::holds_alternative<End>(movie->tags[4].body));

    // The picture decodes as the file does.
    auto fromTag = decodeDefineBitsJPEG2(*bits);
    auto fromFile = decodeJpeg(file);
    ASSERT_TRUE(fromTag.ok() && fromFile.ok());
    EXPECT_TRUE(*fromTag == *fromFile);

    // And the movie writes out as a file like any other.
    EXPECT_EQ(fixtures::readClean(fixtures::write(*movie)).tags.size(), 5u);
}

TEST(JpegPictures, OnlyWholeBaselineJpegsAreTaken)
{
    const Bytes baseline = photo();
    const Bytes progressive = photo(JpegEncodeOptions{.progressive = true});
    ASSERT_TRUE(decodeJpeg(progressive).ok()) << "a progressive file, decodable but refused";
    const Bytes swf = fixtures::write(fixtures::movie({}));
    const struct
    {
        const char *what;
        Bytes bytes;
    } refused[] = {
        {"progressive", progressive},
        {"arithmetic coding", withFrameMarker(baseline, 0xC9)},
        {"lossless", withFrameMarker(baseline, 0xC3)},
        {"cut in its tables", Bytes(baseline.begin(), baseline.begin() + 40)},
        {"no pixels", withSize(baseline, 0, 30)},
        {"larger than allowed", withSize(baseline, 60000, 60000)},
        {"start of image only", Bytes{0xFF, 0xD8, 0xFF}},
        {"a movie", swf},
        {"PNG", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}},
        {"nothing", Bytes{}},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(pictureOf(c.bytes).ok()) << c.what;

    // Extended sequential frames (SOF1) are baseline enough; stray markers ahead of the image, as
    // some tools leave them, are skipped as in the movies' own JPEGs.
    for (const Bytes &taken : {withFrameMarker(baseline, 0xC1), fixtures::concat({{0xFF, 0xD8, 0xFF, 0xD9}, baseline})})
        EXPECT_TRUE(pictureOf(taken).ok());

    EXPECT_TRUE(looksLikeJpeg(baseline));
    EXPECT_FALSE(looksLikeJpeg(swf));
}
