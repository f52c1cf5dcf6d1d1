// Movies that loadMovie, loadMovieNum and ImportAssets name come through the same loader as a
// movie's data (beside its file, or in the course archive), so they obey the same rules: no
// network, nothing outside the movie's own place. A JPEG file comes as the one-frame movie that
// shows it (format/picture.h).
#pragma once

#include "dataloader.h"
#include "player/player.h"

#include <memory>

namespace swf::script {

class DataMovieLoader final : public MovieLoader
{
public:
    explicit DataMovieLoader(std::shared_ptr<DataLoader> data) : m_data(std::move(data)) {}
    std::shared_ptr<const Movie> load(const std::string &url, const std::string &base) override;

private:
    std::shared_ptr<DataLoader> m_data;
};

} // namespace swf::script
