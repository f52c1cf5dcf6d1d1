#include "sharedobjectstore.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace swf::script {

namespace {

constexpr size_t kMaxNameLength = 100;

} // namespace

bool isSafeStoreName(const std::string &name)
{
    if (name.empty() || name.size() > kMaxNameLength || name[0] == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.';
        if (!ok)
            return false;
    }
    return name.find("..") == std::string::npos;
}

bool isSafeObjectName(const std::string &name)
{
    if (name.size() > kMaxNameLength)
        return false;
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        if (!isSafeStoreName(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

std::string storeNameForMovie(const std::string &movieName)
{
    std::string out;
    for (char c : movieName) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        out += ok ? c : '_';
    }
    while (!out.empty() && out[0] == '.')
        out[0] = '_';
    if (out.size() > kMaxNameLength)
        out.resize(kMaxNameLength);
    return out.empty() ? std::string("movie") : out;
}

std::optional<std::string> MemorySharedObjectStore::read(const std::string &movie, const std::string &name)
{
    const auto it = m_data.find({movie, name});
    if (it == m_data.end())
        return std::nullopt;
    return it->second;
}

bool MemorySharedObjectStore::write(const std::string &movie, const std::string &name, const std::string &data)
{
    if (!isSafeStoreName(movie) || !isSafeObjectName(name))
        return false;
    m_data[{movie, name}] = data;
    return true;
}

void MemorySharedObjectStore::remove(const std::string &movie, const std::string &name)
{
    m_data.erase({movie, name});
}

size_t MemorySharedObjectStore::usage(const std::string &movie, const std::string &except)
{
    size_t total = 0;
    for (const auto &[key, data] : m_data) {
        if (key.first == movie && key.second != except)
            total += data.size();
    }
    return total;
}

std::filesystem::path FileSharedObjectStore::defaultRoot()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return base / "lumora" / "sharedobjects";
}

std::optional<std::filesystem::path> FileSharedObjectStore::fileFor(const std::string &movie, const std::string &name) const
{
    if (!isSafeStoreName(movie) || !isSafeObjectName(name))
        return std::nullopt;
    return m_root / movie / (name + ".sol");
}

std::optional<std::string> FileSharedObjectStore::read(const std::string &movie, const std::string &name)
{
    const auto file = fileFor(movie, name);
    if (!file)
        return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() > kSharedObjectQuota)
        return std::nullopt;
    return data;
}

bool FileSharedObjectStore::write(const std::string &movie, const std::string &name, const std::string &data)
{
    const auto file = fileFor(movie, name);
    if (!file)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(file->parent_path(), ec);
    if (ec)
        return false;
    // Written beside and renamed over, so a crash mid-write keeps the old progress.
    std::filesystem::path temp = *file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out)
            return false;
    }
    std::filesystem::rename(temp, *file, ec);
    return !ec;
}

void FileSharedObjectStore::remove(const std::string &movie, const std::string &name)
{
    if (const auto file = fileFor(movie, name)) {
        std::error_code ec;
        std::filesystem::remove(*file, ec);
    }
}

size_t FileSharedObjectStore::usage(const std::string &movie, const std::string &except)
{
    if (!isSafeStoreName(movie))
        return 0;
    size_t total = 0;
    std::error_code ec;
    const std::filesystem::path folder = m_root / movie;
    // Names with '/' live in folders of their own under the movie's.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".sol")
            continue;
        std::filesystem::path name = entry.path().lexically_relative(folder);
        name.replace_extension();
        if (name.generic_string() == except)
            continue;
        total += static_cast<size_t>(entry.file_size(ec));
    }
    return total;
}

} // namespace swf::script
