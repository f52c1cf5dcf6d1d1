// loadMovie, loadMovieNum, loadVariables and their unloads as GetURL and GetURL2 ask for them:
// into a level ("_level1") or into the clip a target path names. The movies and the text come
// through the host's loaders, which never reach the network.
#include "clip.h"
#include "format/asciicase.h"
#include "dataloader.h"
#include "engine.h"

#include <cctype>

namespace swf::script {

namespace {

// "_level7" gives 7; anything more than the level's own name is a path.
bool levelNumber(const std::string &target, int *level)
{
    constexpr std::string_view prefix = "_level";
    if (target.size() <= prefix.size() || target.size() > prefix.size() + 4)
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (asciiLower(target[i]) != prefix[i])
            return false;
    }
    int n = 0;
    for (size_t i = prefix.size(); i < target.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(target[i])))
            return false;
        n = n * 10 + (target[i] - '0');
    }
    *level = n;
    return true;
}

} // namespace

void Engine::loadInto(const std::string &url, const std::string &target, bool variables, ClipObject *from)
{
    int level = 0;
    if (levelNumber(target, &level)) {
        if (variables) {
            // loadVariablesNum: only into a level that holds a movie.
            if (DisplayObject *obj = m_player.level(level))
                requestVariables(*this, clipObjectOf(obj), url);
        } else if (url.empty()) {
            m_player.unloadLevel(level);
        } else {
            m_player.loadMovieNum(url, level);
        }
        return;
    }
    DisplayObject *origin = from ? from->displayObject(*this) : nullptr;
    if (!origin)
        return;
    DisplayObject *clip = target.empty() ? origin : m_player.resolveTarget(*origin, target);
    if (!clip || !clip->timeline)
        return; // no clip there (a shape, a button, nothing): nothing to load into
    if (variables)
        requestVariables(*this, clipObjectOf(clip), url);
    else if (url.empty())
        m_player.unloadMovie(*clip);
    else
        m_player.loadMovie(*clip, url);
}

} // namespace swf::script
