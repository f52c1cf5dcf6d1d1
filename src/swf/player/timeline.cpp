#include "timeline.h"
#include "format/asciicase.h"

#include <algorithm>
#include <cctype>

namespace swf {

namespace {

bool isControlTag(const TagBody &body)
{
    return std::holds_alternative<PlaceObject>(body) || std::holds_alternative<PlaceObject2>(body)
        || std::holds_alternative<RemoveObject>(body) || std::holds_alternative<RemoveObject2>(body)
        || std::holds_alternative<DoAction>(body) || std::holds_alternative<DoInitAction>(body)
        || std::holds_alternative<StartSound>(body)
        || std::holds_alternative<SoundStreamHead>(body) || std::holds_alternative<SoundStreamBlock>(body)
        || std::holds_alternative<SetBackgroundColor>(body);
}

} // namespace

int TimelineDef::frameOfLabel(const std::string &label) const
{
    const auto it = labels.find(asciiLowered(label));
    return it == labels.end() ? -1 : it->second;
}

void TimelineBuilder::add(const Tag &tag)
{
    if (m_finished)
        return;
    if (std::holds_alternative<End>(tag.body)) {
        m_sawEnd = true;
        finish();
        return;
    }
    if (std::holds_alternative<ShowFrame>(tag.body)) {
        m_def->frames.push_back(std::move(m_current));
        m_current = {};
        return;
    }
    if (const auto *label = std::get_if<FrameLabel>(&tag.body)) {
        // The first label of a name wins, as a search from the start would find it.
        m_def->labels.emplace(asciiLowered(label->name), int(m_def->frames.size()));
        return;
    }
    if (isControlTag(tag.body))
        m_current.tags.push_back(&tag);
}

void TimelineBuilder::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Files from some tools end without a last ShowFrame; the original player still runs
    // what they hold there, once, as it reads on past the last frame.
    m_def->tail = std::move(m_current);
    m_def->ended = m_sawEnd;
    m_current = {};
}

TimelineDef buildTimeline(const std::vector<Tag> &tags)
{
    TimelineDef t;
    TimelineBuilder builder(&t);
    for (const Tag &tag : tags) {
        builder.add(tag);
        if (builder.finished())
            break;
    }
    builder.finish();
    return t;
}

} // namespace swf
