#include "movieloader.h"

#include "format/picture.h"
#include "format/reader.h"

namespace swf::script {

std::shared_ptr<const Movie> DataMovieLoader::load(const std::string &url, const std::string &)
{
    if (!m_data)
        return nullptr;
    std::optional<std::string> bytes = m_data->load(url);
    if (!bytes)
        return nullptr;
    // The tags view into the file's bytes, which the movie keeps alive.
    auto file = std::make_shared<const std::string>(std::move(*bytes));
    SharedFile shared{file, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(file->data()), file->size())};
    // A picture is told by its bytes, not its name: "photo.swf" may be a JPEG, and the reverse.
    if (looksLikeJpeg(shared.bytes)) {
        Expected<Movie> picture = pictureMovie(shared);
        return picture ? std::make_shared<const Movie>(std::move(*picture)) : nullptr;
    }
    ReadResult read = readMovie(shared);
    // A damaged movie gives what could be read; one with nothing readable is no movie.
    if (!read.ok() && read.movie.tags.empty())
        return nullptr;
    return std::make_shared<const Movie>(std::move(read.movie));
}

} // namespace swf::script
