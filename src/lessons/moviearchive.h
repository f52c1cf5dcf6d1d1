#pragma once

#include <QString>

#include <optional>

// The movie archive: an index file of 260-byte records (name length, 255 name bytes, signed
// 32-bit little-endian size) and a data file holding the movies back to back in index order.

// Program-wide paths, empty until PrepareArchivePaths runs.
extern QString MovieDataPath;  // "./lmr.dat"
extern QString MovieIndexPath; // "./lmr1.dat"
extern QString TempMoviePath;  // "lmr.ext" in the user's private temp directory

struct ArchiveError
{
    QString message; // exactly as the user is shown it, e.g. "Cannot open file ./lmr.dat"
};

// Sets the three paths; running it again gives the same values.
void PrepareArchivePaths();

// Copies the movie called `movieName` out of the archive into `targetPath`, flushed to disk.
// On failure returns the error; every file the call opened is closed again.
std::optional<ArchiveError> ExtractMovie(const QString &dataPath, const QString &indexPath,
                                         const QString &movieName, const QString &targetPath);

// Deletes the temp movie file at shutdown; silent when the path is empty or nothing is there.
void DeleteTempMovie();
