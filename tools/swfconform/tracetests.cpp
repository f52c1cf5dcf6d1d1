/*
 * Loads the trace tests from their manifest and compares trace output with the expected text.
 * loadTraceSet builds one TraceCase per usable row, taking the tick count from traceTicks and a
 * numeric tolerance from the approximations column. traceLines cuts raw output into the line lists
 * that traceMatches compares, and closeEnough handles lines whose numbers may differ by that
 * tolerance.
 */
#include "tracetests.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

QList<TraceCase> loadTraceSet(const QString &root, QString *error)
{
    QList<TraceCase> cases;
    const QString dir = QDir(root).filePath(QStringLiteral("ruffle-trace"));
    QFile file(QDir(dir).filePath(QStringLiteral("manifest.tsv")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return cases;
    }
    QTextStream in(&file);
    QStringList header;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // split returns at least one cell, so header is empty only until the first non-blank line
        // has been stored.
        if (header.isEmpty()) {
            header = cells;
            continue;
        }
        auto value = [&](const char *column) {
            const qsizetype i = header.indexOf(QLatin1String(column));
            return i >= 0 && i < cells.size() ? cells.at(i) : QString();
        };
        TraceCase c;
        const QString test = value("test_dir");
        c.id = QStringLiteral("ruffle-trace/") + test;
        const QString topics = value("topics_by_name");
        const QStringList parts = test.split(QLatin1Char('/'));
        // Without topics the category is at most the first two folders, and never the test's own:
        // "a/b/c" gives "a/b", "a/b" gives "a", and a lone "a" gives an empty category.
        c.category = !topics.isEmpty() ? topics : parts.mid(0, std::min<qsizetype>(2, parts.size() - 1)).join(QLatin1Char('/'));
        c.moviePath = QDir(dir).filePath(test + QLatin1Char('/') + value("swf"));
        c.expectedPath = QDir(dir).filePath(test + QLatin1Char('/') + value("expected_output"));
        c.ticks = traceTicks(value("iterations"));
        const QString approx = value("approximations");
        // With an empty column slack stays 0, and traceMatches then accepts only identical text.
        if (!approx.isEmpty()) {
            static const QRegularExpression number(QStringLiteral("[0-9.eE+-]+"));
            const auto m = number.match(approx);
            c.slack = m.hasMatch() ? m.captured(0).toDouble() : 1e-9;
        }
        // Rows whose iterations were not understood, or are zero, are left out here. If that
        // removes every row, the caller gets the "no trace tests" error.
        if (c.ticks > 0)
            cases.append(c);
    }
    if (cases.isEmpty())
        *error = QStringLiteral("no trace tests in %1").arg(file.fileName());
    return cases;
}

int traceTicks(const QString &iterations)
{
    static const QRegularExpression re(QStringLiteral("num_(frames|ticks)=(\\d+)"));
    const auto m = re.match(iterations);
    return m.hasMatch() ? m.captured(2).toInt() : 0;
}

QStringList traceLines(const QByteArray &text)
{
    QString s = QString::fromUtf8(text);
    // Pairs must go before lone carriage returns; in the other order "a\r\nb" would gain an empty
    // line between a and b.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = s.split(QLatin1Char('\n'));
    // Text ending in a line break splits into one extra empty part. Just that one goes: "a\n\n"
    // still gives "a" and an empty line, while empty text gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

// Lines equal once each number in them is allowed to differ by `slack`.
bool closeEnough(const QString &a, const QString &b, double slack)
{
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?"));
    QString restA = a, restB = b;
    // The text around the numbers must be identical. With slack 0.01, "x=1.5" and "x=1.501" both
    // reduce to "x=#" and then pass on a difference of 0.001.
    restA.replace(number, QStringLiteral("#"));
    restB.replace(number, QStringLiteral("#"));
    if (restA != restB)
        return false;
    auto ia = number.globalMatch(a), ib = number.globalMatch(b);
    while (ia.hasNext() && ib.hasNext()) {
        const double x = ia.next().captured(0).toDouble(), y = ib.next().captured(0).toDouble();
        if (std::fabs(x - y) > slack)
            return false;
    }
    return true;
}

} // namespace

bool traceMatches(const QStringList &got, const QStringList &expected, double slack, QString *firstDifference)
{
    const qsizetype n = std::max(got.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString a = got.value(i, QStringLiteral("<none>"));
        const QString b = expected.value(i, QStringLiteral("<none>"));
        if (a == b || (slack > 0 && i < got.size() && i < expected.size() && closeEnough(a, b, slack)))
            continue;
        // Both texts go into a single arg call, so a "%3" inside the printed line is not taken for
        // a placeholder.
        if (firstDifference)
            *firstDifference = QStringLiteral("line %1: got \"%2\", expected \"%3\"").arg(i + 1).arg(a.left(80), b.left(80));
        return false;
    }
    return true;
}
