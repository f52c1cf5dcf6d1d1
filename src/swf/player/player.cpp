#include "player.h"
#include "format/asciicase.h"

#include "format/actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_set>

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
    uint16_t placedRatio = 0;
    const ClipActions *clipActions = nullptr;
};

DisplayObject objectFor(int32_t depth, const Placement &pl)
{
    DisplayObject obj;
    obj.depth = depth;
    obj.character = pl.character;
    obj.matrix = pl.matrix;
    obj.cxform = pl.cxform;
    obj.ratio = pl.ratio;
    obj.name = pl.name;
    obj.clipDepth = pl.clipDepth;
    obj.placedFrame = pl.placedFrame;
    obj.placedRatio = pl.placedRatio;
    obj.clipActions = pl.clipActions;
    return obj;
}

// Only drawn characters swap in place: a sprite or a button instance, or a sprite or button
// offered in place of a drawing, stays as it is.
bool swappable(const Character *c)
{
    return c && c->kind != CharacterKind::Sprite && c->kind != CharacterKind::Button;
}

} // namespace


uint32_t clipEventFlag(ClipEventKind kind)
{
    switch (kind) {
    case ClipEventKind::Load: return ClipEvent::Load;
    case ClipEventKind::EnterFrame: return ClipEvent::EnterFrame;
    case ClipEventKind::Unload: return ClipEvent::Unload;
    case ClipEventKind::MouseMove: return ClipEvent::MouseMove;
    case ClipEventKind::MouseDown: return ClipEvent::MouseDown;
    case ClipEventKind::MouseUp: return ClipEvent::MouseUp;
    case ClipEventKind::KeyDown: return ClipEvent::KeyDown;
    case ClipEventKind::KeyUp: return ClipEvent::KeyUp;
    case ClipEventKind::Data: return ClipEvent::Data;
    case ClipEventKind::Press: return ClipEvent::Press;
    case ClipEventKind::Release: return ClipEvent::Release;
    case ClipEventKind::ReleaseOutside: return ClipEvent::ReleaseOutside;
    case ClipEventKind::RollOver: return ClipEvent::RollOver;
    case ClipEventKind::RollOut: return ClipEvent::RollOut;
    case ClipEventKind::DragOver: return ClipEvent::DragOver;
    case ClipEventKind::DragOut: return ClipEvent::DragOut;
    case ClipEventKind::KeyPress: return ClipEvent::KeyPress;
    case ClipEventKind::Initialize: return ClipEvent::Initialize;
    case ClipEventKind::Construct: return ClipEvent::Construct;
    }
    return 0;
}

const Character *LoadedMovie::character(uint16_t id) const
{
    if (const auto it = dictionary.find(id); it != dictionary.end())
        return it->second.get();
    const auto it = imported.find(id);
    return it == imported.end() ? nullptr : it->second;
}

int32_t orderBelow(const DisplayList &list, int32_t depth)
{
    const auto it = list.find(depth);
    return it == list.end() ? 0 : it->first.order - 1;
}

DisplayList::iterator findIn(DisplayList &list, const DisplayObject &obj)
{
    auto [it, end] = list.equal_range(obj.depth);
    while (it != end && &it->second != &obj)
        ++it;
    return it == end ? list.end() : it;
}

int TimelineInstance::framesLoaded() const
{
    // A sprite is read whole: all the frames its header declares are there.
    return m_def->declaredFrames >= 0 ? m_def->declaredFrames : m_def->frameCount();
}

Player::Player(std::shared_ptr<const Movie> movie)
{
    m_mainHold = std::make_shared<LoadedMovie>();
    m_main = m_mainHold.get();
    m_main->movie = std::move(movie);
    m_main->header = m_main->movie->header;
    m_main->rootCharacter.movie = m_main;
    for (const Tag &tag : m_main->movie->tags)
        takeTag(*m_main, tag);
    m_main->rootBuilder.finish();
    m_root = makeLevel(0, m_mainHold).timeline.get();
}

Player::Player(std::unique_ptr<MovieReader> reader)
{
    m_mainHold = std::make_shared<LoadedMovie>();
    m_main = m_mainHold.get();
    m_main->header = reader->header();
    m_main->reader = std::move(reader);
    m_main->rootCharacter.movie = m_main;
    m_root = makeLevel(0, m_mainHold).timeline.get();
    loadFrames(*m_main, 1);
}

Player::~Player()
{
    // The host must not hear of objects going while the player itself goes.
    m_scriptHost = nullptr;
}

DisplayObject &Player::makeLevel(int number, std::shared_ptr<LoadedMovie> movie)
{
    DisplayObject lv;
    lv.depth = number;
    lv.character = &movie->rootCharacter;
    // A level has no instance name (its path is "_levelN"); a script may give it one.
    lv.serial = m_nextSerial++;
    m_levels.erase(number);
    DisplayObject &obj = m_levels.emplace(number, std::move(lv)).first->second;
    obj.timeline = std::make_unique<TimelineInstance>(&movie->rootCharacter.timeline);
    obj.timeline->m_owner = &obj;
    obj.timeline->m_movie = movie.get();
    obj.timeline->m_level = number;
    obj.timeline->m_movieHold = std::move(movie);
    ++m_changes;
    return obj;
}

DisplayObject *Player::level(int number)
{
    const auto it = m_levels.find(number);
    return it == m_levels.end() ? nullptr : &it->second;
}

DisplayObject *Player::levelOf(const TimelineInstance &timeline)
{
    const TimelineInstance *t = &timeline;
    for (int guard = 0; t && guard <= PlayerLimits::MaxNesting + 1; ++guard) {
        if (t->m_level >= 0)
            return level(t->m_level);
        const DisplayObject *owner = t->m_owner;
        if (owner && !owner->parent && owner->holder)
            owner = owner->holder; // in a button's state: the button's timeline is next
        t = owner ? owner->parent : nullptr;
    }
    return nullptr;
}

void Player::takeTag(LoadedMovie &movie, const Tag &tag)
{
    ++movie.tagsRead;
    define(movie, tag, 0);
    movie.rootBuilder.add(tag);
}

void Player::loadOne(LoadedMovie &movie)
{
    if (!movie.reader)
        return;
    if (std::optional<Tag> tag = movie.reader->next()) {
        movie.readTags.push_back(std::move(*tag));
        takeTag(movie, movie.readTags.back());
    }
    if (movie.reader->done()) {
        movie.loadError = movie.reader->error();
        movie.reader.reset();
        movie.rootBuilder.finish();
    }
}

void Player::loadFrames(LoadedMovie &movie, int frames)
{
    while (movie.reader && movie.rootCharacter.timeline.frameCount() < frames)
        loadOne(movie);
}

bool Player::loadFor(std::chrono::nanoseconds budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    do {
        loadOne(*m_main);
    } while (m_main->reader && std::chrono::steady_clock::now() < until);
    return m_main->reader != nullptr;
}

void Player::loadAll()
{
    while (m_main->reader)
        loadOne(*m_main);
}

int Player::frameCount()
{
    loadAll();
    return m_main->rootCharacter.timeline.frameCount();
}

// The frames of a timeline known once frame `frameIndex` (0-based) is read, or all of them if
// it has fewer: a root still being read reads up to there.
int Player::framesThrough(TimelineInstance &timeline, int frameIndex)
{
    LoadedMovie *movie = timeline.m_movie;
    if (movie && timeline.m_def == &movie->rootCharacter.timeline)
        loadFrames(*movie, frameIndex + 1);
    return timeline.def().frameCount();
}

void Player::problem(std::string message)
{
    // Keep the list short: a broken movie repeats the same fault every frame.
    if (m_problems.size() < 64)
        m_problems.push_back(std::move(message));
}

const Character *Player::character(uint16_t id) const
{
    return m_main->character(id);
}

const Character *Player::character(const Character &sibling, uint16_t id) const
{
    return sibling.movie ? sibling.movie->character(id) : m_main->character(id);
}

void Player::addCharacter(LoadedMovie &movie, std::unique_ptr<Character> c)
{
    // The first definition of an id stands; a later one is an authoring fault.
    const uint16_t id = c->id;
    c->movie = &movie;
    if (!movie.dictionary.emplace(id, std::move(c)).second)
        problem("character " + std::to_string(id) + " defined twice; the first definition is kept");
}

// A label of a timeline, read up to if it lies ahead in a root still being read.
int Player::frameOfLabel(TimelineInstance &timeline, const std::string &label)
{
    int f = timeline.def().frameOfLabel(label);
    LoadedMovie *movie = timeline.m_movie;
    if (!movie || timeline.m_def != &movie->rootCharacter.timeline)
        return f;
    while (f < 0 && movie->reader) {
        loadOne(*movie);
        f = timeline.def().frameOfLabel(label);
    }
    return f;
}

void Player::defineCharacters(LoadedMovie &movie, const std::vector<Tag> &tags, int nesting)
{
    for (const Tag &tag : tags)
        define(movie, tag, nesting);
}

void Player::define(LoadedMovie &movie, const Tag &tag, int nesting)
{
    const TagBody &b = tag.body;
    auto &dictionary = movie.dictionary;
    if (const auto *t = std::get_if<DefineShape>(&b)) {
        addCharacter(movie, std::make_unique<ShapeCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineMorphShape>(&b)) {
        addCharacter(movie, std::make_unique<MorphShapeCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineSprite>(&b)) {
        if (nesting >= PlayerLimits::MaxNesting) {
            problem("sprite " + std::to_string(t->spriteId) + " nested too deep; left out");
            return;
        }
        TimelineDef timeline = buildTimeline(t->controlTags);
        timeline.declaredFrames = t->frameCount;
        addCharacter(movie, std::make_unique<SpriteCharacter>(t->spriteId, std::move(timeline)));
        // Definitions do not belong inside sprites, but some tools put them there.
        defineCharacters(movie, t->controlTags, nesting + 1);
    } else if (const auto *t = std::get_if<JPEGTables>(&b)) {
        if (!movie.jpegTables) {
            movie.jpegTables = t;
            // DefineBits images share the movie's one table block, wherever in the file it
            // lies: those read before it get it too.
            for (auto &[id, c] : dictionary) {
                if (c->kind != CharacterKind::Bitmap)
                    continue;
                auto *bitmap = static_cast<BitmapCharacter *>(c.get());
                if (bitmap->tag && std::holds_alternative<DefineBits>(bitmap->tag->body))
                    bitmap->jpegTables = movie.jpegTables;
            }
        }
    } else if (const auto *t = std::get_if<DefineBits>(&b)) {
        addCharacter(movie, std::make_unique<BitmapCharacter>(t->characterId, &tag, movie.jpegTables));
    } else if (const auto *t = std::get_if<DefineBitsJPEG2>(&b)) {
        addCharacter(movie, std::make_unique<BitmapCharacter>(t->characterId, &tag, nullptr));
    } else if (const auto *t = std::get_if<DefineBitsJPEG3>(&b)) {
        addCharacter(movie, std::make_unique<BitmapCharacter>(t->characterId, &tag, nullptr));
    } else if (const auto *t = std::get_if<DefineBitsLossless>(&b)) {
        addCharacter(movie, std::make_unique<BitmapCharacter>(t->characterId, &tag, nullptr));
    } else if (const auto *t = std::get_if<DefineFont>(&b)) {
        auto font = std::make_unique<FontCharacter>(t->fontId);
        font->glyphs = &t->glyphShapes;
        if (!movie.dictionary.count(t->fontId))
            movie.fonts.add(font.get());
        addCharacter(movie, std::move(font));
    } else if (const auto *t = std::get_if<DefineFontInfo>(&b)) {
        const auto it = dictionary.find(t->fontId);
        if (it == dictionary.end() || it->second->kind != CharacterKind::Font) {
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
        if (!movie.dictionary.count(t->fontId))
            movie.fonts.add(font.get());
        addCharacter(movie, std::move(font));
    } else if (const auto *t = std::get_if<DefineText>(&b)) {
        addCharacter(movie, std::make_unique<TextCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineEditText>(&b)) {
        addCharacter(movie, std::make_unique<EditTextCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineButton>(&b)) {
        auto button = std::make_unique<ButtonCharacter>(t->buttonId);
        button->records = &t->characters;
        button->button1 = t;
        addCharacter(movie, std::move(button));
        m_hasButtons = true;
    } else if (const auto *t = std::get_if<DefineButton2>(&b)) {
        auto button = std::make_unique<ButtonCharacter>(t->buttonId);
        button->records = &t->characters;
        button->button2 = t;
        addCharacter(movie, std::move(button));
        m_hasButtons = true;
    } else if (const auto *t = std::get_if<DefineButtonCxform>(&b)) {
        const auto it = dictionary.find(t->buttonId);
        if (it != dictionary.end() && it->second->kind == CharacterKind::Button)
            static_cast<ButtonCharacter *>(it->second.get())->buttonCxform = t->buttonColorTransform;
    } else if (const auto *t = std::get_if<DefineButtonSound>(&b)) {
        const auto it = dictionary.find(t->buttonId);
        if (it != dictionary.end() && it->second->kind == CharacterKind::Button)
            static_cast<ButtonCharacter *>(it->second.get())->sounds = t;
    } else if (const auto *t = std::get_if<DefineSound>(&b)) {
        addCharacter(movie, std::make_unique<SoundCharacter>(*t));
    } else if (const auto *t = std::get_if<DefineVideoStream>(&b)) {
        addCharacter(movie, std::make_unique<VideoCharacter>(*t));
    } else if (const auto *t = std::get_if<VideoFrame>(&b)) {
        const auto it = dictionary.find(t->streamId);
        if (it == dictionary.end() || it->second->kind != CharacterKind::Video) {
            problem("video frame for unknown stream " + std::to_string(t->streamId));
            return;
        }
        auto *video = static_cast<VideoCharacter *>(it->second.get());
        // Frame numbers past what the stream declares are kept too (writers differ), within reason.
        if (t->frameNum >= video->frames.size())
            video->frames.resize(size_t(t->frameNum) + 1, nullptr);
        if (!video->frames[t->frameNum])
            video->frames[t->frameNum] = t;
    } else if (const auto *t = std::get_if<ExportAssets>(&b)) {
        // The first export of a name stands.
        const int frame = movie.rootCharacter.timeline.frameCount();
        for (const ExportedAsset &a : t->assets) {
            movie.exports.emplace(asciiLowered(a.name), a.characterId);
            movie.exportFrames.emplace(asciiLowered(a.name), frame);
        }
    } else if (const auto *t = std::get_if<ImportAssets>(&b)) {
        // What a movie imports it can attach by the name it imported it under.
        const int frame = movie.rootCharacter.timeline.frameCount();
        for (const ExportedAsset &a : t->assets) {
            movie.exports.emplace(asciiLowered(a.name), a.characterId);
            movie.exportFrames.emplace(asciiLowered(a.name), frame);
        }
        movie.pendingImports.push_back(t);
        resolveImports(movie);
    }
}

void Player::setMovieLoader(MovieLoader *loader)
{
    m_loader = loader;
    if (m_main)
        resolveImports(*m_main);
}

// Each import names its movie and the exported names it takes, under ids of the importing
// movie. An imported character keeps resolving what it uses in the movie it comes from.
void Player::resolveImports(LoadedMovie &movie)
{
    if (!m_loader || movie.pendingImports.empty())
        return;
    if (m_importDepth >= PlayerLimits::MaxImportDepth) {
        problem("imports nested too deep; left out");
        movie.pendingImports.clear();
        return;
    }
    const std::vector<const ImportAssets *> imports = std::move(movie.pendingImports);
    movie.pendingImports.clear();
    ++m_importDepth;
    for (const ImportAssets *import : imports) {
        std::shared_ptr<LoadedMovie> source = openMovie(import->url, &movie);
        if (!source) {
            problem("no movie \"" + import->url + "\" to import from");
            continue;
        }
        for (const ExportedAsset &a : import->assets) {
            const auto e = source->exports.find(asciiLowered(a.name));
            const Character *c = e == source->exports.end() ? nullptr : source->character(e->second);
            if (!c) {
                problem("\"" + a.name + "\" is not exported by \"" + import->url + "\"");
                continue;
            }
            // The first definition of an id stands, as for the movie's own characters.
            if (!movie.dictionary.count(a.characterId))
                movie.imported.emplace(a.characterId, c);
        }
        movie.importSources.push_back(std::move(source));
    }
    --m_importDepth;
}

void Player::setSoundOutput(SoundOutput *output)
{
    m_sound = output ? output : &m_silent;
    for (const auto &[group, t] : m_soundTransforms)
        m_sound->setTransform(group, t);
}

SoundTransform Player::soundTransform(const void *group) const
{
    const auto it = m_soundTransforms.find(group);
    return it == m_soundTransforms.end() ? SoundTransform{} : it->second;
}

void Player::setSoundTransform(const void *group, const SoundTransform &transform)
{
    m_soundTransforms[group] = transform;
    m_sound->setTransform(group, transform);
}

double Player::soundDurationMs(const SoundCharacter &sound)
{
    return std::floor(double(sound.def->soundSampleCount) * 1000.0 / soundRateHz(sound.def->soundRate));
}

const Character *Player::exportedCharacter(const TimelineInstance &timeline, const std::string &name) const
{
    const LoadedMovie *movie = timeline.m_movie ? timeline.m_movie : m_main;
    if (!movie)
        return nullptr;
    const auto it = movie->exports.find(asciiLowered(name));
    return it == movie->exports.end() ? nullptr : movie->character(it->second);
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

// One tick, as the original player runs it: every level's root and the clips inside it move
// on a frame (each clip hearing enterFrame first), then the scripts queued on the way run.
void Player::tick()
{
    if (m_scriptHost)
        m_scriptHost->tickStarted(*this);
    ++m_ticks;
    const uint64_t changesBefore = m_changes;
    if (!m_pendingLoads.empty())
        applyPendingLoads();
    const uint64_t firstNewSerial = m_nextSerial;
    // Levels loaded during the tick start on the next one.
    std::vector<TimelineInstance *> roots;
    for (auto &[n, lv] : m_levels) {
        if (lv.timeline)
            roots.push_back(lv.timeline.get());
    }
    for (TimelineInstance *root : roots) {
        std::weak_ptr<int> alive = root->aliveToken();
        const size_t queuedFrom = queueEnd();
        if (root->m_frame >= 0 && root->m_owner)
            queueClipEvent(*root->m_owner, ClipEventKind::EnterFrame);
        if (root->m_frame < 0) {
            runFrame(*root, 0, 0, true);
            ++m_changes;
            advanceChildren(*root, 1, firstNewSerial);
        } else {
            advance(*root, 0, firstNewSerial, queuedFrom);
        }
        if (alive.expired())
            break; // a level was replaced: the rest waits for the next tick
    }
    runQueuedActions();
    if (m_dragSerial)
        dragFollow();
    syncBoundFields();
    // A button that moved, came or went under a still pointer: as if the pointer moved.
    if (m_hasButtons && m_pointerInside && m_changes != changesBefore)
        pointer(PointerEvent::Recheck);
    // A movie that is not to loop halts once its last frame shows.
    if (!m_loop && m_root->m_frame >= framesThrough(*m_root, m_root->m_frame + 1) - 1)
        m_root->m_playing = false;
}

// A timeline's enterFrame event and the scripts of its new frame run after those of the clips
// it holds (queued from `queuedFrom` on, they go behind its children's), as the original player
// orders them: the innermost clips first, each timeline's children from the highest depth down.
void Player::advance(TimelineInstance &timeline, int nesting, uint64_t firstNewSerial, size_t queuedFrom)
{
    dropUnloaded(timeline);
    const int count = framesThrough(timeline, timeline.m_frame + 1);
    const std::weak_ptr<int> alive = timeline.aliveToken();
    if (timeline.m_frame < 0) {
        // A movie just loaded into a clip shows its first frame; the clip hears its load event
        // as a placed clip does after its first frame (an emptied clip hears none).
        runFrame(timeline, 0, nesting, true);
        ++m_changes;
        if (!alive.expired() && timeline.m_movieHold && timeline.m_owner && timeline.m_owner->parent)
            queueClipEvent(*timeline.m_owner, ClipEventKind::Load);
    } else if (timeline.m_playing) {
        const int next = timeline.m_frame + 1;
        // A sprite whose tag list was cut short (no End tag) stays on its last frame.
        const bool loops = &timeline == m_root ? m_loop : timeline.m_level >= 0 || timeline.def().ended;
        if (next < count) {
            runFrame(timeline, next, nesting, true);
            ++m_changes;
        } else if (runTail(timeline, nesting)) {
            ++m_changes;
        } else if (count <= 1) {
            // One frame: nothing to move on to.
        } else if (loops) {
            rebuildTo(timeline, 0, nesting);
            ++m_changes;
        } else if (&timeline == m_root) {
            timeline.m_playing = false;
        }
    }
    const size_t own = queueEnd();
    if (!alive.expired())
        advanceChildren(timeline, nesting + 1, firstNewSerial);
    moveQueuedToBack(queuedFrom, own);
}

// Removed clips whose unload has run stay, where scripts find them, until their parent moves on.
void Player::dropUnloaded(TimelineInstance &timeline)
{
    DisplayList &list = timeline.m_list;
    for (auto it = list.begin(); it != list.end();) {
        if (it->second.leaving && it->second.unloaded) {
            forget(it->second, 0);
            it = list.erase(it);
            ++m_changes;
        } else {
            ++it;
        }
    }
}

void Player::moveQueuedToBack(size_t from, size_t to)
{
    // Positions count from the first action ever queued; what has run is gone from the front.
    from = std::max(from, m_actionsTaken);
    if (from >= to || to > queueEnd())
        return;
    const auto begin = m_actionQueue.begin();
    std::rotate(begin + long(from - m_actionsTaken), begin + long(to - m_actionsTaken), m_actionQueue.end());
}

void Player::advanceChildren(TimelineInstance &timeline, int nesting, uint64_t firstNewSerial)
{
    if (nesting > PlayerLimits::MaxNesting)
        return;
    DisplayList &list = timeline.m_list;
    // From the highest depth down, as the original player runs a timeline's children. Objects
    // may come and go while children advance (a frame script does not run yet, but a child's
    // placements do): walk by depth, finding the next one afresh each time.
    for (auto it = list.empty() ? list.end() : std::prev(list.end()); it != list.end();) {
        DisplayObject &obj = it->second;
        const DepthKey key = it->first;
        // Placed during this tick: it has shown its first frame already. Leaving (at a
        // negative depth, waiting for its unload): it plays no more.
        if (obj.serial < firstNewSerial && !obj.leaving) {
            if (obj.timeline) {
                const size_t queuedFrom = queueEnd();
                queueClipEvent(obj, ClipEventKind::EnterFrame);
                advance(*obj.timeline, nesting, firstNewSerial, queuedFrom);
            } else if (obj.buttonState) {
                for (auto &[d, child] : *obj.buttonState) {
                    if (child.timeline && child.serial < firstNewSerial)
                        advance(*child.timeline, nesting + 1, firstNewSerial, queueEnd());
                }
            }
        }
        it = list.lower_bound(key);
        it = it == list.begin() ? list.end() : std::prev(it);
    }
}

void Player::runFrame(TimelineInstance &timeline, int frameIndex, int nesting, bool queueActions, bool initNow)
{
    timeline.m_frame = frameIndex;
    const auto &frames = timeline.def().frames;
    // A timeline without frames runs its tail as it starts.
    if (frameIndex == 0 && frames.empty()) {
        runTail(timeline, nesting);
        return;
    }
    if (frameIndex < 0 || frameIndex >= int(frames.size()))
        return;
    runFrameTags(timeline, frames[size_t(frameIndex)], frameIndex, nesting, queueActions, initNow);
}

bool Player::runTail(TimelineInstance &timeline, int nesting)
{
    if (timeline.m_tailRun || !timeline.def().hasTail())
        return false;
    timeline.m_tailRun = true;
    runFrameTags(timeline, timeline.def().tail, std::max(0, timeline.m_frame), nesting, true);
    return true;
}

void Player::runFrameTags(TimelineInstance &timeline, const TimelineDef::Frame &frame, int frameIndex, int nesting,
                          bool queueActions, bool initNow)
{
    const std::weak_ptr<int> alive = timeline.aliveToken();
    // Init actions run once for each sprite they are for, when the first frame holding them is
    // reached (the root's, or a sprite's whose instance is being made) and before anything the
    // frame places is made, so that classes they register apply to it. They run on the root.
    // Those a script's goto reaches wait for the scripts running to end, then run before any
    // other queued script.
    LoadedMovie *movie = timeline.m_movie;
    if (movie && timeline.m_def == &movie->rootCharacter.timeline)
        movie->furthestFrame = std::max(movie->furthestFrame, frameIndex);
    if (movie) {
        for (const Tag *tag : frame.tags) {
            if (const auto *init = std::get_if<DoInitAction>(&tag->body)) {
                bool &done = movie->initDone[uint16_t(init->spriteId)];
                if (done)
                    continue;
                done = true;
                if (m_scriptHost) {
                    TimelineInstance *on = &timeline;
                    while (on && on->m_def != &movie->rootCharacter.timeline)
                        on = on->m_owner ? on->m_owner->parent : nullptr;
                    if (!on)
                        on = &timeline;
                    QueuedActions q;
                    q.timeline = on;
                    q.alive = on->aliveToken();
                    q.actions = &init->actions;
                    q.kind = QueuedKind::InitAction;
                    if (initNow)
                        m_scriptHost->run(*this, q);
                    else
                        m_constructQueue.push_back(std::move(q));
                }
                if (alive.expired())
                    return;
            }
        }
    }
    bool block = false;
    for (const Tag *tag : frame.tags) {
        executeTag(timeline, *tag, frameIndex, nesting, queueActions);
        if (alive.expired())
            return;
        block = block || std::holds_alternative<SoundStreamBlock>(tag->body);
    }
    // A streaming timeline's frame without a block is a frame of silence.
    if (queueActions && !block)
        m_sound->streamNoBlock(&timeline);
}

DisplayObject *Player::place(TimelineInstance &timeline, DisplayObject &&obj, int nesting, bool share)
{
    return placeIn(timeline.m_list, &timeline, std::move(obj), nesting, share);
}

DisplayObject *Player::placeIn(DisplayList &list, TimelineInstance *parent, DisplayObject &&obj, int nesting, bool share)
{
    if (list.size() >= size_t(PlayerLimits::MaxObjectsPerTimeline) && (share || !list.count(obj.depth))) {
        problem("too many objects in one display list");
        return nullptr;
    }
    obj.serial = m_nextSerial++;
    obj.parent = parent;
    // Unnamed clips, buttons and text fields get the names the original player gives them.
    if (obj.name.empty() && obj.scriptable())
        obj.name = "instance" + std::to_string(++m_instanceCounter);
    const int32_t depth = obj.depth;
    if (const auto old = list.find(depth); old != list.end() && !share)
        removeAt(list, old);
    auto [it, inserted] = list.emplace(DepthKey(depth, orderBelow(list, depth)), std::move(obj));
    DisplayObject &placed = it->second;
    ++m_changes;
    if (parent)
        afterPlacement(placed);
    instantiate(placed, nesting);
    return &placed;
}

// A clip placed on a timeline: its initialize clip event and its construction come before
// its first frame; its load event after.
void Player::afterPlacement(DisplayObject &obj)
{
    if (!obj.character || obj.character->kind != CharacterKind::Sprite || obj.dynamic)
        return;
    queueClipEvent(obj, ClipEventKind::Construct);
    queueClipEvent(obj, ClipEventKind::Initialize);
    if (m_scriptHost) {
        QueuedActions q;
        q.kind = QueuedKind::Construct;
        q.timeline = obj.parent;
        q.alive = obj.parent ? obj.parent->aliveToken() : std::weak_ptr<int>();
        q.object = &obj;
        q.objectAlive = obj.alive;
        q.event = ClipEventKind::Construct;
        queue(std::move(q));
    }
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
        obj.timeline->m_owner = &obj;
        obj.timeline->m_movie = const_cast<LoadedMovie *>(sprite->movie);
        const std::weak_ptr<int> alive = obj.alive;
        runFrame(*obj.timeline, 0, nesting + 1, true);
        if (!alive.expired() && !obj.dynamic)
            queueClipEvent(obj, ClipEventKind::Load);
    } else if (obj.character->kind == CharacterKind::Button) {
        showButtonState(obj, ButtonVisual::Up, nesting);
    } else if (obj.character->kind == CharacterKind::EditText) {
        makeTextField(obj);
    }
}

void Player::executeTag(TimelineInstance &timeline, const Tag &tag, int frameIndex, int nesting, bool queueActions)
{
    DisplayList &list = timeline.m_list;
    LoadedMovie *movie = timeline.m_movie;
    auto lookup = [&](uint16_t id) { return movie ? movie->character(id) : character(id); };
    const TagBody &b = tag.body;
    if (const auto *p = std::get_if<PlaceObject2>(&b)) {
        auto existing = list.find(p->depth);
        if (p->move) {
            if (existing == list.end())
                return; // nothing to move at that depth
            DisplayObject &obj = existing->second;
            if (p->characterId) {
                const Character *c = lookup(*p->characterId);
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
                    fresh.placedRatio = obj.placedRatio;
                    if (p->matrix)
                        fresh.matrix = Affine::from(*p->matrix);
                    if (p->colorTransform)
                        fresh.cxform = ColorTransform::from(*p->colorTransform);
                    if (p->ratio)
                        fresh.ratio = *p->ratio;
                    if (p->clipDepth)
                        fresh.clipDepth = *p->clipDepth;
                    place(timeline, std::move(fresh), nesting);
                    return;
                }
            }
            // A move keeps the object's name (a name applies to a new object only). A clip a
            // script has moved no longer follows the timeline.
            if (!obj.scriptMoved) {
                if (p->matrix) {
                    obj.matrix = Affine::from(*p->matrix);
                    obj.scaleRotation.reset();
                }
                if (p->colorTransform)
                    obj.cxform = ColorTransform::from(*p->colorTransform);
            }
            if (p->ratio)
                obj.ratio = *p->ratio;
            if (p->clipDepth)
                obj.clipDepth = *p->clipDepth;
            ++m_changes;
            return;
        }
        if (!p->characterId)
            return;
        // A new placement on a taken depth leaves what is there; in version 5 files the new
        // object joins it there, beneath it.
        const bool share = existing != list.end();
        if (share && (movie ? movie->version() : version()) > 5)
            return;
        const Character *c = lookup(*p->characterId);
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
        obj.placedRatio = obj.ratio;
        obj.name = p->name.value_or(std::string());
        obj.clipDepth = p->clipDepth.value_or(0);
        obj.placedFrame = frameIndex;
        obj.clipActions = p->clipActions ? &*p->clipActions : nullptr;
        place(timeline, std::move(obj), nesting, share);
    } else if (const auto *p = std::get_if<PlaceObject>(&b)) {
        const Character *c = lookup(p->characterId);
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
        place(timeline, std::move(obj), nesting);
    } else if (const auto *r = std::get_if<RemoveObject2>(&b)) {
        if (const auto it = list.find(r->depth); it != list.end())
            removeAt(list, it);
    } else if (const auto *r = std::get_if<RemoveObject>(&b)) {
        if (const auto it = list.find(r->depth); it != list.end())
            removeAt(list, it);
    } else if (const auto *a = std::get_if<DoAction>(&b)) {
        if (queueActions)
            queue(QueuedActions{&timeline, timeline.aliveToken(), &a->actions, QueuedKind::FrameScript, nullptr, {}});
    } else if (const auto *s = std::get_if<StartSound>(&b)) {
        const Character *c = lookup(s->soundId);
        if (queueActions && c && c->kind == CharacterKind::Sound)
            m_sound->startSound(*static_cast<const SoundCharacter *>(c), s->soundInfo, soundGroup(timeline));
    } else if (const auto *h = std::get_if<SoundStreamHead>(&b)) {
        m_sound->streamHead(&timeline, *h);
    } else if (const auto *blk = std::get_if<SoundStreamBlock>(&b)) {
        if (queueActions)
            m_sound->streamBlock(&timeline, *blk);
    } else if (const auto *bg = std::get_if<SetBackgroundColor>(&b)) {
        // The first background colour a movie sets is the one it keeps.
        if (!m_backgroundSet && movie == m_main) {
            m_backgroundSet = true;
            m_background = bg->backgroundColor;
            m_background.a = 255;
            ++m_changes;
        }
    }
}

// Takes the object at `it` out of the list. A clip whose unload a script may handle stays a
// little longer, at the negative depth the original player moves it to (-32769 minus its
// script depth), until its unload event has run; then it goes.
void Player::removeAt(DisplayList &list, DisplayList::iterator it)
{
    DisplayObject &obj = it->second;
    ++m_changes;
    if (m_dragSerial == obj.serial)
        m_dragSerial = 0;
    const bool hearsUnload = obj.timeline && m_scriptHost
                             && ((obj.clipActions && (obj.clipActions->allEventFlags & ClipEvent::Unload))
                                 || m_scriptHost->handlesEvent(*this, obj, ClipEventKind::Unload));
    if (hearsUnload && !obj.leaving) {
        auto node = list.extract(it);
        const int32_t parked = -node.key() - 1;
        // Another removed clip may be waiting there already: they share the depth.
        node.key() = DepthKey(parked, orderBelow(list, parked));
        node.mapped().depth = parked;
        node.mapped().leaving = true;
        auto placed = list.insert(std::move(node));
        DisplayObject &kept = placed.position->second;
        queueClipEvent(kept, ClipEventKind::Unload);
        // Then it goes, unless a script put it back at a proper depth meanwhile.
        QueuedActions q;
        q.kind = QueuedKind::Discard;
        q.timeline = kept.parent;
        q.alive = kept.parent ? kept.parent->aliveToken() : std::weak_ptr<int>();
        q.object = &kept;
        q.objectAlive = kept.alive;
        q.event = ClipEventKind::Unload;
        m_actionQueue.push_back(std::move(q));
        return;
    }
    if (obj.timeline)
        queueClipEvent(obj, ClipEventKind::Unload);
    forget(obj, 0);
    list.erase(it);
}

// An object and what it holds are about to be destroyed: the host drops its views.
void Player::forget(DisplayObject &obj, int nesting)
{
    if (nesting > PlayerLimits::MaxNesting)
        return;
    if (obj.dynamic)
        --m_dynamicObjects;
    if (obj.timeline) {
        for (auto &[d, child] : obj.timeline->m_list)
            forget(child, nesting + 1);
    }
    if (obj.buttonState) {
        for (auto &[d, child] : *obj.buttonState)
            forget(child, nesting + 1);
    }
    if (obj.timeline) {
        m_soundTransforms.erase(obj.timeline.get());
        m_sound->timelineGone(obj.timeline.get());
    }
    if (m_scriptHost)
        m_scriptHost->removed(*this, obj);
}

// Going back: the display list is what frames 1..target build, as the original player makes
// it. At the depths the timeline owns (below the scripts' depth 0), an object the timeline
// placed stays (a sprite keeps running, its name and what scripts set) where the target frame
// has a placement of the same ratio there, of the same character or, for a sprite, of another
// sprite; every other object there goes, a script's too, and the target's placements are
// made afresh. What lies at the scripts' depths stays, whoever made it or moved it there.
void Player::rebuildTo(TimelineInstance &timeline, int frameIndex, int nesting)
{
    std::map<int32_t, Placement> target;
    // Clips the frames on the way place and remove again: they are made and removed too.
    std::vector<std::pair<int32_t, Placement>> passing;
    const auto &frames = timeline.def().frames;
    LoadedMovie *movie = timeline.m_movie;
    auto lookup = [&](uint16_t id) { return movie ? movie->character(id) : character(id); };
    auto removeTarget = [&](int32_t depth) {
        const auto it = target.find(depth);
        if (it == target.end())
            return;
        if (it->second.character && it->second.character->kind == CharacterKind::Sprite)
            passing.emplace_back(depth, std::move(it->second));
        target.erase(it);
    };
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
                        const Character *c = lookup(*p->characterId);
                        if (c && swappable(c) && swappable(pl.character))
                            pl.character = c;
                    }
                    if (p->matrix)
                        pl.matrix = Affine::from(*p->matrix);
                    if (p->colorTransform)
                        pl.cxform = ColorTransform::from(*p->colorTransform);
                    if (p->ratio)
                        pl.ratio = *p->ratio;
                    if (p->clipDepth)
                        pl.clipDepth = *p->clipDepth;
                } else if (p->characterId && it == target.end()) {
                    const Character *c = lookup(*p->characterId);
                    if (!c)
                        continue;
                    Placement pl;
                    pl.character = c;
                    if (p->matrix)
                        pl.matrix = Affine::from(*p->matrix);
                    if (p->colorTransform)
                        pl.cxform = ColorTransform::from(*p->colorTransform);
                    pl.ratio = p->ratio.value_or(0);
                    pl.placedRatio = pl.ratio;
                    pl.name = p->name.value_or(std::string());
                    pl.clipDepth = p->clipDepth.value_or(0);
                    pl.placedFrame = f;
                    pl.clipActions = p->clipActions ? &*p->clipActions : nullptr;
                    target[p->depth] = std::move(pl);
                }
            } else if (const auto *p = std::get_if<PlaceObject>(&b)) {
                const Character *c = lookup(p->characterId);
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
                removeTarget(r->depth);
            } else if (const auto *r = std::get_if<RemoveObject>(&b)) {
                removeTarget(r->depth);
            }
        }
    }

    DisplayList &list = timeline.m_list;
    const std::weak_ptr<int> alive = timeline.aliveToken();
    auto isSprite = [](const Character *c) { return c && c->kind == CharacterKind::Sprite; };
    for (auto it = list.begin(); it != list.end();) {
        const DepthKey key = it->first;
        const int32_t depth = key;
        const DisplayObject &obj = it->second;
        bool keep = true;
        if (obj.leaving) {
            keep = true;
        } else if (depth >= 0 && depth < ScriptDepthOffset) {
            const auto t = target.find(depth);
            keep = !obj.dynamic && t != target.end() && t->second.placedRatio == obj.placedRatio
                   && (t->second.character == obj.character
                       || (isSprite(t->second.character) && isSprite(obj.character)));
        }
        if (keep) {
            ++it;
        } else {
            removeAt(list, it);
            it = list.upper_bound(key);
        }
    }
    for (auto &[depth, pl] : passing) {
        if (alive.expired())
            return;
        if (list.count(depth))
            continue;
        DisplayObject *made = place(timeline, objectFor(depth, pl), nesting);
        if (made && !alive.expired()) {
            const auto it = list.find(depth);
            if (it != list.end() && &it->second == made)
                removeAt(list, it);
        }
    }
    for (auto &[depth, pl] : target) {
        if (alive.expired())
            return;
        auto it = list.find(depth);
        if (it != list.end()) {
            DisplayObject &obj = it->second;
            if (obj.dynamic)
                continue; // a script's object holds one of the scripts' depths
            if (!obj.scriptMoved) {
                obj.matrix = pl.matrix;
                obj.cxform = pl.cxform;
                obj.scaleRotation.reset();
            }
            obj.ratio = pl.ratio;
            obj.clipDepth = pl.clipDepth;
            continue;
        }
        place(timeline, objectFor(depth, pl), nesting);
    }
    timeline.m_frame = frameIndex;
    // Only the frame jumped to runs its scripts and sounds; its stream block starts the sound.
    if (frameIndex >= 0 && frameIndex < int(frames.size())) {
        bool block = false;
        for (const Tag *tag : frames[size_t(frameIndex)].tags) {
            if (alive.expired())
                return;
            const TagBody &b = tag->body;
            block = block || std::holds_alternative<SoundStreamBlock>(b);
            if (std::holds_alternative<DoAction>(b) || std::holds_alternative<StartSound>(b)
                || std::holds_alternative<SetBackgroundColor>(b) || std::holds_alternative<SoundStreamHead>(b)
                || std::holds_alternative<SoundStreamBlock>(b))
                executeTag(timeline, *tag, frameIndex, nesting, true);
        }
        if (!block)
            m_sound->streamNoBlock(&timeline);
    }
    ++m_changes;
}

void Player::gotoFrameOf(TimelineInstance &timeline, int frameIndex, bool andPlay)
{
    const int count = framesThrough(timeline, frameIndex);
    // A frame past the end: the timeline goes through to its last frame, but never reaches
    // the frame asked for, so no frame's scripts run.
    const bool pastEnd = frameIndex >= count;
    frameIndex = std::clamp(frameIndex, 0, std::max(0, count - 1));
    timeline.m_playing = andPlay;
    const int current = timeline.m_frame;
    if (frameIndex == current)
        return;
    m_sound->streamJump(&timeline);
    if (frameIndex < current) {
        rebuildTo(timeline, frameIndex, 0);
        return;
    }
    // Forward: the frames between build the display list; only the last one runs scripts.
    const std::weak_ptr<int> alive = timeline.aliveToken();
    for (int f = current + 1; f <= frameIndex && !alive.expired(); ++f)
        runFrame(timeline, f, 0, f == frameIndex && !pastEnd, false);
    ++m_changes;
}

bool Player::gotoFrame(int frame, bool andPlay)
{
    if (frame < 1 || frame > framesThrough(*m_root, frame - 1))
        return false;
    gotoFrameOf(*m_root, frame - 1, andPlay);
    runQueuedActions();
    return true;
}

bool Player::gotoLabel(const std::string &label, bool andPlay)
{
    const int f = frameOfLabel(*m_root, label);
    if (f < 0)
        return false;
    gotoFrameOf(*m_root, f, andPlay);
    runQueuedActions();
    return true;
}

// What constructs a clip (its construct and initialize events, its class) runs before the
// frame scripts queued in the same pass, even those of tags before its placement.
void Player::queue(QueuedActions q)
{
    const bool constructs = q.kind == QueuedKind::Construct
                            || (q.kind == QueuedKind::ClipAction
                                && (q.event == ClipEventKind::Construct || q.event == ClipEventKind::Initialize));
    (constructs ? m_constructQueue : m_actionQueue).push_back(std::move(q));
}

// A clip's event: the actions of its PlaceObject2 clip events for it, then its event method.
void Player::queueClipEvent(DisplayObject &obj, ClipEventKind kind, uint8_t keyCode, uint8_t ascii)
{
    if (!m_scriptHost)
        return;
    const uint32_t flag = clipEventFlag(kind);
    TimelineInstance *scope = obj.timeline ? obj.timeline.get() : obj.parent;
    if (obj.clipActions && (obj.clipActions->allEventFlags & flag)) {
        for (const ClipActionRecord &r : obj.clipActions->records) {
            if (!(r.eventFlags & flag))
                continue;
            if (kind == ClipEventKind::KeyPress && r.keyCode != keyCode)
                continue;
            QueuedActions q{scope, scope ? scope->aliveToken() : std::weak_ptr<int>(), &r.actions,
                            QueuedKind::ClipAction, &obj, obj.alive, kind, keyCode, ascii};
            queue(std::move(q));
        }
    }
    // Key presses and initialize are clip events only; there are no such methods. onKeyDown and
    // onKeyUp reach the clip with the keyboard focus here; other clips hear keys only as Key's
    // listeners.
    const bool keyMethod = kind == ClipEventKind::KeyDown || kind == ClipEventKind::KeyUp;
    if (m_scriptHost->wantsEventMethods() && kind != ClipEventKind::Initialize && kind != ClipEventKind::Construct
        && kind != ClipEventKind::KeyPress && (!keyMethod || (m_focus && obj.serial == m_focus))) {
        QueuedActions q{scope, scope ? scope->aliveToken() : std::weak_ptr<int>(), nullptr,
                        QueuedKind::EventMethod, &obj, obj.alive, kind, keyCode, ascii};
        queue(std::move(q));
    }
}

void Player::runQueuedActions()
{
    // A script that jumps runs the queue from inside; the outer call finds it empty.
    if (m_runningQueue)
        return;
    bindNewFields();
    m_runningQueue = true;
    int budget = PlayerLimits::MaxActionBlocksPerTick;
    while (!m_actionQueue.empty() || !m_constructQueue.empty()) {
        std::deque<QueuedActions> &from = m_constructQueue.empty() ? m_actionQueue : m_constructQueue;
        const QueuedActions q = from.front();
        from.pop_front();
        if (&from == &m_actionQueue)
            ++m_actionsTaken;
        if (q.object && q.objectAlive.expired())
            continue;
        if (!q.object && q.timeline && q.alive.expired())
            continue;
        if (q.kind == QueuedKind::Typing) {
            if (!m_typed.empty()) {
                const std::u16string text = std::move(m_typed.front());
                m_typed.pop_front();
                typeText(text);
            }
            continue;
        }
        if (q.kind == QueuedKind::Discard) {
            // A leaving clip's unload has run. In a timeline it goes at its parent's next frame;
            // in a button's state, once the state change's actions have run. A script may take
            // it back meanwhile.
            DisplayObject &obj = *q.object;
            if (obj.leaving && !obj.parent && obj.holder && obj.holder->buttonState) {
                DisplayList &list = *obj.holder->buttonState;
                const auto it = findIn(list, obj);
                if (it != list.end()) {
                    forget(obj, 0);
                    list.erase(it);
                    ++m_changes;
                }
            } else if (obj.leaving) {
                obj.unloaded = true;
            }
            continue;
        }
        if (--budget < 0) {
            problem("frame scripts keep jumping; the rest of this tick's scripts were dropped");
            m_actionsTaken += m_actionQueue.size();
            m_actionQueue.clear();
            m_constructQueue.clear();
            m_typed.clear();
            break;
        }
        switch (q.kind) {
        case QueuedKind::FrameScript:
        case QueuedKind::ButtonAction:
            // With a script host every script goes to it; without one the timeline controls
            // are carried out here.
            if (m_scriptHost)
                m_scriptHost->run(*this, q);
            else
                runTimelineActions(q);
            break;
        case QueuedKind::ClipAction:
        case QueuedKind::InitAction:
            if (m_scriptHost)
                m_scriptHost->run(*this, q);
            break;
        case QueuedKind::EventMethod:
        case QueuedKind::Construct:
            if (m_scriptHost)
                m_scriptHost->event(*this, q);
            break;
        case QueuedKind::Discard:
        case QueuedKind::Typing:
            break;
        }
    }
    m_runningQueue = false;
}

// Carries out a script made only of timeline controls (stop, play, goto, next, previous).
// Anything else is left to the script host: half a script is worse than none.
bool Player::runTimelineActions(const QueuedActions &q)
{
    if (!q.actions || !q.timeline)
        return false;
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
            const int f = frameOfLabel(t, label);
            if (f >= 0)
                gotoFrameOf(t, f, false);
            break;
        }
        case ActionCode::StopSounds:
            m_sound->stopAll();
            break;
        case ActionCode::ToggleQuality:
            toggleQuality();
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace swf
