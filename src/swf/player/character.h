#pragma once

#include "format/types.h"
#include "timeline.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace swf {

struct LoadedMovie;

enum class CharacterKind : uint8_t { Shape, MorphShape, Sprite, Bitmap, Font, Text, EditText, Button, Sound, Video };

// An entry of the movie's dictionary. The records it points at belong to the movie, which the
// player keeps alive as long as any character.
struct Character
{
    explicit Character(CharacterKind k, uint16_t i) : kind(k), id(i) {}
    virtual ~Character() = default;
    CharacterKind kind;
    uint16_t id;
    const LoadedMovie *movie = nullptr; // whose dictionary holds it
};

struct ShapeCharacter final : Character
{
    explicit ShapeCharacter(const DefineShape &d) : Character(CharacterKind::Shape, d.shapeId), def(&d) {}
    const DefineShape *def;
};

struct MorphShapeCharacter final : Character
{
    explicit MorphShapeCharacter(const DefineMorphShape &d) : Character(CharacterKind::MorphShape, d.characterId), def(&d) {}
    const DefineMorphShape *def;
};

struct SpriteCharacter final : Character
{
    SpriteCharacter(uint16_t i, TimelineDef t) : Character(CharacterKind::Sprite, i), timeline(std::move(t)) {}
    TimelineDef timeline;
};

// Decoded pixels: premultiplied ARGB, 32 bits per pixel, rows top to bottom.
struct BitmapPixels
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    bool ok() const { return width > 0 && height > 0 && argb.size() == size_t(width) * size_t(height); }
};

// A bitmap decodes on first use (many movies define images they never show at a given time).
struct BitmapCharacter final : Character
{
    BitmapCharacter(uint16_t i, const Tag *t, const JPEGTables *tables)
        : Character(CharacterKind::Bitmap, i), tag(t), jpegTables(tables) {}

    // The decoded image; an image that cannot be decoded comes back empty (not ok()).
    const BitmapPixels &pixels() const;
    // Why the last decode failed, empty when it did not.
    const std::string &error() const { return m_error; }

    const Tag *tag;
    const JPEGTables *jpegTables; // the movie's shared tables, for DefineBits

private:
    mutable std::once_flag m_once;
    mutable BitmapPixels m_pixels;
    mutable std::string m_error;
};

// DefineFont (+ DefineFontInfo) or DefineFont2 in one form. Glyph outlines lie in an EM square
// of 1024 units for both.
struct FontCharacter final : Character
{
    explicit FontCharacter(uint16_t i) : Character(CharacterKind::Font, i) {}
    std::string name;
    bool bold = false;
    bool italic = false;
    bool shiftJis = false;
    bool ansi = false;
    const std::vector<Shape> *glyphs = nullptr;
    std::vector<uint16_t> codes;                 // one per glyph, when known
    const FontLayout *layout = nullptr;          // DefineFont2 with layout
    int glyphCount() const { return glyphs ? int(glyphs->size()) : 0; }
    int glyphIndexForCode(uint16_t code) const;
};

struct TextCharacter final : Character
{
    explicit TextCharacter(const DefineText &d) : Character(CharacterKind::Text, d.characterId), def(&d) {}
    const DefineText *def;
};

struct EditTextCharacter final : Character
{
    explicit EditTextCharacter(const DefineEditText &d) : Character(CharacterKind::EditText, d.characterId), def(&d) {}
    const DefineEditText *def;
};

// DefineButton or DefineButton2, with the colour transform DefineButtonCxform gives a
// DefineButton and the sounds DefineButtonSound gives either.
struct ButtonCharacter final : Character
{
    explicit ButtonCharacter(uint16_t i) : Character(CharacterKind::Button, i) {}
    const std::vector<ButtonRecord> *records = nullptr;
    std::optional<CxForm> buttonCxform;
    const DefineButton *button1 = nullptr;
    const DefineButton2 *button2 = nullptr;
    const DefineButtonSound *sounds = nullptr;
};

struct SoundCharacter final : Character
{
    explicit SoundCharacter(const DefineSound &d) : Character(CharacterKind::Sound, d.soundId), def(&d) {}
    const DefineSound *def;
};

// DefineVideoStream with the frames VideoFrame tags gave it so far, by frame number.
struct VideoCharacter final : Character
{
    explicit VideoCharacter(const DefineVideoStream &d) : Character(CharacterKind::Video, d.characterId), def(&d) {}
    const DefineVideoStream *def;
    std::vector<const VideoFrame *> frames; // index: frame number; nullptr where none came
};

} // namespace swf
