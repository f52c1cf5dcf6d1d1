#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One trace test of the reference set: a movie, the frame ticks to play, and every line its
// trace() calls printed in the original player.
struct TraceCase
{
    QString id;        // "ruffle-trace/<test folder>"
    QString category;  // the manifest's topics, else the folder it comes from
    QString moviePath;
    QString expectedPath;
    int ticks = 1;
    double slack = 0;  // numbers on a line may differ by this much (the manifest's approximations)
};

// Reads ruffle-trace/manifest.tsv under `root`; empty with `error` set when it cannot.
QList<TraceCase> loadTraceSet(const QString &root, QString *error);

// Ticks from the manifest's iterations column ("num_frames=30 (...)", "num_ticks=1"); 0 when
// it is not understood.
int traceTicks(const QString &iterations);

// Lines of a trace output: line ends normalised, the last empty line dropped.
QStringList traceLines(const QByteArray &text);

// Whether `got` matches `expected` exactly, or within `slack` for the numbers in a line.
bool traceMatches(const QStringList &got, const QStringList &expected, double slack, QString *firstDifference);
