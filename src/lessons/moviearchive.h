#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The movie archive: an index file of 260-byte records (name length, 255 name bytes, signed
// 32-bit little-endian size) and a data file holding the movies back to back in index order.
// An archive made on any machine extracts byte for byte: nothing here depends on the host.

namespace MovieArchive {
inline constexpr int IndexRecordSize = 260;
inline constexpr int MaxStoredNameLength = 255;
inline constexpr int SizeFieldOffset = 256;
// Offsets are signed 32-bit, so the data file must stay below 2 GiB.
inline constexpr std::int64_t MaxDataSize = 2147483647;
// The kernel copies the movie where the file systems allow it (no buffer of ours); otherwise, and
// wherever that copy stops, it goes through one buffer of this size, whatever the movie's size.
// It must stay within 61,440 bytes; the largest allowed buffer takes the fewest system calls.
inline constexpr int MaxCopyBufferSize = 61440;
inline constexpr int CopyBufferSize = MaxCopyBufferSize;
static_assert(CopyBufferSize <= MaxCopyBufferSize);

// One index record as stored.
struct IndexRecord
{
    QByteArray storedName; // the significant L bytes; may be a whole path of the packing machine
    std::int32_t size = 0;
};

// Decodes one record from exactly IndexRecordSize bytes.
IndexRecord DecodeIndexRecord(const char *bytes);
// Encodes a record; the name must be at most MaxStoredNameLength bytes (the unused bytes are 0).
QByteArray EncodeIndexRecord(const IndexRecord &record);
// The part of a stored name after its last backslash or colon; '/' is not a separator.
QByteArray MovieNameOf(const QByteArray &storedName);

// The user's private directory for the temp movie file: $XDG_RUNTIME_DIR/lumora when the
// session has a runtime directory, otherwise /tmp/lumora-<uid>.
QString PrivateTempDirectory();
// Creates `dir` with mode 0700 if it is missing, then accepts it only if it is a real directory
// (not a symbolic link), owned by this user and closed to everyone else.
std::optional<QString> EnsurePrivateDirectory(const QString &dir);
} // namespace MovieArchive

// Program-wide paths, empty until PrepareArchivePaths runs.
extern QString MovieDataPath;  // "./lmr.dat"
extern QString MovieIndexPath; // "./lmr1.dat"
extern QString TempMoviePath;  // "lmr.ext" in the user's private temp directory

struct ArchiveError
{
    QString message; // exactly as the user is shown it, e.g. "Cannot open file ./lmr.dat"
};

// Sets the three paths; running it again gives the same values. Also makes sure the private
// temp directory exists and is safe to write in; when it is not (a link, another owner, open to
// others) TempMoviePath stays empty, so nothing is ever written or deleted there, and the error
// names the directory and what is wrong with it.
[[nodiscard]] std::optional<ArchiveError> PrepareArchivePaths();

// Copies the movie called `movieName` out of the archive into `targetPath`, flushed to disk.
// All three files are held with exclusive advisory locks while the call runs; a file another
// opener holds is refused with the same message as a missing one. The target is never reached
// through a symbolic link. On failure returns the error; every file the call opened is closed.
std::optional<ArchiveError> ExtractMovie(const QString &dataPath, const QString &indexPath,
                                         const QString &movieName, const QString &targetPath);

// The same on raw bytes, for tools that get paths and names from the command line.
std::optional<ArchiveError> ExtractMovieBytes(const QByteArray &dataPath, const QByteArray &indexPath,
                                              const QByteArray &movieName,
                                              const QByteArray &targetPath);

// Reads the movie called `movieName` into memory, for what a playing movie loads: the record
// named exactly so, else the first whose name differs from it only in case (as courses made on
// case-blind systems name their movies). Nothing when the archive cannot be read, no record
// matches, or the movie is larger than `maxBytes`. The files are read under shared locks.
std::optional<QByteArray> ReadArchivedMovie(const QString &dataPath, const QString &indexPath,
                                            const QByteArray &movieName, qint64 maxBytes);

// Deletes the temp movie file at shutdown; silent when the path is empty or nothing is there.
void DeleteTempMovie();
