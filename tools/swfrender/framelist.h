#pragma once

#include <QList>
#include <QString>

// Parses a list of frame numbers such as "1-3,11,20-100:10" (ranges inclusive, ":step" taking
// every step-th frame of a range). Frames count from 1. Returns the frames in rising order
// without repeats, or an empty list with `error` set. `limit` bounds how many frames a list
// may name, so a typing slip does not ask for billions of pictures.
QList<int> parseFrameList(const QString &text, QString *error, int limit = 1000000);

// Parses "WxH" with positive sides.
bool parseSize(const QString &text, int *width, int *height);
