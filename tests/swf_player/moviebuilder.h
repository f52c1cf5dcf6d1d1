#pragma once

// Small movies built in memory for the player's and renderer's tests.

#include "format/types.h"

#include <optional>
#include <string>
#include <vector>

namespace testmovie {

using namespace swf;

inline Tag tag(TagCode code, TagBody body)
{
    Tag t;
    t.code = code;
    t.body = std::move(body);
    return t;
}

inline Tag showFrame() { return tag(TagCode::ShowFrame, ShowFrame{}); }

// A filled rectangle (pixels), as fill style 1 on the right of clockwise edges.
inline Tag rectShape(uint16_t id, Rgba color, int x, int y, int w, int h, uint8_t version = 3)
{
    DefineShape s;
    s.version = version;
    s.shapeId = id;
    s.shapeBounds = Rect{Twips{x * 20}, Twips{(x + w) * 20}, Twips{y * 20}, Twips{(y + h) * 20}};
    FillStyle f;
    f.color = color;
    s.shapes.fillStyles.push_back(f);
    StyleChangeRecord sc;
    sc.stateMoveTo = true;
    sc.moveDeltaX = Twips{x * 20};
    sc.moveDeltaY = Twips{y * 20};
    sc.stateFillStyle1 = true;
    sc.fillStyle1 = 1;
    s.shapes.records.push_back(sc);
    s.shapes.records.push_back(StraightEdgeRecord{Twips{w * 20}, Twips{0}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{h * 20}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{-w * 20}, Twips{0}});
    s.shapes.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-h * 20}});
    return tag(version == 1 ? TagCode::DefineShape : version == 2 ? TagCode::DefineShape2 : TagCode::DefineShape3, s);
}

// A glyph that fills its whole EM square (1024 units), standing on the baseline.
inline Shape emSquareGlyph()
{
    Shape glyph;
    StyleChangeRecord sc;
    sc.stateMoveTo = true;
    sc.moveDeltaY = Twips{-1024};
    sc.stateFillStyle1 = true;
    sc.fillStyle1 = 1;
    glyph.records.push_back(sc);
    glyph.records.push_back(StraightEdgeRecord{Twips{1024}, Twips{0}});
    glyph.records.push_back(StraightEdgeRecord{Twips{0}, Twips{1024}});
    glyph.records.push_back(StraightEdgeRecord{Twips{-1024}, Twips{0}});
    glyph.records.push_back(StraightEdgeRecord{Twips{0}, Twips{-1024}});
    return glyph;
}

inline Matrix translate(int px, int py)
{
    Matrix m;
    m.translateX = Twips{px * 20};
    m.translateY = Twips{py * 20};
    return m;
}

inline Tag place(uint16_t depth, uint16_t id, std::optional<Matrix> m = std::nullopt)
{
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    return tag(TagCode::PlaceObject2, p);
}

inline Tag move(uint16_t depth, std::optional<Matrix> m, std::optional<uint16_t> ratio = std::nullopt)
{
    PlaceObject2 p;
    p.move = true;
    p.depth = depth;
    p.matrix = m;
    p.ratio = ratio;
    return tag(TagCode::PlaceObject2, p);
}

inline Tag replace(uint16_t depth, uint16_t id)
{
    PlaceObject2 p;
    p.move = true;
    p.depth = depth;
    p.characterId = id;
    return tag(TagCode::PlaceObject2, p);
}

// A named placement, with clip events when given.
inline Tag placeNamed(uint16_t depth, uint16_t id, const std::string &name, std::optional<Matrix> m = std::nullopt,
                      std::optional<ClipActions> events = std::nullopt)
{
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = m;
    p.name = name;
    p.clipActions = std::move(events);
    return tag(TagCode::PlaceObject2, p);
}

// Clip events: each (flags, actions) pair as one record.
inline ClipActions clipEvents(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records)
{
    ClipActions a;
    for (auto &[flags, bytes] : records) {
        ClipActionRecord r;
        r.eventFlags = flags;
        r.actions = std::move(bytes);
        a.allEventFlags |= flags;
        a.records.push_back(std::move(r));
    }
    return a;
}

inline Tag exportAssets(uint16_t id, const std::string &name)
{
    return tag(TagCode::ExportAssets, ExportAssets{{ExportedAsset{id, name}}});
}

inline Tag importAssets(const std::string &url, uint16_t id, const std::string &name)
{
    return tag(TagCode::ImportAssets, ImportAssets{url, {ExportedAsset{id, name}}});
}

inline Tag initActions(uint16_t spriteId, std::vector<uint8_t> bytes)
{
    return tag(TagCode::DoInitAction, DoInitAction{spriteId, std::move(bytes)});
}

// Action bytes that push `name` and end: beyond the timeline controls, so they reach the
// script host whole, which can tell them apart by the name.
inline std::vector<uint8_t> marker(const std::string &name)
{
    std::vector<uint8_t> out{0x96, uint8_t(name.size() + 2), 0, 0};
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.push_back(0x00);
    return out;
}

// The name a marker pushes.
inline std::string markerName(const Bytes &b)
{
    if (b.size() < 5 || b[0] != 0x96)
        return "?";
    return std::string(b.begin() + 4, b.begin() + 4 + (b[1] - 2));
}

inline Tag remove(uint16_t depth) { return tag(TagCode::RemoveObject2, RemoveObject2{depth}); }

inline Tag label(const std::string &name) { return tag(TagCode::FrameLabel, FrameLabel{name, false}); }

inline Tag actions(std::vector<uint8_t> bytes) { return tag(TagCode::DoAction, DoAction{bytes}); }
inline Tag stopAction() { return actions({0x07, 0x00}); }

// One character of a button, in the states named by `states` ('u' up, 'o' over, 'd' down,
// 'h' hit area), at `depth`.
inline ButtonRecord buttonRecord(uint16_t id, uint16_t depth, const std::string &states, Matrix m = Matrix{})
{
    ButtonRecord r;
    r.characterId = id;
    r.placeDepth = depth;
    r.placeMatrix = m;
    r.buttonStateUp = states.find('u') != std::string::npos;
    r.buttonStateOver = states.find('o') != std::string::npos;
    r.buttonStateDown = states.find('d') != std::string::npos;
    r.buttonStateHitTest = states.find('h') != std::string::npos;
    return r;
}

// A DefineButton2 action run on release over the button.
inline ButtonCondAction onRelease(std::vector<uint8_t> bytes)
{
    ButtonCondAction a;
    a.condOverDownToOverUp = true;
    a.actions = std::move(bytes);
    return a;
}

inline Tag button2(uint16_t id, std::vector<ButtonRecord> records, std::vector<ButtonCondAction> actions = {},
                   bool trackAsMenu = false)
{
    DefineButton2 b;
    b.buttonId = id;
    b.trackAsMenu = trackAsMenu;
    b.characters = std::move(records);
    b.actions = std::move(actions);
    return tag(TagCode::DefineButton2, b);
}

// Action bytes: GotoLabel `label`, then the others given.
inline std::vector<uint8_t> gotoLabelBytes(const std::string &label, std::vector<uint8_t> then = {0x00})
{
    std::vector<uint8_t> out{0x8C, uint8_t(label.size() + 1), 0};
    out.insert(out.end(), label.begin(), label.end());
    out.push_back(0);
    out.insert(out.end(), then.begin(), then.end());
    return out;
}

inline Tag background(Rgba c) { return tag(TagCode::SetBackgroundColor, SetBackgroundColor{c}); }

// A sprite closed with an End tag, as writers close them, declaring the frames its tags hold
// (or `declaredFrames`). `closed` false leaves the End tag out, as some tools' files do.
inline Tag sprite(uint16_t id, std::vector<Tag> controlTags, std::optional<uint16_t> declaredFrames = std::nullopt,
                  bool closed = true)
{
    DefineSprite s;
    s.spriteId = id;
    uint16_t frames = 0;
    for (const Tag &t : controlTags)
        frames += std::holds_alternative<ShowFrame>(t.body);
    s.frameCount = declaredFrames.value_or(frames);
    s.controlTags = std::move(controlTags);
    if (closed)
        s.controlTags.push_back(tag(TagCode::End, End{}));
    return tag(TagCode::DefineSprite, s);
}

inline Movie movie(std::vector<Tag> tags, int widthPx = 100, int heightPx = 100, double fps = 12)
{
    Movie m;
    m.header.version = 6;
    m.header.frameSize = Rect{Twips{0}, Twips{widthPx * 20}, Twips{0}, Twips{heightPx * 20}};
    m.header.frameRate = uint16_t(fps * 256);
    uint16_t frames = 0;
    for (const Tag &t : tags)
        frames += std::holds_alternative<ShowFrame>(t.body);
    m.header.frameCount = frames;
    m.tags = std::move(tags);
    m.tags.push_back(tag(TagCode::End, End{}));
    return m;
}

} // namespace testmovie
