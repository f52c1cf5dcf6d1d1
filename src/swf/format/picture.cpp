#include "picture.h"

#include "jpeg.h"

namespace swf {

namespace {

constexpr uint16_t kBitmapId = 1;
constexpr uint16_t kShapeId = 2;

Tag tagOf(TagCode code, TagBody body)
{
    Tag t;
    t.code = code;
    t.body = std::move(body);
    return t;
}

} // namespace

bool looksLikeJpeg(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Expected<Movie> pictureMovie(SharedFile file)
{
    if (!looksLikeJpeg(file.bytes))
        return Error{"not a JPEG file"};
    if (file.bytes.size() > UINT32_MAX)
        return Error{"JPEG file too large"};
    Expected<JpegHeader> jpeg = readJpegHeader(file.bytes);
    if (!jpeg)
        return Error{jpeg.error()};
    if (jpeg->progressive)
        return Error{"progressive JPEG: not shown by this player"};
    if (jpeg->arithmetic)
        return Error{"arithmetic-coded JPEG: not shown by this player"};
    if (jpeg->width == 0 || jpeg->height == 0)
        return Error{"JPEG of no pixels"};

    const Twips w{int32_t(jpeg->width) * Twips::perPixel}, h{int32_t(jpeg->height) * Twips::perPixel};
    const Rect bounds{Twips{0}, w, Twips{0}, h};
    Movie movie;
    movie.picture = true;
    movie.header.fileLength = uint32_t(file.bytes.size());
    movie.header.frameSize = bounds;
    movie.header.frameCount = 1;

    DefineBitsJPEG2 bits;
    bits.characterId = kBitmapId;
    bits.imageData = SharedBytes(file.owner, file.bytes);

    // A rectangle over the picture, filled with it unrepeated, one pixel to twenty twips.
    DefineShape shape;
    shape.version = 1;
    shape.shapeId = kShapeId;
    shape.shapeBounds = bounds;
    FillStyle fill;
    fill.type = FillStyleType::ClippedBitmap;
    fill.bitmapId = kBitmapId;
    fill.bitmapMatrix.scaleX = fill.bitmapMatrix.scaleY = Twips::perPixel * Matrix::fixedOne;
    shape.shapes.fillStyles.push_back(fill);
    StyleChangeRecord start;
    start.stateMoveTo = true;
    start.stateFillStyle1 = true;
    start.fillStyle1 = 1;
    shape.shapes.records.push_back(start);
    shape.shapes.records.push_back(StraightEdgeRecord{w, Twips{0}});
    shape.shapes.records.push_back(StraightEdgeRecord{Twips{0}, h});
    shape.shapes.records.push_back(StraightEdgeRecord{-w, Twips{0}});
    shape.shapes.records.push_back(StraightEdgeRecord{Twips{0}, -h});

    PlaceObject2 place;
    place.depth = 1;
    place.characterId = kShapeId;

    movie.tags.push_back(tagOf(TagCode::DefineBitsJPEG2, std::move(bits)));
    movie.tags.push_back(tagOf(TagCode::DefineShape, std::move(shape)));
    movie.tags.push_back(tagOf(TagCode::PlaceObject2, std::move(place)));
    movie.tags.push_back(tagOf(TagCode::ShowFrame, ShowFrame{}));
    movie.tags.push_back(tagOf(TagCode::End, End{}));
    return movie;
}

} // namespace swf
