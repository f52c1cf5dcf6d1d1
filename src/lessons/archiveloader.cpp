#include "archiveloader.h"

#include "moviearchive.h"

#include <cctype>

namespace {

// A movie or a text a script may load at most; a larger one is not read.
constexpr qint64 MaxLoadBytes = qint64(128) << 20;

} // namespace

ArchiveDataLoader::ArchiveDataLoader(QString dataPath, QString indexPath)
    : m_dataPath(std::move(dataPath))
    , m_indexPath(std::move(indexPath))
{
}

std::optional<QByteArray> ArchiveDataLoader::movieNameOf(const std::string &url)
{
    std::string name = url.substr(0, url.find_first_of("?#"));
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return std::nullopt;
    // A scheme (letters before a colon) or a drive letter: not a name inside the archive.
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        bool letters = colon > 0;
        for (size_t i = 0; i < colon; ++i)
            letters = letters && std::isalpha(static_cast<unsigned char>(name[i]));
        if (letters)
            return std::nullopt;
    }
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos)
        return std::nullopt;
    return QByteArray::fromStdString(name);
}

std::optional<std::string> ArchiveDataLoader::load(const std::string &url)
{
    const std::optional<QByteArray> name = movieNameOf(url);
    if (!name)
        return std::nullopt;
    const std::optional<QByteArray> bytes = ReadArchivedMovie(m_dataPath, m_indexPath, *name, MaxLoadBytes);
    if (!bytes)
        return std::nullopt;
    return bytes->toStdString();
}
