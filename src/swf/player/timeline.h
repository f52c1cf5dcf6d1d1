#pragma once

#include "format/types.h"

#include <map>
#include <string>
#include <vector>

namespace swf {

// The frames of a timeline (the movie's or a sprite's): for each frame the control tags that
// build it, in file order, and the frame labels.
struct TimelineDef
{
    struct Frame
    {
        std::vector<const Tag *> tags; // PlaceObject*, RemoveObject*, DoAction, StartSound, ...
    };
    std::vector<Frame> frames;
    // What follows the last ShowFrame: no frame of its own (the frame count leaves it out), it
    // runs once, when the timeline moves on from its last frame (from none, with no frames).
    Frame tail;
    std::map<std::string, int> labels; // lower-cased label -> frame index (0-based)
    // The tag list closed with an End tag. A sprite's list cut short never loops.
    bool ended = true;
    // The frame count a sprite's header declares, which _totalframes and _framesloaded report
    // whatever frames its tags hold; -1 where there is none.
    int declaredFrames = -1;

    int frameCount() const { return int(frames.size()); }
    bool hasTail() const { return !tail.tags.empty(); }
    // 0-based frame of a label, compared without regard to case as the original player does;
    // -1 when there is none.
    int frameOfLabel(const std::string &label) const;
};

// Builds a timeline from its tags as they arrive in file order: each ShowFrame completes a
// frame. Definition tags are left to the dictionary. The tags must outlive the timeline.
class TimelineBuilder
{
public:
    explicit TimelineBuilder(TimelineDef *def) : m_def(def) {}
    void add(const Tag &tag);
    // No more tags: those after the last ShowFrame are the timeline's tail.
    void finish();
    bool finished() const { return m_finished; }

private:
    TimelineDef *m_def;
    TimelineDef::Frame m_current;
    bool m_sawEnd = false;
    bool m_finished = false;
};

// Splits a tag list at its ShowFrame tags. Definition tags are left to the dictionary.
TimelineDef buildTimeline(const std::vector<Tag> &tags);

} // namespace swf
