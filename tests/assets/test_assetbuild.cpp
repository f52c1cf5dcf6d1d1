// assetbuild on small manifests made here: how a list's pictures are composed from the face,
// the files it writes, and the mistakes in a manifest or a source that stop the build.

#include "fileformats.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char *kSquareSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 12\" width=\"12\" height=\"12\">\n"
"  <rect x=\"4\" y=\"4\" width=\"2\" height=\"2\" fill=\"#000000\"/></svg>";
const char *kRedSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 12\" width=\"12\" height=\"12\">\n"
"  <rect x=\"0\" y=\"0\" width=\"12\" height=\"12\" fill=\"#FF0000\"/></svg>";

QString cursorRows(int rows)
{
    QString text = QStringLiteral("hotspot 1 1\n");
    for (int i = 0; i < rows; ++i)
        text += QString(32, QLatin1Char(i == 1 ? '#' : '.')) + QLatin1Char('\n');
    return text;
}

// A manifest with one 12 x 12 white picture, a list whose face is a 2 x 2 black square at 4,4
// (states: as is with a grey shadow moved 2,2 without blur; moved 2,2 with nothing), and a
// cursor. Each test edits it before it is written.
struct Project
{
    QTemporaryDir dir;
    QString manifest = QStringLiteral("{\n"
"      \"styles\": {\"test\": [\n"
"        {\"shift\": [0, 0], \"halo\": {\"colour\": \"#808080\", \"offset\": [2, 2], \"opacity\": 1}},\n"
"        {\"shift\": [2, 2]}\n"
"      ]},\n"
"      \"pictures\": [{\"name\": \"W\", \"format\": \"bmp\", \"size\": [12, 12], \"layers\": [{\"svg\": \"white.svg\"}]}],\n"
"      \"lists\": [{\"name\": \"L\", \"button\": \"B\", \"style\": \"test\", \"size\": [12, 12],\n"
"                 \"backdrop\": {\"picture\": \"W\", \"at\": [0, 0]}, \"face\": [{\"svg\": \"square.svg\"}]}],\n"
"      \"cursors\": [{\"name\": \"C\", \"source\": \"c.txt\"}],\n"
"      \"icons\": [{\"name\": \"I\", \"layers\": [{\"svg\": \"red.svg\"}],\n"
"                 \"palette\": [\"#000000\", \"#FF0000\", \"#00FF00\", \"#0000FF\", \"#FFFFFF\", \"#111111\", \"#222222\", \"#333333\",\n"
"                             \"#444444\", \"#555555\", \"#666666\", \"#777777\", \"#888888\", \"#999999\", \"#AAAAAA\", \"#BBBBBB\"]}]\n"
"    }");
    QString cursor = cursorRows(32);

    void write()
    {
        auto put = [this](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        put(QStringLiteral("assets.json"), manifest.toUtf8());
        put(QStringLiteral("white.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 12\"><rect width=\"12\" height=\"12\" fill=\"#FFFFFF\"/></svg>");
        put(QStringLiteral("square.svg"), kSquareSvg);
        put(QStringLiteral("red.svg"), kRedSvg);
        put(QStringLiteral("c.txt"), cursor.toUtf8());
    }

    // Runs the tool; its exit code and what it said.
    std::pair<int, QString> run()
    {
        write();
        QProcess process;
        process.start(QStringLiteral(ASSETBUILD),
                      {dir.filePath(QStringLiteral("assets.json")), dir.path(), dir.filePath(QStringLiteral("out"))});
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QString out(const QString &name) const { return dir.filePath(QStringLiteral("out/") + name); }
};

} // namespace

class AssetBuildTest : public QObject
{
    Q_OBJECT
private slots:
    void composesListPictures();
    void rejects_data();
    void rejects();
};

void AssetBuildTest::composesListPictures()
{
    Project project;
    const auto [code, message] = project.run();
    QCOMPARE(code, 0);

    const QImage normal(project.out(QStringLiteral("lists/L/0.bmp")));
    const QImage pressed(project.out(QStringLiteral("lists/L/1.bmp")));
    QCOMPARE(normal.size(), QSize(12, 12));
    // The face where it was drawn, its shadow two pixels down and right, white elsewhere.
    QCOMPARE(normal.pixel(4, 4), qRgb(0, 0, 0));
    QCOMPARE(normal.pixel(5, 5), qRgb(0, 0, 0));
    QCOMPARE(normal.pixel(7, 7), qRgb(0x80, 0x80, 0x80));
    QCOMPARE(normal.pixel(6, 4), qRgb(255, 255, 255));
    // Pressed: the face moved two pixels down and right, nothing left behind.
    QCOMPARE(pressed.pixel(4, 4), qRgb(255, 255, 255));
    QCOMPARE(pressed.pixel(6, 6), qRgb(0, 0, 0));
    QCOMPARE(pressed.pixel(7, 7), qRgb(0, 0, 0));
    QCOMPARE(pressed.pixel(9, 9), qRgb(255, 255, 255));

    // The button's own picture is the list's picture 1, byte for byte.
    QFile button(project.out(QStringLiteral("pictures/B.bmp"))), second(project.out(QStringLiteral("lists/L/1.bmp")));
    QVERIFY(button.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(button.readAll(), second.readAll());

    // The icon takes the palette's nearest colour; the resource collection names every file.
    QFile icon(project.out(QStringLiteral("icons/I.ico")));
    QVERIFY(icon.open(QIODevice::ReadOnly));
    const IconFile decoded = readIconFile(icon.readAll());
    QVERIFY(decoded.valid);
    QCOMPARE(decoded.pixels[16][16], qRgb(255, 0, 0));
    QFile qrc(project.out(QStringLiteral("assets.qrc")));
    QVERIFY(qrc.open(QIODevice::ReadOnly));
    const QByteArray listing = qrc.readAll();
    for (const char *file : {"pictures/W.bmp", "lists/L/0.bmp", "lists/L/1.bmp", "pictures/B.bmp", "cursors/C.cur", "icons/I.ico"})
        QVERIFY2(listing.contains(QByteArray("<file>") + file + "</file>"), file);
}

void AssetBuildTest::rejects_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("cursorRows");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing svg") << "\"square.svg\"" << "\"round.svg\"" << 32 << "cannot read SVG";
    QTest::newRow("unknown format") << "\"bmp\"" << "\"gif\"" << 32 << "format must be";
    QTest::newRow("unknown style") << "\"style\": \"test\"" << "\"style\": \"flat\"" << 32 << "unknown style";
    QTest::newRow("backdrop missing") << "\"picture\": \"W\"" << "\"picture\": \"X\"" << 32 << "no picture \"X\"";
    QTest::newRow("bad size") << "\"size\": [12, 12], \"layers\"" << "\"size\": [12], \"layers\"" << 32 << "size must be";
    QTest::newRow("icon palette without black") << "[\"#000000\"," << "[\"#010101\"," << 32 << "needs black";
    QTest::newRow("short cursor") << "" << "" << 31 << "needs 32 rows";
    QTest::newRow("broken json") << "\"styles\"" << "styles" << 32 << "assets.json";
}

void AssetBuildTest::rejects()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, cursorRows);
    QFETCH(QString, message);
    Project project;
    if (!from.isEmpty()) {
        QVERIFY2(project.manifest.contains(from), qPrintable(from));
        project.manifest.replace(from, to);
    }
    project.cursor = ::cursorRows(cursorRows);
    const auto [code, said] = project.run();
    QCOMPARE(code, 1);
    QVERIFY2(said.contains(message), qPrintable(said));
}

QTEST_MAIN(AssetBuildTest)
#include "test_assetbuild.moc"
