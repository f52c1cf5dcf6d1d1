#include "archivefixture.h"
#include "moviearchive.h"
#include "format/reader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The course folder the build makes: every movie the program asks for is there, comes out
// through the program's own extraction, and is a movie the engine reads without complaint.
TEST(SampleCourse, EveryMovieTheProgramAsksForExtractsAndReads)
{
    const QString course = QStringLiteral(COURSE_DIR);
    QTemporaryDir dir;
    const QString target = dir.filePath("lmr.ext");
    for (const char *name : {"2100.swf", "2700.swf", "e2101.swf", "e2102.swf", "e2103.swf", "e2_03.swf", "0000.swf"}) {
        const auto err = ExtractMovie(course + "/lmr.dat", course + "/lmr1.dat", QString::fromLatin1(name), target);
        ASSERT_FALSE(err.has_value()) << name << ": " << err->message.toStdString();
        const QByteArray movie = readFile(target).value();
        const auto read = swf::readMovie(
            std::span(reinterpret_cast<const uint8_t *>(movie.constData()), size_t(movie.size())));
        EXPECT_TRUE(read.ok()) << name << ": " << (read.error ? read.error->message : "");
        EXPECT_TRUE(read.movie.warnings.empty()) << name << ": " << read.movie.warnings.front().message;
        EXPECT_GT(read.movie.tags.size(), 3u) << name;
    }
}
