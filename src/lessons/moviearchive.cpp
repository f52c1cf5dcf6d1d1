#include "moviearchive.h"

#include <QFile>

QString MovieDataPath;
QString MovieIndexPath;
QString TempMoviePath;

// Placeholder until the archive lands.
void PrepareArchivePaths()
{
    MovieDataPath = QStringLiteral("./lmr.dat");
    MovieIndexPath = QStringLiteral("./lmr1.dat");
}

std::optional<ArchiveError> ExtractMovie(const QString &dataPath, const QString &, const QString &,
                                         const QString &)
{
    return ArchiveError{QStringLiteral("Cannot open file %1").arg(dataPath)};
}

void DeleteTempMovie()
{
    if (!TempMoviePath.isEmpty())
        QFile::remove(TempMoviePath);
}
