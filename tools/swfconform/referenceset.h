#pragma once

#include <QList>
#include <QSize>
#include <QString>

// One image comparison of the reference set: a movie, the frame tick at which the original
// player's picture was taken, and how to draw it.
struct ReferenceCase
{
    QString id;          // "<set>/<movie or test folder>[#<image>]", unique in the set
    QString set;         // folder of the reference set it comes from
    QString category;    // what it exercises (shapes, gradients, masks, ...)
    QString moviePath;
    QString expectedPath;
    int ticks = 1;       // frame ticks before the capture; tick 1 shows frame 1
    QSize size;          // pixels of the picture to draw
    bool lowQuality = false;
    // Needs a script engine beyond the timeline-control actions this player runs (drawing API,
    // createTextField, loadMovie, ...); reported apart.
    bool needsScript = false;
    QString scriptOps;   // the actions that make it so
    bool deviceFontDependent = false;
};

// Action opcodes the player carries out itself, so a movie with only these counts as script-free.
bool isTimelineControlAction(const QString &opName);

// Reads every manifest under `root` (swfdec-image/, ruffle-image/). Returns the cases in a
// stable order, or an empty list with `error` set when no manifest could be read.
QList<ReferenceCase> loadReferenceSet(const QString &root, QString *error);

// Parses a capture point of the kinds found in the manifests into a tick count; 0 when it is not
// understood.
int captureTicks(const QString &capturePoint);
