#pragma once

#include <QString>

#include <memory>

namespace swf {
class Player;
namespace script {
class DataLoader;
class DataMovieLoader;
class Engine;
class SharedObjectStore;
} // namespace script
} // namespace swf

// What a movie on a Flash control reaches outside itself: the movies and text its scripts load
// by a relative name, and the place its shared objects are kept.
class MovieSources
{
public:
    MovieSources();
    ~MovieSources();
    MovieSources(const MovieSources &) = delete;
    MovieSources &operator=(const MovieSources &) = delete;

    // Loads come from `loader` (nullptr: beside the movie's file, nothing for a movie without
    // one); shared objects go to `store` under `movieName` (nullptr: nothing is kept). For the
    // movies given to the control from now on.
    void set(std::shared_ptr<swf::script::DataLoader> loader, std::shared_ptr<swf::script::SharedObjectStore> store,
             const QString &movieName);
    // A movie starts: its player and engine get their loaders and store. `moviePath` is the file
    // it was read from, "" for none. The player must go before the next attach.
    void attach(swf::Player &player, swf::script::Engine &engine, const QString &moviePath);
    // The movie closes: what its shared objects hold is written.
    void detach(swf::script::Engine &engine);

private:
    std::shared_ptr<swf::script::DataLoader> m_loader;
    std::shared_ptr<swf::script::SharedObjectStore> m_store;
    QString m_movieName;
    std::unique_ptr<swf::script::DataMovieLoader> m_movies; // the playing movie's
};
