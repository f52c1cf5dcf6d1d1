#include "filedataloader.h"
#include "format/asciicase.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace swf::script {

namespace {

// Files a script may load at most; a larger one is not read.
constexpr std::uintmax_t kMaxLoadBytes = 16u << 20;

} // namespace

std::optional<std::string> FileDataLoader::load(const std::string &url)
{
    std::string name = url;
    // A query string (vars.txt?nocache=1) names the same file.
    if (const size_t q = name.find('?'); q != std::string::npos)
        name.resize(q);
    if (name.rfind("file://", 0) == 0)
        return std::nullopt; // absolute locations are not the movie's
    // One plain name in the movie's folder: no separators, no parent, nothing hidden.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name[0] == '.')
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path file = m_folder / name;
    if (!std::filesystem::is_regular_file(file, ec)) {
        bool found = false;
        for (const auto &entry : std::filesystem::directory_iterator(m_folder, ec)) {
            if (entry.is_regular_file(ec) && swf::equalsIgnoringCase(entry.path().filename().string(), name)) {
                file = entry.path();
                found = true;
                break;
            }
        }
        if (!found)
            return std::nullopt;
    }
    if (std::filesystem::file_size(file, ec) > kMaxLoadBytes || ec)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace swf::script
