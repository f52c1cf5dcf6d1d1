/*
 * Runs the packer as a separate process in a temporary directory and checks its exit code, its two
 * output streams and the files it leaves. Packer tests share a fixture that writes three input
 * files before each test; Verify cases build an index and data in memory, damage them where
 * needed, write them and ask whether they agree. Exit code 0 stands for success, 1 for an archive
 * or file that cannot be handled, and 2 for wrong arguments.
 */
#include "archivefixture.h"
#include "moviearchive.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// The packer as authors run it: what it writes, prints and returns.
namespace {

struct ToolRun
{
    // Stays -1 when the tool does not start, crashes or runs past the time limit, so it matches
    // none of the codes the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun lmrpack(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(LMRPACK), args);
    ToolRun r;
    // waitForFinished also returns false if the program could not be started. Output is dropped on
    // this path, so a failure message then shows empty text.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class Packer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(writeFile(path("a.swf"), m_a));
        ASSERT_TRUE(writeFile(path("b.swf"), m_b));
        ASSERT_TRUE(writeFile(path("empty.swf"), {}));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    ToolRun run(const QStringList &args) const { return lmrpack(args, m_dir.path()); }
    // Stores four records in command-line order. --name applies to the one file after it, so b.swf
    // keeps the name it was given on the command line; a.swf goes in twice under different movie
    // names, and the empty file makes a record that adds no data.
    ToolRun packSample() const
    {
        return run({"pack", "lmr.dat", "lmr1.dat", "--name", "C:\\curso\\2100.swf", "a.swf", "b.swf", "--name",
                    "D:2700.swf", "empty.swf", "--name", "other/2100.swf", "a.swf"});
    }

    QTemporaryDir m_dir;
    const QByteArray m_a = pattern(70000, 1); // more than one copy buffer
    const QByteArray m_b = pattern(333, 2);
};

TEST_F(Packer, PackListsExtractsAndVerifies)
{
    const ToolRun packed = packSample();
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
    EXPECT_EQ(readFile(path("lmr.dat")).value(), m_a + m_b + m_a);
    EXPECT_EQ(readFile(path("lmr1.dat")).value().size(), 4 * MovieArchive::IndexRecordSize);

    const ToolRun listed = run({"list", "lmr1.dat"});
    EXPECT_EQ(listed.exitCode, 0);
    // Columns are movie name, size, offset and stored name. The movie name is what follows the
    // last backslash or colon, so other/2100.swf stays whole. Offsets run 0, 70000, 70000 + 333 =
    // 70333, and the empty movie leaves the next one at 70333 too.
    EXPECT_EQ(listed.out, "2100.swf\t70000\t0\tC:\\curso\\2100.swf\n"
                          "b.swf\t333\t70000\tb.swf\n"
                          "2700.swf\t0\t70333\tD:2700.swf\n"
                          "other/2100.swf\t70000\t70333\tother/2100.swf\n");

    struct Want
    {
        const char *name;
        QByteArray bytes;
    };
    // out.swf is reused, so a shorter movie must also cut away the longer one before it: 70000
    // bytes, then 333, then 0.
    for (const Want &w : {Want{"2100.swf", m_a}, Want{"b.swf", m_b}, Want{"2700.swf", {}},
                          Want{"other/2100.swf", m_a}}) {
        const ToolRun extracted = run({"extract", "lmr.dat", "lmr1.dat", w.name, "out.swf"});
        EXPECT_EQ(extracted.exitCode, 0) << w.name << extracted.err.toStdString();
        EXPECT_EQ(readFile(path("out.swf")).value(), w.bytes) << w.name;
    }

    const ToolRun verified = run({"verify", "lmr.dat", "lmr1.dat"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString();
    // 70000 + 333 + 0 + 70000 = 140333.
    EXPECT_TRUE(verified.out.contains("agree: 4 movies, 140333 bytes")) << verified.out.toStdString();
}

TEST_F(Packer, ExtractFailuresPrintTheProgramsOwnMessage)
{
    ASSERT_EQ(packSample().exitCode, 0);
    struct Case
    {
        QStringList args;
        QString message;
    };
    // Paths are relative to the tool's working directory and the messages repeat them as typed.
    // The last case differs from a stored name in letter case alone, which is enough to miss it.
    for (const Case &c : {Case{{"lmr.dat", "lmr1.dat", "9999.swf", "out"}, "Movie 9999.swf not found in lmr1.dat\n"},
                          Case{{"nodata", "lmr1.dat", "b.swf", "out"}, "Cannot open file nodata\n"},
                          Case{{"lmr.dat", "noindex", "b.swf", "out"}, "Cannot open file noindex\n"},
                          Case{{"lmr.dat", "lmr1.dat", "b.swf", "no/dir/out"}, "Cannot create file no/dir/out\n"},
                          Case{{"lmr.dat", "lmr1.dat", "2100.SWF", "out"}, "Movie 2100.SWF not found in lmr1.dat\n"}}) {
        const ToolRun r = run(QStringList{"extract"} + c.args);
        EXPECT_EQ(r.exitCode, 1);
        // Compared whole rather than by substring, so extra output on the error stream fails the
        // test.
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, QString());
    }
}

TEST_F(Packer, PackRefusesLongNamesAndArchivesPastTwoGiBWritingNothing)
{
    // Sparse files: the sizes count, not the disk they take.
    for (const char *name : {"huge1", "huge2"}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each is 1073741824 bytes, so the two reach 2147483648, one more than a signed 32-bit
        // number can hold.
        ASSERT_TRUE(f.resize(qint64(1) << 30));
    }
    struct Case
    {
        const char *label;
        QStringList files;
        const char *complaint;
    };
    // 251 + 4 bytes of suffix make 255; the refused name below has 252 + 4 = 256.
    const QString name255 = QString(251, 'n') + ".swf";
    for (const Case &c :
         {Case{"name of 256 bytes", {"a.swf", "--name", QString(252, 'n') + ".swf", "b.swf"}, "stored name of 256 bytes"},
          Case{"2 GiB", {"huge1", "huge2"}, "would pass 2 GiB: 2147483648 bytes"},
          Case{"2 GiB with a few more", {"a.swf", "huge1", "huge2"}, "would pass 2 GiB"},
          Case{"missing file", {"a.swf", "nosuch.swf"}, "nosuch.swf"},
          Case{"the archive itself", {"a.swf", "lmr.dat"}, "is the archive being written"}}) {
        // Both archive files are reset for each case, so what one case left cannot pass for the
        // result of the next.
        QFile::remove(path("lmr1.dat"));
        ASSERT_TRUE(writeFile(path("lmr.dat"), "old")); // must survive a refusal
        const ToolRun r = run(QStringList{"pack", "lmr.dat", "lmr1.dat"} + c.files);
        EXPECT_EQ(r.exitCode, 1) << c.label;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.complaint))) << c.label << ": " << r.err.toStdString();
        EXPECT_EQ(readFile(path("lmr.dat")).value_or("<gone>"), "old") << c.label;
        EXPECT_FALSE(QFile::exists(path("lmr1.dat"))) << c.label;
    }
    // 255 bytes is still a name.
    const ToolRun ok = run({"pack", "lmr.dat", "lmr1.dat", "--name", name255, "b.swf"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(run({"extract", "lmr.dat", "lmr1.dat", name255, "out"}).exitCode, 0);
    // Getting b.swf back also shows that the "old" bytes in lmr.dat were replaced.
    EXPECT_EQ(readFile(path("out")).value(), m_b);
}

struct VerifyCase
{
    const char *label;
    std::vector<TestRecord> records;
    // Changes the bytes before they are written to disk; empty when the records already make the
    // case by themselves.
    std::function<void(QByteArray &data, QByteArray &index)> damage;
    int exitCode;
    const char *says;
};

class Verify : public ::testing::TestWithParam<VerifyCase>
{
};

TEST_P(Verify, SaysWhetherIndexAndDataAgree)
{
    const VerifyCase &c = GetParam();
    QTemporaryDir dir;
    QByteArray data = dataBytes(c.records), index = indexBytes(c.records);
    if (c.damage)
        c.damage(data, index);
    ASSERT_TRUE(writeFile(dir.filePath("d"), data));
    ASSERT_TRUE(writeFile(dir.filePath("i"), index));
    const ToolRun r = lmrpack({"verify", "d", "i"}, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(c.says))) << r.out.toStdString();
}

// Two movie names that are equal once the path is cut off do not fail the check. In past_2_GiB the
// sizes add up to 2147483647 + 1 while the data file is empty, and the report is about the limit.
// Labels become test names, so they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lmrpack, Verify,
    ::testing::Values(
        VerifyCase{"agree", {{"a", pattern(10, 1)}, {"C:\\b", pattern(20, 2)}}, {}, 0, "agree: 2 movies, 30 bytes"},
        VerifyCase{"empty_archive", {}, {}, 0, "agree: 0 movies, 0 bytes"},
        VerifyCase{"duplicates_are_reported", {{"C:\\x\\a", pattern(10, 1)}, {"D:a", pattern(5, 2)}}, {}, 0,
                   "movie name a is held by records 0 and 1; only record 0 can be extracted"},
        VerifyCase{"data_too_long", {{"a", pattern(10, 1)}}, [](QByteArray &d, QByteArray &) { d += "x"; }, 1,
                   "the sizes add up to 10 bytes but d holds 11"},
        VerifyCase{"data_too_short", {{"a", pattern(10, 1)}}, [](QByteArray &d, QByteArray &) { d.chop(1); }, 1,
                   "but d holds 9"},
        VerifyCase{"partial_record", {{"a", pattern(10, 1)}}, [](QByteArray &, QByteArray &i) { i += "abc"; }, 1,
                   "partial record of 3 bytes"},
        VerifyCase{"negative_size", {{"a", pattern(10, 1)}, {"b", {}, -4}}, {}, 1, "negative size -4"},
        VerifyCase{"past_2_GiB", {{"a", {}, 2147483647}, {"b", {}, 1}}, {}, 1, "2147483648 bytes, past 2 GiB"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(LmrpackUsage, HelpAndWrongUsage)
{
    QTemporaryDir dir;
    struct Case
    {
        QStringList args;
        int exitCode;
        const char *says;
    };
    for (const Case &c : {Case{{"--help"}, 0, "usage: lmrpack COMMAND"},
                          Case{{"pack", "--help"}, 0, "usage: lmrpack pack DATA INDEX"},
                          Case{{"list", "--help"}, 0, "usage: lmrpack list INDEX"},
                          Case{{"extract", "--help"}, 0, "usage: lmrpack extract DATA INDEX NAME TARGET"},
                          Case{{"verify", "--help"}, 0, "usage: lmrpack verify DATA INDEX"},
                          Case{{}, 2, "usage: lmrpack COMMAND"},
                          Case{{"unpack"}, 2, "unknown command 'unpack'"},
                          Case{{"pack", "d", "i"}, 2, "usage: lmrpack pack"},
                          Case{{"pack", "d", "i", "--name", "x"}, 2, "usage: lmrpack pack"},
                          Case{{"extract", "d", "i", "n"}, 2, "usage: lmrpack extract"},
                          Case{{"list"}, 2, "usage: lmrpack list"},
                          Case{{"verify", "d"}, 2, "usage: lmrpack verify"}}) {
        const ToolRun r = lmrpack(c.args, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        // Streams are joined because the case does not say which one carries the text.
        EXPECT_TRUE((r.out + r.err).contains(QLatin1String(c.says))) << c.args.join(' ').toStdString();
    }
}

// A damaged tail does not hide the record before it: the whole record is listed, and exit code 1
// with a message tells of the 3 leftover bytes.
TEST(LmrpackList, PartialRecordListsTheWholeOnesAndFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("i"), indexBytes({{"C:\\a.swf", pattern(4, 1)}}) + "xyz"));
    const ToolRun r = lmrpack({"list", "i"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "a.swf\t4\t0\tC:\\a.swf\n");
    EXPECT_TRUE(r.err.contains("trailing partial record of 3 bytes"));
}

} // namespace
