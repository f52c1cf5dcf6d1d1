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
    std::map<std::string, int> labels; // lower-cased label -> frame index (0-based)

    int frameCount() const { return int(frames.size()); }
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
    // No more tags: the tags after the last ShowFrame make a last frame if they show anything.
    void finish();
    bool finished() const { return m_finished; }

private:
    TimelineDef *m_def;
    TimelineDef::Frame m_current;
    bool m_currentHasDisplay = false;
    bool m_finished = false;
};

// Splits a tag list at its ShowFrame tags. Definition tags are left to the dictionary.
TimelineDef buildTimeline(const std::vector<Tag> &tags);

} // namespace swf
