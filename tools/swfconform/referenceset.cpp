/*
 * Turns the TSV manifests of two image test sets into one list of ReferenceCase records.
 * loadReferenceSet picks a loader for each set folder that has a manifest; the loader reads it
 * with readTsv into a Table, looks cells up by column name and appends one case per row. The
 * loaders differ in how they find the tick count, category and picture size, but share
 * classifyScript to mark cases whose actions go beyond the timeline-control list.
 */
#include "referenceset.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

struct Table
{
    QStringList header;
    QList<QStringList> rows;

    // A missing column and a row that ends early both give an empty string. The loaders rely on
    // this: an absent number then parses to 0 and an absent flag compares as false.
    QString value(const QStringList &row, const QString &column) const
    {
        const qsizetype i = header.indexOf(column);
        return i >= 0 && i < row.size() ? row.at(i) : QString();
    }
};

// True as soon as a header line is found, even with no rows below it. On false the loaders return
// without touching their output list.
bool readTsv(const QString &path, Table *table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool first = true;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        // Empty cells are kept, so a blank value inside a row does not shift the later cells away
        // from their header names.
        QStringList cells = line.split(QLatin1Char('\t'));
        if (first) {
            table->header = cells;
            first = false;
        } else {
            table->rows.append(cells);
        }
    }
    return !first;
}

QSize stageSize(const Table &table, const QStringList &row)
{
    // lround takes halves away from zero, so "99.5" gives 100 where a plain cast would give 99. An
    // empty or malformed cell gives 0.
    const int w = static_cast<int>(std::lround(table.value(row, QStringLiteral("frame_w")).toDouble()));
    const int h = static_cast<int>(std::lround(table.value(row, QStringLiteral("frame_h")).toDouble()));
    return QSize(w, h);
}

void classifyScript(const QString &actions, ReferenceCase *c)
{
    // Collects the actions outside the timeline-control list. "Stop, Trace" leaves "Trace", so
    // needsScript becomes true and scriptOps is "Trace"; an empty cell leaves nothing and the case
    // counts as script-free.
    QStringList beyond;
    for (const QString &op : actions.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!isTimelineControlAction(op.trimmed()))
            beyond.append(op.trimmed());
    }
    c->needsScript = !beyond.isEmpty();
    c->scriptOps = beyond.join(QLatin1Char(','));
}

void loadFixedCaptureSet(const QString &dir, QList<ReferenceCase> *out)
{
    Table table;
    if (!readTsv(dir + QStringLiteral("/manifest.tsv"), &table))
        return;
    const QString set = QDir(dir).dirName();
    for (const QStringList &row : table.rows) {
        ReferenceCase c;
        const QString swf = table.value(row, QStringLiteral("swf"));
        c.set = set;
        c.id = set + QLatin1Char('/') + swf;
        c.category = table.value(row, QStringLiteral("category"));
        c.moviePath = dir + QLatin1Char('/') + swf;
        c.expectedPath = dir + QLatin1Char('/') + table.value(row, QStringLiteral("expected_png"));
        // The picture shows the first frame advanced by ten frame intervals.
        c.ticks = 11;
        c.size = stageSize(table, row);
        c.deviceFontDependent = table.value(row, QStringLiteral("device_font_dependent")) == QLatin1String("1");
        classifyScript(table.value(row, QStringLiteral("actions")), &c);
        out->append(c);
    }
}

QString folderCategory(const QString &testDir)
{
    // "image-v7plus-swf6tags/visual/edittext/edittext_border_basic" -> "visual/edittext"
    QStringList parts = testDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 3) {
        parts.removeFirst();
        parts.removeLast();
        return parts.join(QLatin1Char('/'));
    }
    // Paths of one or two folders have no middle part, so the first folder serves: "a/b" gives
    // "a". value(0) also copes with an empty path, where first() would not.
    return parts.value(0);
}

void loadPerTestCaptureSet(const QString &dir, QList<ReferenceCase> *out)
{
    Table table;
    if (!readTsv(dir + QStringLiteral("/manifest.tsv"), &table))
        return;
    const QString set = QDir(dir).dirName();
    for (const QStringList &row : table.rows) {
        ReferenceCase c;
        const QString testDir = table.value(row, QStringLiteral("test_dir"));
        const QString image = table.value(row, QStringLiteral("image"));
        c.set = set;
        // One test folder can have several pictures, so the image name is needed to tell their ids
        // apart.
        c.id = set + QLatin1Char('/') + testDir + QLatin1Char('#') + image;
        c.category = folderCategory(testDir);
        c.moviePath = dir + QLatin1Char('/') + testDir + QStringLiteral("/test.swf");
        c.expectedPath = dir + QLatin1Char('/') + testDir + QLatin1Char('/')
                         + table.value(row, QStringLiteral("expected_png"));
        c.ticks = captureTicks(table.value(row, QStringLiteral("capture_point")));
        c.size = stageSize(table, row);
        const QString viewport = table.value(row, QStringLiteral("viewport"));
        // A viewport given as a JSON object replaces the frame size, but only when it has both
        // width and height. Malformed JSON parses to an empty object, so the size from stageSize
        // stays.
        if (viewport.startsWith(QLatin1Char('{'))) {
            const QJsonObject o = QJsonDocument::fromJson(viewport.toUtf8()).object();
            if (o.contains(QStringLiteral("width")) && o.contains(QStringLiteral("height")))
                c.size = QSize(o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt());
        }
        c.lowQuality = table.value(row, QStringLiteral("stage_quality")) == QLatin1String("low");
        classifyScript(table.value(row, QStringLiteral("actions")), &c);
        out->append(c);
    }
}

} // namespace

bool isTimelineControlAction(const QString &opName)
{
    static const QStringList ops = {QStringLiteral("Stop"),      QStringLiteral("Play"),
                                    QStringLiteral("GotoFrame"), QStringLiteral("GotoLabel"),
                                    QStringLiteral("NextFrame"), QStringLiteral("PrevFrame")};
    return ops.contains(opName);
}

int captureTicks(const QString &capturePoint)
{
    // "after iteration 3", "after last iteration (30), or earlier fscommand('quit')"
    static const QRegularExpression iteration(QStringLiteral("after iteration (\\d+)"));
    static const QRegularExpression last(QStringLiteral("after last iteration \\((\\d+)\\)"));
    for (const QRegularExpression *re : {&iteration, &last}) {
        const QRegularExpressionMatch m = re->match(capturePoint);
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    // "first frame + 10 frame ticks"
    static const QRegularExpression plus(QStringLiteral("first frame \\+ (\\d+) frame ticks"));
    // The first frame is itself tick 1, hence the added one: "first frame + 10 frame ticks" gives
    // 11, the same count the fixed capture set uses.
    const QRegularExpressionMatch m = plus.match(capturePoint);
    if (m.hasMatch())
        return 1 + m.captured(1).toInt();
    return 0;
}

QList<ReferenceCase> loadReferenceSet(const QString &root, QString *error)
{
    // Cases keep manifest order, with the swfdec-image rows first. One absent manifest is no
    // error; error is written only if both sets together give no case, and is otherwise left as it
    // was, so callers should test the list.
    QList<ReferenceCase> cases;
    const QDir dir(root);
    if (dir.exists(QStringLiteral("swfdec-image/manifest.tsv")))
        loadFixedCaptureSet(dir.filePath(QStringLiteral("swfdec-image")), &cases);
    if (dir.exists(QStringLiteral("ruffle-image/manifest.tsv")))
        loadPerTestCaptureSet(dir.filePath(QStringLiteral("ruffle-image")), &cases);
    if (cases.isEmpty() && error)
        *error = QStringLiteral("no image manifest found under %1").arg(root);
    return cases;
}
