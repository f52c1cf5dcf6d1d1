/*
 * Keeps the sources chosen through set, hands them to each starting movie in attach, and flushes
 * shared objects in detach.
 */
#include "moviesources.h"

#include "player/player.h"
#include "script/engine.h"
#include "script/filedataloader.h"
#include "script/movieloader.h"
#include "script/sharedobject.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

// Defined here, where DataMovieLoader is complete, because the unique_ptr must be able to delete
// it.
MovieSources::MovieSources() = default;
MovieSources::~MovieSources() = default;

void MovieSources::set(std::shared_ptr<swf::script::DataLoader> loader,
                       std::shared_ptr<swf::script::SharedObjectStore> store, const QString &movieName)
{
    m_loader = std::move(loader);
    m_store = std::move(store);
    m_movieName = movieName;
}

void MovieSources::attach(swf::Player &player, swf::script::Engine &engine, const QString &moviePath)
{
    // A local copy, so a loader made for this movie's directory does not carry over to the next
    // movie.
    std::shared_ptr<swf::script::DataLoader> loader = m_loader;
    if (!loader && !moviePath.isEmpty()) {
        loader = std::make_shared<swf::script::FileDataLoader>(
            std::filesystem::path(QFile::encodeName(QFileInfo(moviePath).absolutePath()).toStdString()));
    }
    if (loader) {
        swf::script::setDataLoader(engine, loader);
        m_movies = std::make_unique<swf::script::DataMovieLoader>(loader);
        player.setMovieLoader(m_movies.get());
    } else {
        // The player drops its raw pointer before the loader behind it is destroyed.
        player.setMovieLoader(nullptr);
        m_movies.reset();
    }
    if (m_store) {
        // With no name set, a movie at /a/b.swf uses b.swf.
        const QString name = m_movieName.isEmpty() ? QFileInfo(moviePath).fileName() : m_movieName;
        swf::script::setSharedObjectStore(engine, m_store, name.toStdString());
    }
}

void MovieSources::detach(swf::script::Engine &engine)
{
    swf::script::flushSharedObjects(engine);
}
