#include "offscreenstage.h"

#include "format/reader.h"

#include <QFile>
#include <QPainter>

namespace swf {

QString OffscreenStage::load(std::span<const uint8_t> bytes)
{
    m_renderer.reset();
    m_player.reset();
    ReadResult result = readMovie(bytes);
    const QString message = result.error ? QString::fromStdString(result.error->message) : QString();
    const Rect &frame = result.movie.header.frameSize;
    if (result.error && result.movie.tags.empty() && frame.width().value <= 0)
        return message;
    auto movie = std::make_shared<const Movie>(std::move(result.movie));
    m_player = std::make_unique<Player>(movie);
    m_renderer = std::make_unique<Renderer>(*m_player);
    return message;
}

void OffscreenStage::load(std::shared_ptr<const Movie> movie)
{
    m_renderer.reset();
    m_player = std::make_unique<Player>(std::move(movie));
    m_renderer = std::make_unique<Renderer>(*m_player);
}

void OffscreenStage::tick(int count)
{
    if (!m_player)
        return;
    for (int i = 0; i < count; ++i)
        m_player->tick();
}

QImage OffscreenStage::render(const QSize &size, const RenderOptions &options)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(options.transparent ? Qt::transparent : Qt::white);
    if (!m_player)
        return image;
    QPainter painter(&image);
    m_renderer->paint(painter, QRect(QPoint(0, 0), size), options);
    painter.end();
    return image;
}

QByteArray readMovieFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return {};
    }
    return file.readAll();
}

} // namespace swf
