#pragma once

#include "character.h"
#include "transform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace swf {

struct DisplayObject;
class TimelineInstance;

// The state a button shows: its up, over or down characters.
enum class ButtonVisual : uint8_t { Up, Over, Down };

// Objects by depth, drawn from the lowest depth up.
using DisplayList = std::map<uint16_t, DisplayObject>;

// One placed character.
struct DisplayObject
{
    uint16_t depth = 0;
    const Character *character = nullptr;
    Affine matrix;
    ColorTransform cxform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;  // > 0: a clip layer masking depths above it up to clipDepth
    int placedFrame = -1;    // frame of the parent timeline whose PlaceObject created it
    uint64_t serial = 0;     // unique per instance, for caches keyed by instance
    // Sprites run a timeline of their own; buttons show the objects of their current state.
    std::unique_ptr<TimelineInstance> timeline;
    std::unique_ptr<DisplayList> buttonState;
    ButtonVisual buttonShown = ButtonVisual::Up;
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

private:
    friend class Player;
    const TimelineDef *m_def;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_frame = -1;
    bool m_playing = true;
    DisplayList m_list;
};

} // namespace swf
