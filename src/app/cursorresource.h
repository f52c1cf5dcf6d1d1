#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

// A cursor as read from a Windows cursor file (.cur): the picture with its transparency and the
// hot spot, the point of the picture that is the pointer's position.
struct CursorImage
{
    QImage image; // ARGB32
    QPoint hotSpot;
};

// Reads a .cur file: 1, 4, 8, 24 and 32-bit device-independent bitmaps with their AND masks,
// and PNG-compressed images. Of several images it takes the 32 x 32 one, else the largest.
// Empty when the bytes are not a usable cursor file.
std::optional<CursorImage> DecodeCursorFile(const QByteArray &bytes);

// Loads the cursor stored among the program's embedded resources as ":/cursors/<name>.cur".
// Empty when there is no such resource or it cannot be read. Needs the GUI application.
std::optional<QCursor> LoadCursorResource(const QString &name);
