// Arbitrary index bytes, data bytes and a movie name, fed to the program's extraction. It must
// not crash, hang or leave a file open, and a movie it reports as extracted must be no larger
// than the data file it came from.
//
// Input: [name length n][n name bytes][index length, 2 bytes little-endian][index][data...]

#include "moviearchive.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_dir;

int openFds()
{
    DIR *d = ::opendir("/proc/self/fd");
    if (!d)
        std::abort();
    int n = 0;
    while (::readdir(d))
        ++n;
    ::closedir(d);
    return n;
}

bool writeFile(const std::string &path, const uint8_t *bytes, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (size > 0 && ok) {
        const ssize_t n = ::write(fd, bytes, size);
        ok = n > 0;
        if (ok) {
            bytes += n;
            size -= size_t(n);
        }
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Memory-backed when possible: every extraction flushes its target.
    struct stat st = {};
    std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : "/tmp";
    std::string pattern = base + "/lumora-fuzz-archive-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_dir = pattern;
    std::atexit([] {
        for (const char *f : {"/d", "/i", "/t"})
            ::unlink((g_dir + f).c_str());
        ::rmdir(g_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 3)
        return 0;
    size_t at = 0;
    const size_t nameLength = bytes[at++];
    if (at + nameLength + 2 > size)
        return 0;
    const QByteArray name(reinterpret_cast<const char *>(bytes + at), qsizetype(nameLength));
    at += nameLength;
    const size_t indexLength = size_t(bytes[at]) | size_t(bytes[at + 1]) << 8;
    at += 2;
    if (at + indexLength > size)
        return 0;
    const std::string data = g_dir + "/d", index = g_dir + "/i", target = g_dir + "/t";
    if (!writeFile(index, bytes + at, indexLength) || !writeFile(data, bytes + at + indexLength, size - at - indexLength))
        std::abort();

    const int before = openFds();
    const auto error = ExtractMovieBytes(QByteArray(data.c_str()), QByteArray(index.c_str()), name,
                                         QByteArray(target.c_str()));
    if (openFds() != before) {
        std::fprintf(stderr, "extraction left a file open\n");
        std::abort();
    }
    struct stat out = {};
    if (::stat(target.c_str(), &out) != 0)
        std::abort(); // the target is created before any search
    if (!error && out.st_size > qint64(size - at - indexLength)) {
        std::fprintf(stderr, "extracted more than the data file holds\n");
        std::abort();
    }
    if (error && error->message.isEmpty())
        std::abort();
    return 0;
}
