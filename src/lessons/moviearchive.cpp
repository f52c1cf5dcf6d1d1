#include "moviearchive.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcArchive, "lumora.archive", QtInfoMsg)

QString MovieDataPath;
QString MovieIndexPath;
QString TempMoviePath;

namespace MovieArchive {

IndexRecord DecodeIndexRecord(const char *bytes)
{
    IndexRecord record;
    const auto length = static_cast<unsigned char>(bytes[0]);
    record.storedName = QByteArray(bytes + 1, length);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes + SizeFieldOffset);
    const std::uint32_t raw = std::uint32_t(s[0]) | std::uint32_t(s[1]) << 8 | std::uint32_t(s[2]) << 16
                              | std::uint32_t(s[3]) << 24;
    record.size = static_cast<std::int32_t>(raw);
    return record;
}

QByteArray EncodeIndexRecord(const IndexRecord &record)
{
    Q_ASSERT(record.storedName.size() <= MaxStoredNameLength);
    QByteArray bytes(IndexRecordSize, '\0');
    const int length = int(std::min<qsizetype>(record.storedName.size(), MaxStoredNameLength));
    bytes[0] = char(length);
    std::memcpy(bytes.data() + 1, record.storedName.constData(), size_t(length));
    const auto raw = static_cast<std::uint32_t>(record.size);
    for (int i = 0; i < 4; ++i)
        bytes[SizeFieldOffset + i] = char((raw >> (8 * i)) & 0xFF);
    return bytes;
}

QByteArray MovieNameOf(const QByteArray &storedName)
{
    for (qsizetype i = storedName.size() - 1; i >= 0; --i) {
        if (storedName[i] == '\\' || storedName[i] == ':')
            return storedName.mid(i + 1);
    }
    return storedName;
}

QString PrivateTempDirectory()
{
    // The session's runtime directory is private by design and emptied at logout; /tmp is the
    // fallback for sessions without one (a name per user, checked before every use).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/'))
        return QFile::decodeName(runtime) + QStringLiteral("/lumora");
    return QStringLiteral("/tmp/lumora-%1").arg(::getuid());
}

std::optional<QString> EnsurePrivateDirectory(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    auto unsafe = [&dir](const char *why) {
        return QStringLiteral("Unsafe temporary directory %1: %2").arg(dir, QLatin1String(why));
    };
    if (path.isEmpty() || path.contains('\0'))
        return unsafe("not a usable path");
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("Cannot create directory %1").arg(dir);

    struct stat link = {};
    if (::lstat(path.constData(), &link) != 0)
        return QStringLiteral("Cannot create directory %1").arg(dir);
    if (S_ISLNK(link.st_mode))
        return unsafe("it is a symbolic link");
    if (!S_ISDIR(link.st_mode))
        return unsafe("it is not a directory");

    // Check the directory actually opened, not the name, so a swap after lstat cannot pass.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return unsafe("it cannot be opened");
    struct stat st = {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted)
        return unsafe("it cannot be opened");
    if (st.st_uid != ::geteuid())
        return unsafe("it belongs to another user");
    if ((st.st_mode & 077) != 0)
        return unsafe("other users have access to it");
    return std::nullopt;
}

} // namespace MovieArchive

using namespace MovieArchive;

std::optional<ArchiveError> PrepareArchivePaths()
{
    MovieDataPath = QStringLiteral("./lmr.dat");
    MovieIndexPath = QStringLiteral("./lmr1.dat");
    const QString dir = PrivateTempDirectory();
    if (const auto problem = EnsurePrivateDirectory(dir)) {
        qCWarning(lcArchive) << *problem;
        TempMoviePath.clear();
        return ArchiveError{*problem};
    }
    TempMoviePath = dir + QStringLiteral("/lmr.ext");
    return std::nullopt;
}

namespace {

// The three files of one extraction. They close in the order data, target, index on every
// path out of the call.
struct OpenFiles
{
    int data = -1;
    int target = -1;
    int index = -1;

    OpenFiles() = default;
    OpenFiles(const OpenFiles &) = delete;
    OpenFiles &operator=(const OpenFiles &) = delete;
    ~OpenFiles()
    {
        for (int *fd : {&data, &target, &index}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

bool usablePath(const QByteArray &path)
{
    return !path.isEmpty() && !path.contains('\0');
}

// Opens an archive file for reading and takes it for ourselves alone. -1 when it is missing,
// not a plain file, or held by another opener.
int openArchiveFile(const QByteArray &path)
{
    if (!usablePath(path))
        return -1;
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Creates or replaces the target. The old content goes only once the lock is ours, so a
// refused second extraction does not destroy the first one's movie.
int createTarget(const QByteArray &path)
{
    if (!usablePath(path))
        return -1;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                          0666);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to `count` bytes, fewer only at the end of the file; -1 on a read failure.
qint64 readFully(int fd, char *buffer, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool writeFully(int fd, const char *buffer, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, buffer + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        done += n;
    }
    return true;
}

// Whether the data file reaches past the movie's last byte. A movie cut short goes through the
// buffer alone, so what reaches the target before the read error is the same whole chunks.
bool dataHolds(int fd, std::int64_t offset, std::int64_t size)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && st.st_size - offset >= size;
}

// Copies up to `count` bytes from the data file's position to the target's inside the kernel,
// advancing both positions, with no buffer of ours. Returns how many bytes were copied: fewer
// where the file systems refuse the call or a read or write fails, which the buffered copy
// then meets again and reports.
std::int64_t kernelCopy(int from, int to, std::int64_t count)
{
    // One call moves at most this much; it bounds nothing but the wait between two calls.
    constexpr std::int64_t MaxCall = std::int64_t(1) << 30;
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(std::min(count - done, MaxCall)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

ArchiveError error(const char *format, const QByteArray &path)
{
    return ArchiveError{QString::fromLatin1(format).arg(QFile::decodeName(path))};
}

ArchiveError streamReadError()
{
    return ArchiveError{QStringLiteral("Stream read error")};
}

} // namespace

std::optional<ArchiveError> ExtractMovieBytes(const QByteArray &dataPath, const QByteArray &indexPath,
                                              const QByteArray &movieName, const QByteArray &targetPath)
{
    OpenFiles files;
    files.data = openArchiveFile(dataPath);
    if (files.data < 0)
        return error("Cannot open file %1", dataPath);
    files.index = openArchiveFile(indexPath);
    if (files.index < 0)
        return error("Cannot open file %1", indexPath);
    files.target = createTarget(targetPath);
    if (files.target < 0)
        return error("Cannot create file %1", targetPath);

    // Search the index from its start, one record at a time, summing the sizes of the records
    // before the match. The search never reads past the end of the index.
    char record[IndexRecordSize];
    std::int32_t offset = 0;
    std::int32_t size = 0;
    int recordNumber = 0;
    for (;; ++recordNumber) {
        const qint64 got = readFully(files.index, record, IndexRecordSize);
        if (got == 0) {
            return ArchiveError{QStringLiteral("Movie %1 not found in %2")
                                    .arg(QFile::decodeName(movieName), QFile::decodeName(indexPath))};
        }
        // A partial record at the end means the index was cut short: the movie may have been
        // in the lost part, so this is a damaged index rather than a missing movie.
        if (got != IndexRecordSize)
            return streamReadError();
        const IndexRecord current = DecodeIndexRecord(record);
        // A negative size has no meaning and would move the offsets of every later movie.
        if (current.size < 0)
            return streamReadError();
        if (MovieNameOf(current.storedName) == movieName) {
            size = current.size;
            break;
        }
        if (__builtin_add_overflow(offset, current.size, &offset))
            return ArchiveError{QStringLiteral("Integer overflow")};
    }
    qCDebug(lcArchive) << "extracting" << movieName << "record" << recordNumber << "offset" << offset
                       << "size" << size;

    if (::lseek(files.data, offset, SEEK_SET) != offset)
        return streamReadError();

    // Exactly `size` bytes; a size of 0 is an empty movie. The kernel copies what it can; the
    // buffer takes over wherever it stops, and so meets every failure and reports it.
    std::int64_t remaining = size;
    if (dataHolds(files.data, offset, size))
        remaining -= kernelCopy(files.data, files.target, remaining);
    const auto buffer = std::make_unique<char[]>(CopyBufferSize);
    while (remaining > 0) {
        const qint64 chunk = std::min<std::int64_t>(remaining, CopyBufferSize);
        if (readFully(files.data, buffer.get(), chunk) != chunk)
            return streamReadError();
        if (!writeFully(files.target, buffer.get(), chunk))
            return ArchiveError{QStringLiteral("Stream write error")};
        remaining -= chunk;
    }

    // The movie reaches the disk before anyone is pointed at it; a failed flush is not reported.
    [[maybe_unused]] const int flushed = ::fsync(files.target);
    return std::nullopt;
}

std::optional<ArchiveError> ExtractMovie(const QString &dataPath, const QString &indexPath,
                                         const QString &movieName, const QString &targetPath)
{
    return ExtractMovieBytes(QFile::encodeName(dataPath), QFile::encodeName(indexPath),
                             QFile::encodeName(movieName), QFile::encodeName(targetPath));
}

std::optional<QByteArray> ReadArchivedMovie(const QString &dataPath, const QString &indexPath,
                                            const QByteArray &movieName, qint64 maxBytes)
{
    if (movieName.isEmpty())
        return std::nullopt;
    // Shared locks: readers may overlap, an extraction (which takes the files for itself) may not.
    auto openShared = [](const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        if (!usablePath(name))
            return -1;
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return -1;
        struct stat st = {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    OpenFiles files;
    files.data = openShared(dataPath);
    files.index = openShared(indexPath);
    if (files.data < 0 || files.index < 0)
        return std::nullopt;

    char record[IndexRecordSize];
    std::int32_t offset = 0;
    std::optional<std::pair<std::int32_t, std::int32_t>> exact, caseBlind; // offset, size
    while (!exact) {
        const qint64 got = readFully(files.index, record, IndexRecordSize);
        if (got != IndexRecordSize)
            break; // the end, or a record cut short: what was found so far stands
        const IndexRecord current = DecodeIndexRecord(record);
        if (current.size < 0)
            break;
        const QByteArray name = MovieNameOf(current.storedName);
        if (name == movieName)
            exact = {offset, current.size};
        else if (!caseBlind && name.compare(movieName, Qt::CaseInsensitive) == 0)
            caseBlind = {offset, current.size};
        if (__builtin_add_overflow(offset, current.size, &offset))
            break;
    }
    const auto found = exact ? exact : caseBlind;
    if (!found || found->second > maxBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(found->second), Qt::Uninitialized);
    if (::lseek(files.data, found->first, SEEK_SET) != found->first
        || readFully(files.data, bytes.data(), found->second) != found->second)
        return std::nullopt;
    return bytes;
}

void DeleteTempMovie()
{
    if (TempMoviePath.isEmpty())
        return;
    // unlink removes a link itself, never what it points at; the result is not reported.
    [[maybe_unused]] const int removed = ::unlink(QFile::encodeName(TempMoviePath).constData());
}
