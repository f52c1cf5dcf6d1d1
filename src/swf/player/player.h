#pragma once

#include "character.h"
#include "format/reader.h"
#include "displaylist.h"
#include "soundoutput.h"
#include "textfields.h"
#include "timeline.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace swf {

// Limits that keep a hostile movie from exhausting the stack or memory.
struct PlayerLimits
{
    static constexpr int MaxNesting = 64;                 // sprites and buttons inside each other
    static constexpr int MaxActionBlocksPerTick = 4096;   // frame scripts run in one tick
    static constexpr int MaxObjectsPerTimeline = 16384;   // depths in use in one display list
    static constexpr int MaxDynamicObjects = 65536;       // made by scripts, in all display lists
    static constexpr int MaxLevels = 64;                  // _level0 .. while loaded at once
    static constexpr size_t MaxPendingLoads = 256;        // levels and clips a load waits for
    static constexpr int MaxImportDepth = 4;              // movies importing from movies that import
    static constexpr int MaxLevelNumber = 0x7fff;
    static constexpr size_t MaxDrawingCommands = 1u << 18; // per clip, until it is cleared
    static constexpr size_t MaxDrawingLineStyles = 4096;   // lines one drawn fill changes to
    // Depths attachMovie, duplicateMovieClip and swapDepths take (as a script sees them), and
    // where removeMovieClip and swapDepths work: the original player's range.
    // createEmptyMovieClip takes any depth that fits.
    static constexpr int32_t MinScriptDepth = -16384;
    static constexpr int32_t MaxScriptDepth = 2130690044;
};

// The events of a clip or button that a script may handle: the clip events of PlaceObject2
// and the event methods of version 6 (onLoad, onEnterFrame, onPress...).
enum class ClipEventKind : uint8_t {
    Load, EnterFrame, Unload, MouseMove, MouseDown, MouseUp, KeyDown, KeyUp, Data,
    Press, Release, ReleaseOutside, RollOver, RollOut, DragOver, DragOut, KeyPress,
    Initialize, Construct,
};

// The PlaceObject2 flag of an event (ClipEvent::...).
uint32_t clipEventFlag(ClipEventKind kind);

// What a queue entry asks of the script host.
enum class QueuedKind : uint8_t {
    FrameScript,   // DoAction of `timeline`'s frame
    ButtonAction,  // a button's actions; `timeline` holds the button, `object` is the button
    ClipAction,    // a PlaceObject2 clip event's actions; `object` is the clip, `timeline` its own
    InitAction,    // DoInitAction of a sprite, run once; `timeline` is the level's root
    EventMethod,   // `event` happened to `object` (or, with no object, to the Key and Mouse listeners)
    Construct,     // `object` (a sprite instance) was made: its class may be applied now
    Discard,       // the player's own: a clip that waited for its unload event goes (never sent)
    Typing,        // the player's own: the text a key typed goes into the focused field (never sent)
};

// Something for the script host to run, in the order the player queued it. Targets resolve
// against `timeline`.
struct QueuedActions
{
    TimelineInstance *timeline = nullptr;
    std::weak_ptr<int> alive; // expired once the timeline is gone
    const Bytes *actions = nullptr;
    QueuedKind kind = QueuedKind::FrameScript;
    DisplayObject *object = nullptr;
    std::weak_ptr<int> objectAlive; // expired once the object is gone
    ClipEventKind event = ClipEventKind::Load;
    uint8_t keyCode = 0; // KeyPress, KeyDown, KeyUp: the key's code
    uint8_t ascii = 0;   // KeyDown, KeyUp: the character typed, 0 for none
};

// What befalls a text field that its script object may handle: the user changed its text, it
// took or lost the keyboard, its scroll limits moved.
enum class TextEvent : uint8_t { Changed, SetFocus, KillFocus, Scroller };

// Runs scripts beyond the timeline controls the player carries out itself. The default player
// has none: such scripts are skipped.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    // Action bytes: frame scripts, button actions, clip event actions, init actions.
    virtual void run(class Player &player, const QueuedActions &actions) = 0;
    // A frame tick begins (timers that run on the movie's clock fire here).
    virtual void tickStarted(class Player &) {}
    // An event method may be due (QueuedKind::EventMethod) or a sprite instance was made
    // (QueuedKind::Construct); the host knows whether the object has a handler or a class.
    virtual void event(class Player &, const QueuedActions &) {}
    // Whether the player should queue event methods at all (a host with no objects says no).
    virtual bool wantsEventMethods() const { return false; }
    // Whether a clip has pointer event methods (onPress, onRelease, onRollOver...): then it
    // takes the pointer as a button does.
    virtual bool handlesPointer(class Player &, const DisplayObject &) { return false; }
    // Whether a button (or a clip that acts as one) takes the pointer: a script may turn it off.
    virtual bool pointerEnabled(class Player &, const DisplayObject &) { return true; }
    // Whether a clip has an event method for `kind` (an onUnload keeps a removed clip a while).
    virtual bool handlesEvent(class Player &, const DisplayObject &, ClipEventKind) { return false; }
    // An object leaves the display list for good (after its unload event was queued); its
    // pointer is not used again.
    virtual void removed(class Player &, const DisplayObject &) {}
    // A clip was made by a script and placed; `init` properties may be copied on now (before
    // its construction and load run).
    virtual void created(class Player &, DisplayObject &) {}
    // Text fields bound to variables: the variable a field names ("x", "clip.x", "_root.a.x",
    // "/a/b:x", "../:x"), seen from the timeline that holds the field, as the script's string
    // (bytes in the movie's encoding). `found` is false when the path leads to nothing.
    struct BoundVariable
    {
        bool found = false;
        bool defined = false;
        bool onClip = false; // a clip's variable (not a property of some other object)
        std::string value;
    };
    virtual BoundVariable readVariable(class Player &, class TimelineInstance &, const std::string &) { return {}; }
    virtual void writeVariable(class Player &, class TimelineInstance &, const std::string &, const std::string &) {}
    // A text field event; `other` is the field losing (SetFocus) or taking (KillFocus) the
    // keyboard, nullptr for none.
    virtual void textEvent(class Player &, DisplayObject &, TextEvent, DisplayObject *) {}
    // What scripts set on an object for the Tab key: tabEnabled, tabIndex, and a clip's
    // tabChildren (false keeps Tab away from what it holds); nullopt where nothing was set.
    struct TabSettings
    {
        std::optional<bool> enabled;
        std::optional<double> index;
        std::optional<bool> children;
    };
    virtual TabSettings tabSettings(class Player &, const DisplayObject &) { return {}; }
};

// Finds the movies that loadMovie and loadMovieNum name: the stage in its course archive, the
// tools beside the movie's file. Relative names are resolved against `base` (the url of the
// movie that asks).
class MovieLoader
{
public:
    virtual ~MovieLoader() = default;
    virtual std::shared_ptr<const Movie> load(const std::string &url, const std::string &base) = 0;
};

// A movie being played: its file, dictionary, root timeline and exported names. The root movie
// is one; every movie loaded into a level or a clip is another, with a dictionary of its own.
struct LoadedMovie
{
    std::shared_ptr<const Movie> movie;     // a movie read whole
    std::unique_ptr<MovieReader> reader;    // the rest of a movie being read; gone once read
    std::deque<Tag> readTags;               // what the reader gave, at fixed addresses
    size_t tagsRead = 0;
    std::optional<ReadError> loadError;
    Header header;
    std::string url;
    // The root timeline, as the character a level's object shows.
    SpriteCharacter rootCharacter{0, TimelineDef{}};
    TimelineBuilder rootBuilder{&rootCharacter.timeline};
    std::unordered_map<uint16_t, std::unique_ptr<Character>> dictionary;
    const JPEGTables *jpegTables = nullptr;
    std::map<std::string, uint16_t> exports;                       // lower-cased name -> id
    // The root frame (0-based) whose tags export or import each name: attachMovie finds a
    // name only once the movie has played that far.
    std::map<std::string, int> exportFrames;
    int furthestFrame = -1;
    std::unordered_map<uint16_t, std::vector<const Bytes *>> initActions; // sprite id -> scripts
    std::unordered_map<uint16_t, bool> initDone;
    // ImportAssets: characters of other movies under this movie's ids. Imports wait for a
    // movie loader; the movies they come from stay alive with this one.
    std::vector<const ImportAssets *> pendingImports;
    std::unordered_map<uint16_t, const Character *> imported;
    std::vector<std::shared_ptr<LoadedMovie>> importSources;
    // The fonts its text fields are laid out with.
    PlayerFonts fonts;
    // The character of the fields its scripts make (createTextField): of this movie, so that
    // they find its fonts.
    std::unique_ptr<EditTextCharacter> scriptField;
    uint8_t version() const { return header.version; }
    const Character *character(uint16_t id) const;
};

// Plays a movie: the dictionary, the display lists of the root and of every sprite instance,
// frame by frame. Knows nothing of files or of painting.
//
// A movie can be played as it is read: the player reads the tags of a frame when the movie
// reaches it (and the rest whenever loadFor is called), so the first frame shows without
// waiting for the whole file. A movie whose later part is damaged plays the frames before the
// damage, and ends there.
//
// Levels: _level0 holds the movie the player was made with; loadMovieNum puts others above it.
// Each level is a DisplayObject (depth = level number) whose timeline is that movie's root.
class Player
{
public:
    // A movie read whole.
    explicit Player(std::shared_ptr<const Movie> movie);
    // A movie read from `reader` as it plays; the first frame is read at once. The reader's
    // header must have been read.
    explicit Player(std::unique_ptr<MovieReader> reader);
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    const Header &header() const { return m_main->header; }
    Rect stageRect() const { return m_main->header.frameSize; }
    double frameRate() const { return m_main->header.framesPerSecond(); }
    uint8_t version() const { return m_main->header.version; }

    // Reads more of the movie for about `budget` (at least one tag); false once it is all read.
    bool loadFor(std::chrono::nanoseconds budget);
    // Reads the rest of the movie.
    void loadAll();
    bool loaded() const { return !m_main->reader; }
    // Tags of the root timeline read so far.
    size_t tagsRead() const { return m_main->tagsRead; }
    // Why the movie could not be read to its end; empty while it could (or is still being read).
    const std::optional<ReadError> &loadError() const { return m_main->loadError; }
    // The colour of the first SetBackgroundColor once its frame has run; white before.
    Rgba backgroundColor() const { return m_background; }

    // Whether the root timeline starts over after its last frame.
    void setLoop(bool loop) { m_loop = loop; }
    bool loop() const { return m_loop; }

    // The root timeline runs or halts. Sprites inside keep their own state.
    void play();
    void stop();
    bool playing() const { return m_root->playing(); }

    // One frame tick: the first shows frame 1; each later one advances every playing timeline.
    void tick();
    int ticks() const { return m_ticks; }

    int currentFrame() const { return m_root->frame() + 1; } // 1-based; 0 before the first tick
    // The movie's frames; reads the rest of the movie to count them.
    int frameCount();
    // Jumps the root timeline (1-based frame); false when there is no such frame or label.
    bool gotoFrame(int frame, bool andPlay);
    bool gotoLabel(const std::string &label, bool andPlay);

    const TimelineInstance &root() const { return *m_root; }
    TimelineInstance &root() { return *m_root; }
    // A character of the main movie.
    const Character *character(uint16_t id) const;
    // A character of the movie `sibling` comes from (a font a text names, a button's parts).
    const Character *character(const Character &sibling, uint16_t id) const;

    // Grows whenever something that shows changed: a display list, a sprite's frame, the
    // background. A painter that saw the same value has nothing new to paint.
    uint64_t changeCount() const { return m_changes; }
    // Work done for scripts that their actions do not show: objects looked at by name look-ups
    // (each walks a whole display list) and tags of movies loaded. A script engine counts it
    // against a script's budget.
    uint64_t workSteps() const { return m_workSteps; }

    void setSoundOutput(SoundOutput *output);
    SoundOutput &soundOutput() { return *m_sound; }
    // The group a timeline's sounds belong to: the timeline itself, the root's too (the whole
    // movie's group, nullptr, acts on top of every group).
    const void *soundGroup(const TimelineInstance &timeline) const { return &timeline; }
    // Volume and pan of a group's sounds as Sound objects set them. Kept here, so they read
    // back the same whatever output plays them; a clip's go with it.
    SoundTransform soundTransform(const void *group) const;
    void setSoundTransform(const void *group, const SoundTransform &transform);
    // Milliseconds a sound lasts, from its sample count and rate.
    static double soundDurationMs(const SoundCharacter &sound);
    // The character the movie `timeline` comes from exports under `name` (without regard to
    // case); nullptr when there is none.
    const Character *exportedCharacter(const TimelineInstance &timeline, const std::string &name) const;
    void setScriptHost(ScriptHost *host) { m_scriptHost = host; }
    ScriptHost *scriptHost() const { return m_scriptHost; }
    // Also takes the imports of the movies read so far.
    void setMovieLoader(MovieLoader *loader);
    // The main movie's url, against which the names it loads are resolved.
    void setUrl(std::string url) { m_main->url = std::move(url); }

    // The pointer, in stage coordinates (twips), as a Flash 4-6 player takes it: buttons under
    // it show their over and down states and run the actions of each change of state (on
    // release inside, for a plain button) on the timeline that holds them, before the call
    // returns. The topmost button by depth takes the pointer; a clip layer hides what it does
    // not cover. Clips with mouse events and the Mouse listeners hear of it too.
    void mouseMove(double x, double y);
    void mouseDown(double x, double y);
    void mouseUp(double x, double y);
    // The pointer left the movie's area.
    void mouseLeave();
    // Whether the pointer is over a button (for a pointing-hand cursor).
    bool pointerOverButton() const;
    // The topmost button whose hit area covers (x, y), twips; nullptr for none.
    const DisplayObject *buttonAt(double x, double y);
    // Where the pointer was last seen, twips.
    double pointerX() const { return m_pointerX; }
    double pointerY() const { return m_pointerY; }
    bool mouseIsDown() const { return m_mouseDown; }

    // Keys (codes as the original player numbers them: 37 left, 13 enter, 65 'A'...; `ascii`
    // the character typed, 0 for none): clip key events, Key listeners, and buttons' key-press
    // conditions (which take the character, or the codes 1..19 for special keys). `typed`, the
    // text the key makes, goes into the focused field once the key's listeners have heard the
    // key, before any script they set off (a frame they jumped to) runs.
    void keyDown(uint8_t keyCode, uint8_t ascii, std::u16string_view typed = {});
    void keyUp(uint8_t keyCode, uint8_t ascii);
    // The key last pressed and whether a key is held, for Key.getCode / isDown.
    uint8_t lastKeyCode() const { return m_lastKey; }
    uint8_t lastAscii() const { return m_lastAscii; }
    bool keyIsDown(uint8_t keyCode) const { return m_keysDown[keyCode]; }

    // Timeline control used by frame scripts, buttons (and later the script engine).
    void gotoFrameOf(TimelineInstance &timeline, int frameIndex, bool andPlay);
    void setPlaying(TimelineInstance &timeline, bool playing);
    // The 0-based frame of a label of any timeline (reading on in a root still loading); -1.
    int labelFrame(TimelineInstance &timeline, const std::string &label) { return frameOfLabel(timeline, label); }
    // The frames a timeline has, reading a root still loading to its end.
    int totalFrames(TimelineInstance &timeline) { return framesThrough(timeline, 0x7fffffff - 1); }
    // Queues an event of a clip that the script layer raises itself (data, once variables
    // loaded; load, once a movie loaded into it).
    void notify(DisplayObject &obj, ClipEventKind kind) { queueClipEvent(obj, kind); }
    // Runs what the calls above and the operations below queued (a script host calls it once
    // its own script returns, if it is not already inside runQueuedActions).
    void runQueuedActions();

    // ---- Navigation --------------------------------------------------------------------
    // The levels, by number; each holds a root timeline.
    const DisplayList &levels() const { return m_levels; }
    DisplayObject *level(int number);
    // The level object of the level a timeline belongs to.
    DisplayObject *levelOf(const TimelineInstance &timeline);
    // The object a timeline belongs to: the clip, or the level's object for a root.
    static DisplayObject *objectOf(const TimelineInstance &timeline) { return timeline.owner(); }
    // The timeline that holds an object in its display list; nullptr for a level.
    static TimelineInstance *parentOf(const DisplayObject &obj) { return obj.parent; }
    // The object that holds `obj` as scripts see it: the clip (or level) whose display list
    // holds it, or the button whose state shows it; nullptr for a level.
    static DisplayObject *parentObject(const DisplayObject &obj) { return obj.parent ? obj.parent->owner() : obj.holder; }
    // A child by instance name of a clip, a level or a button (what its state shows).
    DisplayObject *childByName(DisplayObject &obj, std::string_view name);
    // A child by instance name (without regard to case in movies of version 6 and below);
    // where names repeat, the lowest depth wins.
    DisplayObject *childByName(const TimelineInstance &timeline, std::string_view name);
    // "_level0.menu.item" (dots) or "/menu/item" (slashes; "_level1/menu" for other levels).
    std::string targetPath(const DisplayObject &obj, bool slashes = false) const;
    // The object a path names, from `from`: "/a/b", "a/b", "../b", "_level0.a.b", "_root.a",
    // "_parent", "a.b"; nullptr when nothing is there.
    DisplayObject *resolveTarget(DisplayObject &from, std::string_view path);
    // Whether names compare without regard to case for this movie.
    bool namesIgnoreCase(const DisplayObject &obj) const;

    // ---- Properties (as scripts see them) -----------------------------------------------
    // By the numbers GetProperty and SetProperty use (0 _x ... 21 _ymouse).
    enum class Property : uint8_t {
        X = 0, Y, XScale, YScale, CurrentFrame, TotalFrames, Alpha, Visible, Width, Height,
        Rotation, Target, FramesLoaded, Name, DropTarget, Url, HighQuality, FocusRect,
        SoundBufTime, Quality, XMouse, YMouse,
    };
    static constexpr int PropertyCount = 22;
    // A number or a string, as the property holds it.
    struct PropertyValue
    {
        bool isString = false;
        double number = 0;
        std::string string;
    };
    PropertyValue property(DisplayObject &obj, Property p);
    // Sets a property from a number (strings for _name, numbers otherwise; NaN leaves the
    // property as it is where the original player does). Read-only ones are ignored.
    void setProperty(DisplayObject &obj, Property p, double value);
    void setName(DisplayObject &obj, std::string name);

    double x(const DisplayObject &obj) const { return obj.matrix.tx / 20.0; }
    double y(const DisplayObject &obj) const { return obj.matrix.ty / 20.0; }
    ScaleRotation scaleRotation(DisplayObject &obj);
    void setX(DisplayObject &obj, double px);
    void setY(DisplayObject &obj, double px);
    void setXScale(DisplayObject &obj, double percent);
    void setYScale(DisplayObject &obj, double percent);
    void setRotation(DisplayObject &obj, double degrees);
    double alpha(const DisplayObject &obj) const { return obj.cxform.am * 100; }
    void setAlpha(DisplayObject &obj, double percent);
    void setVisible(DisplayObject &obj, bool visible);
    // The object's bounds in its parent's coordinates (twips); empty when it shows nothing.
    std::optional<Rect> boundsInParent(const DisplayObject &obj);
    void setWidth(DisplayObject &obj, double px);
    void setHeight(DisplayObject &obj, double px);
    // A new matrix or colour transform from a script (Color.setTransform and the like).
    void setMatrix(DisplayObject &obj, const Affine &m);
    void setColorTransform(DisplayObject &obj, const ColorTransform &cx);
    // The pointer in the object's own coordinates, pixels.
    Point mouseIn(const DisplayObject &obj);
    // Player-wide settings scripts may change: quality 0 low, 1 medium, 2 high, 3 best; focus
    // rectangle; seconds.
    int quality() const { return m_quality; }
    void setQuality(int q);
    // ToggleQuality: high (or best) goes to low, low and medium to high.
    void toggleQuality() { setQuality(m_quality >= 2 ? 0 : 2); }
    bool focusRect() const { return m_focusRect; }
    double soundBufferTime() const { return m_soundBufTime; }

    // ---- Operations ---------------------------------------------------------------------
    // duplicateMovieClip: a copy of `obj` (its character, transform, clip events, drawing) at
    // `depth` (a script depth) of the same parent; `init` runs on it before it is constructed
    // and loaded. nullptr when `obj` is a level or the depth is out of range.
    DisplayObject *duplicate(DisplayObject &obj, const std::string &name, int32_t depth,
                             const std::function<void(DisplayObject &)> &init = {});
    // attachMovie: an instance of the symbol exported as `exportName` (from the movie `into`
    // comes from) inside `into`'s timeline.
    DisplayObject *attach(DisplayObject &into, const std::string &exportName, const std::string &name, int32_t depth,
                          const std::function<void(DisplayObject &)> &init = {});
    // createTextField: an empty dynamic field whose box is `bounds` (twips, from its origin).
    DisplayObject *createTextField(DisplayObject &into, const std::string &name, int32_t depth, const Rect &bounds);
    // createEmptyMovieClip: an empty clip of one frame.
    DisplayObject *createEmpty(DisplayObject &into, const std::string &name, int32_t depth);
    // removeMovieClip: only objects a script made, or moved to a script depth, may go.
    bool remove(DisplayObject &obj);
    // swapDepths with a depth (a script depth) or with another object of the same parent.
    // Returns the object at its new place (the same object: its address does not change).
    bool swapDepths(DisplayObject &obj, int32_t depth);
    bool swapDepths(DisplayObject &obj, DisplayObject &other);
    // The highest script depth in use in a timeline + 1 (0 when none is positive).
    int32_t nextHighestDepth(const TimelineInstance &timeline) const;
    // getBounds: of `obj` in the coordinates of `space` (nullptr: obj's own), twips.
    std::optional<Rect> bounds(DisplayObject &obj, const DisplayObject *space);
    // hitTest: whether a point (twips, in the coordinates of the object's root) falls in the
    // object's bounds, or with `shape` on what it draws (and what its mask lets show; a mask
    // itself is missed unless it takes the pointer); whether two objects' bounds meet.
    bool hitTest(DisplayObject &obj, double x, double y, bool shape);
    bool hitTest(DisplayObject &obj, DisplayObject &other);
    // Maps between an object's own coordinates and the stage (twips).
    Affine worldMatrix(const DisplayObject &obj) const;
    Point localToGlobal(const DisplayObject &obj, Point p) const;
    Point globalToLocal(const DisplayObject &obj, Point p) const;
    // startDrag/stopDrag: the object follows the pointer (its centre on it with `lockCenter`),
    // within `constraint` (in its parent's coordinates, twips) when given.
    void startDrag(DisplayObject &obj, bool lockCenter, std::optional<Rect> constraint = std::nullopt);
    void stopDrag();
    const DisplayObject *dragged();
    // The target path (slashes) of the topmost clip under the dragged one when it was dropped
    // (its _droptarget), "" when none.
    std::string dropTarget(const DisplayObject &obj);
    // setMask: `mask` (nullptr: none) hides what of `obj` it does not cover.
    void setMask(DisplayObject &obj, DisplayObject *mask);
    const DisplayObject *maskOf(const DisplayObject &obj) const;
    // The drawing methods; coordinates in twips, colours with alpha.
    void lineStyle(DisplayObject &obj, std::optional<double> widthTwips, Rgba color = {0, 0, 0, 255});
    void beginFill(DisplayObject &obj, std::optional<Rgba> color);
    void beginGradientFill(DisplayObject &obj, bool radial, const std::vector<GradRecord> &stops, const Matrix &m);
    void moveTo(DisplayObject &obj, double x, double y);
    void lineTo(DisplayObject &obj, double x, double y);
    void curveTo(DisplayObject &obj, double cx, double cy, double x, double y);
    void endFill(DisplayObject &obj);
    void clearDrawing(DisplayObject &obj);

    // ---- Loading other movies -----------------------------------------------------------
    // loadMovieNum / unloadMovieNum: a movie into (or out of) a level. Levels above 0 may be
    // emptied; emptying level 0 empties every level. False when the loader has no such movie.
    // A later load into the same level or clip before the next tick takes the earlier one's
    // place; a load past the limits (levels, loads waiting) is refused.
    bool loadMovieNum(const std::string &url, int level);
    void unloadLevel(int level);
    // loadMovie into a clip: the clip keeps its place and properties, its timeline becomes the
    // loaded movie's root. unloadMovie empties the clip.
    bool loadMovie(DisplayObject &clip, const std::string &url);
    void unloadMovie(DisplayObject &clip);
    // Grows whenever a loaded movie goes (caches keyed by character must be dropped).
    uint64_t unloads() const { return m_unloads; }
    // The movie an object's characters come from.
    const LoadedMovie *movieOf(const DisplayObject &obj) const;
    // Bytes of the movie an object belongs to (getBytesTotal; loaded = total once read).
    uint32_t bytesTotal(const DisplayObject &obj) const;
    // ---- Focus and text fields ------------------------------------------------------------
    // The object that has the keyboard focus (a field, a button or a clip; nullptr for none),
    // and the field among them.
    TextField *focusedText();
    DisplayObject *focusedObject();
    // Gives the focus to a field (a selectable one; its text is selected whole, as when
    // tabbing into it), a button or a clip, or takes it away with nullptr. A button or clip
    // shows the focus rectangle unless its _focusrect (or the movie's) says no.
    bool setFocus(DisplayObject *obj);
    // The window lost the keyboard: a focused button or clip loses the focus (a field keeps
    // it, to be typed into when the window comes back).
    void focusLost();
    // The right button, pressed or released: the player's own menu is its business; the movie
    // sees nothing, but the focus rectangle goes as with any use of the mouse.
    void secondaryButton() { hideFocusHighlight(); }
    // The yellow rectangle around the focused button or clip, in stage twips; none while the
    // focus is on a field or nowhere, or once the mouse was used.
    std::optional<Rect> focusHighlight() const;
    // Bounds of what an object shows, in stage twips; empty when it shows nothing.
    std::optional<Rect> stageBounds(const DisplayObject &obj) const;
    // Bounds of a button's hit area, in stage twips.
    std::optional<Rect> hitAreaBounds(const DisplayObject &button) const;
    // Typing into the focused field; false when there is none or nothing changed.
    bool typeText(std::u16string_view text);
    bool editKey(EditKey key, bool shift);
    // The focused field's selection, and what cutting it and pasting do.
    std::u16string selectedText();
    bool cutSelection();
    bool paste(std::u16string_view text);
    // Tab and Shift+Tab: the focus goes to the next (previous) object in the movie's tab order:
    // buttons, clips with button events or tabEnabled, input fields; by tabIndex when any has
    // one (then only those take part), else top to bottom and left to right. False when there
    // is none to go to.
    bool tabFocus(bool backwards);
    // The caret blinks: the control turns it on and off.
    void setCaretOn(bool on);
    // Every text field on the stage, in the order they are drawn, with where they are.
    struct FieldPlace
    {
        DisplayObject *object = nullptr;
        Affine world;                     // field space to stage (twips)
        TimelineInstance *owner = nullptr; // the timeline whose display list holds it
        bool inButton = false;             // shown by a button's state: the button takes the pointer
    };
    std::vector<FieldPlace> textFields();
    // A field bound to a variable meets it now: an undefined variable takes the field's text,
    // a defined one is shown (as when the field is placed, or bound to another variable).
    void syncBoundField(DisplayObject &obj);
    // A script set a bound field's text: its variable takes it at once.
    void boundTextSet(DisplayObject &obj);
    // A script reads a bound field: a field never bound yet meets its variable; one bound
    // shows what a clip's variable holds now (a plain object's changes reach it only at the
    // end of the tick).
    void refreshBoundField(DisplayObject &obj);

    // Problems met while playing (characters missing, limits reached), for dumps and tests.
    const std::vector<std::string> &problems() const { return m_problems; }

private:
    struct PlacementState;
    struct ButtonHit
    {
        DisplayObject *button = nullptr;
        TimelineInstance *parent = nullptr; // the timeline whose display list holds it
        int nesting = 0;
    };
    enum class PointerEvent : uint8_t { Move, Down, Up, Recheck };

    void takeTag(LoadedMovie &movie, const Tag &tag);
    void loadOne(LoadedMovie &movie);
    // Reads until the root timeline has `frames` frames or the movie is all read.
    void loadFrames(LoadedMovie &movie, int frames);
    int framesThrough(TimelineInstance &timeline, int frameIndex);
    int frameOfLabel(TimelineInstance &timeline, const std::string &label);
    void defineCharacters(LoadedMovie &movie, const std::vector<Tag> &tags, int nesting);
    void define(LoadedMovie &movie, const Tag &tag, int nesting);
    void resolveImports(LoadedMovie &movie);
    void addCharacter(LoadedMovie &movie, std::unique_ptr<Character> c);
    DisplayObject &makeLevel(int number, std::shared_ptr<LoadedMovie> movie);

    // `initNow` false: init actions are queued ahead of other scripts rather than run at once.
    void runFrame(TimelineInstance &timeline, int frameIndex, int nesting, bool queueActions, bool initNow = true);
    void runFrameTags(TimelineInstance &timeline, const TimelineDef::Frame &frame, int frameIndex, int nesting,
                      bool queueActions, bool initNow = true);
    // The timeline's tail, if it has one that has not run; false when there was none to run.
    bool runTail(TimelineInstance &timeline, int nesting);
    void executeTag(TimelineInstance &timeline, const Tag &tag, int frameIndex, int nesting, bool queueActions);
    void advance(TimelineInstance &timeline, int nesting, uint64_t firstNewSerial, size_t queuedFrom);
    void dropUnloaded(TimelineInstance &timeline);
    // The position after the last queued action, counted from the first ever queued.
    size_t queueEnd() const { return m_actionsTaken + m_actionQueue.size(); }
    // Moves the actions queued at positions [from, to) behind those queued since.
    void moveQueuedToBack(size_t from, size_t to);
    void advanceChildren(TimelineInstance &timeline, int nesting, uint64_t firstNewSerial);
    // `share`: the object joins those at its depth, beneath them, instead of taking their place.
    DisplayObject *place(TimelineInstance &timeline, DisplayObject &&obj, int nesting, bool share = false);
    DisplayObject *placeIn(DisplayList &list, TimelineInstance *parent, DisplayObject &&obj, int nesting,
                           bool share = false);
    void instantiate(DisplayObject &obj, int nesting);
    void rebuildTo(TimelineInstance &timeline, int frameIndex, int nesting);
    // Takes an object out of its display list: its unload event is queued (and those of what
    // it holds) and the host told.
    void removeAt(DisplayList &list, DisplayList::iterator it);
    void forget(DisplayObject &obj, int nesting);
    bool runTimelineActions(const QueuedActions &q);
    void problem(std::string message);
    int nestingOf(const DisplayObject &obj) const;

    // Events.
    void queue(QueuedActions q);
    void queueClipEvent(DisplayObject &obj, ClipEventKind kind, uint8_t keyCode = 0, uint8_t ascii = 0);
    void queueBroadcast(ClipEventKind kind, uint8_t keyCode = 0, uint8_t ascii = 0);
    void broadcastIn(DisplayList &list, ClipEventKind kind, uint8_t keyCode, uint8_t ascii, int nesting);
    void queueListeners(ClipEventKind kind, uint8_t keyCode = 0, uint8_t ascii = 0);
    void queueEnterFrames(DisplayList &list, int nesting, uint64_t firstNewSerial);
    void queueInitActions(TimelineInstance &timeline, const SpriteCharacter &sprite);
    void keyEvent(bool down, uint8_t keyCode, uint8_t ascii, std::u16string_view typed = {});
    void afterPlacement(DisplayObject &obj);

    void pointer(PointerEvent event);
    void dragFollow();
    std::optional<ButtonHit> findButton(double x, double y);
    void dropMaskLinks(DisplayList &list, const uint64_t (&masks)[2], int nesting);
    // Marks what a clip made a mask holds (DisplayObject::maskPart).
    void markMaskParts(DisplayList &list, int nesting);
    // hitTest's shape test of one object, without regard to masks.
    bool shapeHit(const DisplayObject &obj, double x, double y, bool skipMaskParts = false) const;
    bool findButtonIn(DisplayList &list, TimelineInstance *owner, double x, double y, int nesting, ButtonHit &out);
    std::optional<ButtonHit> findButtonBySerial(uint64_t serial);
    bool findSerialIn(DisplayList &list, TimelineInstance *owner, uint64_t serial, int nesting, ButtonHit &out);
    DisplayObject *findSerial(uint64_t serial) const;
    void buttonChange(const ButtonHit &hit, uint16_t condition, ButtonVisual show);
    void showButtonState(DisplayObject &obj, ButtonVisual state, int nesting);
    bool buttonKeyPress(DisplayList &list, TimelineInstance *owner, uint8_t code, int nesting);
    // Whether a clip takes the pointer as a button does (press or roll events).
    bool clipTakesPointer(const DisplayObject &obj);
    // Enter or Space on a focused button or clip: it is pressed and released.
    bool pressFocused();
    // The focus came to (`over`) or left a button or clip: it rolls over or out as under the
    // pointer, unless the pointer is on it.
    void focusRoll(DisplayObject &obj, bool over);
    void hideFocusHighlight();
    struct TabStop
    {
        DisplayObject *object = nullptr;
        double x = 0, y = 0; // top left of its bounds on the stage
        std::optional<double> index;
    };
    void collectTabStops(DisplayList &list, int nesting, std::vector<TabStop> &out);
    DisplayObject *topClipAt(DisplayList &list, double x, double y, const DisplayObject *skip, int nesting);
    void makeTextField(DisplayObject &obj);
    void collectFields(TimelineInstance &owner, const Affine &world, int nesting, std::vector<FieldPlace> &out);
    void collectFields(DisplayList &list, TimelineInstance &owner, const Affine &world, int nesting, bool inButton,
                       std::vector<FieldPlace> &out);
    // The timeline a field's variable is read in: the one that holds it, or for a field in a
    // button's state, the one that holds the button.
    static TimelineInstance *variableOwner(const DisplayObject &field);
    // After the user changed the focused field's text: its variable follows it.
    void textEdited();
    // After a tick: every bound field shows its variable's value when that changed.
    void syncBoundFields();
    // Fields placed since scripts last ran meet their variables before any script runs.
    void bindNewFields();
    // onScroller, when a field's scroll limits moved since it was last asked.
    void reportScroller(DisplayObject &obj);
    // The pointer on text fields: a press gives the field under it the keyboard and puts the
    // caret there, a drag selects. True when a field took the press.
    bool textPointer(PointerEvent event);

    // Script-made objects.
    DisplayObject *placeDynamic(TimelineInstance &timeline, DisplayObject &&obj, int32_t scriptDepth,
                                const std::function<void(DisplayObject &)> &init, bool anyDepth = false);
    Drawing &drawingOf(DisplayObject &obj);
    bool keepsScaleRotation(const DisplayObject &obj) const;
    void drawingChanged(DisplayObject &obj, double x, double y);
    void closeFill(Drawing &d);

    std::shared_ptr<LoadedMovie> m_mainHold;
    LoadedMovie *m_main = nullptr;
    DisplayList m_levels;
    TimelineInstance *m_root = nullptr;
    // Movies to load into (or empty from) levels and clips at the start of the next tick.
    struct PendingLoad
    {
        int level = -1;          // or a clip:
        uint64_t clipSerial = 0;
        std::shared_ptr<LoadedMovie> movie; // nullptr: unload
    };
    std::vector<PendingLoad> m_pendingLoads;
    void applyPendingLoads();
    bool queueLoad(PendingLoad load);
    std::shared_ptr<LoadedMovie> openMovie(const std::string &url, const LoadedMovie *base);
    Rgba m_background{255, 255, 255, 255};
    bool m_backgroundSet = false;
    bool m_loop = true;
    int m_ticks = 0;
    uint64_t m_changes = 0;
    uint64_t m_workSteps = 0;
    uint64_t m_nextSerial = 1;
    int m_instanceCounter = 0;
    int m_dynamicObjects = 0;
    std::unique_ptr<SpriteCharacter> m_emptySprite; // what createEmptyMovieClip makes
    DefineEditText m_scriptFieldDef;                 // and createTextField
    uint64_t m_drawingGeneration = 0;
    uint64_t m_unloads = 0;
    std::deque<QueuedActions> m_actionQueue;
    size_t m_actionsTaken = 0; // actions taken from the front of m_actionQueue since the start
    std::deque<QueuedActions> m_constructQueue; // runs first
    bool m_runningQueue = false;
    SilentSoundOutput m_silent;
    SoundOutput *m_sound = &m_silent;
    std::map<const void *, SoundTransform> m_soundTransforms;
    ScriptHost *m_scriptHost = nullptr;
    MovieLoader *m_loader = nullptr;
    int m_importDepth = 0;
    std::vector<std::string> m_problems;
    int m_quality = 2; // HIGH, as the player starts
    bool m_focusRect = true;
    double m_soundBufTime = 5;

    // The pointer and the buttons it works on (by instance serial: a button that leaves the
    // display list is forgotten).
    bool m_hasButtons = false;
    bool m_pointerInside = false;
    bool m_mouseDown = false;
    double m_pointerX = 0;
    double m_pointerY = 0;
    uint64_t m_hovered = 0;  // over, not pressed
    uint64_t m_pressed = 0;  // pressed here, the button down in or out of it
    bool m_pressedInside = false;

    // The keyboard.
    uint8_t m_lastKey = 0;
    uint8_t m_lastAscii = 0;
    bool m_keysDown[256] = {};

    // Dragging: the clip (by serial), the offset of the pointer from its origin, the bounds.
    uint64_t m_dragSerial = 0;
    bool m_dragLock = false;
    double m_dragOffsetX = 0;
    double m_dragOffsetY = 0;
    std::optional<Rect> m_dragBounds;
    std::unordered_map<uint64_t, std::string> m_dropTargets; // by serial, set when dropped
    // Text fields
    uint64_t m_focus = 0;          // serial of the object with the keyboard focus
    std::deque<std::u16string> m_typed; // what keys typed, for their Typing entries in the queue
    bool m_focusHighlight = false; // the focus rectangle shows around it
    bool m_selecting = false;      // a press in the focused field, held: dragging selects
    std::vector<std::pair<DisplayObject *, std::weak_ptr<int>>> m_newBoundFields;
};

} // namespace swf
