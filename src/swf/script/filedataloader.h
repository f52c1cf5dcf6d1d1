// The DataLoader for a movie played from a file: relative names are looked up in the movie's
// own folder (exactly, then without regard to case, as movies made on case-blind systems need),
// and nothing outside that folder is read.
#pragma once

#include "dataloader.h"

#include <filesystem>

namespace swf::script {

class FileDataLoader final : public DataLoader
{
public:
    explicit FileDataLoader(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::optional<std::string> load(const std::string &url) override;

private:
    std::filesystem::path m_folder;
};

} // namespace swf::script
