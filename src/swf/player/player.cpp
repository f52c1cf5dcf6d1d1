#include "player.h"

#include "format/actions.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace swf {

namespace {

// The action codes a frame script may hold for the player to carry out itself; End closes it.
bool isTimelineControl(ActionCode code)
{
    switch (code) {
    case ActionCode::End:
    case ActionCode::NextFrame:
    case ActionCode::PreviousFrame:
    case ActionCode::Play:
    case ActionCode::Stop:
    case ActionCode::ToggleQuality:
    case ActionCode::StopSounds:
    case ActionCode::GotoFrame:
    case ActionCode::GoToLabel:
        return true;
    default:
        return false;
    }
}

// What a PlaceObject leaves at a depth, for rebuilding a display list after a jump back.
struct Placement
{
    const Character *character = nullptr;
    Affine matrix;
    ColorTransform cxform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    int placedFrame = -1;
};

// Only drawn characters swap in place: a sprite or a button instance, or a sprite or button
// offered in place of a drawing, stays as it is.
bool swappable(const Character *c)
{
    return c && c->kind != CharacterKind::Sprite && c->kind != CharacterKind::Button;
}

} // namespace

Player::Player(std::shared_ptr<const Movie> movie)
    : m_movie(std::move(movie))
    , m_header(m_movie->header)
{
    for (const Tag &tag : m_movie->tags)
        takeTag(tag);
    m_rootBuilder.finish();
    m_root = std::make_unique<TimelineInstance>(&m_rootDef);
}

Player::Player(std::unique_ptr<MovieReader> reader)
    : m_reader(std::move(reader))
    , m_header(m_reader->header())
{
    m_root = std::make_unique<TimelineInstance>(&m_rootDef);
    loadFrames(1);
}

Player::~Player() = default;

void Player::takeTag(const Tag &tag)
{
    ++m_tagsRead;
    define(tag, 0);
    m_rootBuilder.add(tag);
}

void Player::loadOne()
{
    if (!m_reader)
        return;
    if (std::optional<Tag> tag = m_reader->next()) {
        m_readTags.push_back(std::move(*tag));
        takeTag(m_readTags.back());
    }
    if (m_reader->done()) {
        m_loadError = m_reader->error();
        m_reader.reset();
        m_rootBuilder.finish();
    }
}

void Player::loadFrames(int frames)
{
    while (m_reader && m_rootDef.frameCount() < frames)
        loadOne();
}

bool Player::loadFor(std::chrono::nanoseconds budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    do {
        loadOne();
    } while (m_reader && std::chrono::steady_clock::now() < until);
    return m_reader != nullptr;
}

void Player::loadAll()
{
    while (m_reader)
        loadOne();
}

int Player::frameCount()
{
    loadAll();
    return m_rootDef.frameCount();
}

// The frames of the root timeline known once frame `frameIndex` (0-based) is read, or all of
// them if the movie has fewer.
int Player::rootFramesThrough(int frameIndex)
{
    loadFrames(frameIndex + 1);
    return m_rootDef.frameCount();
}
void Player::problem(std::string message)
{
    // Keep the list short: a broken movie repeats the same fault every frame.
    if (m_problems.size() < 64)
        m_problems.push_back(std::move(message));
}

const Character *Player::character(uint16_t id) const
{
    const auto it = m_dictionary.find(id);
    return it == m_dictionary.end() ? nullptr : it->second.get();
}

void Player::addCharacter(std::unique_ptr<Character> c)
{
    // The first definition of an id stands; a later one is an authoring fault.
    const uint16_t id = c->id;
    if (!m_dictionary.emplace(id, std::move(c)).second)
        problem("character " + std::to_string(id) + " defined twice; the first definition is kept");
}

// A label of the root timeline, read up to if it lies ahead.
int Player::rootFrameOfLabel(const std::string &label)
{
    int f = m_rootDef.frameOfLabel(label);
    while (f < 0 && m_reader) {
        loadOne();
        f = m_rootDef.frameOfLabel(label);
    }
    return f;
}

void Player::defineCharacters(const std::vector<Tag> &tags, int nesting)
{
    for (const Tag &tag : tags)
        define(tag, nesting);
}

void Player::define(const Tag &tag, int nesting)
{
    const TagBody &b = tag.body;
    if (const auto *t = std::get_if<DefineShape>(&b)) {
        addCharacter(std::make_unique<ShapeCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineMorphShape>(&b)) {
        addCharacter(std::make_unique<MorphShapeCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineSprite>(&b)) {
        if (nesting >= PlayerLimits::MaxNesting) {
            problem("sprite " + std::to_string(t->spriteId) + " nested too deep; left out");
            return;
        }
        addCharacter(std::make_unique<SpriteCharacter>(t->spriteId, buildTimeline(t->controlTags)));
        // Definitions do not belong inside sprites, but some tools put them there.
        defineCharacters(t->controlTags, nesting + 1);
    } else if (const auto *t = std::get_if<JPEGTables>(&b)) {
        if (!m_jpegTables) {
            m_jpegTables = t;
            // DefineBits images share the movie's one table block, wherever in the file it
            // lies: those read before it get it too.
            for (auto &[id, c] : m_dictionary) {
                if (c->kind != CharacterKind::Bitmap)
                    continue;
                auto *bitmap = static_cast<BitmapCharacter *>(c.get());
                if (bitmap->tag && std::holds_alternative<DefineBits>(bitmap->tag->body))
                    bitmap->jpegTables = m_jpegTables;
            }
        }
    } else if (const auto *t = std::get_if<DefineBits>(&b)) {
        addCharacter(std::make_unique<BitmapCharacter>(t->characterId, &tag, m_jpegTables));
    } else if (const auto *t = std::get_if<DefineBitsJPEG2>(&b)) {
        addCharacter(std::make_unique<BitmapCharacter>(t->characterId, &tag, nullptr));
    } else if (const auto *t = std::get_if<DefineBitsJPEG3>(&b)) {
        addCharacter(std::make_unique<BitmapCharacter>(t->characterId, &tag, nullptr));
    } else if (const auto *t = std::get_if<DefineBitsLossless>(&b)) {
        addCharacter(std::make_unique<BitmapCharacter>(t->characterId, &tag, nullptr));
    } else if (const auto *t = std::get_if<DefineFont>(&b)) {
        auto font = std::make_unique<FontCharacter>(t->fontId);
        font->glyphs = &t->glyphShapes;
        addCharacter(std::move(font));
    } else if (const auto *t = std::get_if<DefineFontInfo>(&b)) {
        const auto it = m_dictionary.find(t->fontId);
        if (it == m_dictionary.end() || it->second->kind != CharacterKind::Font) {
            problem("font info for unknown font " + std::to_string(t->fontId));
            return;
        }
        auto *font = static_cast<FontCharacter *>(it->second.get());
        font->name = t->fontName;
        font->bold = t->fontFlagsBold;
        font->italic = t->fontFlagsItalic;
        font->shiftJis = t->fontFlagsShiftJIS;
        font->ansi = t->fontFlagsANSI;
        font->codes = t->codeTable;
    } else if (const auto *t = std::get_if<DefineFont2>(&b)) {
        auto font = std::make_unique<FontCharacter>(t->fontId);
        font->name = t->fontName;
        font->bold = t->fontFlagsBold;
        font->italic = t->fontFlagsItalic;
        font->shiftJis = t->fontFlagsShiftJIS;
        font->ansi = t->fontFlagsANSI;
        font->glyphs = &t->glyphShapes;
        font->codes = t->codeTable;
        font->layout = t->layout ? &*t->layout : nullptr;
        addCharacter(std::move(font));
    } else if (const auto *t = std::get_if<DefineText>(&b)) {
        addCharacter(std::make_unique<TextCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineEditText>(&b)) {
        addCharacter(std::make_unique<EditTextCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineButton>(&b)) {
        auto button = std::make_unique<ButtonCharacter>(t->buttonId);
        button->records = &t->characters;
        button->button1 = t;
        addCharacter(std::move(button));
        m_hasButtons = true;
    } else if (const auto *t = std::get_if<DefineButton2>(&b)) {
        auto button = std::make_unique<ButtonCharacter>(t->buttonId);
        button->records = &t->characters;
        button->button2 = t;
        addCharacter(std::move(button));
        m_hasButtons = true;
    } else if (const auto *t = std::get_if<DefineButtonCxform>(&b)) {
        const auto it = m_dictionary.find(t->buttonId);
        if (it != m_dictionary.end() && it->second->kind == CharacterKind::Button)
            static_cast<ButtonCharacter *>(it->second.get())->buttonCxform = t->buttonColorTransform;
    } else if (const auto *t = std::get_if<DefineButtonSound>(&b)) {
        const auto it = m_dictionary.find(t->buttonId);
        if (it != m_dictionary.end() && it->second->kind == CharacterKind::Button)
            static_cast<ButtonCharacter *>(it->second.get())->sounds = t;
    } else if (const auto *t = std::get_if<DefineSound>(&b)) {
        addCharacter(std::make_unique<SoundCharacter>(*t));
    }
}

void Player::setSoundOutput(SoundOutput *output)
{
    m_sound = output ? output : &m_silent;
}

void Player::play()
{
    setPlaying(*m_root, true);
}

void Player::stop()
{
    setPlaying(*m_root, false);
}

void Player::setPlaying(TimelineInstance &timeline, bool playing)
{
    timeline.m_playing = playing;
}

void Player::tick()
{
    if (m_scriptHost)
        m_scriptHost->tickStarted(*this);
    ++m_ticks;
    const uint64_t changesBefore = m_changes;
    const uint64_t firstNewSerial = m_nextSerial;
    if (m_root->m_frame < 0) {
        runFrame(*m_root, 0, 0, true);
        ++m_changes;
        advanceChildren(m_root->m_list, 1, firstNewSerial);
    } else {
        advance(*m_root, 0, firstNewSerial);
    }
    runQueuedActions();
    // A button that moved, came or went under a still pointer: as if the pointer moved.
    if (m_hasButtons && m_pointerInside && m_changes != changesBefore)
        pointer(PointerEvent::Recheck);
    // A movie that is not to loop halts once its last frame shows.
    if (!m_loop && m_root->m_frame >= rootFramesThrough(m_root->m_frame + 1) - 1)
        m_root->m_playing = false;
}

void Player::advance(TimelineInstance &timeline, int nesting, uint64_t firstNewSerial)
{
    const int count =
        &timeline == m_root.get() ? rootFramesThrough(timeline.m_frame + 1) : timeline.def().frameCount();
    if (timeline.m_playing && count > 1) {
        const int next = timeline.m_frame + 1;
        if (next < count) {
            runFrame(timeline, next, nesting, true);
            ++m_changes;
        } else if (&timeline != m_root.get() || m_loop) {
            rebuildTo(timeline, 0, nesting);
            ++m_changes;
        } else {
            timeline.m_playing = false;
        }
    }
    advanceChildren(timeline.m_list, nesting + 1, firstNewSerial);
}

void Player::advanceChildren(DisplayList &list, int nesting, uint64_t firstNewSerial)
{
    for (auto &[depth, obj] : list) {
        // Placed during this tick: it has shown its first frame already.
        if (obj.serial >= firstNewSerial)
            continue;
        if (obj.timeline)
            advance(*obj.timeline, nesting, firstNewSerial);
        else if (obj.buttonState)
            advanceChildren(*obj.buttonState, nesting + 1, firstNewSerial);
    }
}

void Player::runFrame(TimelineInstance &timeline, int frameIndex, int nesting, bool queueActions)
{
    timeline.m_frame = frameIndex;
    const auto &frames = timeline.def().frames;
    if (frameIndex < 0 || frameIndex >= int(frames.size()))
        return;
    for (const Tag *tag : frames[size_t(frameIndex)].tags)
        executeTag(timeline, *tag, frameIndex, nesting, queueActions);
}

void Player::place(DisplayList &list, DisplayObject &&obj, int nesting)
{
    if (list.size() >= size_t(PlayerLimits::MaxObjectsPerTimeline) && !list.count(obj.depth)) {
        problem("too many objects in one display list");
        return;
    }
    obj.serial = m_nextSerial++;
    const uint16_t depth = obj.depth;
    list.erase(depth);
    auto [it, inserted] = list.emplace(depth, std::move(obj));
    instantiate(it->second, nesting);
    ++m_changes;
}

void Player::instantiate(DisplayObject &obj, int nesting)
{
    if (!obj.character)
        return;
    if (nesting >= PlayerLimits::MaxNesting) {
        problem("character " + std::to_string(obj.character->id) + " nested too deep; not shown");
        return;
    }
    if (obj.character->kind == CharacterKind::Sprite) {
        const auto *sprite = static_cast<const SpriteCharacter *>(obj.character);
        obj.timeline = std::make_unique<TimelineInstance>(&sprite->timeline);
        runFrame(*obj.timeline, 0, nesting + 1, true);
    } else if (obj.character->kind == CharacterKind::Button) {
        showButtonState(obj, ButtonVisual::Up, nesting);
    }
}

void Player::executeTag(TimelineInstance &timeline, const Tag &tag, int frameIndex, int nesting, bool queueActions)
{
    DisplayList &list = timeline.m_list;
    const TagBody &b = tag.body;
    if (const auto *p = std::get_if<PlaceObject2>(&b)) {
        auto existing = list.find(p->depth);
        if (p->move) {
            if (existing == list.end())
                return; // nothing to move at that depth
            DisplayObject &obj = existing->second;
            if (p->characterId) {
                const Character *c = character(*p->characterId);
                if (c && c != obj.character && swappable(c) && swappable(obj.character)) {
                    // Replace: the new character takes the place and keeps what is not given.
                    DisplayObject fresh;
                    fresh.depth = obj.depth;
                    fresh.character = c;
                    fresh.matrix = obj.matrix;
                    fresh.cxform = obj.cxform;
                    fresh.ratio = obj.ratio;
                    fresh.name = obj.name;
                    fresh.clipDepth = obj.clipDepth;
                    fresh.placedFrame = obj.placedFrame;
                    if (p->matrix)
                        fresh.matrix = Affine::from(*p->matrix);
                    if (p->colorTransform)
                        fresh.cxform = ColorTransform::from(*p->colorTransform);
                    if (p->ratio)
                        fresh.ratio = *p->ratio;
                    if (p->name)
                        fresh.name = *p->name;
                    if (p->clipDepth)
                        fresh.clipDepth = *p->clipDepth;
                    place(list, std::move(fresh), nesting);
                    return;
                }
            }
            if (p->matrix)
                obj.matrix = Affine::from(*p->matrix);
            if (p->colorTransform)
                obj.cxform = ColorTransform::from(*p->colorTransform);
            if (p->ratio)
                obj.ratio = *p->ratio;
            if (p->name)
                obj.name = *p->name;
            if (p->clipDepth)
                obj.clipDepth = *p->clipDepth;
            ++m_changes;
            return;
        }
        if (!p->characterId)
            return;
        // A new placement on a taken depth leaves what is there.
        if (existing != list.end())
            return;
        const Character *c = character(*p->characterId);
        if (!c) {
            problem("placed character " + std::to_string(*p->characterId) + " is not defined");
            return;
        }
        DisplayObject obj;
        obj.depth = p->depth;
        obj.character = c;
        if (p->matrix)
            obj.matrix = Affine::from(*p->matrix);
        if (p->colorTransform)
            obj.cxform = ColorTransform::from(*p->colorTransform);
        obj.ratio = p->ratio.value_or(0);
        obj.name = p->name.value_or(std::string());
        obj.clipDepth = p->clipDepth.value_or(0);
        obj.placedFrame = frameIndex;
        place(list, std::move(obj), nesting);
    } else if (const auto *p = std::get_if<PlaceObject>(&b)) {
        const Character *c = character(p->characterId);
        if (!c) {
            problem("placed character " + std::to_string(p->characterId) + " is not defined");
            return;
        }
        DisplayObject obj;
        obj.depth = p->depth;
        obj.character = c;
        obj.matrix = Affine::from(p->matrix);
        if (p->colorTransform)
            obj.cxform = ColorTransform::from(*p->colorTransform);
        obj.placedFrame = frameIndex;
        place(list, std::move(obj), nesting);
    } else if (const auto *r = std::get_if<RemoveObject2>(&b)) {
        if (list.erase(r->depth))
            ++m_changes;
    } else if (const auto *r = std::get_if<RemoveObject>(&b)) {
        if (list.erase(r->depth))
            ++m_changes;
    } else if (const auto *a = std::get_if<DoAction>(&b)) {
        if (queueActions)
            m_actionQueue.push_back(QueuedActions{&timeline, timeline.aliveToken(), &a->actions});
    } else if (const auto *s = std::get_if<StartSound>(&b)) {
        const Character *c = character(s->soundId);
        if (queueActions && c && c->kind == CharacterKind::Sound)
            m_sound->startSound(*static_cast<const SoundCharacter *>(c), s->soundInfo);
    } else if (const auto *h = std::get_if<SoundStreamHead>(&b)) {
        m_sound->streamHead(&timeline, *h);
    } else if (const auto *blk = std::get_if<SoundStreamBlock>(&b)) {
        if (queueActions)
            m_sound->streamBlock(&timeline, *blk);
    } else if (const auto *bg = std::get_if<SetBackgroundColor>(&b)) {
        // The first background colour a movie sets is the one it keeps.
        if (!m_backgroundSet) {
            m_backgroundSet = true;
            m_background = bg->backgroundColor;
            m_background.a = 255;
            ++m_changes;
        }
    }
}

// Going back: the display list is what frames 1..target build. Objects placed by the same
// PlaceObject in both histories stay (a sprite keeps running); the rest are made afresh.
void Player::rebuildTo(TimelineInstance &timeline, int frameIndex, int nesting)
{
    std::map<uint16_t, Placement> target;
    const auto &frames = timeline.def().frames;
    for (int f = 0; f <= frameIndex && f < int(frames.size()); ++f) {
        for (const Tag *tag : frames[size_t(f)].tags) {
            const TagBody &b = tag->body;
            if (const auto *p = std::get_if<PlaceObject2>(&b)) {
                auto it = target.find(p->depth);
                if (p->move) {
                    if (it == target.end())
                        continue;
                    Placement &pl = it->second;
                    if (p->characterId) {
                        const Character *c = character(*p->characterId);
                        if (c && swappable(c) && swappable(pl.character))
                            pl.character = c;
                    }
                    if (p->matrix)
                        pl.matrix = Affine::from(*p->matrix);
                    if (p->colorTransform)
                        pl.cxform = ColorTransform::from(*p->colorTransform);
                    if (p->ratio)
                        pl.ratio = *p->ratio;
                    if (p->name)
                        pl.name = *p->name;
                    if (p->clipDepth)
                        pl.clipDepth = *p->clipDepth;
                } else if (p->characterId && it == target.end()) {
                    const Character *c = character(*p->characterId);
                    if (!c)
                        continue;
                    Placement pl;
                    pl.character = c;
                    if (p->matrix)
                        pl.matrix = Affine::from(*p->matrix);
                    if (p->colorTransform)
                        pl.cxform = ColorTransform::from(*p->colorTransform);
                    pl.ratio = p->ratio.value_or(0);
                    pl.name = p->name.value_or(std::string());
                    pl.clipDepth = p->clipDepth.value_or(0);
                    pl.placedFrame = f;
                    target[p->depth] = std::move(pl);
                }
            } else if (const auto *p = std::get_if<PlaceObject>(&b)) {
                const Character *c = character(p->characterId);
                if (!c)
                    continue;
                Placement pl;
                pl.character = c;
                pl.matrix = Affine::from(p->matrix);
                if (p->colorTransform)
                    pl.cxform = ColorTransform::from(*p->colorTransform);
                pl.placedFrame = f;
                target[p->depth] = std::move(pl);
            } else if (const auto *r = std::get_if<RemoveObject2>(&b)) {
                target.erase(r->depth);
            } else if (const auto *r = std::get_if<RemoveObject>(&b)) {
                target.erase(r->depth);
            }
        }
    }

    DisplayList &list = timeline.m_list;
    for (auto it = list.begin(); it != list.end();) {
        const auto t = target.find(it->first);
        const bool keep = t != target.end() && t->second.character == it->second.character
                          && t->second.placedFrame == it->second.placedFrame;
        it = keep ? std::next(it) : list.erase(it);
    }
    for (auto &[depth, pl] : target) {
        auto it = list.find(depth);
        if (it != list.end()) {
            DisplayObject &obj = it->second;
            obj.matrix = pl.matrix;
            obj.cxform = pl.cxform;
            obj.ratio = pl.ratio;
            obj.name = pl.name;
            obj.clipDepth = pl.clipDepth;
            continue;
        }
        DisplayObject obj;
        obj.depth = depth;
        obj.character = pl.character;
        obj.matrix = pl.matrix;
        obj.cxform = pl.cxform;
        obj.ratio = pl.ratio;
        obj.name = pl.name;
        obj.clipDepth = pl.clipDepth;
        obj.placedFrame = pl.placedFrame;
        place(list, std::move(obj), nesting);
    }
    timeline.m_frame = frameIndex;
    // Only the frame jumped to runs its scripts and sounds.
    if (frameIndex >= 0 && frameIndex < int(frames.size())) {
        for (const Tag *tag : frames[size_t(frameIndex)].tags) {
            if (std::holds_alternative<DoAction>(tag->body) || std::holds_alternative<StartSound>(tag->body)
                || std::holds_alternative<SetBackgroundColor>(tag->body))
                executeTag(timeline, *tag, frameIndex, nesting, true);
        }
    }
    ++m_changes;
}

void Player::gotoFrameOf(TimelineInstance &timeline, int frameIndex, bool andPlay)
{
    const int count = &timeline == m_root.get() ? rootFramesThrough(frameIndex) : timeline.def().frameCount();
    frameIndex = std::clamp(frameIndex, 0, std::max(0, count - 1));
    timeline.m_playing = andPlay;
    const int current = timeline.m_frame;
    if (frameIndex == current)
        return;
    if (frameIndex < current) {
        rebuildTo(timeline, frameIndex, 0);
        return;
    }
    // Forward: the frames between build the display list; only the last one runs scripts.
    for (int f = current + 1; f <= frameIndex; ++f)
        runFrame(timeline, f, 0, f == frameIndex);
    ++m_changes;
}

bool Player::gotoFrame(int frame, bool andPlay)
{
    if (frame < 1 || frame > rootFramesThrough(frame - 1))
        return false;
    gotoFrameOf(*m_root, frame - 1, andPlay);
    runQueuedActions();
    return true;
}

bool Player::gotoLabel(const std::string &label, bool andPlay)
{
    const int f = rootFrameOfLabel(label);
    if (f < 0)
        return false;
    gotoFrameOf(*m_root, f, andPlay);
    runQueuedActions();
    return true;
}

void Player::runQueuedActions()
{
    int budget = PlayerLimits::MaxActionBlocksPerTick;
    while (!m_actionQueue.empty()) {
        const QueuedActions q = m_actionQueue.front();
        m_actionQueue.pop_front();
        if (q.alive.expired())
            continue;
        if (--budget < 0) {
            problem("frame scripts keep jumping; the rest of this tick's scripts were dropped");
            m_actionQueue.clear();
            break;
        }
        // With a script host every script goes to it; without one the timeline controls
        // are carried out here.
        if (m_scriptHost)
            m_scriptHost->run(*this, q);
        else
            runTimelineActions(q);
    }
}

// Carries out a script made only of timeline controls (stop, play, goto, next, previous).
// Anything else is left to the script host: half a script is worse than none.
bool Player::runTimelineActions(const QueuedActions &q)
{
    const Expected<std::vector<ActionRecord>> parsed = parseActions(*q.actions);
    if (!parsed)
        return false;
    const std::vector<ActionRecord> &records = *parsed;
    for (const ActionRecord &r : records) {
        if (!isTimelineControl(r.code))
            return false;
    }
    TimelineInstance &t = *q.timeline;
    for (const ActionRecord &r : records) {
        if (q.alive.expired())
            break;
        switch (r.code) {
        case ActionCode::Play:
            t.m_playing = true;
            break;
        case ActionCode::Stop:
            t.m_playing = false;
            break;
        case ActionCode::NextFrame:
            gotoFrameOf(t, t.m_frame + 1, false);
            break;
        case ActionCode::PreviousFrame:
            gotoFrameOf(t, std::max(0, t.m_frame - 1), false);
            break;
        case ActionCode::GotoFrame:
            if (r.payload.size() >= 2)
                gotoFrameOf(t, r.payload[0] | (r.payload[1] << 8), false);
            break;
        case ActionCode::GoToLabel: {
            const std::string label(reinterpret_cast<const char *>(r.payload.data()),
                                    strnlen(reinterpret_cast<const char *>(r.payload.data()), r.payload.size()));
            const int f = &t == m_root.get() ? rootFrameOfLabel(label) : t.def().frameOfLabel(label);
            if (f >= 0)
                gotoFrameOf(t, f, false);
            break;
        }
        case ActionCode::StopSounds:
            m_sound->stopAll();
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace swf
