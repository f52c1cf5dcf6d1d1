#pragma once

// A player with an engine attached, over a movie built in memory, collecting trace() lines.

#include "actionasm.h"
#include "moviebuilder.h"
#include "script/engine.h"

#include <memory>
#include <string>
#include <vector>

namespace scripttest {

struct Traces final : swf::script::TraceSink
{
    std::vector<std::string> lines;
    void trace(const std::string &line) override { lines.push_back(line); }
};

inline std::shared_ptr<swf::Movie> movieOf(uint8_t version, std::vector<swf::Tag> tags)
{
    auto movie = std::make_shared<swf::Movie>();
    movie->header.version = version;
    movie->header.frameSize = swf::Rect{swf::Twips{0}, swf::Twips{4000}, swf::Twips{0}, swf::Twips{3000}};
    movie->header.frameRate = 12 * 256;
    movie->header.frameCount = 1;
    movie->tags = std::move(tags);
    return movie;
}

struct Stage
{
    explicit Stage(std::shared_ptr<swf::Movie> movie)
        : player(std::make_unique<swf::Player>(std::move(movie)))
        , engine(std::make_unique<swf::script::Engine>(*player))
    {
        engine->setTraceSink(&traces);
    }
    Traces traces;
    std::unique_ptr<swf::Player> player;
    std::unique_ptr<swf::script::Engine> engine;
};

// Plays a one-frame movie of `version` holding `code` and gives the lines it traced.
inline std::vector<std::string> run(uint8_t version, const Asm &code)
{
    Stage stage(movieOf(version, {testmovie::actions(code.bytes()), testmovie::showFrame()}));
    stage.player->tick();
    return stage.traces.lines;
}

inline Asm var(const std::string &name)
{
    return Asm().str(name).op(swf::ActionCode::GetVariable);
}

// obj.name, with the object's code first.
inline Asm member(const Asm &obj, const std::string &name)
{
    return Asm().append(obj).str(name).op(swf::ActionCode::GetMember);
}

} // namespace scripttest
