#include "cursorresource.h"

// Placeholder until the cursor resource lands.
std::optional<QCursor> LoadCursorResource(const QString &)
{
    return std::nullopt;
}
