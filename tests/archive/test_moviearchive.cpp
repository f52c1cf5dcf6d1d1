/*
 * Tests extraction to a file, reading into memory, the directory checks, the temp movie path and
 * the record encoding. The table-driven archive tests write a small archive into a fresh
 * directory, make the call, and compare the result, the number of open descriptors and the file
 * locks with what they were or should be. Locks matter because a file held by another opener must
 * make the call fail without waiting. The TempMovie tests that prepare or delete the temp movie
 * work on path globals, so they set the environment or the path themselves first.
 */
#include "archivefixture.h"
#include "moviearchive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace MovieArchive;

namespace {

// Owns a temporary directory that is deleted with the object, and names the three files of a test
// in it. Data and index do not exist until write() is called.
class ArchiveDir
{
public:
    ArchiveDir() { EXPECT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString data() const { return path("lmr.dat"); }
    QString index() const { return path("lmr1.dat"); }
    QString target() const { return path("lmr.ext"); }
    // ASSERT_TRUE returns from this method alone: a failed write is recorded, but the calling test
    // goes on.
    void write(const std::vector<TestRecord> &records) const
    {
        ASSERT_TRUE(writeFile(data(), dataBytes(records)));
        ASSERT_TRUE(writeFile(index(), indexBytes(records)));
    }

private:
    QTemporaryDir m_dir;
};

// True when nobody holds a lock on the file: the call under test let go of it.
bool unlocked(const QString &path)
{
    // flock locks belong to an open file description, so a descriptor opened here conflicts with
    // one the call left locked even though both are in this process.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // nothing there to hold
    // LOCK_NB makes a held lock show as a failure at once instead of blocking the test; closing
    // the descriptor drops the lock taken here.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

const QByteArray OldTarget = QByteArray(5000, 'X'); // longer than every movie below

// ---- Successful extractions -----------------------------------------------------------------

struct ExtractCase
{
    const char *label;
    std::vector<TestRecord> records;
    QByteArray wanted;
    int expectedRecord; // the record whose payload must come out
};

// Payloads differ in size and content, so a wrong record or offset shows. In
// three_records_100_50_7_third the copy starts at 100 + 50 = 150 and is 7 bytes long; in the
// duplicate case the first of the two dup.swf records wins, at offset 100. Names must match in
// letter case and length once everything up to the last backslash or colon is gone.
std::vector<ExtractCase> extractCases()
{
    const QByteArray a = pattern(100, 1), b = pattern(50, 2), c = pattern(7, 3);
    return {
        {"first_record_copies_from_offset_0", {{"2100.swf", a}, {"2700.swf", b}}, "2100.swf", 0},
        {"three_records_100_50_7_third", {{"x1.swf", a}, {"x2.swf", b}, {"x3.swf", c}}, "x3.swf", 2},
        {"windows_path_with_backslashes", {{"a.swf", a}, {"C:\\curso\\aulas\\2100.swf", b}}, "2100.swf", 1},
        {"drive_letter_and_colon", {{"a.swf", a}, {"C:2100.swf", b}}, "2100.swf", 1},
        {"last_backslash_or_colon_wins", {{"C:\\x:y\\z:2100.swf", b}}, "2100.swf", 0},
        {"forward_slash_is_not_a_separator", {{"curso/2100.swf", a}, {"2100.swf", b}}, "2100.swf", 1},
        {"case_sensitive", {{"2100.SWF", a}, {"2100.swf", b}}, "2100.swf", 1},
        {"prefix_is_not_a_match", {{"2100.swfx", a}, {"e2100.swf", c}, {"2100.swf", b}}, "2100.swf", 2},
        {"duplicate_first_wins_offset_counts_all_before",
         {{"other.swf", a}, {"C:\\one\\dup.swf", b}, {"D:dup.swf", c}}, "dup.swf", 1},
        {"bytes_after_the_name_ignored", {{"a.swf", a, {}, 'Q'}, {"2100.swf", b, {}, '\xFF'}}, "2100.swf", 1},
        {"name_of_255_bytes", {{QByteArray(251, 'n') + ".swf", b}}, QByteArray(251, 'n') + ".swf", 0},
        {"zero_size_is_an_empty_movie", {{"a.swf", a}, {"empty.swf", {}}, {"c.swf", c}}, "empty.swf", 1},
    };
}

class Extract : public ::testing::TestWithParam<ExtractCase>
{
};

TEST_P(Extract, CopiesExactlyTheNamedMovie)
{
    const ExtractCase &tc = GetParam();
    ArchiveDir dir;
    dir.write(tc.records);
    ASSERT_TRUE(writeFile(dir.target(), OldTarget));
    // Counted after the fixture has closed its files, so a higher number later means the call left
    // one open.
    const int fds = openFdCount();

    const auto err = ExtractMovie(dir.data(), dir.index(), QString::fromLatin1(tc.wanted), dir.target());

    ASSERT_FALSE(err.has_value()) << err->message.toStdString();
    const auto out = readFile(dir.target());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, tc.records[size_t(tc.expectedRecord)].payload); // exact length: old target shrank
    EXPECT_EQ(openFdCount(), fds);
    EXPECT_TRUE(unlocked(dir.data()) && unlocked(dir.index()) && unlocked(dir.target()));
}

INSTANTIATE_TEST_SUITE_P(Archive, Extract, ::testing::ValuesIn(extractCases()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ExtractMovieFile, LargeMovieCrossesManyCopyBuffers)
{
    ArchiveDir dir;
    // Three full buffers and a remainder of 123 bytes, starting at offset 33. The movie after it
    // shows that the copy stops at the stored size and not at the end of the data.
    const QByteArray big = pattern(3 * CopyBufferSize + 123, 9);
    dir.write({{"small.swf", pattern(33, 1)}, {"big.swf", big}, {"tail.swf", pattern(5, 2)}});
    ASSERT_FALSE(ExtractMovie(dir.data(), dir.index(), "big.swf", dir.target()).has_value());
    EXPECT_EQ(readFile(dir.target()).value(), big);
}

TEST(ExtractMovieFile, TargetOnAnotherFileSystem)
{
    // The kernel may refuse to copy between file systems; the buffer then copies all of it.
    QTemporaryDir other(QStringLiteral("/dev/shm/lumora-test-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no /dev/shm here";
    ArchiveDir dir;
    const QByteArray big = pattern(2 * CopyBufferSize + 77, 6);
    dir.write({{"small.swf", pattern(10, 1)}, {"big.swf", big}});
    const QString target = other.filePath(QStringLiteral("lmr.ext"));
    const int fds = openFdCount();
    ASSERT_FALSE(ExtractMovie(dir.data(), dir.index(), "big.swf", target).has_value());
    EXPECT_EQ(readFile(target).value(), big);
    EXPECT_EQ(openFdCount(), fds);
}

// ---- Failures: message and the state they leave ---------------------------------------------

enum class TargetAfter { Previous, Empty, Absent, Prefix };

// One failing call and what must remain afterwards. The expected message is a function because it
// often contains the path of a directory that does not exist until the test runs.
struct FailureCase
{
    const char *label;
    std::vector<TestRecord> records;
    QByteArray wanted;
    std::function<void(const ArchiveDir &)> damage; // run after the archive is written
    std::function<QString(const ArchiveDir &)> message;
    TargetAfter after;
    qint64 prefixLength = 0; // for TargetAfter::Prefix: this many bytes of the movie
    const char *targetName = "lmr.ext";
};

std::vector<FailureCase> failureCases()
{
    const QByteArray a = pattern(100, 1), b = pattern(50, 2);
    const QByteArray big = pattern(2 * CopyBufferSize + 10, 4);
    auto removeFile = [](const char *name) {
        return [name](const ArchiveDir &d) { QFile::remove(d.path(name)); };
    };
    auto openMsg = [](const char *name) {
        return [name](const ArchiveDir &d) { return QStringLiteral("Cannot open file %1").arg(d.path(name)); };
    };
    auto fixed = [](const char *text) { return [text](const ArchiveDir &) { return QString::fromLatin1(text); }; };
    auto appendToIndex = [](QByteArray bytes) {
        return [bytes](const ArchiveDir &d) {
            QFile f(d.index());
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(bytes);
        };
    };
    // The expected states show the order of work: data and index are opened before the target is
    // touched, so those failures leave it as it was, while the search comes after the target is
    // emptied. offset_overflow adds 2147483000 + 1000 = 2147484000, more than 2147483647, before
    // b.swf is reached. In size_past_end_of_data one full buffer is written; the next finds 20
    // bytes where a whole buffer was expected, and none of them reach the target.
    return {
        {"data_missing", {{"a.swf", a}}, "a.swf", removeFile("lmr.dat"), openMsg("lmr.dat"), TargetAfter::Previous},
        {"index_missing", {{"a.swf", a}}, "a.swf", removeFile("lmr1.dat"), openMsg("lmr1.dat"), TargetAfter::Previous},
        {"data_is_a_directory", {{"a.swf", a}}, "a.swf",
         [](const ArchiveDir &d) { QFile::remove(d.data()); QDir().mkdir(d.data()); }, openMsg("lmr.dat"),
         TargetAfter::Previous},
        {"target_directory_missing", {{"a.swf", a}}, "a.swf", {},
         [](const ArchiveDir &d) { return QStringLiteral("Cannot create file %1").arg(d.path("no/such/dir/t")); },
         TargetAfter::Absent, 0, "no/such/dir/t"},
        {"target_is_a_directory", {{"a.swf", a}}, "a.swf", [](const ArchiveDir &d) { QDir().mkdir(d.path("dir")); },
         [](const ArchiveDir &d) { return QStringLiteral("Cannot create file %1").arg(d.path("dir")); },
         TargetAfter::Absent, 0, "dir"},
        {"size_past_end_of_data", {{"a.swf", a}, {"big.swf", big.left(CopyBufferSize + 20), int(big.size())}},
         "big.swf", {}, fixed("Stream read error"), TargetAfter::Prefix, CopyBufferSize},
        {"offset_overflow", {{"huge1.swf", {}, 2147483000}, {"huge2.swf", {}, 1000}, {"b.swf", b}}, "b.swf", {},
         fixed("Integer overflow"), TargetAfter::Empty},
        {"name_not_in_index", {{"a.swf", a}, {"b.swf", b}}, "2100.swf", {},
         [](const ArchiveDir &d) { return QStringLiteral("Movie 2100.swf not found in %1").arg(d.index()); },
         TargetAfter::Empty},
        {"empty_index", {}, "2100.swf", {},
         [](const ArchiveDir &d) { return QStringLiteral("Movie 2100.swf not found in %1").arg(d.index()); },
         TargetAfter::Empty},
        {"partial_record_reached", {{"a.swf", a}}, "b.swf", appendToIndex(QByteArray(100, 'b')),
         fixed("Stream read error"), TargetAfter::Empty},
        {"negative_size_at_match", {{"a.swf", a}, {"b.swf", b, -50}}, "b.swf", {}, fixed("Stream read error"),
         TargetAfter::Empty},
        {"negative_size_before_match", {{"a.swf", a, -100}, {"b.swf", b}}, "b.swf", {}, fixed("Stream read error"),
         TargetAfter::Empty},
    };
}

class ExtractFailure : public ::testing::TestWithParam<FailureCase>
{
};

// Writes a good archive and an old target, applies the damage, then checks message, descriptors,
// locks and target. Damage has to come after the writing, or the writing would undo it.
TEST_P(ExtractFailure, ReportsAndLeavesTheTabledState)
{
    const FailureCase &tc = GetParam();
    ArchiveDir dir;
    dir.write(tc.records);
    ASSERT_TRUE(writeFile(dir.target(), OldTarget));
    if (tc.damage)
        tc.damage(dir);
    const QString target = dir.path(tc.targetName);
    const int fds = openFdCount();

    const auto err = ExtractMovie(dir.data(), dir.index(), QString::fromLatin1(tc.wanted), target);

    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, tc.message(dir));
    EXPECT_EQ(openFdCount(), fds) << "a file was left open";
    EXPECT_TRUE(unlocked(dir.data()) && unlocked(dir.index()) && unlocked(target));
    // A directory cannot be read as a file, so target_is_a_directory counts as Absent too.
    const auto out = readFile(target);
    switch (tc.after) {
    case TargetAfter::Previous:
        EXPECT_EQ(out.value_or("<none>"), OldTarget);
        break;
    case TargetAfter::Empty:
        EXPECT_EQ(out.value_or("<none>"), QByteArray());
        break;
    case TargetAfter::Absent:
        EXPECT_FALSE(out.has_value());
        break;
    case TargetAfter::Prefix: {
        const QByteArray &movie = tc.records.back().payload;
        EXPECT_EQ(out.value_or("<none>"), movie.left(tc.prefixLength));
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, ExtractFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ExtractMovieFile, PartialRecordAfterTheMatchDoesNotMatter)
{
    ArchiveDir dir;
    const QByteArray a = pattern(100, 1);
    dir.write({{"a.swf", a}});
    QFile f(dir.index());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(17, 'z'));
    // Closing flushes the appended bytes; without it the call could read an index that has no
    // partial record yet.
    f.close();
    // The search stops at the match, so the 17 stray bytes after it are not reached.
    ASSERT_FALSE(ExtractMovie(dir.data(), dir.index(), "a.swf", dir.target()).has_value());
    EXPECT_EQ(readFile(dir.target()).value(), a);
}

TEST(ExtractMovieFile, TargetThatCannotBeWrittenWhole)
{
    // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
    ArchiveDir dir;
    const QByteArray big = pattern(300000, 5);
    dir.write({{"big.swf", big}});
    const rlim_t limit = 100000;
    struct rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit lowered = saved;
    // Lowering the soft limit alone lets an unprivileged process raise it again afterwards.
    lowered.rlim_cur = limit;
    // By default SIGXFSZ ends the process; ignored, it leaves the write to fail with an error the
    // call can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const int fds = openFdCount();
    const auto err = ExtractMovie(dir.data(), dir.index(), "big.swf", dir.target());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the assertions, because a failed ASSERT returns at
    // once and would leave them changed for later tests.
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, "Stream write error");
    EXPECT_EQ(openFdCount(), fds);
    EXPECT_EQ(readFile(dir.target()).value(), big.left(qsizetype(limit))); // what was written stays
}

TEST(ExtractMovieFile, MissingIndexLeavesDataExtractableNextTime)
{
    ArchiveDir dir;
    const QByteArray a = pattern(80, 1);
    dir.write({{"a.swf", a}});
    const QByteArray index = readFile(dir.index()).value();
    QFile::remove(dir.index());
    // The missing index makes this call fail when the data file may already be open. If it kept
    // the data locked, the second call below would be refused.
    ASSERT_TRUE(ExtractMovie(dir.data(), dir.index(), "a.swf", dir.target()).has_value());
    ASSERT_TRUE(writeFile(dir.index(), index));
    ASSERT_FALSE(ExtractMovie(dir.data(), dir.index(), "a.swf", dir.target()).has_value());
    EXPECT_EQ(readFile(dir.target()).value(), a);
}

// ---- Without sharing ----------------------------------------------------------------------

struct HeldCase
{
    const char *label;
    const char *held;     // the file another opener holds
    const char *message;  // with %1 for that file's path
};

class SecondOpener : public ::testing::TestWithParam<HeldCase>
{
};

TEST_P(SecondOpener, IsRefusedWhileTheFileIsHeld)
{
    const HeldCase &tc = GetParam();
    ArchiveDir dir;
    const QByteArray a = pattern(100, 1);
    dir.write({{"a.swf", a}});
    ASSERT_TRUE(writeFile(dir.target(), OldTarget));
    const QString held = dir.path(tc.held);

    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The holder has its own open file description, so its lock blocks the call although both run
    // in one process. When data or index is held the target must keep its old content, and when
    // the target itself is held it must not be emptied before its lock is had.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const auto refused = ExtractMovie(dir.data(), dir.index(), "a.swf", dir.target());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->message, QString::fromLatin1(tc.message).arg(held));
    EXPECT_EQ(readFile(dir.target()).value(), OldTarget) << "a refused call must not touch the target";
    ::close(holder);

    // Once the other opener lets go, the same call succeeds.
    ASSERT_FALSE(ExtractMovie(dir.data(), dir.index(), "a.swf", dir.target()).has_value());
    EXPECT_EQ(readFile(dir.target()).value(), a);
}

INSTANTIATE_TEST_SUITE_P(Archive, SecondOpener,
                         ::testing::Values(HeldCase{"data", "lmr.dat", "Cannot open file %1"},
                                           HeldCase{"index", "lmr1.dat", "Cannot open file %1"},
                                           HeldCase{"target", "lmr.ext", "Cannot create file %1"}),
                         [](const auto &info) { return std::string(info.param.label); });

// Emptying the target before finding out that it is the data file would destroy the archive, so
// the test compares the data bytes as well as the message.
TEST(ExtractMovieFile, TargetSameAsDataIsRefusedAndTheArchiveSurvives)
{
    ArchiveDir dir;
    dir.write({{"a.swf", pattern(100, 1)}});
    const QByteArray before = readFile(dir.data()).value();
    const auto err = ExtractMovie(dir.data(), dir.index(), "a.swf", dir.data());
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, QStringLiteral("Cannot create file %1").arg(dir.data()));
    EXPECT_EQ(readFile(dir.data()).value(), before);
}

TEST(ExtractMovieFile, DataAndIndexThatAreOneFileAreRefused)
{
    ArchiveDir dir;
    dir.write({{"a.swf", pattern(100, 1)}});
    const auto err = ExtractMovie(dir.data(), dir.data(), "a.swf", dir.target());
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, QStringLiteral("Cannot open file %1").arg(dir.data()));
}

// ---- The temp movie file and its directory ---------------------------------------------------

TEST(TempMovie, NeverWrittenThroughASymbolicLink)
{
    ArchiveDir dir;
    dir.write({{"a.swf", pattern(100, 1)}});
    const QString victim = dir.path("victim");
    ASSERT_TRUE(writeFile(victim, "precious"));
    // The target becomes a link to victim, so a call that followed it would empty victim and fill
    // it with the movie.
    ASSERT_TRUE(QFile::link(victim, dir.target()));
    const auto err = ExtractMovie(dir.data(), dir.index(), "a.swf", dir.target());
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, QStringLiteral("Cannot create file %1").arg(dir.target()));
    EXPECT_EQ(readFile(victim).value(), "precious");
}

struct DirCase
{
    const char *label;
    std::function<void(const QString &dir, const QString &scratch)> make;
    const char *problem; // nullptr: accepted
    bool needsRoot = false;
};

class PrivateDir : public ::testing::TestWithParam<DirCase>
{
};

// For a refusal the text must name the directory and give the reason; for an accepted path the
// directory itself is inspected, whether it was there before or was made by the call.
TEST_P(PrivateDir, AcceptsOnlyAPrivateDirectoryOfThisUser)
{
    const DirCase &tc = GetParam();
    if (tc.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a directory to another user needs root";
    QTemporaryDir scratch;
    const QString dir = scratch.filePath("lumora");
    if (tc.make)
        tc.make(dir, scratch.path());
    const auto problem = EnsurePrivateDirectory(dir);
    if (!tc.problem) {
        ASSERT_FALSE(problem.has_value()) << problem->toStdString();
        struct stat st = {};
        // lstat does not follow links, so the checks below are about the path itself and not what
        // it may point to.
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    } else {
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->contains(dir)) << problem->toStdString();
        EXPECT_TRUE(problem->contains(QLatin1String(tc.problem))) << problem->toStdString();
    }
}

void makeDir(const QString &dir, mode_t mode)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(dir).constData(), mode), 0);
    // mkdir applies the umask, chmod does not: under umask 022 a request for 0777 would otherwise
    // give 0755 and the case would test the wrong mode.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), mode), 0);
}

// A directory open to others is refused even though it belongs to this user, and so is a link even
// if the directory behind it would pass. parent_missing deletes the scratch directory itself, so
// there is nowhere to create the path.
INSTANTIATE_TEST_SUITE_P(
    Archive, PrivateDir,
    ::testing::Values(
        DirCase{"missing_is_created_0700", {}, nullptr},
        DirCase{"existing_private", [](const QString &d, const QString &) { makeDir(d, 0700); }, nullptr},
        DirCase{"open_to_group", [](const QString &d, const QString &) { makeDir(d, 0750); },
                "other users have access"},
        DirCase{"open_to_all", [](const QString &d, const QString &) { makeDir(d, 01777); },
                "other users have access"},
        DirCase{"symbolic_link_to_a_private_dir",
                [](const QString &d, const QString &s) {
                    makeDir(s + "/real", 0700);
                    ASSERT_TRUE(QFile::link(s + "/real", d));
                },
                "symbolic link"},
        DirCase{"dangling_symbolic_link",
                [](const QString &d, const QString &s) { ASSERT_TRUE(QFile::link(s + "/nowhere", d)); },
                "symbolic link"},
        DirCase{"plain_file", [](const QString &d, const QString &) { ASSERT_TRUE(writeFile(d, "x")); },
                "not a directory"},
        DirCase{"parent_missing",
                [](const QString &, const QString &s) { QDir(s).removeRecursively(); },
                "Cannot create directory"},
        DirCase{"owned_by_another_user",
                [](const QString &d, const QString &) {
                    makeDir(d, 0700);
                    ASSERT_EQ(::chown(QFile::encodeName(d).constData(), 65534, 65534), 0);
                },
                "belongs to another user", true}),
    [](const auto &info) { return std::string(info.param.label); });

// Restores an environment variable at the end of the scope, including when an ASSERT returns
// early. Create it before the first change, as it saves the value it finds then.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so m_had
        // is what keeps the two apart.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Kept as a pointer, so the name must outlive the guard; string literals do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(TempMovie, PrepareArchivePathsSetsTheThreePathsTheSameEachTime)
{
    EnvGuard env("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The second round finds the directory the first one made and must accept it.
    for (int round = 0; round < 2; ++round) {
        ASSERT_FALSE(PrepareArchivePaths().has_value());
        EXPECT_EQ(MovieDataPath, "./lmr.dat");
        EXPECT_EQ(MovieIndexPath, "./lmr1.dat");
        EXPECT_EQ(TempMoviePath, runtime.path() + "/lumora/lmr.ext");
    }
}

// Uses the real /tmp, and nothing here removes the directory, so a later run may meet the one
// already there. The user id in the name keeps users apart.
TEST(TempMovie, WithoutARuntimeDirectoryAPerUserDirectoryUnderTmp)
{
    EnvGuard env("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const auto err = PrepareArchivePaths();
    ASSERT_FALSE(err.has_value()) << err->message.toStdString();
    EXPECT_EQ(TempMoviePath, QStringLiteral("/tmp/lumora-%1/lmr.ext").arg(::getuid()));
}

TEST(TempMovie, UnsafeDirectoryIsReportedAndLeavesNoPathToWriteOrDelete)
{
    EnvGuard env("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The right owner but open to others, so another user could have put a file there, as planted
    // pretends.
    makeDir(runtime.filePath("lumora"), 0777);
    const QString planted = runtime.filePath("lumora/lmr.ext");
    ASSERT_TRUE(writeFile(planted, "someone else's"));

    const auto err = PrepareArchivePaths();
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, QStringLiteral("Unsafe temporary directory %1: other users have access to it")
                                .arg(runtime.filePath("lumora")));
    // The path is a global, so a value set by an earlier test could still be here. DeleteTempMovie
    // works on this path, and its being empty is what keeps planted from being removed.
    EXPECT_TRUE(TempMoviePath.isEmpty());
    DeleteTempMovie();
    EXPECT_TRUE(QFile::exists(planted));
}

TEST(TempMovie, DeleteRemovesTheFileOrALinkButNeverItsTarget)
{
    QTemporaryDir scratch;
    TempMoviePath = scratch.filePath("lmr.ext");
    ASSERT_TRUE(writeFile(TempMoviePath, "movie"));
    DeleteTempMovie();
    EXPECT_FALSE(QFile::exists(TempMoviePath));
    DeleteTempMovie(); // nothing there: silent

    const QString victim = scratch.filePath("victim");
    ASSERT_TRUE(writeFile(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, TempMoviePath));
    DeleteTempMovie();
    // Asks about the link itself; QFile::exists would follow it and look at victim.
    EXPECT_FALSE(QFileInfo(TempMoviePath).isSymLink());
    EXPECT_EQ(readFile(victim).value(), "precious");

    TempMoviePath.clear();
    DeleteTempMovie(); // empty path: nothing happens
}

// ---- The record format -----------------------------------------------------------------------

TEST(IndexRecordFormat, LayoutIsLengthNameAndLittleEndianSize)
{
    const QByteArray bytes = EncodeIndexRecord({"C:\\a\\b.swf", 0x01020304});
    ASSERT_EQ(bytes.size(), IndexRecordSize);
    EXPECT_EQ(quint8(bytes[0]), 10);
    EXPECT_EQ(bytes.mid(1, 10), "C:\\a\\b.swf");
    EXPECT_EQ(bytes.mid(256, 4), QByteArray("\x04\x03\x02\x01", 4));
    // A negative size survives the round trip: the decoder hands it on, and it is up to the
    // callers to reject it, as the failure cases above expect.
    const IndexRecord negative = DecodeIndexRecord(EncodeIndexRecord({"n", -2}).constData());
    EXPECT_EQ(negative.size, -2);
    EXPECT_EQ(negative.storedName, "n");
}

} // namespace

// ---- Reading a movie into memory (what a playing movie loads) ------------------------------

struct ReadCase
{
    const char *label;
    std::vector<TestRecord> records;
    QByteArray wanted;
    int expectedRecord; // -1: nothing comes back
    qint64 maxBytes = 1000;
};

// Unlike extraction, this search falls back to a name that differs in letter case. An exact match
// wins even when it comes later; with none, the first other-case record is taken. The limit is
// inclusive: a 50-byte movie is refused at 49 and returned at 50. With cut_short_data the index
// claims 60 bytes, the data has 50, and nothing comes back rather than a part.
std::vector<ReadCase> readCases()
{
    const QByteArray a = pattern(100, 1), b = pattern(50, 2), c = pattern(7, 3);
    return {
        {"exact_name", {{"menu.swf", a}, {"aula1.swf", b}}, "aula1.swf", 1},
        {"other_case_when_none_is_exact", {{"menu.swf", a}, {"AULA1.SWF", b}}, "Aula1.swf", 1},
        {"exact_wins_over_an_earlier_other_case", {{"Aula1.swf", a}, {"aula1.swf", b}}, "aula1.swf", 1},
        {"first_of_the_other_cases", {{"x.swf", c}, {"AULA1.swf", a}, {"aula1.SWF", b}}, "Aula1.swf", 1},
        {"stored_with_a_windows_path", {{"menu.swf", a}, {"C:\\curso\\Aula1.swf", b}}, "aula1.swf", 1},
        {"no_such_movie", {{"menu.swf", a}}, "aula2.swf", -1},
        {"prefix_is_not_a_match", {{"aula1.swfx", a}}, "aula1.swf", -1},
        {"larger_than_allowed", {{"menu.swf", a}, {"big.swf", b}}, "big.swf", -1, 49},
        {"as_large_as_allowed", {{"menu.swf", a}, {"big.swf", b}}, "big.swf", 1, 50},
        {"cut_short_data", {{"menu.swf", a}, {"aula1.swf", b, 60}}, "aula1.swf", -1},
        {"negative_size_ends_the_search", {{"bad.swf", a, -1}, {"aula1.swf", b}}, "aula1.swf", -1},
        {"empty_name", {{"menu.swf", a}}, "", -1},
    };
}

class ReadMovie : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ReadMovie, GivesTheNamedMovieOrNothing)
{
    const ReadCase &tc = GetParam();
    ArchiveDir dir;
    dir.write(tc.records);
    const int fds = openFdCount();
    const auto bytes = ReadArchivedMovie(dir.data(), dir.index(), tc.wanted, tc.maxBytes);
    if (tc.expectedRecord < 0)
        EXPECT_FALSE(bytes.has_value());
    else
        EXPECT_EQ(bytes.value_or("(nothing)"), tc.records[size_t(tc.expectedRecord)].payload);
    EXPECT_EQ(openFdCount(), fds);
    EXPECT_TRUE(unlocked(dir.data()) && unlocked(dir.index()));
}

INSTANTIATE_TEST_SUITE_P(Archive, ReadMovie, ::testing::ValuesIn(readCases()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ReadMovieFiles, MissingArchiveOrOneTakenByAnExtraction)
{
    ArchiveDir dir;
    // No files have been written yet: a missing archive gives no value.
    EXPECT_FALSE(ReadArchivedMovie(dir.data(), dir.index(), "a.swf", 1000).has_value());
    dir.write({{"a.swf", pattern(10, 1)}});
    const int fd = ::open(QFile::encodeName(dir.index()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An exclusive lock on the index alone is enough to make the read give nothing; it does not
    // wait for the lock to be dropped.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(ReadArchivedMovie(dir.data(), dir.index(), "a.swf", 1000).has_value());
    ::close(fd);
    EXPECT_EQ(ReadArchivedMovie(dir.data(), dir.index(), "a.swf", 1000).value_or(""), pattern(10, 1));
}
