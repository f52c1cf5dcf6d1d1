#pragma once

#include <QCursor>
#include <QString>

#include <optional>

// Loads a cursor stored among the program's embedded resources by its resource name.
// Empty when there is no such resource or it cannot be read.
std::optional<QCursor> LoadCursorResource(const QString &name);
