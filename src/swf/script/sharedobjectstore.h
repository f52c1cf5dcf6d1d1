// Where SharedObject.getLocal keeps a movie's saved data: one small file per name, in a folder
// per movie under the user's data folder. Names are checked so that none can leave it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace swf::script {

// Bytes all of one movie's shared objects may take together.
constexpr size_t kSharedObjectQuota = 100 * 1024;

class SharedObjectStore
{
public:
    virtual ~SharedObjectStore() = default;
    virtual std::optional<std::string> read(const std::string &movie, const std::string &name) = 0;
    virtual bool write(const std::string &movie, const std::string &name, const std::string &data) = 0;
    virtual void remove(const std::string &movie, const std::string &name) = 0;
    // Bytes stored for `movie`, not counting `except`.
    virtual size_t usage(const std::string &movie, const std::string &except) = 0;
};

// Letters, digits, '_', '-' and '.' (not leading), at most 100 of them: a name that is one file
// in one folder, as the movie's name is.
bool isSafeStoreName(const std::string &name);
// A shared object's name: safe names joined by '/' ("level1/settings"), as scripts may give them.
bool isSafeObjectName(const std::string &name);
// A movie's file name made safe ("Lesson 3.swf" -> "Lesson_3.swf").
std::string storeNameForMovie(const std::string &movieName);

class MemorySharedObjectStore final : public SharedObjectStore
{
public:
    std::optional<std::string> read(const std::string &movie, const std::string &name) override;
    bool write(const std::string &movie, const std::string &name, const std::string &data) override;
    void remove(const std::string &movie, const std::string &name) override;
    size_t usage(const std::string &movie, const std::string &except) override;

private:
    std::map<std::pair<std::string, std::string>, std::string> m_data;
};

// Files under `root` (normally $XDG_DATA_HOME/lumora/sharedobjects): root/<movie>/<name>.sol.
class FileSharedObjectStore final : public SharedObjectStore
{
public:
    explicit FileSharedObjectStore(std::filesystem::path root) : m_root(std::move(root)) {}
    // $XDG_DATA_HOME (or ~/.local/share) + /lumora/sharedobjects.
    static std::filesystem::path defaultRoot();

    std::optional<std::string> read(const std::string &movie, const std::string &name) override;
    bool write(const std::string &movie, const std::string &name, const std::string &data) override;
    void remove(const std::string &movie, const std::string &name) override;
    size_t usage(const std::string &movie, const std::string &except) override;

private:
    std::optional<std::filesystem::path> fileFor(const std::string &movie, const std::string &name) const;
    std::filesystem::path m_root;
};

} // namespace swf::script
