#pragma once

#include "character.h"
#include "text/textfield.h"
#include "transform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace swf {

struct DisplayObject;
class TimelineInstance;
struct LoadedMovie;

// The state a button shows: its up, over or down characters.
enum class ButtonVisual : uint8_t { Up, Over, Down };

// Depths as a display list keeps them. A timeline's depth d (1..65535 in the file) is kept as d;
// scripts see it as d - ScriptDepthOffset, and a script's depth D is kept as D + ScriptDepthOffset,
// so both share one order as in the original player.
inline constexpr int32_t ScriptDepthOffset = 16384;

// Where an object lies in a display list: its depth, and among objects that share one (as
// version 5 files may place them, and removed clips waiting at the same negative depth), its
// order there, the lowest drawn first. It reads as its depth.
struct DepthKey
{
    DepthKey(int32_t d = 0, int32_t o = 0) : depth(d), order(o) {}
    operator int32_t() const { return depth; }
    int32_t depth;
    int32_t order;
};

// Orders keys by depth, then order; a plain depth finds the first object at that depth.
struct DepthOrder
{
    using is_transparent = void;
    bool operator()(const DepthKey &a, const DepthKey &b) const
    {
        return a.depth != b.depth ? a.depth < b.depth : a.order < b.order;
    }
    bool operator()(const DepthKey &a, int32_t b) const { return a.depth < b; }
    bool operator()(int32_t a, const DepthKey &b) const { return a < b.depth; }
};

// Objects by depth, drawn from the lowest depth up.
using DisplayList = std::map<DepthKey, DisplayObject, DepthOrder>;

// The order that puts a new object at `depth` beneath those there (0 where there are none).
int32_t orderBelow(const DisplayList &list, int32_t depth);
// Where `obj` lies in `list` (among those sharing its depth); end() if it is not there.
DisplayList::iterator findIn(DisplayList &list, const DisplayObject &obj);

// What the drawing methods of a clip (lineStyle, beginFill, lineTo...) have drawn: a shape in
// the clip's own coordinates, drawn under its children. `generation` grows with every change.
struct Drawing
{
    ShapeWithStyle shape;
    Rect bounds;              // of every point drawn, lines' half widths included
    uint64_t generation = 0;
    // The pen and the fill being drawn (an open fill is closed when it ends).
    double penX = 0;
    double penY = 0;
    uint32_t fill = 0;        // index in shape.fillStyles + 1 of the open fill, 0 for none
    uint32_t line = 0;        // index in shape.lineStyles + 1, 0 for none
    double fillStartX = 0;
    double fillStartY = 0;
    bool hasBounds = false;
    size_t commands = 0;      // for the limit on what one clip may draw
};

// The records of a drawing as they are painted: a fill still open is shown closed, its closing
// edge drawn with the current line, as endFill would close it.
std::vector<ShapeRecord> drawnRecords(const Drawing &d);

// _xscale, _yscale and _rotation as a script last set or read them: kept beside the matrix so
// they read back as set (the matrix holds them only to its fixed-point precision).
struct ScaleRotation
{
    double xscale = 100; // percent
    double yscale = 100; // percent
    double rotation = 0; // degrees, -180..180
};

// One placed character.
struct DisplayObject
{
    int32_t depth = 0;
    const Character *character = nullptr;
    Affine matrix;
    ColorTransform cxform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;  // > 0: a clip layer masking depths above it up to clipDepth
    int placedFrame = -1;    // frame of the parent timeline whose PlaceObject created it
    uint16_t placedRatio = 0; // the ratio that PlaceObject gave it (0 for none): a jump back keeps
                              // an object its target frame places with the same ratio
    uint64_t serial = 0;     // unique per instance, for caches keyed by instance
    // Sprites run a timeline of their own; buttons show the objects of their current state.
    std::unique_ptr<TimelineInstance> timeline;
    std::unique_ptr<DisplayList> buttonState;
    ButtonVisual buttonShown = ButtonVisual::Up;

    // Where it lives: the timeline whose display list holds it (nullptr inside a button's state).
    TimelineInstance *parent = nullptr;
    // Inside a button's state: the button that shows it (scripts see it as the parent).
    DisplayObject *holder = nullptr;
    // Lives as long as the object; script views and queued events hold a weak reference.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // Made by a script (duplicateMovieClip, attachMovie, createEmptyMovieClip): the timeline
    // leaves it alone, and a jump back keeps it.
    bool dynamic = false;
    // A script moved or changed it: the timeline's later moves no longer apply.
    bool scriptMoved = false;
    // Removed, but waiting at a negative depth for its unload event to run: it plays no more.
    bool leaving = false;
    // Its unload event has run: it goes as its parent next moves on (scripts find it until then).
    bool unloaded = false;
    bool visible = true;
    std::optional<ScaleRotation> scaleRotation;
    // The clip events of its PlaceObject2 (owned by the movie), for clips.
    const ClipActions *clipActions = nullptr;
    // The drawing methods' shape, made on first use.
    std::unique_ptr<Drawing> drawing;
    // setMask: the object that masks this one, and whether this one masks another (then it is
    // not drawn itself). Kept by serial: either may go first.
    uint64_t maskSerial = 0;
    bool isMask = false;
    // Held by a clip when a script made that clip a mask. It stays so when the clip is a mask no
    // more: a script's shape hit test of the clip goes on missing it.
    bool maskPart = false;
    // Its own _focusrect (version 6): whether it shows the focus rectangle; unset, the movie's.
    std::optional<bool> focusRect;
    // _lockroot, as a script set it (kept for scripts to read back).
    bool lockRoot = false;
    // Whether the object is one a script can name: sprites, buttons and edit texts.
    bool scriptable() const
    {
        return character
               && (character->kind == CharacterKind::Sprite || character->kind == CharacterKind::Button
                   || character->kind == CharacterKind::EditText);
    }
    // The depth a script sees.
    int32_t scriptDepth() const { return depth - ScriptDepthOffset; }
    // Edit text: its text, formats, selection and scroll, changed by typing and scripts.
    std::unique_ptr<TextField> text;
};

// A running timeline: the movie's root or one sprite instance, each with its own frame counter.
class TimelineInstance
{
public:
    explicit TimelineInstance(const TimelineDef *def) : m_def(def) {}

    const TimelineDef &def() const { return *m_def; }
    int frame() const { return m_frame; }  // 0-based; -1 before the first frame ran
    bool playing() const { return m_playing; }
    const DisplayList &displayList() const { return m_list; }
    // Lives as long as the instance: queued scripts hold a weak reference to find out whether
    // their timeline is still there when their turn comes.
    std::weak_ptr<int> aliveToken() const { return m_alive; }

    // The clip whose timeline this is; nullptr for a level's root.
    DisplayObject *owner() const { return m_owner; }
    // The movie whose dictionary its characters come from.
    LoadedMovie *movie() const { return m_movie; }
    // The level (0 for _level0) of a root; -1 for a sprite's timeline.
    int level() const { return m_level; }
    // The frames of this timeline that have been read (a root still loading has fewer).
    int framesLoaded() const;

private:
    friend class Player;
    const TimelineDef *m_def;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_frame = -1;
    bool m_playing = true;
    bool m_tailRun = false; // the tags after its last frame have run
    DisplayList m_list;
    DisplayObject *m_owner = nullptr;
    LoadedMovie *m_movie = nullptr;
    std::shared_ptr<LoadedMovie> m_movieHold; // the root of a loaded movie keeps it
    int m_level = -1;
};

} // namespace swf
