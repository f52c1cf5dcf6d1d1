#pragma once

#include "character.h"
#include "format/reader.h"
#include "displaylist.h"
#include "soundoutput.h"
#include "timeline.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace swf {

// Limits that keep a hostile movie from exhausting the stack or memory.
struct PlayerLimits
{
    static constexpr int MaxNesting = 64;                 // sprites and buttons inside each other
    static constexpr int MaxActionBlocksPerTick = 4096;   // frame scripts run in one tick
    static constexpr int MaxObjectsPerTimeline = 16384;   // depths in use in one display list
};

// A frame script waiting to run after the frame's display changes, with the timeline it
// belongs to (targets resolve against it).
struct QueuedActions
{
    TimelineInstance *timeline = nullptr;
    std::weak_ptr<int> alive; // expired once the timeline is gone
    const Bytes *actions = nullptr;
};

// Runs scripts beyond the timeline controls the player carries out itself. The default player
// has none: such scripts are skipped.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    virtual void run(class Player &player, const QueuedActions &actions) = 0;
    // A frame tick begins (timers that run on the movie's clock fire here).
    virtual void tickStarted(class Player &) {}
};

// Plays a movie: the dictionary, the display lists of the root and of every sprite instance,
// frame by frame. Knows nothing of files or of painting.
//
// A movie can be played as it is read: the player reads the tags of a frame when the movie
// reaches it (and the rest whenever loadFor is called), so the first frame shows without
// waiting for the whole file. A movie whose later part is damaged plays the frames before the
// damage, and ends there.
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

    const Header &header() const { return m_header; }
    Rect stageRect() const { return m_header.frameSize; }
    double frameRate() const { return m_header.framesPerSecond(); }

    // Reads more of the movie for about `budget` (at least one tag); false once it is all read.
    bool loadFor(std::chrono::nanoseconds budget);
    // Reads the rest of the movie.
    void loadAll();
    bool loaded() const { return !m_reader; }
    // Tags of the root timeline read so far.
    size_t tagsRead() const { return m_tagsRead; }
    // Why the movie could not be read to its end; empty while it could (or is still being read).
    const std::optional<ReadError> &loadError() const { return m_loadError; }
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
    const Character *character(uint16_t id) const;

    // Grows whenever something that shows changed: a display list, a sprite's frame, the
    // background. A painter that saw the same value has nothing new to paint.
    uint64_t changeCount() const { return m_changes; }

    void setSoundOutput(SoundOutput *output);
    void setScriptHost(ScriptHost *host) { m_scriptHost = host; }

    // The pointer, in stage coordinates (twips), as a Flash 4-6 player takes it: buttons under
    // it show their over and down states and run the actions of each change of state (on
    // release inside, for a plain button) on the timeline that holds them, before the call
    // returns. The topmost button by depth takes the pointer; a clip layer hides what it does
    // not cover. A movie without buttons costs nothing here.
    void mouseMove(double x, double y);
    void mouseDown(double x, double y);
    void mouseUp(double x, double y);
    // The pointer left the movie's area.
    void mouseLeave();
    // Whether the pointer is over a button (for a pointing-hand cursor).
    bool pointerOverButton() const;
    // The topmost button whose hit area covers (x, y), twips; nullptr for none.
    const DisplayObject *buttonAt(double x, double y);

    // Timeline control used by frame scripts, buttons (and later the script engine).
    void gotoFrameOf(TimelineInstance &timeline, int frameIndex, bool andPlay);
    void setPlaying(TimelineInstance &timeline, bool playing);
    // Runs the scripts the calls above queued (a script host calls it after timers fire).
    void runQueuedActions();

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

    void takeTag(const Tag &tag);
    void loadOne();
    // Reads until the root timeline has `frames` frames or the movie is all read.
    void loadFrames(int frames);
    int rootFramesThrough(int frameIndex);
    int rootFrameOfLabel(const std::string &label);
    void defineCharacters(const std::vector<Tag> &tags, int nesting);
    void define(const Tag &tag, int nesting);
    void addCharacter(std::unique_ptr<Character> c);

    void runFrame(TimelineInstance &timeline, int frameIndex, int nesting, bool queueActions);
    void executeTag(TimelineInstance &timeline, const Tag &tag, int frameIndex, int nesting, bool queueActions);
    void advance(TimelineInstance &timeline, int nesting, uint64_t firstNewSerial);
    void advanceChildren(DisplayList &list, int nesting, uint64_t firstNewSerial);
    void place(DisplayList &list, DisplayObject &&obj, int nesting);
    void instantiate(DisplayObject &obj, int nesting);
    void rebuildTo(TimelineInstance &timeline, int frameIndex, int nesting);
    bool runTimelineActions(const QueuedActions &q);
    void problem(std::string message);

    void pointer(PointerEvent event);
    std::optional<ButtonHit> findButton(double x, double y);
    bool findButtonIn(DisplayList &list, TimelineInstance *owner, double x, double y, int nesting, ButtonHit &out);
    std::optional<ButtonHit> findButtonBySerial(uint64_t serial);
    bool findSerialIn(DisplayList &list, TimelineInstance *owner, uint64_t serial, int nesting, ButtonHit &out);
    void buttonChange(const ButtonHit &hit, uint16_t condition, ButtonVisual show);
    void showButtonState(DisplayObject &obj, ButtonVisual state, int nesting);

    std::shared_ptr<const Movie> m_movie; // a movie read whole
    std::unique_ptr<MovieReader> m_reader; // the rest of a movie being read; gone once read
    std::deque<Tag> m_readTags;            // what m_reader gave, at fixed addresses
    size_t m_tagsRead = 0;
    std::optional<ReadError> m_loadError;
    Header m_header;
    TimelineDef m_rootDef;
    TimelineBuilder m_rootBuilder{&m_rootDef};
    std::unique_ptr<TimelineInstance> m_root;
    std::unordered_map<uint16_t, std::unique_ptr<Character>> m_dictionary;
    const JPEGTables *m_jpegTables = nullptr;
    Rgba m_background{255, 255, 255, 255};
    bool m_backgroundSet = false;
    bool m_loop = true;
    int m_ticks = 0;
    uint64_t m_changes = 0;
    uint64_t m_nextSerial = 1;
    std::deque<QueuedActions> m_actionQueue;
    SilentSoundOutput m_silent;
    SoundOutput *m_sound = &m_silent;
    ScriptHost *m_scriptHost = nullptr;
    std::vector<std::string> m_problems;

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
};

} // namespace swf
