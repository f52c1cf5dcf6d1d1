/*
 * Builds a complete movie in memory as an ordered list of SWF tags, using only arithmetic, so each
 * call gives the same content. Small helpers make shapes, fills, matrices and placement tags, and
 * movie() strings them together. Order matters: a character is defined before a tag places it, and
 * a depth is filled before it is moved. Character ids and depths are handed out by running
 * counters in movie(), except for the fonts and texts, whose ids are fixed. Lengths are in twips,
 * 20 to a pixel.
 */
#pragma once

// A movie built like the idle animation: a 550x300 stage at 12 fps, 704 frames, vector scenery
// with curves and gradients, static text in three embedded fonts and three animated symbols of
// 6, 8 and 61 frames. Stands in for the real one where it is not built in.

#include "format/types.h"

#include <cmath>
#include <memory>

namespace idlelike {

using namespace swf;

// The code and the body are set independently, so the caller must pass a pair that belongs
// together.
inline Tag makeTag(TagCode code, TagBody body)
{
    Tag t;
    t.code = code;
    t.body = std::move(body);
    return t;
}

// A closed blob of `points` curved edges around (cx, cy), radius r (twips), with an outline.
inline DefineShape blob(uint16_t id, int cx, int cy, int r, int points, FillStyle fill, double wobble)
{
    DefineShape s;
    s.version = 3;
    s.shapeId = id;
    // Twice the radius leaves room for the outward bulges: with the largest wobble used here, 0.4,
    // control points reach 1.4 r.
    s.shapeBounds = Rect{Twips{cx - 2 * r}, Twips{cx + 2 * r}, Twips{cy - 2 * r}, Twips{cy + 2 * r}};
    s.shapes.fillStyles.push_back(fill);
    s.shapes.lineStyles.push_back(LineStyle{Twips{40}, Rgba{30, 30, 60, 255}});
    auto pt = [&](double a, double rr) {
        return std::pair<int, int>{cx + int(std::lround(std::cos(a) * rr)), cy + int(std::lround(std::sin(a) * rr))};
    };
    auto [x0, y0] = pt(0, r);
    StyleChangeRecord sc;
    sc.stateMoveTo = true;
    sc.moveDeltaX = Twips{x0};
    sc.moveDeltaY = Twips{y0};
    // Style indices count from 1. The angle grows clockwise on screen because y points down, so
    // the inside lies to the right of each edge, the side that fillStyle1 paints.
    sc.stateFillStyle1 = true;
    sc.fillStyle1 = 1;
    sc.stateLineStyle = true;
    sc.lineStyle = 1;
    s.shapes.records.push_back(sc);
    int px = x0, py = y0;
    for (int i = 0; i < points; ++i) {
        const double a0 = 2 * M_PI * i / points, a1 = 2 * M_PI * (i + 1) / points;
        // The control point sits at the middle angle, pulled in on even edges and pushed out on
        // odd ones: r 600 with wobble 0.25 gives 450 and 750.
        auto [cxp, cyp] = pt((a0 + a1) / 2, r * (1.0 + wobble * ((i % 2) ? 1 : -1)));
        // The last edge reuses the start point itself, so the outline closes whatever the rounding
        // does.
        auto [ax, ay] = i + 1 == points ? std::pair<int, int>{x0, y0} : pt(a1, r);
        // Deltas are taken between rounded absolute points, so rounding errors do not add up along
        // the outline.
        s.shapes.records.push_back(CurvedEdgeRecord{Twips{cxp - px}, Twips{cyp - py}, Twips{ax - cxp}, Twips{ay - cyp}});
        px = ax;
        py = ay;
    }
    return s;
}

inline FillStyle solid(uint8_t r, uint8_t g, uint8_t b)
{
    FillStyle f;
    f.color = Rgba{r, g, b, 255};
    return f;
}

inline FillStyle radial(Rgba a, Rgba b, int cx, int cy, int r)
{
    FillStyle f;
    f.type = FillStyleType::RadialGradient;
    f.gradient.records = {GradRecord{0, a}, GradRecord{255, b}};
    // The SWF gradient square reaches 16384 units from its centre and the scale is 16.16 fixed
    // point, so r 900 gives 3600.
    f.gradientMatrix.scaleX = f.gradientMatrix.scaleY = int32_t(65536.0 * r / 16384.0);
    f.gradientMatrix.translateX = Twips{cx};
    f.gradientMatrix.translateY = Twips{cy};
    return f;
}

// Rotation is in radians and the scale is uniform. The factors are 16.16 fixed point, so the
// defaults give 65536 and no skew.
inline Matrix at(int x, int y, double rotation = 0, double scale = 1)
{
    Matrix m;
    m.scaleX = m.scaleY = int32_t(65536 * scale * std::cos(rotation));
    m.rotateSkew0 = int32_t(65536 * scale * std::sin(rotation));
    m.rotateSkew1 = -m.rotateSkew0;
    m.translateX = Twips{x};
    m.translateY = Twips{y};
    return m;
}

inline Tag place(uint16_t depth, uint16_t id, Matrix m)
{
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    return makeTag(TagCode::PlaceObject2, p);
}

// Names no character: the one already at this depth stays and only its matrix changes, so place()
// must have filled the depth in an earlier tag.
inline Tag moveTo(uint16_t depth, Matrix m)
{
    PlaceObject2 p;
    p.move = true;
    p.depth = depth;
    p.matrix = m;
    return makeTag(TagCode::PlaceObject2, p);
}

inline Tag show() { return makeTag(TagCode::ShowFrame, ShowFrame{}); }

// A font of `glyphs` blob-shaped glyphs, and a line of text using it.
inline void addFontAndText(std::vector<Tag> &tags, uint16_t fontId, uint16_t textId, int glyphs, int y, Rgba color)
{
    DefineFont2 font;
    font.fontId = fontId;
    font.fontName = "Font" + std::to_string(fontId);
    for (int g = 0; g < glyphs; ++g) {
        DefineShape s = blob(0, 400, -400, 300 + 10 * g, 6 + g % 5, solid(0, 0, 0), 0.2);
        Shape glyph;
        glyph.records = s.shapes.records;
        // Glyphs carry no line style table, so the outline selection is dropped. This relies on
        // blob() pushing its style change first.
        std::get<StyleChangeRecord>(glyph.records[0]).stateLineStyle = false;
        font.glyphShapes.push_back(glyph);
        font.codeTable.push_back(uint16_t('A' + g));
    }
    tags.push_back(makeTag(TagCode::DefineFont2, font));
    DefineText text;
    text.version = 1;
    text.characterId = textId;
    text.textBounds = Rect{Twips{0}, Twips{11000}, Twips{y - 600}, Twips{y + 100}};
    TextRecord rec;
    rec.fontId = fontId;
    rec.textHeight = Twips{480};
    rec.textColor = color;
    rec.xOffset = Twips{600};
    rec.yOffset = Twips{y};
    // Glyph indices wrap when the font has fewer than 24: with 14 glyphs, the 15th letter is glyph
    // 0 again. The line ends at 600 + 24 * 420 = 10680, inside the 11000 bounds.
    for (int i = 0; i < 24; ++i)
        rec.glyphEntries.push_back(GlyphEntry{uint32_t(i % glyphs), 420});
    text.textRecords.push_back(rec);
    tags.push_back(makeTag(TagCode::DefineText, text));
}

inline std::shared_ptr<const Movie> movie()
{
    std::vector<Tag> tags;
    tags.push_back(makeTag(TagCode::SetBackgroundColor, SetBackgroundColor{Rgba{255, 255, 255, 255}}));
    // Scenery: 16 shapes, some with gradients.
    uint16_t id = 1;
    // Ids 1 to 16 go to the scenery and 17 to 25 to the symbols and their parts; adding shapes
    // must keep the counter below 100, where the font ids begin.
    std::vector<uint16_t> scenery;
    for (int i = 0; i < 16; ++i) {
        const int cx = 700 + (i % 8) * 1300, cy = 1200 + (i / 8) * 3600;
        // Every third shape gets a gradient centred on itself. The red of the solid ones wraps at
        // 256: i = 7 gives 280, stored as 24.
        FillStyle f = i % 3 == 0 ? radial(Rgba{255, 240, 200, 255}, Rgba{40, 120, 220, 255}, cx, cy, 900)
                                 : solid(uint8_t(40 * i), uint8_t(200 - 9 * i), 180);
        tags.push_back(makeTag(TagCode::DefineShape3, blob(id, cx, cy, 600 + 30 * i, 8 + i % 7, f, 0.25)));
        scenery.push_back(id++);
    }
    addFontAndText(tags, 100, 101, 26, 2600, Rgba{20, 20, 120, 255});
    addFontAndText(tags, 102, 103, 20, 3400, Rgba{120, 20, 20, 255});
    addFontAndText(tags, 104, 105, 14, 4200, Rgba{20, 120, 20, 255});
    // Three animated symbols of 6, 8 and 61 frames, each turning and moving two parts.
    const int lengths[] = {6, 8, 61};
    std::vector<uint16_t> symbols;
    for (int s = 0; s < 3; ++s) {
        const uint16_t partA = id++, partB = id++;
        tags.push_back(makeTag(TagCode::DefineShape3, blob(partA, 0, 0, 500, 10, radial(Rgba{255, 200, 0, 255}, Rgba{200, 60, 0, 255}, 0, 0, 500), 0.3)));
        tags.push_back(makeTag(TagCode::DefineShape3, blob(partB, 0, 0, 250, 6, solid(60, 60, 200), 0.4)));
        DefineSprite sprite;
        sprite.spriteId = id++;
        sprite.frameCount = uint16_t(lengths[s]);
        for (int f = 0; f < lengths[s]; ++f) {
            // One full turn per loop, so the step from the last frame back to the first equals the
            // others: 60 degrees with 6 frames.
            const double a = 2 * M_PI * f / lengths[s];
            if (f == 0) {
                sprite.controlTags.push_back(place(1, partA, at(0, 0)));
                sprite.controlTags.push_back(place(2, partB, at(400, 0)));
            } else {
                sprite.controlTags.push_back(moveTo(1, at(0, 0, a)));
                // The second part circles the first at 400 twips while turning the opposite way.
                sprite.controlTags.push_back(moveTo(2, at(int(400 * std::cos(a)), int(400 * std::sin(a)), -a)));
            }
            sprite.controlTags.push_back(show());
        }
        // The id is read here because the next line moves the sprite away.
        symbols.push_back(sprite.spriteId);
        tags.push_back(makeTag(TagCode::DefineSprite, std::move(sprite)));
    }
    // The root: scenery and text placed once, the symbols wandering for 704 frames.
    uint16_t depth = 1;
    for (uint16_t sid : scenery)
        tags.push_back(place(depth++, sid, at(0, 0)));
    for (uint16_t tid : {101, 103, 105})
        tags.push_back(place(depth++, tid, at(0, 0)));
    // Scenery takes depths 1 to 16 and text 17 to 19, so the symbols start at 20 and are drawn on
    // top.
    const uint16_t firstSymbolDepth = depth;
    for (int f = 0; f < 704; ++f) {
        for (int s = 0; s < 3; ++s) {
            // x swings once and y twice over the 704 frames, so each path closes on itself; adding
            // s keeps the three symbols apart.
            const double t = 2 * M_PI * f / 704.0 + s;
            const Matrix m = at(5500 + int(4000 * std::cos(t)), 3000 + int(1800 * std::sin(2 * t)));
            tags.push_back(f == 0 ? place(uint16_t(firstSymbolDepth + s), symbols[size_t(s)], m) : moveTo(uint16_t(firstSymbolDepth + s), m));
        }
        tags.push_back(show());
    }
    tags.push_back(makeTag(TagCode::End, End{}));
    auto m = std::make_shared<Movie>();
    m->header.version = 4;
    m->header.frameSize = Rect{Twips{0}, Twips{11000}, Twips{0}, Twips{6000}};
    // The rate is 8.8 fixed point: 12 fps is stored as 3072.
    m->header.frameRate = 12 << 8;
    // Must match the number of ShowFrame tags the root loop writes.
    m->header.frameCount = 704;
    m->tags = std::move(tags);
    return m;
}

} // namespace idlelike
