// Movies loaded into levels and clips: each keeps its own dictionary and root timeline. Loads
// take effect at the start of the next tick, as in the original player, so that the script
// asking for one never finds its own timeline gone under it.

#include "player.h"

#include <algorithm>

namespace swf {

const LoadedMovie *Player::movieOf(const DisplayObject &obj) const
{
    if (obj.timeline && obj.timeline->m_movie)
        return obj.timeline->m_movie;
    if (obj.character && obj.character->movie)
        return obj.character->movie;
    return m_main;
}

uint32_t Player::bytesTotal(const DisplayObject &obj) const
{
    const LoadedMovie *movie = movieOf(obj);
    return movie ? movie->header.fileLength : 0;
}

std::shared_ptr<LoadedMovie> Player::openMovie(const std::string &url, const LoadedMovie *base)
{
    if (!m_loader || url.empty())
        return nullptr;
    std::shared_ptr<const Movie> movie = m_loader->load(url, base ? base->url : m_main->url);
    if (!movie)
        return nullptr;
    auto loaded = std::make_shared<LoadedMovie>();
    loaded->movie = std::move(movie);
    loaded->header = loaded->movie->header;
    // A picture has no version of its own: what scripts do in its clip follows the movie
    // that loaded it.
    if (loaded->movie->picture)
        loaded->header.version = (base ? base : m_main)->version();
    loaded->url = url;
    loaded->rootCharacter.movie = loaded.get();
    // Reading a movie is work a script asked for: two actions' worth a tag.
    m_workSteps += 64 * loaded->movie->tags.size();
    for (const Tag &tag : loaded->movie->tags)
        takeTag(*loaded, tag);
    loaded->rootBuilder.finish();
    return loaded;
}

bool Player::loadMovieNum(const std::string &url, int level)
{
    if (level < 0 || level > PlayerLimits::MaxLevelNumber)
        return false;
    // Levels still waiting for their movie count with those loaded.
    int levels = int(m_levels.size());
    bool known = m_levels.count(level) > 0;
    for (const PendingLoad &p : m_pendingLoads) {
        if (p.level == level)
            known = true;
        else if (p.level >= 0 && p.movie && !m_levels.count(p.level))
            ++levels;
    }
    if (!known && levels >= PlayerLimits::MaxLevels) {
        problem("too many levels");
        return false;
    }
    std::shared_ptr<LoadedMovie> movie = openMovie(url, m_main);
    if (!movie) {
        problem("no movie \"" + url + "\" to load");
        return false;
    }
    return queueLoad(PendingLoad{level, 0, std::move(movie)});
}

// One load waits for each level or clip: a later one takes the earlier one's place (and its
// movie goes at once), so a script asking again and again holds one movie, not thousands.
bool Player::queueLoad(PendingLoad load)
{
    for (PendingLoad &p : m_pendingLoads) {
        if (p.level == load.level && p.clipSerial == load.clipSerial) {
            p = std::move(load);
            return true;
        }
    }
    if (m_pendingLoads.size() >= PlayerLimits::MaxPendingLoads) {
        problem("too many loads at once");
        return false;
    }
    m_pendingLoads.push_back(std::move(load));
    return true;
}

void Player::unloadLevel(int level)
{
    const bool waiting = std::any_of(m_pendingLoads.begin(), m_pendingLoads.end(),
                                     [&](const PendingLoad &p) { return p.level == level; });
    if (m_levels.count(level) || waiting)
        queueLoad(PendingLoad{level, 0, nullptr});
}

bool Player::loadMovie(DisplayObject &clip, const std::string &url)
{
    if (!clip.parent) {
        // A level: the same as loading into its number.
        return clip.timeline && loadMovieNum(url, clip.timeline->level());
    }
    std::shared_ptr<LoadedMovie> movie = openMovie(url, movieOf(clip));
    if (!movie) {
        problem("no movie \"" + url + "\" to load");
        return false;
    }
    return queueLoad(PendingLoad{-1, clip.serial, std::move(movie)});
}

void Player::unloadMovie(DisplayObject &clip)
{
    if (!clip.parent) {
        if (clip.timeline)
            unloadLevel(clip.timeline->level());
        return;
    }
    queueLoad(PendingLoad{-1, clip.serial, nullptr});
}

void Player::applyPendingLoads()
{
    std::vector<PendingLoad> pending;
    pending.swap(m_pendingLoads);
    for (PendingLoad &p : pending) {
        if (p.level >= 0) {
            const auto it = m_levels.find(p.level);
            // Emptying level 0 empties them all; loading into it replaces only it.
            if (!p.movie && p.level == 0) {
                for (auto lv = m_levels.begin(); lv != m_levels.end();)
                    lv = lv->first == 0 ? std::next(lv) : (forget(lv->second, 0), m_levels.erase(lv));
            }
            if (it != m_levels.end())
                forget(it->second, 0);
            if (p.movie) {
                DisplayObject &level = makeLevel(p.level, std::move(p.movie));
                if (p.level == 0)
                    m_root = level.timeline.get();
            } else if (p.level == 0) {
                // An empty level 0 stays, showing nothing.
                auto empty = std::make_shared<LoadedMovie>();
                empty->header = m_main->header;
                empty->rootCharacter.movie = empty.get();
                empty->rootBuilder.finish();
                m_root = makeLevel(0, std::move(empty)).timeline.get();
                m_root->m_playing = false;
            } else if (it != m_levels.end()) {
                m_levels.erase(it);
            }
            ++m_changes;
            ++m_unloads;
            continue;
        }
        DisplayObject *clip = findSerial(p.clipSerial);
        if (!clip || !clip->timeline)
            continue;
        for (auto &[d, child] : clip->timeline->m_list)
            forget(child, 1);
        LoadedMovie *movie = p.movie.get();
        const TimelineDef *def = nullptr;
        if (movie) {
            def = &movie->rootCharacter.timeline;
        } else {
            if (!m_emptySprite) {
                TimelineDef empty;
                empty.frames.resize(1);
                m_emptySprite = std::make_unique<SpriteCharacter>(0, std::move(empty));
            }
            def = &m_emptySprite->timeline;
        }
        auto timeline = std::make_unique<TimelineInstance>(def);
        timeline->m_owner = clip;
        // Emptied, the clip is of its parent's movie again when the movie it held goes with
        // the timeline it replaces.
        LoadedMovie *own = clip->timeline->m_movie;
        if (own && clip->timeline->m_movieHold.get() == own)
            own = clip->parent ? clip->parent->m_movie : nullptr;
        timeline->m_movie = movie ? movie : own;
        timeline->m_movieHold = std::move(p.movie);
        clip->timeline = std::move(timeline);
        clip->drawing.reset();
        // The old contents are displaced: the clip hears its unload event (on unloadMovie too).
        // Then its data event tells that the movie arrived, and its load event follows once the
        // movie's first frame shows (advance). Handlers of the placement stay with the clip;
        // those a script set went with the old timeline's object.
        queueClipEvent(*clip, ClipEventKind::Unload);
        if (movie)
            queueClipEvent(*clip, ClipEventKind::Data);
        ++m_changes;
        ++m_unloads;
    }
}

} // namespace swf
