#pragma once

#include "player/player.h"
#include "renderer.h"

#include <QImage>
#include <QString>

#include <memory>
#include <span>

namespace swf {

// A movie played without a window: for the tools, the benchmarks and the tests.
class OffscreenStage
{
public:
    // Reads the movie from its bytes. A damaged movie keeps what could be read and reports why
    // the rest could not; an empty message means it read whole. Nothing loaded when the header
    // itself is bad.
    QString load(std::span<const uint8_t> bytes);
    // Plays a movie that is already read (or made in memory).
    void load(std::shared_ptr<const Movie> movie);
    bool loaded() const { return m_player != nullptr; }

    Player *player() { return m_player.get(); }
    void tick(int count = 1);
    // The stage as the movie shows it now, fitted into `size`.
    QImage render(const QSize &size, const RenderOptions &options);

private:
    std::unique_ptr<Player> m_player;
    std::unique_ptr<Renderer> m_renderer;
};

// Reads a movie file whole; empty with `error` set when it cannot be read.
QByteArray readMovieFile(const QString &path, QString *error);

} // namespace swf
