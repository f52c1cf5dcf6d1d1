#include "timeline.h"

#include <algorithm>
#include <cctype>

namespace swf {

namespace {

std::string lowered(const std::string &s)
{
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool isControlTag(const TagBody &body)
{
    return std::holds_alternative<PlaceObject>(body) || std::holds_alternative<PlaceObject2>(body)
        || std::holds_alternative<RemoveObject>(body) || std::holds_alternative<RemoveObject2>(body)
        || std::holds_alternative<DoAction>(body) || std::holds_alternative<StartSound>(body)
        || std::holds_alternative<SoundStreamHead>(body) || std::holds_alternative<SoundStreamBlock>(body)
        || std::holds_alternative<SetBackgroundColor>(body);
}

bool isDisplayTag(const TagBody &body)
{
    return std::holds_alternative<PlaceObject>(body) || std::holds_alternative<PlaceObject2>(body)
        || std::holds_alternative<RemoveObject>(body) || std::holds_alternative<RemoveObject2>(body);
}

} // namespace

int TimelineDef::frameOfLabel(const std::string &label) const
{
    const auto it = labels.find(lowered(label));
    return it == labels.end() ? -1 : it->second;
}

TimelineDef buildTimeline(const std::vector<Tag> &tags)
{
    TimelineDef t;
    TimelineDef::Frame current;
    bool currentHasDisplay = false;
    for (const Tag &tag : tags) {
        if (std::holds_alternative<End>(tag.body))
            break;
        if (std::holds_alternative<ShowFrame>(tag.body)) {
            t.frames.push_back(std::move(current));
            current = {};
            currentHasDisplay = false;
            continue;
        }
        if (const auto *label = std::get_if<FrameLabel>(&tag.body)) {
            // The first label of a name wins, as a search from the start would find it.
            t.labels.emplace(lowered(label->name), int(t.frames.size()));
            continue;
        }
        if (isControlTag(tag.body)) {
            current.tags.push_back(&tag);
            currentHasDisplay = currentHasDisplay || isDisplayTag(tag.body);
        }
    }
    // Files from some tools end without a last ShowFrame; what they place there is still
    // shown, as the original player did when it reached the end of the tags.
    if (currentHasDisplay || t.frames.empty())
        t.frames.push_back(std::move(current));
    return t;
}

} // namespace swf
