// lmrpack: the course author's tool for movie archives (an index file of 260-byte records and a
// data file of the movies back to back). Extraction runs the program's own code.

#include "moviearchive.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace MovieArchive;

namespace {

// These values are the process exit status, and the help texts spell out the numbers, so both must
// change together.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

const char *const MainHelp =
    "usage: lmrpack COMMAND ARGS...\n"
    "\n"
    "Commands:\n"
    "  pack DATA INDEX [--name NAME] FILE...   write an archive of the files, in order\n"
    "  list INDEX                              one line per record\n"
    "  extract DATA INDEX NAME TARGET          copy the movie NAME into TARGET\n"
    "  verify DATA INDEX                       check that index and data agree\n"
    "\n"
    "'lmrpack COMMAND --help' tells more about each.\n"
    "Exit status: 0 done, 1 the command failed or found a problem, 2 wrong usage.\n";

// The limits are written out here as text, while pack checks MaxStoredNameLength and MaxDataSize;
// keep them in step.
const char *const PackHelp =
    "usage: lmrpack pack DATA INDEX [--name NAME] FILE [[--name NAME] FILE]...\n"
    "\n"
    "Writes the data file DATA and the index file INDEX holding the FILEs in the order given.\n"
    "Each file is stored under its name exactly as given, so a stored name may be a whole path\n"
    "(C:\\curso\\2100.swf); the movie name is the part after the last backslash or colon.\n"
    "'--name NAME' stores the next FILE under NAME instead.\n"
    "Refuses stored names over 255 bytes and archives that would pass 2 GiB (2147483647 bytes);\n"
    "then nothing is written. Exit status: 0 written, 1 refused or failed, 2 wrong usage.\n";

const char *const ListHelp =
    "usage: lmrpack list INDEX\n"
    "\n"
    "Prints one line per index record, the fields separated by tabs:\n"
    "  movie name, size, offset in the data file, stored name.\n"
    "Exit status: 0 listed, 1 unreadable or a trailing partial record, 2 wrong usage.\n";

const char *const ExtractHelp =
    "usage: lmrpack extract DATA INDEX NAME TARGET\n"
    "\n"
    "Copies the movie NAME out of the archive into TARGET, exactly as Lumora does before it plays\n"
    "a movie. On failure prints Lumora's own message on standard error.\n"
    "Exit status: 0 extracted, 1 failed, 2 wrong usage.\n";

const char *const VerifyHelp =
    "usage: lmrpack verify DATA INDEX\n"
    "\n"
    "Checks that the index and the data file agree: whole records only, no negative size, the\n"
    "sizes add up to the data file's length and stay below 2 GiB. Movie names held by more than\n"
    "one record are reported (only the first can be extracted).\n"
    "Exit status: 0 they agree, 1 they do not or cannot be read, 2 wrong usage.\n";

// Gets the arguments after the command name and looks only at the first. A later "--help" is left
// to the command, which pack would take as a file name.
bool wantsHelp(int argc, char **argv)
{
    return argc >= 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0);
}

// For wrong usage, hence standard error; help that was asked for goes to standard output from
// main. Returning the code lets callers write it as one return statement.
int usage(const char *help)
{
    std::fputs(help, stderr);
    return Usage;
}

void fail(const std::string &message)
{
    std::fprintf(stderr, "lmrpack: %s\n", message.c_str());
}

// Reads errno, so call it before anything else can overwrite the value left by the failed call.
std::string errnoText(const char *path)
{
    return std::string(path) + ": " + std::strerror(errno);
}

// Reports a failed open itself, so callers just return Failed. The output array is untouched in
// that case.
bool readWhole(const char *path, QByteArray &out)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(std::string("cannot read ") + path + ": " + file.errorString().toStdString());
        return false;
    }
    out = file.readAll();
    return true;
}

// A single write may take only part of the data, so this goes on until everything is out. An
// interrupted call is retried, and a write of zero bytes counts as failure rather than looping
// forever.
bool writeAll(int fd, const char *bytes, qint64 count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

// ---- pack -----------------------------------------------------------------------------------

struct Item
{
    // The bytes that go into the index record, either the path as typed or the name given with
    // --name.
    QByteArray storedName;
    // Points into argv, which outlives the items, so nothing is freed.
    const char *path;
    // Set from stat in the checking pass, then held against the bytes really copied.
    qint64 size = 0;
};

// Works in two passes. The first checks every name, file and size and touches nothing; the second
// creates both files and copies. A failure in the second pass goes through abandon, which removes
// both outputs.
int pack(int argc, char **argv)
{
    if (argc < 3)
        return usage(PackHelp);
    const char *dataPath = argv[0];
    const char *indexPath = argv[1];
    std::vector<Item> items;
    // Non-null while a --name is waiting for its FILE.
    const char *pendingName = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0) {
            // Refuses a --name without a value and two in a row. One left without a FILE at the
            // end is caught after the loop.
            if (i + 1 >= argc || pendingName)
                return usage(PackHelp);
            pendingName = argv[++i];
            continue;
        }
        // The arguments "--name A x.swf y.swf" store x.swf as A and y.swf under its own name,
        // because the pending name is used once.
        items.push_back({QByteArray(pendingName ? pendingName : argv[i]), argv[i]});
        pendingName = nullptr;
    }
    if (items.empty() || pendingName)
        return usage(PackHelp);

    // Taken before the outputs are opened, to recognise an input that is one of them. A failed
    // stat counts as not existing; a real access problem shows up when the file is opened.
    struct stat dataStat = {}, indexStat = {};
    const bool dataExists = ::stat(dataPath, &dataStat) == 0;
    const bool indexExists = ::stat(indexPath, &indexStat) == 0;

    // Everything is checked before anything is written.
    qint64 total = 0;
    for (Item &item : items) {
        if (item.storedName.size() > MaxStoredNameLength) {
            fail("stored name of " + std::to_string(item.storedName.size()) + " bytes (at most "
                 + std::to_string(MaxStoredNameLength) + "): " + item.storedName.toStdString());
            return Failed;
        }
        struct stat st = {};
        if (::stat(item.path, &st) != 0) {
            fail(errnoText(item.path));
            return Failed;
        }
        // The size from stat is relied on below, and only a regular file gives one that matches
        // its contents.
        if (!S_ISREG(st.st_mode)) {
            fail(std::string(item.path) + ": not a plain file");
            return Failed;
        }
        // Device and inode together identify a file, so another spelling of the path or a link is
        // caught too. Opening with O_TRUNC would empty such an input before it was read.
        if ((dataExists && st.st_dev == dataStat.st_dev && st.st_ino == dataStat.st_ino)
            || (indexExists && st.st_dev == indexStat.st_dev && st.st_ino == indexStat.st_ino)) {
            fail(std::string(item.path) + ": is the archive being written");
            return Failed;
        }
        item.size = st.st_size;
        total += item.size;
        // Tested after each file, which is why the message says "or more". The limit also
        // guarantees that every single size fits the 32-bit field of its record.
        if (total > MaxDataSize) {
            fail("the archive would pass 2 GiB: " + std::to_string(total) + " bytes or more (at most "
                 + std::to_string(MaxDataSize) + ")");
            return Failed;
        }
    }

    const int data = ::open(dataPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (data < 0) {
        fail(errnoText(dataPath));
        return Failed;
    }
    const int index = ::open(indexPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (index < 0) {
        fail(errnoText(indexPath));
        ::close(data);
        ::unlink(dataPath);
        return Failed;
    }
    // Common exit once both files are open. The message is built before the call, so errno is read
    // before close or unlink can change it. The returned code lets callers leave in one statement.
    auto abandon = [&](const std::string &message) {
        fail(message);
        ::close(data);
        ::close(index);
        ::unlink(dataPath);
        ::unlink(indexPath);
        return Failed;
    };

    // One buffer of 1 MiB serves all the files, so memory use does not depend on their sizes.
    std::vector<char> buffer(1 << 20);
    for (const Item &item : items) {
        const int in = ::open(item.path, O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return abandon(errnoText(item.path));
        qint64 copied = 0;
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Saved first, because closing the input may change errno.
                const std::string message = errnoText(item.path);
                ::close(in);
                return abandon(message);
            }
            if (n == 0)
                break;
            copied += n;
            // A file that grows while it is packed would break the sizes checked above.
            if (copied > item.size || !writeAll(data, buffer.data(), n)) {
                ::close(in);
                return abandon(copied > item.size ? std::string(item.path) + ": changed while packing"
                                                  : errnoText(dataPath));
            }
        }
        ::close(in);
        // A file that shrank ends early. Its record would then claim too many bytes and shift the
        // start of every later movie.
        if (copied != item.size)
            return abandon(std::string(item.path) + ": changed while packing");
        // Records are written in the same order as the movies. That order is essential, as a
        // record holds no offset and a movie's place follows only from the sizes before it.
        const QByteArray record = EncodeIndexRecord({item.storedName, std::int32_t(item.size)});
        if (!writeAll(index, record.constData(), record.size()))
            return abandon(errnoText(indexPath));
    }
    // Write errors may surface only when data is flushed or the file is closed, so all four calls
    // must succeed before the archive is reported as done.
    if (::fsync(data) != 0 || ::fsync(index) != 0 || ::close(data) != 0 || ::close(index) != 0) {
        fail(std::string("cannot finish writing ") + dataPath + " and " + indexPath);
        ::unlink(dataPath);
        ::unlink(indexPath);
        return Failed;
    }
    std::printf("packed %zu movies, %lld bytes\n", items.size(), static_cast<long long>(total));
    return Ok;
}

// ---- list and verify ------------------------------------------------------------------------

int list(int argc, char **argv)
{
    if (argc != 1)
        return usage(ListHelp);
    QByteArray index;
    if (!readWhole(argv[0], index))
        return Failed;
    // Integer division leaves out a partial record at the end. With 260-byte records, 530 bytes
    // hold 2 whole ones and a rest of 10, which is reported after the loop.
    const qsizetype whole = index.size() / IndexRecordSize;
    qint64 offset = 0;
    for (qsizetype k = 0; k < whole; ++k) {
        const IndexRecord r = DecodeIndexRecord(index.constData() + k * IndexRecordSize);
        const QByteArray movie = MovieNameOf(r.storedName);
        // Names are written as raw bytes with an explicit length, so they reach the output without
        // any conversion.
        std::fwrite(movie.constData(), 1, size_t(movie.size()), stdout);
        std::printf("\t%d\t%lld\t", r.size, static_cast<long long>(offset));
        std::fwrite(r.storedName.constData(), 1, size_t(r.storedName.size()), stdout);
        std::fputc('\n', stdout);
        // The offset is the sum of the sizes so far: movies of 100 and 50 bytes are listed at 0
        // and 100.
        offset += r.size;
    }
    // Comes last, so the whole records are still listed even though the command then fails.
    if (const qsizetype rest = index.size() % IndexRecordSize) {
        fail(std::string(argv[0]) + ": trailing partial record of " + std::to_string(rest) + " bytes");
        return Failed;
    }
    return Ok;
}

// Compares the index with the length of the data file; the movies themselves are not read.
// Problems decide the exit status, while notes are only printed. An empty index with an empty data
// file agrees, with 0 movies.
int verify(int argc, char **argv)
{
    if (argc != 2)
        return usage(VerifyHelp);
    const char *dataPath = argv[0];
    const char *indexPath = argv[1];
    QByteArray index;
    if (!readWhole(indexPath, index))
        return Failed;
    struct stat st = {};
    if (::stat(dataPath, &st) != 0) {
        fail(std::string("cannot read ") + errnoText(dataPath));
        return Failed;
    }

    std::vector<std::string> problems;
    std::vector<std::string> notes;
    // Maps each movie name to the number of the first record that holds it.
    std::map<QByteArray, qsizetype> firstRecordOf;
    const qsizetype whole = index.size() / IndexRecordSize;
    qint64 total = 0;
    for (qsizetype k = 0; k < whole; ++k) {
        const IndexRecord r = DecodeIndexRecord(index.constData() + k * IndexRecordSize);
        const QByteArray movie = MovieNameOf(r.storedName);
        // A negative size is left out of the total, so it cannot cancel out part of another
        // movie's size.
        if (r.size < 0)
            problems.push_back("record " + std::to_string(k) + " (" + movie.toStdString() + ") has the negative size "
                               + std::to_string(r.size));
        else
            total += r.size;
        // emplace keeps an entry that already exists, so at->second stays the first record. If
        // records 0, 2 and 5 share a name, there are two notes and both point to record 0.
        const auto [at, inserted] = firstRecordOf.emplace(movie, k);
        if (!inserted)
            notes.push_back("movie name " + movie.toStdString() + " is held by records " + std::to_string(at->second)
                            + " and " + std::to_string(k) + "; only record " + std::to_string(at->second)
                            + " can be extracted");
    }
    if (const qsizetype rest = index.size() % IndexRecordSize)
        problems.push_back("the index ends in a partial record of " + std::to_string(rest) + " bytes");
    // The total is 64 bits wide, so a sum past the limit is measured and does not wrap round.
    if (total > MaxDataSize)
        problems.push_back("the sizes add up to " + std::to_string(total) + " bytes, past 2 GiB");
    if (total != st.st_size)
        problems.push_back("the sizes add up to " + std::to_string(total) + " bytes but " + dataPath + " holds "
                           + std::to_string(st.st_size));

    for (const std::string &note : notes)
        std::printf("note: %s\n", note.c_str());
    // All problems are gathered before this point, so one run shows every one of them and not just
    // the first.
    if (!problems.empty()) {
        for (const std::string &problem : problems)
            std::printf("problem: %s\n", problem.c_str());
        std::printf("%s and %s do not agree\n", dataPath, indexPath);
        return Failed;
    }
    std::printf("%s and %s agree: %lld movies, %lld bytes\n", dataPath, indexPath, static_cast<long long>(whole),
                static_cast<long long>(total));
    return Ok;
}

// ---- extract --------------------------------------------------------------------------------

int extract(int argc, char **argv)
{
    if (argc != 4)
        return usage(ExtractHelp);
    // A returned value means failure and carries the message. It is printed without the "lmrpack:"
    // prefix that fail would add, since the help promises the player's own wording.
    if (const auto error = ExtractMovieBytes(argv[0], argv[1], argv[2], argv[3])) {
        std::fprintf(stderr, "%s\n", error->message.toLocal8Bit().constData());
        return Failed;
    }
    return Ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage(MainHelp);
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(MainHelp, stdout);
        return Ok;
    }
    struct Command
    {
        const char *name;
        const char *help;
        // Receives the arguments after the command name, with argc counting only those.
        int (*run)(int, char **);
    };
    // A new command needs a row here, its own help text and a line in MainHelp.
    static const Command commands[] = {
        {"pack", PackHelp, pack},
        {"list", ListHelp, list},
        {"extract", ExtractHelp, extract},
        {"verify", VerifyHelp, verify},
    };
    for (const Command &c : commands) {
        if (command != c.name)
            continue;
        // argc is at least 2 here, so the count passed on is never negative. It can be 0, which
        // wantsHelp tests before it looks at the first argument.
        if (wantsHelp(argc - 2, argv + 2)) {
            std::fputs(c.help, stdout);
            return Ok;
        }
        return c.run(argc - 2, argv + 2);
    }
    // Reached only when no row matched, because a matching one returns from inside the loop.
    std::fprintf(stderr, "lmrpack: unknown command '%s'\n\n", argv[1]);
    return usage(MainHelp);
}
